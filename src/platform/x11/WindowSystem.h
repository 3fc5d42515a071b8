#pragma once

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace quorvane {

// What the window layer asks of the X server beyond Qt: window manager
// hints, shape regions, the pointer and facts about the session. Windows are
// X window ids (QWindow::winId()).
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Left out of the taskbar and the pager (_NET_WM_STATE).
    virtual void setSkipTaskbarAndPager(quint32 window, bool skip) = 0;
    // On every desktop (_NET_WM_DESKTOP 0xFFFFFFFF), or back on the current one.
    virtual void setOnAllDesktops(quint32 window, bool all) = 0;
    // Onto the desktop shown now, when it is on another one alone.
    virtual void bringToCurrentDesktop(quint32 window) { Q_UNUSED(window); }
    // Kept above other windows (_NET_WM_STATE_ABOVE).
    virtual void setKeepAbove(quint32 window, bool above) = 0;
    // Clicks pass through: an empty input region.
    virtual void setClickThrough(quint32 window, bool clickThrough) = 0;
    // Clicks land only inside `region` (native pixels, window coordinates)
    // and pass through elsewhere; an empty region gives the whole window back.
    virtual void setInputRegion(quint32 window, const QRegion& region) = 0;
    // Nothing drawn: an empty bounding region (opacity needs a compositor).
    virtual void setInvisible(quint32 window, bool invisible) = 0;
    // Moves the pointer to a point of the virtual screen.
    virtual void warpPointer(QPoint globalPosition) = 0;
    // A compositing manager owns _NET_WM_CM_S<screen>.
    virtual bool hasCompositor() const = 0;
    // The X server is XWayland: other applications' windows are out of reach.
    virtual bool isXWayland() const = 0;
    // Reads a 1x1 image of the root window (any X11 client may).
    virtual bool canReadScreen() const = 0;

    // Whether the window manager may move and resize the window (the Motif
    // hints' functions); a docked band must not follow Alt+drag.
    virtual void setMoveResizeAllowed(quint32 window, bool allowed)
    {
        Q_UNUSED(window);
        Q_UNUSED(allowed);
    }
    // Asks for the window's frame again (native pixels, root coordinates),
    // past Qt's own record of where the window is.
    virtual void requestGeometry(quint32 window, const QRect& nativeRect)
    {
        Q_UNUSED(window);
        Q_UNUSED(nativeRect);
    }
    // Stacked above `parent` by the window manager (WM_TRANSIENT_FOR); 0
    // removes the link. Qt writes it only when it maps a window.
    virtual void setTransientFor(quint32 window, quint32 parent)
    {
        Q_UNUSED(window);
        Q_UNUSED(parent);
    }
    // The window is on the desktop shown now (or on all of them).
    virtual bool isOnCurrentDesktop(quint32 window) const
    {
        Q_UNUSED(window);
        return true;
    }

    // A drag under way anywhere on the desktop: the owner of XdndSelection
    // and the types it offers (XdndTypeList, MIME texts).
    struct DragOffer {
        quint32 owner = 0;
        QStringList types;
    };
    // None when nothing is being dragged.
    virtual std::optional<DragOffer> currentDragOffer() const { return std::nullopt; }
    // Gives the window the keys as a person's own choice would (a pager's
    // request), which window managers do not refuse as focus stealing.
    virtual void activate(quint32 window) { (void)window; }
    // The keys go to no application's window: none, the root, or the window
    // manager's own (where openbox parks them when it focuses nothing).
    virtual bool keysGoNowhere() const { return false; }
    // The server has the keys on this window now, whatever of it Qt has yet
    // to read from its queue.
    virtual bool hasKeysNow(quint32 window) const
    {
        (void)window;
        return false;
    }
};

} // namespace quorvane
