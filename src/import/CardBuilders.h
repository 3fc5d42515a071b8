#pragma once

#include "models/CardType.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace quorvane {

class QorCard;

// One piece of dropped content becomes one new card, not yet inserted: a
// file, image bytes or text. Media files are copied into the managed media
// folder; nothing else is written. Run on a worker (they read and copy files);
// the copies are not flushed, the caller flushes its batch before saving.
namespace CardBuilders {

// "quorvane_<kind word>_<yyyyMMdd_HHmmss>.<ext>", for content that arrives without a name.
QString generateTimestampFilename(CardType type, const QString& extension, const QDateTime& now = QDateTime::currentDateTime());

// Videos (their own size, 300 x 168 as a fallback when unreadable), text
// files (250 x 300, strict UTF-8) and images (their pixel size, 150 x 150
// when unreadable); none for a file that is not regular or cannot be copied.
std::shared_ptr<QorCard> createCardFromFile(const QString& path, const QString& mediaFolder);

// GIF, WebP, PNG and JPEG bytes are kept as received; other formats are
// stored as PNG. The size is in points (stored density, 72 dpi when none).
// None when the bytes are no image.
std::shared_ptr<QorCard> createImageCard(const QByteArray& bytes, const std::optional<QString>& fileName,
                                         const std::optional<QUrl>& sourceURL);

// 200 x 100.
std::shared_ptr<QorCard> createCardFromText(const QString& text, const std::optional<QString>& fileName);

// The bytes of an RFC 2397 "data:" address (base64 or percent-encoded);
// none when it is not one.
std::optional<QByteArray> decodeDataURL(const QString& address);

} // namespace CardBuilders

} // namespace quorvane
