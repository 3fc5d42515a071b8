#include "media/thumbnails/ThumbnailKeys.h"

#include <algorithm>

namespace quorvane::ThumbnailKeys {

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString key(const QUuid& id, int maxPixel, const QString& qualityText, qint64 wholeSeconds,
            const ImageCropping::UnitCrop& crop)
{
    return uuidText(id) + QStringLiteral("-thumb-") + QString::number(maxPixel) + u'-' + qualityText + u'-'
        + QString::number(wholeSeconds)
        + QString::asprintf("-%.4f-%.4f-%.4f-%.4f", crop.x, crop.y, crop.width, crop.height);
}

QString key(const ThumbnailCardInfo& card, int maxPixel, SidebarThumbnailQuality quality)
{
    return key(card.id, maxPixel, toString(quality), wholeSecondsSince1970(card.updatedAt), card.crop);
}

QString safeFilename(const QString& key)
{
    // Keys are ASCII but for a quality text nobody sets: character by
    // character then, without a UCS-4 copy per call (one per card at launch).
    const bool ascii = std::all_of(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        QString result = key;
        for (QChar& c : result) {
            const char16_t u = c.unicode();
            const bool keep = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
                || u == u'-' || u == u'.' || u == u'_';
            if (!keep)
                c = u'_';
        }
        return result;
    }
    QString result;
    result.reserve(key.size());
    for (const char32_t codePoint : key.toUcs4()) {
        const bool keep = QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint) || codePoint == U'-'
            || codePoint == U'.' || codePoint == U'_';
        if (keep)
            result.append(QString::fromUcs4(&codePoint, 1));
        else
            result.append(u'_');
    }
    return result;
}

std::optional<int> sizeField(const QString& key)
{
    static const QString marker = QStringLiteral("-thumb-");
    const qsizetype start = key.indexOf(marker);
    if (start < 0)
        return std::nullopt;
    const qsizetype from = start + marker.size();
    qsizetype to = key.indexOf(u'-', from);
    if (to < 0)
        to = key.size();
    const QString field = key.mid(from, to - from);
    if (field.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int value = field.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QString verifiedKey(int size, const QUuid& id)
{
    return QString::number(size) + u'-' + uuidText(id);
}

} // namespace quorvane::ThumbnailKeys
