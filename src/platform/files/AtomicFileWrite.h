#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

namespace quorvane::AtomicFileWrite {

// Writes through a temporary file in the target's folder, renamed over the
// target on commit: readers never see a half-written file and the old file
// stays intact until the new bytes are complete. A failure of `fill` is
// returned as it stands and leaves the target untouched.
Result<void> writeFile(const QString& path, const std::function<Result<void>(QIODevice& out)>& fill);
Result<void> writeFile(const QString& path, const QByteArray& bytes);

} // namespace quorvane::AtomicFileWrite
