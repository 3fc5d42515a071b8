/*
 * Turns pointer positions, modifier keys and wheel steps into colours, badge text, rectangles and
 * reports, without painting. The object keeps the badge format and the last modifier states, which
 * handleModifiers updates; the static functions depend on their arguments alone. The view samples
 * a colour, passes it to click for a decision, and must place the badge before the strip, because
 * stripRect starts from the badge's rectangle.
 */
#include "views/capture/ColorPickerModel.h"

#include "media/color/ColorHex.h"
#include "media/color/PaletteColorValueFormatter.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

constexpr double edgeMargin = 8;
constexpr double stripHeight = 24;
constexpr double stripSegment = 24;
constexpr int stripFullCount = 4;

// Past the threshold delta gives the direction alone, so one call moves one step however far the
// wheel turned. With step 10 and range 100 to 500, a value of 495 and a delta of 3 give 505,
// clamped to 500.
double stepped(double value, double delta, double step, double low, double high)
{
    if (std::abs(delta) <= 0.1 || !std::isfinite(delta))
        return value;
    if (!std::isfinite(value))
        return low;
    return std::clamp(value + (delta > 0 ? step : -step), low, high);
}

} // namespace

std::optional<QColor> ColorPickerModel::sampledColor(const QImage& frozen, const QSizeF& pointSize, QPointF local)
{
    // The sizes are tested as !(x > 0) so that NaN is refused along with zero and negative values.
    if (frozen.isNull() || !(pointSize.width() > 0) || !(pointSize.height() > 0))
        return std::nullopt;
    const double column = std::floor(local.x() * (frozen.width() / pointSize.width()));
    const double row = std::floor(local.y() * (frozen.height() / pointSize.height()));
    if (!std::isfinite(column) || !std::isfinite(row))
        return std::nullopt;
    // A pointer on the far edge would index one past the last pixel: 2880 pixels over 1440 points
    // at x 1440 give column 2880, clamped to 2879.
    const int x = int(std::clamp(column, 0.0, double(frozen.width() - 1)));
    const int y = int(std::clamp(row, 0.0, double(frozen.height() - 1)));
    QColor color = frozen.pixelColor(x, y);
    if (!color.isValid())
        return std::nullopt;
    color.setAlpha(255);
    return color.toRgb();
}

bool ColorPickerModel::handleModifiers(bool optionDown, bool commandDown)
{
    bool changed = false;
    if (optionDown && !m_option) {
        m_format = m_format == BadgeFormat::hex ? BadgeFormat::rgb
                 : m_format == BadgeFormat::rgb ? BadgeFormat::hsl
                                                : BadgeFormat::hex;
        changed = true;
    }
    // Stored even when nothing shown has changed: without the release on record, the next press
    // would not count as new.
    m_option = optionDown;
    if (commandDown != m_command) {
        m_command = commandDown;
        changed = true;
    }
    return changed;
}

QString ColorPickerModel::badgeText(const QColor& color) const
{
    const QColor srgb = color.isValid() ? color.toRgb() : QColor();
    switch (m_format) {
    case BadgeFormat::hex:
        return QStringLiteral("HEX ") + hexString(srgb).value_or(QStringLiteral("#000000"));
    case BadgeFormat::rgb:
        if (!srgb.isValid())
            return QStringLiteral("RGB -");
        return QStringLiteral("RGB %1, %2, %3")
            .arg(std::lround(srgb.redF() * 255))
            .arg(std::lround(srgb.greenF() * 255))
            .arg(std::lround(srgb.blueF() * 255));
    case BadgeFormat::hsl: {
        const auto [h, s, l] = srgb.isValid() ? PaletteColorValueFormatter::hslComponents(srgb)
                                              : std::array<int, 3>{0, 0, 0};
        return QStringLiteral("HSL %1, %2%, %3%").arg(h).arg(s).arg(l);
    }
    }
    return {};
}

ColorPickerModel::Outcome ColorPickerModel::click(const std::optional<QColor>& color, bool commandHeld, bool batchEmpty)
{
    // The order of the tests sets the priority: no colour cancels even with Command held, and
    // Command adds to the batch whether or not it is empty.
    if (!color)
        return {Report::cancel, std::nullopt};
    if (commandHeld)
        return {Report::addedToBatch, color};
    if (!batchEmpty)
        return {Report::commitBatch, color};
    return {Report::picked, color};
}

ColorPickerModel::Outcome ColorPickerModel::returnPressed(bool batchEmpty)
{
    if (batchEmpty)
        return {Report::none, std::nullopt};
    return {Report::commitBatch, std::nullopt};
}

QRectF ColorPickerModel::badgeRect(const QRectF& loupe, const QSizeF& textSize, const QSizeF& bounds, bool batchShown)
{
    const double swatch = textSize.height() + 2;
    // The 28 points are 10 before the swatch, 8 between swatch and text and 10 after the text, as
    // the view's paintEvent lays them out.
    const double width = textSize.width() + swatch + 28;
    const double height = textSize.height() + 14;
    // The extra 30 is the strip's 6-point gap plus its height of 24, so a badge pushed up from the
    // bottom edge leaves the strip its full place.
    const double reserved = batchShown ? height + 30 : height;
    double x = loupe.center().x() - width / 2;
    double y = loupe.bottom() + 8;
    // When the bounds are too narrow for the badge the left margin wins; std::clamp would be
    // undefined there, with its limits reversed.
    x = std::min(std::max(bounds.width() - width - edgeMargin, edgeMargin), std::max(x, edgeMargin));
    y = std::min(std::max(bounds.height() - reserved - edgeMargin, edgeMargin), y);
    return QRectF(x, y, width, height);
}

std::vector<double> ColorPickerModel::stripSegmentWidths(int colorCount)
{
    if (colorCount <= 0)
        return {};
    // Past four colours the segments share 96 points, so six get 16 each and their sum still
    // equals stripRect's width.
    const double each = colorCount <= stripFullCount ? stripSegment : stripSegment * stripFullCount / colorCount;
    return std::vector<double>(size_t(colorCount), each);
}

QRectF ColorPickerModel::stripRect(const QRectF& badge, int colorCount, const QSizeF& bounds)
{
    if (colorCount <= 0)
        return {};
    const double width = stripSegment * std::min(colorCount, stripFullCount);
    double x = badge.center().x() - width / 2;
    double y = badge.bottom() + 6;
    x = std::min(std::max(bounds.width() - width - edgeMargin, edgeMargin), std::max(x, edgeMargin));
    y = std::min(std::max(bounds.height() - stripHeight - edgeMargin, edgeMargin), y);
    return QRectF(x, y, width, stripHeight);
}

double ColorPickerModel::nextZoom(double zoom, double wheelDelta)
{
    return stepped(zoom, wheelDelta, 1, 1, 40);
}

double ColorPickerModel::nextSize(double size, double wheelDelta)
{
    return stepped(size, wheelDelta, 10, 100, 500);
}

} // namespace quorvane
