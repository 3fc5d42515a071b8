#include "platform/x11/TrayHostWatcher.h"

#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace quorvane;

namespace {

// Another client taking the tray selection as a tray host does when it
// starts, and leaving it as one does when it quits or is killed.
class StandInTrayHost {
public:
    StandInTrayHost() { connect(); }
    ~StandInTrayHost()
    {
        if (m_c)
            xcb_disconnect(m_c);
    }

    void start()
    {
        if (!m_c)
            connect();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(m_c, m_window, m_selection, XCB_CURRENT_TIME);
        settle();
    }
    // Quitting destroys the window that holds the selection.
    void quit()
    {
        xcb_destroy_window(m_c, m_window);
        settle();
    }
    // Killed: the server closes the connection and drops what it owned.
    void die()
    {
        xcb_disconnect(m_c);
        m_c = nullptr;
    }

private:
    void connect()
    {
        m_c = xcb_connect(nullptr, nullptr);
        const char name[] = "_NET_SYSTEM_TRAY_S0";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        m_selection = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
    }
    // Done on the server before anyone else asks it.
    void settle() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t* m_c = nullptr;
    xcb_atom_t m_selection = 0;
    xcb_window_t m_window = 0;
};

} // namespace

// On a server of its own (see tests/CMakeLists.txt), with no tray host.
TEST(TrayHostWatcherTest, AHostComingQuittingAndDyingIsReportedOnceEach)
{
    TrayHostWatcher watcher;
    ASSERT_TRUE(watcher.isAvailable());
    EXPECT_FALSE(watcher.hasHost());
    QSignalSpy spy(&watcher, &TrayHost::hostChanged);

    StandInTrayHost host;
    host.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, 15000));
    EXPECT_TRUE(watcher.hasHost());
    EXPECT_EQ(spy.takeFirst().at(0).toBool(), true);

    host.quit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, 15000));
    EXPECT_FALSE(watcher.hasHost());
    EXPECT_EQ(spy.takeFirst().at(0).toBool(), false);

    host.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, 15000));
    EXPECT_EQ(spy.takeFirst().at(0).toBool(), true);
    host.die();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, 15000)) << "a killed host is seen to go";
    EXPECT_FALSE(watcher.hasHost());
    EXPECT_EQ(spy.takeFirst().at(0).toBool(), false);
    QTest::qWait(100);
    EXPECT_TRUE(spy.isEmpty()) << "one report per change";
}

TEST(TrayHostWatcherTest, AnswersWhatItLastSawWithoutAskingTheServer)
{
    StandInTrayHost host;
    host.start();
    TrayHostWatcher watcher;
    ASSERT_TRUE(watcher.isAvailable());
    EXPECT_TRUE(watcher.hasHost()) << "a host running before the watcher";
    QSignalSpy spy(&watcher, &TrayHost::hostChanged);

    // The server has lost the host, the watcher has not read the news yet:
    // asking it is no round trip, so it still tells what it saw last.
    host.quit();
    EXPECT_TRUE(watcher.hasHost());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, 15000));
    EXPECT_FALSE(watcher.hasHost());
}

TEST(TrayHostWatcherTest, WithoutAnXServerItIsNotAvailable)
{
    TrayHostWatcher watcher(":9999");
    EXPECT_FALSE(watcher.isAvailable());
    EXPECT_FALSE(watcher.hasHost());
}
