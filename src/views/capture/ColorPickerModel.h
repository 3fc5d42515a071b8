#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace quorvane {

// What the colour picker overlay decides, without drawing: the colour under
// the pointer in the frozen picture, the value badge's text and format
// cycle, what a click or Return reports, where the badge and the batch strip
// go, and the loupe's wheel steps. Screen-local points, y down.
class ColorPickerModel {
public:
    enum class BadgeFormat { hex, rgb, hsl };

    // What a click or a key asks of the flow.
    enum class Report { none, cancel, picked, addedToBatch, commitBatch };
    struct Outcome {
        Report report = Report::none;
        std::optional<QColor> color;
    };

    // The frozen pixel under `local`: each axis scaled by its own ratio of
    // pixels to points, clamped to the picture. None without a picture.
    static std::optional<QColor> sampledColor(const QImage& frozen, const QSizeF& pointSize, QPointF local);

    BadgeFormat badgeFormat() const { return m_format; }
    bool isCommandPressed() const { return m_command; }
    // A modifier change: Option going down advances hex → rgb → hsl → hex,
    // once per press. True when anything shown changed.
    bool handleModifiers(bool optionDown, bool commandDown);
    QString badgeText(const QColor& color) const;

    // A click with the colour read at the pointer (none: nothing to read).
    static Outcome click(const std::optional<QColor>& color, bool commandHeld, bool batchEmpty);
    // Return or keypad Enter; an empty batch leaves the key to the panel.
    static Outcome returnPressed(bool batchEmpty);

    // The value badge below the loupe `loupe`, kept 8 points inside
    // `bounds`, with room for the batch strip when one is shown.
    static QRectF badgeRect(const QRectF& loupe, const QSizeF& textSize, const QSizeF& bounds, bool batchShown);
    // The batch strip below the badge, and the widths of its segments.
    static QRectF stripRect(const QRectF& badge, int colorCount, const QSizeF& bounds);
    static std::vector<double> stripSegmentWidths(int colorCount);

    // One wheel step of the loupe: the zoom by 1 within 1…40, with Command
    // the size by 10 within 100…500. A step of 0.1 or less changes nothing;
    // a stored value that is not a number restarts at the range's low end.
    static double nextZoom(double zoom, double wheelDelta);
    static double nextSize(double size, double wheelDelta);

private:
    BadgeFormat m_format = BadgeFormat::hex;
    bool m_option = false;
    bool m_command = false;
};

} // namespace quorvane
