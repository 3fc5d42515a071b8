/*
 * Runs the click monitor against a real X server. An xlogo process plays the other application, a
 * raw xcb window plays the program's own popup, and xdotool makes the clicks. The monitor asks one
 * callback for the window ids that count as ours, reports presses through pressSeen, and calls the
 * other callback to dismiss. The popup is clicked before xlogo, because the outside click ends the
 * monitoring.
 */
#include "views/panels/ExternalClickMonitor.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// A mapped window of "ours" on a connection of its own, like a popup.
class OwnPopupWindow {
public:
    OwnPopupWindow()
    {
        xcb = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data;
        id = xcb_generate_id(xcb);
        // The values must stand in the order of their mask bits, background pixel before
        // override-redirect. Override-redirect keeps a window manager from moving the window, so
        // it stays at 400 to 600 on both axes, where the test clicks.
        const uint32_t values[] = {screen->white_pixel, 1};
        xcb_create_window(xcb, XCB_COPY_FROM_PARENT, id, screen->root, 400, 400, 200, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(xcb, id);
        xcb_aux_sync_stand_in();
    }
    // Closing the connection also makes the server destroy the window, so it needs no destroy
    // call.
    ~OwnPopupWindow() { xcb_disconnect(xcb); }

    xcb_connection_t* xcb = nullptr;
    xcb_window_t id = 0;

private:
    // Asking for a reply forces a round trip: once it arrives, the server has handled the earlier
    // create and map requests. The reply is allocated by xcb and belongs to the caller, hence the
    // free.
    void xcb_aux_sync_stand_in() { std::free(xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr)); }
};

void clickAt(int x, int y)
{
    // execute() blocks until xdotool has ended, so successive clicks keep their order.
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
                       QStringLiteral("1")});
}

TEST(ExternalClickMonitor, ClicksInAnotherApplicationCloseOnceAndOursNever)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable(QStringLiteral("xlogo")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs an X display, xlogo and xdotool";

    QProcess xlogo;
    xlogo.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("200x200+0+0")});
    ASSERT_TRUE(xlogo.waitForStarted());
    // A started process need not have a window yet, so the search by name is repeated for up to
    // ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([] {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                 QStringLiteral("xlogo")});
        search.waitForFinished();
        return !search.readAllStandardOutput().trimmed().isEmpty();
    }, 10000));
    OwnPopupWindow popup;

    int dismissals = 0;
    std::vector<bool> presses;
    // The second callback reads popup.id by reference, so the popup is declared first and outlives
    // the monitor.
    ExternalClickMonitor monitor([&] { ++dismissals; }, [&] { return std::vector<quint32>{popup.id}; });
    QObject::connect(&monitor, &ExternalClickMonitor::pressSeen, [&](bool ours) { presses.push_back(ours); });
    monitor.setPresented(true);
    ASSERT_TRUE(monitor.isMonitoring());

    clickAt(500, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses.size() == 1; }, 10000));
    EXPECT_TRUE(presses[0]);
    // One more round of events gives a wrongly queued dismissal the chance to show before the
    // count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(dismissals, 0);
    EXPECT_TRUE(monitor.isPresented());

    // Position 100,100 lies inside xlogo's 200x200 window at the origin. Three clicks must still
    // give one dismissal, because the first one stops the monitoring.
    for (int i = 0; i < 3; ++i)
        clickAt(100, 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dismissals > 0; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(monitor.isPresented());
    EXPECT_FALSE(monitor.isMonitoring());
    // Only a lower bound is checked, since how many of the three clicks are seen before monitoring
    // stops depends on timing.
    ASSERT_GE(presses.size(), 2u);
    EXPECT_FALSE(presses[1]);

    xlogo.kill();
    xlogo.waitForFinished();
}

} // namespace
} // namespace quorvane
