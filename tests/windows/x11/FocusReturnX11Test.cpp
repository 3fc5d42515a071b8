#include "platform/x11/X11WindowSystem.h"
#include "platform/x11/XConnection.h"
#include "support/ManualScheduler.h"
#include "windows/FocusReturn.h"

#include <QDialog>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace quorvane;

// Which window has the keys once one of ours closes, read from the X server
// under openbox (see tests/CMakeLists.txt), with the windows out of the
// taskbar: openbox then passes the focus on to none of them by itself.
namespace {

class FocusReturnX11Test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(system.isAvailable()); }

    // The X window that has the input focus now.
    quint32 xFocus() const
    {
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr);
        const quint32 focus = reply ? reply->focus : 0;
        std::free(reply);
        return focus;
    }
    static quint32 idOf(const QWidget& widget) { return quint32(widget.windowHandle()->winId()); }

    // A shown window out of the taskbar that has the keys.
    std::unique_ptr<QWidget> focusedWindow(const QRect& frame)
    {
        auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
        window->setGeometry(frame);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        system.setSkipTaskbarAndPager(idOf(*window), true);
        EXPECT_TRUE(activate(*window)) << "the window took the keys";
        return window;
    }
    // Asks until the window has the keys: openbox may pass the focus on once
    // more after a window of ours closed, over a request made meanwhile.
    bool activate(QWidget& window)
    {
        return QTest::qWaitFor(
            [&] {
                if (xFocus() == idOf(window) && window.isActiveWindow())
                    return true;
                window.activateWindow();
                return false;
            },
            10000);
    }
    bool hasKeys(const QWidget& window)
    {
        // Time runs for the keys asked for again meanwhile.
        return QTest::qWaitFor(
            [&] {
                scheduler.advance(0.01);
                return xFocus() == idOf(window) && window.isActiveWindow();
            },
            10000);
    }
    // A dialog over `parent` that has taken the keys.
    std::unique_ptr<QDialog> dialogOver(QWidget& parent)
    {
        auto dialog = std::make_unique<QDialog>(&parent);
        dialog->setGeometry(parent.geometry().translated(40, 40));
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        system.setSkipTaskbarAndPager(idOf(*dialog), true);
        EXPECT_TRUE(hasKeys(*dialog)) << "the dialog took the keys";
        return dialog;
    }

    X11WindowSystem system;
    XConnection x;
    ManualScheduler scheduler;
    FocusReturn focusReturn{&system, &scheduler};
};

TEST_F(FocusReturnX11Test, AClosedDialogGivesTheKeysBackToTheWindowItTookThemFrom)
{
    auto first = focusedWindow({100, 100, 300, 200});
    auto second = focusedWindow({500, 100, 300, 200});
    // From the first window, whatever window had the keys last.
    ASSERT_TRUE(activate(*first));
    auto dialog = dialogOver(*first);
    EXPECT_EQ(focusReturn.returnsTo(dialog->windowHandle()), first->windowHandle());
    dialog->hide();
    scheduler.advance(FocusReturn::settleDelay);
    EXPECT_TRUE(hasKeys(*first)) << "x focus " << xFocus();
    // A closed window the keys passed through is skipped on the way back.
    ASSERT_TRUE(activate(*second));
    auto outer = dialogOver(*second);
    auto inner = dialogOver(*outer);
    outer->hide();
    EXPECT_EQ(focusReturn.returnsTo(inner->windowHandle()), second->windowHandle());
    inner->hide();
    scheduler.advance(FocusReturn::settleDelay);
    EXPECT_TRUE(hasKeys(*second)) << "x focus " << xFocus();
}

// Unmapped with the keys, a window leaves them to the window manager, which
// passes them to another program when ours are out of the taskbar: a closed
// window asks for them back before it goes, no settling time needed.
TEST_F(FocusReturnX11Test, AClosedWindowAsksForTheKeysBackBeforeItIsUnmapped)
{
    auto window = focusedWindow({100, 100, 300, 200});
    auto dialog = dialogOver(*window);
    dialog->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return xFocus() == idOf(*window) && window->isActiveWindow(); }, 5000))
        << "x focus " << xFocus();
}

TEST_F(FocusReturnX11Test, AWindowShownAsAnotherClosesKeepsTheKeysAndHandsThemOnLater)
{
    auto window = focusedWindow({100, 100, 300, 200});
    auto question = dialogOver(*window);
    // One alert follows another in the same turn: the new one keeps the keys.
    auto next = std::make_unique<QDialog>(window.get());
    next->setGeometry(300, 300, 200, 100);
    question->hide();
    next->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(next.get()));
    EXPECT_TRUE(hasKeys(*next)) << "x focus " << xFocus();
    scheduler.advance(FocusReturn::settleDelay);
    // Nothing asked for: a request would wait for the keys to arrive.
    EXPECT_EQ(scheduler.pendingCount(), 0) << "the keys asked back from the new alert";
    // When it closes, the keys go where the first one had them from.
    EXPECT_EQ(focusReturn.returnsTo(next->windowHandle()), window->windowHandle());
    next->hide();
    scheduler.advance(FocusReturn::settleDelay);
    EXPECT_TRUE(hasKeys(*window)) << "x focus " << xFocus();

    // A window hidden and shown again at once asks for nothing either.
    auto dialog = dialogOver(*window);
    dialog->hide();
    dialog->show();
    scheduler.advance(FocusReturn::settleDelay);
    EXPECT_EQ(scheduler.pendingCount(), 0) << "the keys asked away from a window shown again";
}

// The board's question is deleted as it closes and the Open Board panel comes
// after it; the panel closes while its completer still has Qt's keys.
TEST_F(FocusReturnX11Test, APanelAfterADeletedQuestionGivesTheKeysBackPastItsPopup)
{
    auto window = focusedWindow({100, 100, 300, 200});
    dialogOver(*window)->hide();
    auto panel = std::make_unique<QDialog>(window.get());
    panel->setGeometry(300, 300, 300, 200);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    system.setSkipTaskbarAndPager(idOf(*panel), true);
    ASSERT_TRUE(hasKeys(*panel));
    EXPECT_EQ(focusReturn.returnsTo(panel->windowHandle()), window->windowHandle());

    QWidget popup(nullptr, Qt::Popup);
    popup.setGeometry(320, 420, 200, 60);
    popup.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == popup.windowHandle(); }, 5000));
    panel->hide();
    popup.hide();
    scheduler.advance(FocusReturn::settleDelay);
    EXPECT_TRUE(hasKeys(*window)) << "x focus " << xFocus();
}

TEST_F(FocusReturnX11Test, KeysPassedOnToTheWindowManagerAfterTheyCameBackAreAskedForAgain)
{
    auto window = focusedWindow({100, 100, 300, 200});
    auto dialog = dialogOver(*window);
    dialog->hide();
    scheduler.advance(FocusReturn::settleDelay);
    ASSERT_TRUE(hasKeys(*window));

    // Openbox, still busy with the closed window, parks the keys on its own
    // window once more after they arrived.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        x.get(), xcb_get_property(x.get(), 0, x.root(), x.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    ASSERT_TRUE(reply && xcb_get_property_value_length(reply) == 4);
    const quint32 manager = *static_cast<const quint32*>(xcb_get_property_value(reply));
    std::free(reply);
    xcb_set_input_focus(x.get(), XCB_INPUT_FOCUS_POINTER_ROOT, manager, XCB_CURRENT_TIME);
    xcb_flush(x.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return xFocus() == manager; }, 10000));
    EXPECT_TRUE(system.keysGoNowhere());

    EXPECT_TRUE(hasKeys(*window)) << "x focus " << xFocus();
    EXPECT_FALSE(system.keysGoNowhere());
}

TEST_F(FocusReturnX11Test, AWindowThatTookTheKeysFromAnotherProgramGivesThemToNoneOfOurs)
{
    auto sidebar = focusedWindow({100, 100, 300, 200});
    auto settings = focusedWindow({500, 100, 300, 200});
    ASSERT_EQ(focusReturn.returnsTo(settings->windowHandle()), sidebar->windowHandle());
    settings->hide();
    scheduler.advance(FocusReturn::settleDelay);
    ASSERT_TRUE(hasKeys(*sidebar));

    // Another program takes the keys, for longer than a hand-over between two of ours.
    const xcb_window_t other = xcb_generate_id(x.get());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data;
    xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, other, screen->root, 900, 400, 200, 150, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(x.get(), other);
    xcb_flush(x.get());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        xcb_set_input_focus(x.get(), XCB_INPUT_FOCUS_POINTER_ROOT, other, XCB_CURRENT_TIME);
        xcb_flush(x.get());
        return xFocus() == other && !QGuiApplication::focusWindow();
    }, 10000));
    QTest::qWait(1200);

    // Settings shown from outside (the tray) and closed: the keys are not pulled to the sidebar.
    settings->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings.get()));
    ASSERT_TRUE(activate(*settings));
    EXPECT_EQ(focusReturn.returnsTo(settings->windowHandle()), nullptr);
    xcb_destroy_window(x.get(), other);
    xcb_flush(x.get());
}

} // namespace
