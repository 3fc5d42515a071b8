#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvane {

class NotificationCenter;

// Decides which clicks, drags and wheel turns a media area (a video widget,
// a web view playing a video, a collapsed preview) keeps and which it hands
// on, so that a video behaves like part of its card or of a movable window:
// clicks in the player's control areas reach the controls; in a preview a
// double click posts "PreviewDoubleClick" and a single click moves the
// window (unless the shared preview is maximized); elsewhere clicks go to
// the card around it; the wheel always scrolls the surrounding grid. Filters
// the widget and every child it gets later (a web view's focus proxy).
class MediaInteractionFilter final : public QObject {
    Q_OBJECT

public:
    struct Options {
        bool isPreview = false;
        bool allowsControls = true;
        int bottomControlBand = 60;          // points from the bottom edge
        QSize topRightControls{180, 40};      // the corner with the player's buttons
        std::function<bool()> isMaximizedPreview; // the shared preview fills the screen
        NotificationCenter* notifications = nullptr; // nullptr: the shared centre
    };

    MediaInteractionFilter(QWidget* target, Options options);

    // Whether a point of the target lies in one of its control areas.
    bool inControlArea(const QPoint& point) const;
    // The last window move this filter started by hand (no window manager).
    bool isDraggingWindow() const { return m_manualGrab.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);
    bool mousePress(QWidget* widget, class QMouseEvent* event);
    bool wheel(QWidget* widget, class QWheelEvent* event);

    QPointer<QWidget> m_target;
    Options m_options;
    std::optional<QPoint> m_manualGrab;
};

} // namespace quorvane
