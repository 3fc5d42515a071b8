#pragma once

#include "platform/x11/WindowSystem.h"

#include <QMap>
#include <QSet>

namespace quorvane {

// Test window system: remembers what was asked per window and answers the
// session questions from its fields.
class FakeWindowSystem final : public WindowSystem {
public:
    void setSkipTaskbarAndPager(quint32 window, bool skip) override { set(skipTaskbar, window, skip); }
    void setOnAllDesktops(quint32 window, bool all) override { set(allDesktops, window, all); }
    void setKeepAbove(quint32 window, bool above) override { set(keptAbove, window, above); }
    void setClickThrough(quint32 window, bool on) override { set(clickThrough, window, on); }
    void setInvisible(quint32 window, bool on) override { set(invisible, window, on); }
    void warpPointer(QPoint p) override { warps << p; }
    bool hasCompositor() const override { return compositor; }
    bool isXWayland() const override { return xwayland; }
    bool canReadScreen() const override { return screenReadable; }

    QSet<quint32> skipTaskbar, allDesktops, keptAbove, clickThrough, invisible;
    QList<QPoint> warps;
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

} // namespace quorvane
