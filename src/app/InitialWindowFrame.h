#pragma once

#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>

#include <optional>

namespace quorvane {

// The main window's first frame: "MainWindowFrame" when it names a rectangle
// on some screen, else a strip 300 wide along the left of the main screen's
// visible frame. Computed in the stored frame's space (origin bottom left, y
// up) and converted once to Qt's.
namespace InitialWindowFrame {

inline constexpr double defaultWidth = 300.0;

// Everything in y-up space. `storedFrame` is the setting's text, if any.
QRectF resolve(const std::optional<QString>& storedFrame, const QList<QRectF>& screenFrames,
               const std::optional<QRectF>& mainVisibleFrame);

// Between y-up and Qt's y-down space, around the primary screen of this height.
QRectF toQt(const QRectF& yUp, double primaryScreenHeight);
QRectF fromQt(const QRectF& yDown, double primaryScreenHeight);

// From the screens Qt reports (the first is the primary one).
QRect resolveForScreens(const std::optional<QString>& storedFrame);

} // namespace InitialWindowFrame

} // namespace quorvane
