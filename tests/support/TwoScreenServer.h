#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStringList>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>

// Helpers for suites that run on the two-monitor Xorg server of
// tests/support/two_screen_xorg.sh: DUMMY0 (1280x800, primary) at the origin
// and DUMMY1 (1024x768) to its right, both driven by xrandr like real
// monitors being plugged and unplugged.
namespace quorvane::test::twoscreens {

// Why the suite cannot run here, or empty when it can.
inline QString unavailableReason()
{
    if (qEnvironmentVariableIsSet("QUORVANE_TWO_SCREENS_UNAVAILABLE"))
        return QStringLiteral("no two-screen X server: ") + qEnvironmentVariable("QUORVANE_TWO_SCREENS_UNAVAILABLE");
    if (!qEnvironmentVariableIsSet("QUORVANE_TWO_SCREENS"))
        return QStringLiteral("runs on the two-screen Xorg server of tests/support/two_screen_xorg.sh");
    return {};
}

inline QScreen* screenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

// Spins the event loop until `done` holds or the bound passes. Other
// processes (the X server, the window manager) are doing the work.
template <typename Predicate>
bool waitUntil(Predicate done, int boundMs = 15000)
{
    QDeadlineTimer deadline(boundMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Where the X server has a window, in native pixels of the root window.
inline QRect serverFrame(xcb_connection_t* connection, quint32 root, quint32 window)
{
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    QRect r;
    if (t && g)
        r = QRect(t->dst_x, t->dst_y, g->width, g->height);
    std::free(t);
    std::free(g);
    return r;
}

// Runs xrandr on the test's display; false when it fails.
inline bool xrandr(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xrandr"), arguments) == 0;
}

// Unplugs DUMMY1 and waits until Qt has dropped its screen.
inline bool unplugRightScreen()
{
    return xrandr({QStringLiteral("--output"), QStringLiteral("DUMMY1"), QStringLiteral("--off")})
        && waitUntil([] { return QGuiApplication::screens().size() == 1; });
}

// Plugs DUMMY1 back in at `position` ("--right-of" or "--left-of" DUMMY0)
// and waits until Qt shows it there.
inline bool plugRightScreen(const QString& position = QStringLiteral("--right-of"))
{
    if (!xrandr({QStringLiteral("--output"), QStringLiteral("DUMMY1"), QStringLiteral("--mode"),
                 QStringLiteral("1024x768"), position, QStringLiteral("DUMMY0")}))
        return false;
    const bool left = position == QStringLiteral("--left-of");
    return waitUntil([left] {
        QScreen* added = screenNamed(QStringLiteral("DUMMY1"));
        QScreen* primary = screenNamed(QStringLiteral("DUMMY0"));
        return added && primary && QGuiApplication::screens().size() == 2
            && (left ? primary->geometry().x() == added->geometry().right() + 1
                     : added->geometry().x() == primary->geometry().right() + 1);
    });
}

} // namespace quorvane::test::twoscreens
