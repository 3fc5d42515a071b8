/*
 * Chooses comment fonts and measures text to get a card width. fittedWidth builds on textWidth,
 * which measures against a shared 72 dpi image instead of the screen, so results do not vary with
 * display resolution.
 */
#include "viewmodels/comments/CommentMetrics.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace quorvane::CommentMetrics {

namespace {

// A paint device at 72 dpi: font points then equal canvas units.
const QImage& pointDevice()
{
    // Built once, on first use. 72 / 0.0254 is about 2834.6, rounded to 2835 dots per metre.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        const int dotsPerMeter = static_cast<int>(std::lround(72.0 / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

} // namespace

QFont font(const QString& family, double pointSize, bool bold, bool italic)
{
    // Tested explicitly because std::max would pass NaN on.
    const double size = std::isfinite(pointSize) ? std::max(pointSize, 1.0) : 1.0;
    QFont result = !family.isEmpty() && QFontDatabase::hasFamily(family) ? QFont(family)
                                                                          : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    result.setPointSizeF(size);
    result.setBold(bold);
    result.setItalic(italic);
    return result;
}

double textWidth(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font, &pointDevice());
    // "\r\n" comes first so that the pair counts as one break.
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|[\n\r\u2028\u2029]"));
    const QString measured = text.isEmpty() ? QStringLiteral(" ") : text;
    double widest = 0.0;
    for (const QString& line : measured.split(lineBreaks))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

double fittedWidth(const QString& text, const QFont& font, double pointSize)
{
    const double size = std::isfinite(pointSize) ? std::max(pointSize, 1.0) : 1.0;
    // A width of 40.2 at 12 points gives 41 + 16 + 6 = 63; a width of 20 at 10 points gives 41,
    // raised to 60.
    return std::max(std::ceil(textWidth(text, font)) + 16.0 + std::max(0.5 * size, 4.0), 60.0);
}

} // namespace quorvane::CommentMetrics
