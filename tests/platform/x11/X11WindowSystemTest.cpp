/*
 * Drives the window system against a live X server and checks the outcome from outside. A test
 * changes a window through `windows`, then reads properties, shape rectangles or map state back
 * over a second connection, `x`. What the window manager has to carry out arrives later, so those
 * checks poll with a 15 s bound, while shapes and the pointer are read back at once. Real clicks
 * come from the xdotool program, and the windows below count what reaches them.
 */
#include "platform/x11/X11WindowSystem.h"
#include "platform/x11/XConnection.h"

#include <QMouseEvent>
#include <QProcess>
#include <QRasterWindow>
#include <QTest>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quorvane;

// Runs on an X server of its own with openbox (see tests/CMakeLists.txt);
// what the window manager did is read back from the server.
namespace {

// Counts the button presses delivered to it, which tells which of two overlapping windows got a
// click.
class ClickWindow : public QRasterWindow {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class X11WindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(windows.isAvailable()); }

    // Reads a property of 32-bit items whatever its type, so it serves for atom lists and for
    // plain numbers such as `_NET_WM_DESKTOP`. The 1024 is a limit in 32-bit units. A missing
    // property or a failed request gives an empty list.
    QList<quint32> atoms(quint32 window, const char* property) const
    {
        QList<quint32> list;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            x.get(), xcb_get_property(x.get(), 0, window, x.atom(property), XCB_ATOM_ANY, 0, 1024), nullptr);
        // A property that is not set still gets a reply, with format 0. Items of 8 or 16 bits
        // would be misread as `quint32`.
        if (reply && reply->format == 32) {
            const auto* v = static_cast<const quint32*>(xcb_get_property_value(reply));
            // The length is in bytes for this call: 8 bytes make two items. The list copies them,
            // as they live inside the reply freed below.
            list = QList<quint32>(v, v + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return list;
    }
    // False also when the property is missing altogether, so waiting for a state to go works
    // whether the window manager empties the list or deletes it.
    bool hasState(quint32 window, const char* state) const
    {
        return atoms(window, "_NET_WM_STATE").contains(x.atom(state));
    }
    // Gives -1 when the request fails, which keeps a failure apart from 0, an empty shape. A
    // window whose shape was never set reports one rectangle, its whole area.
    int shapeRectangles(quint32 window, xcb_shape_kind_t kind) const
    {
        xcb_shape_get_rectangles_reply_t* reply = xcb_shape_get_rectangles_reply(
            x.get(), xcb_shape_get_rectangles(x.get(), window, kind), nullptr);
        const int n = reply ? int(reply->rectangles_len) : -1;
        free(reply);
        return n;
    }
    // Viewable means that the window and all its ancestors are mapped. A window whose frame the
    // window manager has unmapped therefore counts as hidden, even if it is still mapped itself.
    bool isViewable(quint32 window) const
    {
        xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
            x.get(), xcb_get_window_attributes(x.get(), window), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return viewable;
    }
    // A failed assertion in here returns from this helper only; the calling test runs on.
    void show(QWindow& w, QRect geometry = {100, 100, 200, 150})
    {
        w.setGeometry(geometry);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }

    X11WindowSystem windows;
    // Separate from the connection `windows` uses, so a check that does not wait needs the change
    // to have reached the server before the setter returns.
    XConnection x;
};

} // namespace

// One call switches two states, so both must appear, and later both must be gone.
TEST_F(X11WindowSystemTest, SkipTaskbarAndPagerOnAShownWindow)
{
    QRasterWindow w;
    show(w);
    const quint32 id = quint32(w.winId());
    windows.setSkipTaskbarAndPager(id, true);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return hasState(id, "_NET_WM_STATE_SKIP_TASKBAR") && hasState(id, "_NET_WM_STATE_SKIP_PAGER");
    }, 15000));
    windows.setSkipTaskbarAndPager(id, false);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return !hasState(id, "_NET_WM_STATE_SKIP_TASKBAR") && !hasState(id, "_NET_WM_STATE_SKIP_PAGER");
    }, 15000));
}

TEST_F(X11WindowSystemTest, SkipTaskbarSetBeforeShowingSurvivesTheMapping)
{
    QRasterWindow w;
    // Makes the native window without mapping it, so there is an id to set states on while the
    // window manager does not manage it yet.
    w.create();
    const quint32 id = quint32(w.winId());
    windows.setSkipTaskbarAndPager(id, true);
    // No wait here: before the mapping nobody else has to act, and the property must be on the
    // window already.
    EXPECT_TRUE(hasState(id, "_NET_WM_STATE_SKIP_TASKBAR"));
    show(w);
    EXPECT_TRUE(QTest::qWaitFor([&] { return isViewable(id); }, 15000));
    EXPECT_TRUE(hasState(id, "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(hasState(id, "_NET_WM_STATE_SKIP_PAGER"));
}

TEST_F(X11WindowSystemTest, KeepAboveIsSwitchedOnAShownWindow)
{
    QRasterWindow w;
    show(w);
    const quint32 id = quint32(w.winId());
    windows.setKeepAbove(id, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasState(id, "_NET_WM_STATE_ABOVE"); }, 15000));
    windows.setKeepAbove(id, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !hasState(id, "_NET_WM_STATE_ABOVE"); }, 15000));
    // Switching the state must not leave the window unmapped.
    EXPECT_TRUE(isViewable(id));
}

TEST_F(X11WindowSystemTest, AWindowOnAllDesktopsStaysShownOnAnotherDesktop)
{
    QRasterWindow w;
    show(w);
    const quint32 id = quint32(w.winId());
    windows.setOnAllDesktops(id, true);
    // 0xFFFFFFFF is the value the window manager specification (EWMH) gives to a window on all
    // desktops. Real desktops count from 0, so 1 below is the second one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return atoms(id, "_NET_WM_DESKTOP") == QList<quint32>{0xFFFFFFFF}; }, 15000));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QStringLiteral("1")}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return atoms(x.root(), "_NET_CURRENT_DESKTOP") == QList<quint32>{1}; }, 15000));
    EXPECT_TRUE(isViewable(id));

    // Desktop 1 is current by now, so the window must land there and not on the desktop where it
    // was opened.
    windows.setOnAllDesktops(id, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return atoms(id, "_NET_WM_DESKTOP") == QList<quint32>{1}; }, 15000))
        << "back on the current desktop";
    EXPECT_TRUE(isViewable(id));
}

// A window left on the first desktop while the person works on the second:
// the window manager has unmapped it, but still holds it.
class X11WindowOnAnotherDesktopTest : public X11WindowSystemTest {
protected:
    // Needs desktop 0 to be current at the start: taking a window off all desktops puts it on the
    // current one, and the first wait expects 0.
    void SetUp() override
    {
        X11WindowSystemTest::SetUp();
        show(w);
        id = quint32(w.winId());
        windows.setOnAllDesktops(id, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return atoms(id, "_NET_WM_DESKTOP") == QList<quint32>{0}; }, 15000));
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QStringLiteral("1")}),
                  0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return atoms(x.root(), "_NET_CURRENT_DESKTOP") == QList<quint32>{1}; },
                                    15000));
        // A wait of its own, because the new desktop number can be published before the old
        // desktop's windows are unmapped.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !isViewable(id); }, 15000)) << "hidden with its desktop";
    }

    // A member and not a local of `SetUp`, so that the window lives on through the test body.
    QRasterWindow w;
    quint32 id = 0;
};

TEST_F(X11WindowOnAnotherDesktopTest, PutOnEveryDesktopItShowsOnTheCurrentOne)
{
    EXPECT_FALSE(windows.isOnCurrentDesktop(id));
    windows.setOnAllDesktops(id, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return isViewable(id); }, 15000)) << "still hidden on the first desktop";
    EXPECT_EQ(atoms(id, "_NET_WM_DESKTOP"), QList<quint32>{0xFFFFFFFF});
    EXPECT_TRUE(windows.isOnCurrentDesktop(id));
}

TEST_F(X11WindowOnAnotherDesktopTest, BroughtToTheCurrentDesktopItShowsThereAlone)
{
    windows.bringToCurrentDesktop(id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return isViewable(id); }, 15000)) << "still hidden on the first desktop";
    // Exactly desktop 1: the value for all desktops would also make the window viewable, but is
    // not what was asked.
    EXPECT_EQ(atoms(id, "_NET_WM_DESKTOP"), QList<quint32>{1});
}

// The states are requested while the window is unmapped but still managed, and are checked once it
// is viewable again.
TEST_F(X11WindowOnAnotherDesktopTest, StatesChangedWhileHiddenHoldWhenItShows)
{
    windows.setKeepAbove(id, true);
    windows.setSkipTaskbarAndPager(id, true);
    windows.bringToCurrentDesktop(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return isViewable(id); }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return hasState(id, "_NET_WM_STATE_ABOVE") && hasState(id, "_NET_WM_STATE_SKIP_TASKBAR") &&
               hasState(id, "_NET_WM_STATE_SKIP_PAGER");
    }, 15000));
}

TEST_F(X11WindowSystemTest, ClickThroughLetsTheClickReachTheWindowBelow)
{
    // `above` covers x and y from 250 to 349, wholly inside `below` with 200 to 499, so a click
    // that `above` lets through has `below` to land on.
    ClickWindow below, above;
    show(below, {200, 200, 300, 300});
    show(above, {250, 250, 100, 100});
    above.raise();
    // Under load the window manager may still be placing them when they
    // are exposed: a pointer warped then would press neither.
    ASSERT_TRUE(QTest::qWaitFor([&] { return below.geometry() == QRect(200, 200, 300, 300)
                                             && above.geometry() == QRect(250, 250, 100, 100); }, 15000));
    const quint32 id = quint32(above.winId());
    windows.setClickThrough(id, true);
    // Just the input shape becomes empty; the bounding shape, which decides what is drawn, must
    // keep its area.
    EXPECT_EQ(shapeRectangles(id, XCB_SHAPE_SK_INPUT), 0);
    EXPECT_GT(shapeRectangles(id, XCB_SHAPE_SK_BOUNDING), 0) << "still drawn";

    // The centre is (299, 299), inside both windows.
    windows.warpPointer(above.geometry().center());
    // On a loaded machine openbox, still busy with the two new windows, now
    // and then keeps a click to itself: the click is given again, and every
    // one that reaches a window must reach the one below.
    for (int attempt = 0; attempt < 3 && below.presses == 0 && above.presses == 0; ++attempt) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}), 0);
        if (QTest::qWaitFor([&] { return below.presses > 0 || above.presses > 0; }, 5000))
            break;
    }
    // At least one and not exactly one, since a click given again may arrive besides an earlier,
    // late one.
    EXPECT_GE(below.presses, 1);
    EXPECT_EQ(above.presses, 0);

    windows.setClickThrough(id, false);
    EXPECT_EQ(shapeRectangles(id, XCB_SHAPE_SK_INPUT), 1) << "the whole window takes input again";
}

TEST_F(X11WindowSystemTest, AnInputRegionTakesClicksInsideItAndPassesTheRestThrough)
{
    ClickWindow below, above;
    // Out of the window manager's hands, so that it is surely on top.
    above.setFlags(Qt::BypassWindowManagerHint | Qt::FramelessWindowHint);
    show(below, {200, 200, 300, 300});
    show(above, {250, 250, 100, 100});
    const quint32 id = quint32(above.winId());
    // The region is in the window's own coordinates: 0 to 49 across is 250 to 299 on the screen.
    windows.setInputRegion(id, QRegion(0, 0, 50, 100)); // the left half
    EXPECT_EQ(shapeRectangles(id, XCB_SHAPE_SK_INPUT), 1);

    struct Click {
        QPoint at;
        int below, above;
    };
    // The counts are running totals. x 325 is 75 inside `above`, outside the region, so `below`
    // gets it: 1 and 0. x 275 is 25 inside, so `above` takes it: 1 and 1.
    const Click clicks[] = {{{325, 300}, 1, 0}, {{275, 300}, 1, 1}};
    for (const Click& click : clicks) {
        windows.warpPointer(click.at);
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return below.presses == click.below && above.presses == click.above; }, 15000))
            << click.at.x() << ": " << below.presses << " below, " << above.presses << " above";
    }

    // An empty region lifts the limit instead of blocking all input. The point that fell through
    // before now hits `above`, its second press, and `below` stays at 1.
    windows.setInputRegion(id, QRegion());
    windows.warpPointer({325, 300});
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return above.presses == 2; }, 15000)) << "the whole window takes clicks again";
    EXPECT_EQ(below.presses, 1);
}

// The window stays mapped; with no bounding area there is nothing of it to draw. Switching back
// must restore the single full rectangle.
TEST_F(X11WindowSystemTest, InvisibleIsAnEmptyBoundingShape)
{
    QRasterWindow w;
    show(w);
    const quint32 id = quint32(w.winId());
    windows.setInvisible(id, true);
    EXPECT_EQ(shapeRectangles(id, XCB_SHAPE_SK_BOUNDING), 0);
    windows.setInvisible(id, false);
    EXPECT_EQ(shapeRectangles(id, XCB_SHAPE_SK_BOUNDING), 1);
}

TEST_F(X11WindowSystemTest, WarpMovesThePointer)
{
    windows.warpPointer({321, 123});
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(x.get(), xcb_query_pointer(x.get(), x.root()), nullptr);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->root_x, 321);
    EXPECT_EQ(reply->root_y, 123);
    free(reply);
}

TEST_F(X11WindowSystemTest, SessionFacts)
{
    EXPECT_FALSE(windows.isXWayland());
    EXPECT_TRUE(windows.canReadScreen());
    EXPECT_FALSE(windows.hasCompositor()) << "openbox does not composite";

    // A compositing manager is whoever owns the selection.
    const xcb_window_t owner = xcb_generate_id(x.get());
    // Exists only to own the selection, so it is input-only, one pixel in size and never mapped.
    xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, owner, x.root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(x.get(), owner, x.atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    // A round trip: the reply comes after the server has handled the selection request, so the
    // question below, asked by `windows`, sees the new owner. It also means the answer must be
    // looked up afresh, as it was false above.
    free(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
    EXPECT_TRUE(windows.hasCompositor());
}
