#pragma once

// The GL context the web engine shares with the windows that show its pages.
// Made as the application starts, it loads the software GL driver, which on a
// machine without a GPU costs about a second and 50 MB before the first
// window: so the application puts an empty context in its place before the
// QApplication exists and creates it only when the first web engine object is
// about to be made. Main thread only.
namespace quorvane::WebEngineGraphics {

// Before the QApplication: stands in for the context the web engine (or
// Qt::AA_ShareOpenGLContexts) would otherwise create while the application is
// made. Once per process; later calls do nothing.
void deferSharedContext();

// Before making any web engine page, view or profile: creates the deferred
// context. Does nothing when the context was made at start-up (no deferral)
// or has been created already.
void ensureSharedContext();

// Whether a shared context exists and has been created.
bool isSharedContextCreated();

} // namespace quorvane::WebEngineGraphics
