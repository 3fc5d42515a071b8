/*
 * Turns the stored frame text and Qt's screens into the main window's first rectangle:
 * resolveForScreens flips the screens into y-up space, resolve chooses there, and the choice is
 * flipped back and rounded to whole pixels.
 */
#include "app/InitialWindowFrame.h"

#include "viewmodels/QuorvaneViewModel.h"

#include <QGuiApplication>
#include <QScreen>

namespace quorvane::InitialWindowFrame {

QRectF resolve(const std::optional<QString>& storedFrame, const QList<QRectF>& screenFrames,
               const std::optional<QRectF>& mainVisibleFrame)
{
    // Overlapping one screen in part is enough; the frame is then returned unchanged, not clipped
    // to that screen.
    if (storedFrame) {
        const QRectF frame = QuorvaneViewModel::rectFromString(*storedFrame);
        for (const QRectF& screen : screenFrames)
            if (frame.intersects(screen))
                return frame;
    }
    if (!mainVisibleFrame)
        return QRectF(0, 0, defaultWidth, 0);
    // In y-up space topLeft(), the corner with the smallest y, is the bottom left one.
    return QRectF(mainVisibleFrame->topLeft(), QSizeF(defaultWidth, mainVisibleFrame->height()));
}

// With a screen height of 1080, a rectangle at y 100 and 200 high lands at 1080 - 100 - 200 = 780,
// and 780 gives 100 again.
QRectF toQt(const QRectF& yUp, double primaryScreenHeight)
{
    return QRectF(yUp.x(), primaryScreenHeight - yUp.y() - yUp.height(), yUp.width(), yUp.height());
}

QRectF fromQt(const QRectF& yDown, double primaryScreenHeight)
{
    // The same reflection both ways.
    return toQt(yDown, primaryScreenHeight);
}

QRect resolveForScreens(const std::optional<QString>& storedFrame)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    const double height = primary ? primary->geometry().height() : 0.0;
    QList<QRectF> frames;
    for (QScreen* screen : screens)
        frames << fromQt(QRectF(screen->geometry()), height);
    std::optional<QRectF> visible;
    if (primary)
        visible = fromQt(QRectF(primary->availableGeometry()), height);
    return toQt(resolve(storedFrame, frames, visible), height).toRect();
}

} // namespace quorvane::InitialWindowFrame
