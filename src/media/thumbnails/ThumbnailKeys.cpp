#include "media/thumbnails/ThumbnailKeys.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace quorvane::ThumbnailKeys {

QString uuidText(const QUuid& id)
{
    // Written straight in upper case: a text made and then upper-cased was
    // two strings for each of the keys made per card.
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    QString text(36, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto put = [&out](quint64 value, int hexDigits) {
        for (int shift = (hexDigits - 1) * 4; shift >= 0; shift -= 4)
            *out++ = digits[(value >> shift) & 0xF];
    };
    put(id.data1, 8);
    *out++ = u'-';
    put(id.data2, 4);
    *out++ = u'-';
    put(id.data3, 4);
    *out++ = u'-';
    put(quint64(id.data4[0]) << 8 | id.data4[1], 4);
    *out++ = u'-';
    for (int i = 2; i < 8; ++i)
        put(id.data4[i], 2);
    return text;
}

QString key(const QUuid& id, int maxPixel, const QString& qualityText, qint64 wholeSeconds,
            const ImageCropping::UnitCrop& crop)
{
    // Made for every lookup and every card the pass walks: the numbers go
    // through one buffer instead of a formatted string each.
    char numbers[192];
    char* const end = numbers + sizeof numbers;
    char* at = numbers;
    bool fits = true;
    const auto put = [&](auto value, auto... format) {
        const auto written = std::to_chars(at, end, value, format...);
        fits = fits && written.ec == std::errc() && written.ptr != end;
        if (fits) {
            at = written.ptr;
            *at++ = '-';
        }
    };
    put(maxPixel);
    const qsizetype sizeLength = at - numbers;
    put(wholeSeconds);
    for (double value : {crop.x, crop.y, crop.width, crop.height}) {
        // Keys have always been Qt's "%.4f", which rounds exact ties away
        // from zero (std::to_chars: to even) and drops the sign of a zero.
        // Values no crop has go through Qt itself.
        if (!std::isfinite(value) || std::abs(value) >= 1e15) {
            fits = false;
            break;
        }
        if (value == 0.0)
            value = 0.0;
        const double scaled = value * 20000.0;
        if (scaled == std::trunc(scaled) && std::fma(value, 20000.0, -scaled) == 0.0 && std::fmod(scaled, 2.0) != 0.0)
            value = std::nextafter(value, std::copysign(std::numeric_limits<double>::infinity(), value));
        put(value, std::chars_format::fixed, 4);
    }
    if (!fits) {
        return uuidText(id) + QStringLiteral("-thumb-") + QString::number(maxPixel) + u'-' + qualityText + u'-'
            + QString::number(wholeSeconds)
            + QString::asprintf("-%.4f-%.4f-%.4f-%.4f", crop.x, crop.y, crop.width, crop.height);
    }
    QString result;
    result.reserve(36 + 7 + (at - numbers) + qualityText.size());
    result += uuidText(id);
    result += QLatin1StringView("-thumb-");
    result += QLatin1StringView(numbers, sizeLength);
    result += qualityText;
    result += u'-';
    result += QLatin1StringView(numbers + sizeLength, at - 1 - (numbers + sizeLength)); // no last "-"
    return result;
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

VerifiedKey verifiedKey(int size, const QUuid& id)
{
    return {id, size};
}

} // namespace quorvane::ThumbnailKeys
