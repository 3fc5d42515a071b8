/*
 * Turns a file on disk, or values already at hand, into one snapshot of a card's name, extension,
 * pixel size, byte size and dates, with display texts beside the numbers. Both factories end in
 * the same build step, so rounding, clamping and wording are alike whichever way the values came.
 * The numbers are cleaned first and the dimensions text is made from the cleaned ones. Size texts
 * follow the default locale's number format.
 */
#include "models/CardMetadataSnapshot.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <limits>

namespace quorvane {

namespace {

// A pixel side rounded half away from zero; negatives become 0. A side that
// is not finite or does not fit 64 bits counts as no size.
std::optional<qint64> roundedSide(double side)
{
    if (!std::isfinite(side))
        return std::nullopt;
    const double rounded = std::round(side);
    // The bound lies just below the 64-bit limit of about 9.22e18, because converting a larger
    // double to qint64 is undefined. Within it, 2.5 gives 3 and -3.4 gives 0.
    if (rounded >= 9.2e18 || rounded <= -9.2e18)
        return std::nullopt;
    return std::max<qint64>(0, qint64(rounded));
}

// The extension after the last "." of the last path component; a leading
// dot (".profile") is no extension.
QString pathExtension(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // With no dot, dot is -1 and this holds. In "a/.profile" slash is 1 and dot is 2, so the name
    // has no extension; in "a.b/c" the dot lies before the slash and is ignored.
    if (dot <= slash + 1)
        return {};
    return fileName.mid(dot + 1);
}

QString trimDots(const QString& text)
{
    // Only dots at the ends go: ".tar.gz." becomes "tar.gz", and a text of nothing but dots
    // becomes empty.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == QLatin1Char('.'))
        ++start;
    while (end > start && text[end - 1] == QLatin1Char('.'))
        --end;
    return text.mid(start, end - start);
}

// A number with at most `digits` fraction digits, trailing zeros dropped.
QString formatNumber(double value, int digits)
{
    const QLocale locale;
    QString text = locale.toString(value, 'f', digits);
    // Without fraction digits the zeros belong to the number itself: 100 must not shrink to 1.
    // With two digits, "1.50" becomes "1.5", and "2.00" loses its zeros and then the point.
    if (digits > 0) {
        const QString point = locale.decimalPoint();
        if (text.contains(point)) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(point))
                text.chop(point.size());
        }
    }
    return text;
}

CardMetadataSnapshot build(const std::optional<QString>& rawName, const std::optional<QString>& extensionHint,
                           const std::optional<QSizeF>& pixelSize, qint64 fileSizeBytes,
                           const std::optional<QDateTime>& created, const std::optional<QDateTime>& modified)
{
    CardMetadataSnapshot snapshot;
    // Trimmed before the extension is taken from it, so "photo.png " still yields "PNG".
    snapshot.fileName = rawName.value_or(QString()).trimmed();
    snapshot.fileExtension = CardMetadataSnapshot::normalizeExtension(extensionHint, snapshot.fileName);
    if (pixelSize) {
        const auto width = roundedSide(pixelSize->width());
        const auto height = roundedSide(pixelSize->height());
        // Both sides are set or neither, so one unusable side never leaves half a size.
        if (width && height) {
            snapshot.pixelWidth = *width;
            snapshot.pixelHeight = *height;
        }
    }
    snapshot.dimensionsText = CardMetadataSnapshot::dimensionsTextFor(snapshot.pixelWidth, snapshot.pixelHeight);
    snapshot.fileSizeBytes = std::max<qint64>(0, fileSizeBytes);
    snapshot.fileSizeText = CardMetadataSnapshot::fileSizeTextFor(fileSizeBytes);
    snapshot.sourceCreatedAt = created;
    snapshot.sourceModifiedAt = modified;
    return snapshot;
}

} // namespace

QString CardMetadataSnapshot::dimensionsTextFor(qint64 pixelWidth, qint64 pixelHeight)
{
    if (pixelWidth < 1 || pixelHeight < 1)
        return QStringLiteral("-");
    return QString::number(pixelWidth) + QStringLiteral(" x ") + QString::number(pixelHeight);
}

QString CardMetadataSnapshot::normalizeExtension(const std::optional<QString>& hint, const QString& fileName)
{
    // A hint that isn't blank wins over the file name: " .jpg " gives "JPG".
    if (hint) {
        const QString trimmed = hint->trimmed();
        if (!trimmed.isEmpty())
            return trimDots(trimmed).toUpper();
    }
    return pathExtension(fileName).toUpper();
}

QString CardMetadataSnapshot::fileSizeTextFor(qint64 bytes)
{
    if (bytes < 1)
        return QStringLiteral("0 bytes");
    if (bytes < 1000)
        return bytes == 1 ? QStringLiteral("1 byte") : QLocale().toString(bytes) + QStringLiteral(" bytes");
    // File style: 1000 bytes to the KB; no fraction for KB, one for MB, two for GB.
    struct Unit {
        const char* name;
        double size;
        int digits;
    };
    static const Unit units[] = {{"KB", 1e3, 0}, {"MB", 1e6, 1}, {"GB", 1e9, 2}};
    for (size_t i = 0; i < std::size(units); ++i) {
        const Unit& unit = units[i];
        const double value = double(bytes) / unit.size;
        const double scale = std::pow(10.0, unit.digits);
        // Rounded to the unit's own digits before the comparison with 1000, so the choice of unit
        // rests on the number that will be shown. 1,234,567 bytes rounds to 1235 KB, moves on, and
        // reads "1.2 MB".
        const double rounded = std::round(value * scale) / scale;
        // 999,999 bytes reads "1 MB", not "1,000 KB".
        if (rounded >= 1000 && i + 1 < std::size(units))
            continue;
        return formatNumber(rounded, unit.digits) + QLatin1Char(' ') + QLatin1String(unit.name);
    }
    // Not reached: GB, the last unit, returns whatever its value.
    return {};
}

CardMetadataSnapshot CardMetadataSnapshot::fromFile(const QString& filePath, const std::optional<QSizeF>& pixelSize,
                                                    const std::optional<QString>& fallbackFileName)
{
    const QFileInfo info(filePath);
    qint64 size = 0;
    std::optional<QDateTime> created;
    std::optional<QDateTime> modified;
    // A missing file still gives a snapshot, with size 0 and no dates.
    if (info.exists()) {
        size = info.size();
        const QDateTime birth = info.birthTime();
        // Some file systems record no creation time; the date then stays unset.
        if (birth.isValid())
            created = birth.toUTC();
        const QDateTime changed = info.lastModified();
        if (changed.isValid())
            modified = changed.toUTC();
    }
    // A given fallback name replaces the path's own name, and the extension follows it, since no
    // hint is passed.
    const QString rawName = fallbackFileName ? *fallbackFileName : info.fileName();
    return build(rawName, std::nullopt, pixelSize, size, created, modified);
}

CardMetadataSnapshot CardMetadataSnapshot::fromValues(const std::optional<QString>& fileName,
                                                      const std::optional<QString>& fileExtension,
                                                      const std::optional<QSizeF>& pixelSize, qint64 fileSizeBytes,
                                                      const std::optional<QDateTime>& sourceCreatedAt,
                                                      const std::optional<QDateTime>& sourceModifiedAt)
{
    return build(fileName, fileExtension, pixelSize, fileSizeBytes, sourceCreatedAt, sourceModifiedAt);
}

} // namespace quorvane
