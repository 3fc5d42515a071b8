#pragma once

#include "platform/x11/WindowSystem.h"
#include "platform/x11/XConnection.h"

#include <chrono>

namespace quorvane {

// The window system on an X server, through a private connection. Hints
// for a window the window manager holds go to it as client messages (EWMH);
// an unmapped window gets the property itself, which the manager reads when
// it maps the window.
class X11WindowSystem final : public WindowSystem {
public:
    explicit X11WindowSystem(const QByteArray& display = {});

    bool isAvailable() const { return m_x.isValid(); }

    void setSkipTaskbarAndPager(quint32 window, bool skip) override;
    void setOnAllDesktops(quint32 window, bool all) override;
    void bringToCurrentDesktop(quint32 window) override;
    void setKeepAbove(quint32 window, bool above) override;
    void setClickThrough(quint32 window, bool clickThrough) override;
    void setInputRegion(quint32 window, const QRegion& region) override;
    void setInvisible(quint32 window, bool invisible) override;
    void warpPointer(QPoint globalPosition) override;
    bool hasCompositor() const override;
    bool isXWayland() const override;
    bool canReadScreen() const override;
    void setMoveResizeAllowed(quint32 window, bool allowed) override;
    void setTransientFor(quint32 window, quint32 parent) override;
    void requestGeometry(quint32 window, const QRect& nativeRect) override;
    bool isOnCurrentDesktop(quint32 window) const override;
    void activate(quint32 window) override;
    bool keysGoNowhere() const override;
    bool hasKeysNow(quint32 window) const override;
    std::optional<DragOffer> currentDragOffer() const override;

private:
    bool isMapped(quint32 window) const;
    // The window with the keys as the server has it now, past Qt's queue.
    quint32 focusedWindow() const;
    // Held by the window manager: mapped, or unmapped by it (another
    // desktop, iconified) and not withdrawn.
    bool isManaged(quint32 window) const;
    void changeState(quint32 window, bool add, quint32 first, quint32 second);
    void sendToRoot(quint32 window, quint32 type, const quint32 (&data)[5]);
    void sync();
    std::optional<quint32> cardinal(quint32 window, const char* property) const;
    QStringList atomNames(const quint32* atoms, int count) const;
    QStringList askDragTypes(quint32 owner) const;

    XConnection m_x;
    QByteArray m_display;
    bool m_hasShape = false;
    // The types of the drag under way, asked once per source window.
    mutable quint32 m_askedOwner = 0;
    mutable QStringList m_askedTypes;
    mutable std::chrono::steady_clock::time_point m_askedAt;
    mutable quint32 m_requestor = 0;
};

} // namespace quorvane
