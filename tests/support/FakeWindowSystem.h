/*
 * Test doubles for the window system, the pointer and the screens, all without an X server. Their
 * state lies in public fields: a test presets the answers there and reads back what the code under
 * test asked for. Pointer changes go through `move()`, which updates the state and then runs the
 * subscribed handlers synchronously.
 */
#pragma once

#include "platform/x11/PointerWatcher.h"
#include "platform/x11/ScreenGeometry.h"
#include "platform/x11/WindowSystem.h"

#include <QMap>
#include <QSet>

#include <map>

namespace quorvane {

// Test window system: remembers what was asked per window and answers the
// session questions from its fields.
class FakeWindowSystem final : public WindowSystem {
public:
    void setSkipTaskbarAndPager(quint32 window, bool skip) override { set(skipTaskbar, window, skip); }
    void setOnAllDesktops(quint32 window, bool all) override { set(allDesktops, window, all); }
    void setKeepAbove(quint32 window, bool above) override { set(keptAbove, window, above); }
    // Click-through and an input region replace each other, so a window is never in both tables.
    // Even switching click-through off drops the region, leaving the whole window clickable.
    void setClickThrough(quint32 window, bool on) override
    {
        set(clickThrough, window, on);
        inputRegions.remove(window);
    }
    // An empty region stands for no limit and is not stored.
    void setInputRegion(quint32 window, const QRegion& region) override
    {
        clickThrough.remove(window);
        if (region.isEmpty())
            inputRegions.remove(window);
        else
            inputRegions.insert(window, region);
    }
    void setInvisible(quint32 window, bool on) override { set(invisible, window, on); }
    void warpPointer(QPoint p) override { warps << p; }
    void activate(quint32 window) override { activated << window; }
    bool hasCompositor() const override { return compositor; }
    bool isXWayland() const override { return xwayland; }
    bool canReadScreen() const override { return screenReadable; }
    // Stored the other way round: `allowed` false puts the window into `moveResizeLocked`.
    void setMoveResizeAllowed(quint32 window, bool allowed) override { set(moveResizeLocked, window, !allowed); }
    bool isOnCurrentDesktop(quint32 window) const override { return !otherDesktop.contains(window); }
    // Parent 0 removes the link.
    void setTransientFor(quint32 window, quint32 parent) override
    {
        if (parent)
            transientFor.insert(window, parent);
        else
            transientFor.remove(window);
    }
    std::optional<DragOffer> currentDragOffer() const override { return dragOffer; }

    // These hold the present state, not a history: a window switched off looks like one never
    // touched. `otherDesktop` is for tests to fill; no method here writes it.
    QSet<quint32> skipTaskbar, allDesktops, keptAbove, clickThrough, invisible, moveResizeLocked, otherDesktop;
    QMap<quint32, QRegion> inputRegions; // windows that take clicks in part only
    QMap<quint32, quint32> transientFor;
    std::optional<DragOffer> dragOffer;
    QList<QPoint> warps;
    QList<quint32> activated; // windows the window manager was asked to focus, in order
    bool compositor = false;
    bool xwayland = false;
    bool screenReadable = true;

private:
    static void set(QSet<quint32>& set, quint32 window, bool on)
    {
        if (on)
            set.insert(window);
        else
            set.remove(window);
    }
};

// Test pointer: tests set the state and call move(), which runs every
// handler once, as one coalesced turn would.
class FakePointerWatcher final : public PointerWatcher {
public:
    PointerState current() const override { return state; }
    // Ids count up from 1 and are not reused after `unsubscribe()`.
    Subscription subscribe(Handler handler) override
    {
        handlers.emplace(next, std::move(handler));
        return next++;
    }
    void unsubscribe(Subscription s) override { handlers.erase(s); }

    // Leaving out `buttons` releases any held before; modifiers stay as they were.
    void move(QPoint position, Qt::MouseButtons buttons = Qt::NoButton)
    {
        state.position = position;
        state.buttons = buttons;
        state.valid = true;
        notify();
    }
    // Walks a copy of the ids, because a handler may subscribe or unsubscribe while it runs. One
    // removed meanwhile is skipped, and one added waits for the next call.
    void notify()
    {
        std::vector<Subscription> ids;
        for (const auto& entry : handlers)
            ids.push_back(entry.first);
        for (Subscription id : ids) {
            auto it = handlers.find(id);
            if (it != handlers.end()) {
                // The copy keeps the handler alive if it unsubscribes itself during the call.
                Handler h = it->second;
                h(state);
            }
        }
    }

    PointerState state{QPoint(), Qt::NoButton, Qt::NoModifier, true};
    std::map<Subscription, Handler> handlers;
    Subscription next = 1;
};

// Test screens, in y-up space; the first is the primary.
class FakeScreenProvider final : public ScreenProvider {
public:
    QList<ScreenInfo> screens() const override { return list; }
    // The primary screen's height, the base for turning y-up into y-down coordinates; 0 without
    // screens.
    double flipHeight() const override { return list.isEmpty() ? 0.0 : list.first().frame.height(); }

    // Without a name, number 2 becomes "DP-2".
    static ScreenInfo make(quint32 number, QRectF frame, QRectF visible, QString name = {}, bool builtIn = false)
    {
        ScreenInfo s;
        s.number = number;
        s.name = name.isEmpty() ? QStringLiteral("DP-%1").arg(number) : name;
        s.frame = frame;
        s.visibleFrame = visible;
        s.builtIn = builtIn;
        return s;
    }

    QList<ScreenInfo> list;
};

} // namespace quorvane
