#include "platform/x11/CompositorWatcher.h"
#include "platform/x11/X11WindowSystem.h"

#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace quorvane;

namespace {

// Another client taking and giving up the compositing selection, as a
// compositing manager does when it starts and quits.
class StandInCompositor {
public:
    StandInCompositor() : m_c(xcb_connect(nullptr, nullptr))
    {
        const char name[] = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        m_selection = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
    }
    ~StandInCompositor() { xcb_disconnect(m_c); }

    void start()
    {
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

private:
    // Done on the server before anyone else asks it.
    void settle() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t* m_c;
    xcb_atom_t m_selection = 0;
    xcb_window_t m_window = 0;
};

} // namespace

// On a server of its own (see tests/CMakeLists.txt), with no compositor.
TEST(CompositorWatcherTest, ACompositorStartingAndQuittingIsReportedOnceEach)
{
    CompositorWatcher watcher;
    ASSERT_TRUE(watcher.isAvailable());
    EXPECT_FALSE(watcher.hasCompositor());
    QSignalSpy spy(&watcher, &CompositorWatcher::compositorChanged);

    StandInCompositor compositor;
    compositor.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, 15000));
    EXPECT_TRUE(watcher.hasCompositor());
    EXPECT_EQ(spy.takeFirst().at(0).toBool(), true);

    compositor.quit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, 15000));
    EXPECT_FALSE(watcher.hasCompositor());
    EXPECT_EQ(spy.takeFirst().at(0).toBool(), false);
    QTest::qWait(100);
    EXPECT_TRUE(spy.isEmpty()) << "one report per change";
}

TEST(CompositorWatcherTest, TheWindowSystemAnswersWhatTheWatcherLastSawWithoutAskingTheServer)
{
    X11WindowSystem windows;
    StandInCompositor compositor;
    {
        CompositorWatcher watcher;
        ASSERT_TRUE(watcher.isAvailable());
        EXPECT_EQ(CompositorWatcher::watching(), &watcher);
        QSignalSpy spy(&watcher, &CompositorWatcher::compositorChanged);

        // The server has the compositor, the watcher has not read the news
        // yet: the windows still follow what it saw last, as its listeners do.
        compositor.start();
        EXPECT_FALSE(windows.hasCompositor());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, 15000));
        EXPECT_TRUE(windows.hasCompositor());

        compositor.quit();
        EXPECT_TRUE(windows.hasCompositor());
        ASSERT_TRUE(QTest::qWaitFor([&] { return spy.size() == 2; }, 15000));
        EXPECT_FALSE(windows.hasCompositor());
        compositor.start();
    }
    // With no watcher left the server itself is asked.
    EXPECT_EQ(CompositorWatcher::watching(), nullptr);
    EXPECT_TRUE(windows.hasCompositor());
}

TEST(CompositorWatcherTest, OnlyAWatcherOfTheSameDisplayAnswers)
{
    CompositorWatcher watcher;
    ASSERT_TRUE(watcher.isAvailable());
    EXPECT_EQ(CompositorWatcher::watching(qgetenv("DISPLAY")), &watcher);
    EXPECT_EQ(CompositorWatcher::watching(":9999"), nullptr);
    {
        CompositorWatcher newer;
        EXPECT_EQ(CompositorWatcher::watching(), &newer) << "the newest answers";
    }
    EXPECT_EQ(CompositorWatcher::watching(), &watcher);
}
