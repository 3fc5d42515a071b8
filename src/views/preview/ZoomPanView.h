#pragma once

#include "viewmodels/preview/ZoomPanMath.h"

#include <QPointer>
#include <QPointF>
#include <QRect>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvane {

class Defaults;
class NotificationCenter;

// The transparent input layer over a preview's or a presentation's content.
// It turns wheel, pinch, drags and keys into changes of the zoom, pan,
// rotation and opacity its host owns (reported by signals; the host sets
// them back), forwards annotation strokes, moves and Shift-resizes its window,
// and turns Space and Delete into commands. It draws nothing.
//
// Modifiers: Ctrl rotates (drag), Meta changes the opacity (wheel, drag),
// Shift (or Alt) resizes the window (drag); the right or middle button pans.
class ZoomPanView : public QWidget {
    Q_OBJECT
public:
    enum class StrokeAction { start, update, end };

    ZoomPanView(NotificationCenter& notifications, Defaults& defaults, QWidget* parent = nullptr);
    ~ZoomPanView() override;

    // The host's values; the rotation is kept while a rotation drag runs.
    void setValues(double scale, QPointF offset, double rotation, double opacity);
    double scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }
    double rotation() const { return m_rotation; }
    double opacity() const { return m_opacity; }

    void setCardID(std::optional<QUuid> cardID) { m_cardID = cardID; }
    // Plain clicks reach the text view underneath.
    void setTextMode(bool textMode);
    void setAnnotationActive(bool active) { m_annotationActive = active; }
    // While a text annotation is typed the surface stands back completely.
    void setTyping(bool typing);
    // A collapsed tile has no controls in its strips: all of it moves the window.
    void setWholeHitArea(bool whole);
    // A full-screen presentation hands window drags and Shift-resizes on.
    void setAllowsWindowChanges(bool allows) { m_allowsWindowChanges = allows; }
    // Space calls this instead of asking for the fit-mode toggle.
    void setSpaceKeyHandler(std::function<void()> handler) { m_onSpaceKey = std::move(handler); }
    // True while a text editor of a preview has the keyboard.
    void setTextInputActiveCheck(std::function<bool()> check) { m_textInputActive = std::move(check); }
    // True while the window may not be moved or resized (a maximized preview).
    void setWindowLockedCheck(std::function<bool()> check) { m_windowLocked = std::move(check); }

    bool isDrawing() const { return m_isDrawing; }
    bool isRotating() const { return m_isRotating; }
    bool hasPushedCursor() const { return m_pushedCursor; }

signals:
    void zoomChanged(double scale, QPointF offset);
    void rotationChanged(double radians);
    void opacityChanged(double opacity);
    void fitModeToggleRequested();
    void strokeAction(quorvane::ZoomPanView::StrokeAction action, QPointF point);
    // After a Shift-drag resize, for the host to remember the frame.
    void windowFrameResized(const QRect& frame);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateHitArea();
    void popCursor();
    bool handleKey(QKeyEvent* event);
    bool handleWindowResize(QEvent* event);
    QPointF centre() const;
    void applyZoom(const ZoomPanMath::Zoom& zoom);
    void startWindowMove(QPoint globalPosition);

    NotificationCenter& m_notifications;
    Defaults& m_defaults;
    double m_scale = 1;
    QPointF m_offset;
    double m_rotation = 0;
    double m_opacity = 1;
    std::optional<QUuid> m_cardID;
    bool m_textMode = false;
    bool m_annotationActive = false;
    bool m_typing = false;
    bool m_wholeHitArea = false;
    bool m_allowsWindowChanges = true;
    std::function<void()> m_onSpaceKey;
    std::function<bool()> m_textInputActive;
    std::function<bool()> m_windowLocked;

    bool m_isDrawing = false;
    bool m_isRotating = false;
    double m_rotationStartAngle = 0;
    double m_rotationStartValue = 0;
    bool m_isPanning = false;
    Qt::MouseButton m_panButton = Qt::RightButton;
    QPointF m_lastPanPosition;
    QPointF m_lastOpacityPosition;
    bool m_isMovingManually = false;
    bool m_movePending = false;
    QPoint m_moveStartGlobal;
    QPoint m_moveStartWindowPos;
    bool m_isOptionResizing = false;
    QPoint m_resizeStartGlobal;
    QRect m_resizeStartFrame;
    bool m_pushedCursor = false;
};

} // namespace quorvane
