#pragma once

#include "platform/capture/CaptureGeometry.h"
#include "platform/capture/ScreenGrabber.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvane {

// The window overlay of one screen: a veil, the window under the pointer
// highlighted in blue, and the instruction at the top. A click reports that
// window, or a cancel where there is none. The list comes front-most first,
// so the window in front wins where windows overlap.
class WindowSelectionView : public QWidget {
    Q_OBJECT
public:
    // Windows small enough to be chrome rather than content are not offered.
    static constexpr double smallestOfferedPoints = 50;

    explicit WindowSelectionView(QWidget* parent = nullptr);

    // The capturable windows, front-most first, in native pixels, and the
    // screen this overlay covers.
    void setWindows(const QList<CapturableWindow>& windows, const CaptureScreen& screen);
    // Screen-local pointer location in points; none: the events' positions.
    void setPointerSource(std::function<QPointF()> source) { m_pointer = std::move(source); }
    void pointerMoved();
    // Without a compositor the veil would show black: the frozen picture
    // of the screen is painted under it instead.
    void setFrozenPicture(const QImage& picture);

    const QList<CapturableWindow>& windows() const { return m_windows; }
    std::optional<CapturableWindow> hoveredWindow() const { return m_hovered; }

    // Windows more than 50 points wide and high, on the screen holding
    // most of them (by the screens' own ratios).
    static QList<CapturableWindow> offeredWindows(const QList<CapturableWindow>& windows,
                                                  const QList<CaptureScreen>& screens);
    // The first window (front-most) holding the native point.
    static std::optional<CapturableWindow> windowAt(const QList<CapturableWindow>& windows, QPoint native);

signals:
    void windowSelected(const CapturableWindow& window);
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void hoverAt(QPointF local);
    QRectF localFrame(const CapturableWindow& window) const;

    std::function<QPointF()> m_pointer;
    QList<CapturableWindow> m_windows;
    CaptureScreen m_screen;
    std::optional<CapturableWindow> m_hovered;
    QImage m_frozen;
};

} // namespace quorvane
