#pragma once

// What the process sets before and right after its QApplication exists: the
// same for the application and for whatever measures its launch.
namespace quorvane::ProcessSetup {

// Allocator, platform, web engine sandbox and GL context, custom URL schemes.
// Before the QApplication, first thing in main(): it may start the program
// again with `argv` (the same process) to set the allocator up.
void beforeApplication(char** argv);

// Process-wide image limits. Right after the QApplication.
void afterApplication();

// Key texts say Super where Qt says Meta. Once per application.
void installKeyNames();

// After the windows are gone, before the QApplication: the shared caches'
// workers end. They scale pictures on Qt's shared pool, which the
// QApplication takes down, and one still running then could wait for ever.
void beforeApplicationEnds();

} // namespace quorvane::ProcessSetup
