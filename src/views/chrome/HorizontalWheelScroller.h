#pragma once

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QWheelEvent;

namespace quorvane {

// Turns an ordinary vertical wheel turn over a horizontally scrolling list
// into sideways scrolling. The event is swallowed only when the list moved,
// so at either end (and with Shift held, or for a mostly sideways swipe) it
// goes on to its usual handling.
class HorizontalWheelScroller : public QObject {
    Q_OBJECT
public:
    // X11 reports wheel mice without pixel deltas: one notch (120 units)
    // moves the list as far as a vertical list moves, the scroll bar's single
    // step times the system's wheel lines.
    static double notchStep(const QAbstractScrollArea& area);

    // Watches the area's viewport; the scroller is the area's child.
    explicit HorizontalWheelScroller(QAbstractScrollArea* area);

    // Scrolls for the event; returns whether the list moved.
    bool scroll(const QWheelEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractScrollArea> m_area;
};

} // namespace quorvane
