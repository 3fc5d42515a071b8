#pragma once

#include <QString>

#include <functional>

namespace quorvane {

// One-line failure log: "Failed to <what>: <error>". Every handled failure
// goes through here so that the log reads the same everywhere.
void logFailure(const QString& what, const QString& error);

// Informational line for the developer log.
void logInfo(const QString& message);

// Tests capture log lines to check that a failure was reported.
using LogSink = std::function<void(const QString& line)>;
void setLogSink(LogSink sink);

// Soft check for programming errors: logs and returns false in release
// builds, aborts when QUORVANE_STRICT_ASSERT is set (the tests set it).
bool softAssert(bool condition, const char* expression, const char* file, int line);

} // namespace quorvane

#define QV_CHECK(cond) ::quorvane::softAssert(static_cast<bool>(cond), #cond, __FILE__, __LINE__)
