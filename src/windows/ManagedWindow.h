#pragma once

#include "views/bridges/FadedOut.h"

#include <QPointer>
#include <QWidget>

namespace quorvane {

class WindowSystem;

// A frameless top-level window of ours with the few window properties the
// window manager switches: alpha, click-through, stay-on-top, all desktops.
// Alpha near 0 also empties the bounding shape, because window opacity does
// nothing without a compositor. Each property is remembered and applied
// whenever Qt makes the native window (anew, too), and once more when the
// window manager has taken the mapped window, which drops a withdrawn
// window's desktop and states: no path that shows a window can forget them.
class ManagedWindow : public QWidget {
    Q_OBJECT
public:
    explicit ManagedWindow(Qt::WindowFlags flags, QWidget* parent = nullptr);

    // Not owned; none leaves the X11 side alone (alpha still reaches Qt).
    void setWindowSystem(WindowSystem* system);
    WindowSystem* windowSystem() const { return m_system; }

    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    // Clicks pass through to the window below (an empty input shape).
    // The window's own wish; the input shape follows wish OR blocked.
    bool ignoresMouseEvents() const { return m_ignoresMouse; }
    void setIgnoresMouseEvents(bool ignores);
    // Blocked by a panel in front ("Move to Folder"): click-through on top
    // of the window's own wish, which unblocking leaves alone.
    bool isBlocked() const { return m_blocked; }
    void setBlocked(bool blocked);
    bool isClickThrough() const { return m_ignoresMouse || m_blocked; }
    // Where the window takes clicks while it takes them at all: the drawn
    // island, not the shadow around it, which would cover the window beside
    // it. Empty: the whole window.
    QRegion inputRegion() const { return m_inputRegion; }
    void setInputRegion(const QRegion& region);
    // Kept above other applications' windows; switched on a shown window
    // through QWindow, which keeps it mapped.
    bool staysOnTop() const { return m_staysOnTop; }
    void setStaysOnTop(bool onTop);
    // Kept above other applications' windows only while one of ours has the
    // keys: an ordinary window once another program is active.
    bool isAboveWhileAppActive() const { return m_aboveWhileAppActive; }
    void setAboveWhileAppActive(bool on);
    // Whether the window manager is told to keep it above now.
    bool isKeptAbove() const;
    // Whether the next show leaves the keys where they are; unlike the
    // widget attribute alone, also for a window that exists natively.
    void setShowsWithoutActivating(bool on);
    bool isOnAllDesktops() const { return m_allDesktops; }
    void setOnAllDesktops(bool all);
    // Onto the desktop the person is on, when it was left on another one.
    void bringToCurrentDesktop();
    // Left out of the taskbar, the pager and window cycling.
    void setSkipTaskbar(bool skip);
    // The application's rule for all its windows (TaskbarRule), kept beside
    // the window's own wish: out of the taskbar when either says so.
    void setTaskbarRule(bool hide);
    bool skipsTaskbar() const { return m_skipTaskbar || m_ruleSkipsTaskbar; }
    // Stacked above `parent` by the window manager, whatever their levels;
    // kept when either native window is made anew. None: no link.
    void setTransientFor(ManagedWindow* parent);
    ManagedWindow* transientFor() const { return m_transientFor; }
    // Whether the window manager may move and resize it (Alt+drag).
    void setMoveResizeAllowed(bool allowed);

    // The X window a widget has now (0 for none). Qt may re-create a window's
    // native side on its own; the widget's cached winId() then names a gone one.
    static quint32 liveId(const QWidget* widget);

    // Shown (mapped) and drawn.
    bool isOnScreen() const { return isVisible() && m_alpha > invisibleAlpha; }

    static constexpr double invisibleAlpha = fadedOutOpacity;

signals:
    // Qt made the native window (anew), or the window manager took it again
    // after a hide: windows stacked above it link again.
    void nativeWindowMade();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    quint32 nativeId() const;
    void applyAll();
    void watchHandle();
    void syncSizeWithHandleSoon();
    void nativeWindowChanged();
    void applyTransient();
    void reapplyMask();
    void applyClickThrough(bool wasClickThrough);
    void applyInput();
    void changeSkipTaskbar(bool& wish, bool value);
    void applyKeepAbove();

    WindowSystem* m_system = nullptr;
    double m_alpha = 1.0;
    bool m_ignoresMouse = false;
    bool m_blocked = false;
    QRegion m_inputRegion;
    bool m_staysOnTop = false;
    bool m_aboveWhileAppActive = false;
    // What the window manager was last told, to see a change.
    bool m_keptAbove = false;
    bool m_allDesktops = false;
    bool m_skipTaskbar = false;
    bool m_ruleSkipsTaskbar = false;
    bool m_moveResizeAllowed = true;
    QPointer<ManagedWindow> m_transientFor;
    QMetaObject::Connection m_transientLink;
    // The rules go again once the window manager has the mapped window.
    bool m_rulesAfterMap = true;
    bool m_sizeSyncPending = false;
};

} // namespace quorvane
