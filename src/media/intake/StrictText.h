#pragma once

#include "platform/Result.h"

#include <QString>

// Text files as text cards take them: valid UTF-8 only, read in chunks that
// stop at the first invalid byte, so that a large binary fails fast.
namespace quorvane::StrictText {

// Longer files are not read inline into a card.
inline constexpr qint64 kMaxTextBytes = qint64(64) << 20;

// The file's text; a failure for a non-regular file (FIFO, device), invalid
// UTF-8, a NUL byte or a file over the cap.
Result<QString> readFile(const QString& filePath, qint64 maxBytes = kMaxTextBytes);

// The same checks on bytes already in memory.
Result<QString> decode(const QByteArray& bytes, qint64 maxBytes = kMaxTextBytes);

} // namespace quorvane::StrictText
