/*
 * Drives the docked sidebar and its companion windows through WindowManager while openbox manages
 * them, and checks the outcome over a second connection to the same X server. The fixture builds
 * the platform objects and the manager, and takeOver() then hands the manager a main window, which
 * most tests do first. Input comes from XTest or the xdotool program, so it travels through the
 * server as a person's would. Since the server, openbox and Qt each act in their own time, results
 * are mostly polled with qWaitFor under a time limit. Where something must not happen, a test
 * waits for the unwanted state and expects the wait to run out.
 */
#include "platform/notifications/NotificationCenter.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"
#include "platform/x11/QtScreenProvider.h"
#include "platform/x11/WindowAnimator.h"
#include "platform/x11/X11PointerWatcher.h"
#include "platform/x11/X11WindowSystem.h"
#include "platform/x11/XConnection.h"
#include "support/TempDir.h"
#include "models/QorCard.h"
#include "views/bridges/WindowDragArea.h"
#include "views/bridges/WindowResizeGrips.h"
#include "views/chrome/FloatingToolbar.h"
#include "windows/FloatingWindow.h"
#include "windows/PanelWindows.h"
#include "windows/WindowManager.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace quorvane;

// The docked band on a real X server under openbox (see tests/CMakeLists.txt):
// placement, stacking, click-through and hover reveal are read back from the
// server, not assumed.
namespace {

// Stands in for another window under the band. Its count rises only when Qt delivers a press to
// it, which shows where the server sent the click.
class BelowWindow : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Each test gets a new fixture, hence a new manager, watcher and connection, but openbox and the
// server are shared with whatever else runs on that display. A test that changes global state,
// such as the current desktop, has to put it back.
class DockedWindowX11Test : public quorvane::test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // A failed ASSERT in SetUp makes gtest skip the test body, yet TearDown still runs.
        // Resetting the empty pointers there does nothing.
        ASSERT_TRUE(windowSystem.isAvailable());
        ASSERT_TRUE(pointer.isAvailable());
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")));
        // The manager is given plain addresses of fixture members and of the settings object, so
        // all of these must outlive it.
        WindowManagerDependencies deps;
        deps.defaults = defaults.get();
        deps.notifications = &notifications;
        deps.scheduler = &Scheduler::shared();
        deps.windowSystem = &windowSystem;
        deps.pointer = &pointer;
        deps.animator = &animator;
        deps.screens = &screens;
        manager = std::make_unique<WindowManager>(deps);
    }
    // The main window goes first, while the manager and the platform objects still exist, and the
    // manager goes before the members it was given pointers to.
    void TearDown() override
    {
        window.reset();
        manager.reset();
    }

    // Leaves the test with an exposed main window under the manager. A failed ASSERT in here
    // returns from this helper only, and the calling test carries on.
    void takeOver()
    {
        window = std::make_unique<FloatingWindow>();
        // The 400 x 600 given here is the size the tests expect back in Floating mode; docked, the
        // height becomes 200.
        window->setGeometry(200, 200, 400, 600);
        manager->setMainWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The window manager publishes the active window on the root. A missing or empty property
    // gives 0, which equals no real window id.
    quint32 activeWindow() const { return atoms(x.root(), "_NET_ACTIVE_WINDOW").value(0); }
    // `window` shown at the left and `other` beside it with the keys; the other's id.
    quint32 showWithTheKeysBeside(QWidget& window, QWidget& other)
    {
        // EXPECT is used throughout because ASSERT cannot return from a function with a result.
        // Callers check HasFailure() afterwards, or they would go on with a wrong starting focus.
        window.setGeometry(100, 100, 200, 200);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        other.setGeometry(500, 100, 200, 200);
        other.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&other));
        other.activateWindow();
        // The id is read after the window is exposed, when its native window exists. Activation is
        // only a request, so the root property decides when it has been granted.
        const quint32 id = ManagedWindow::liveId(&other);
        EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == id; }, 15000)) << "the other window has the keys";
        return id;
    }
    // Reads a property of 32-bit items as a plain list, whether they are atoms, numbers or window
    // ids. A missing property, another format or a failed request all give an empty list, so
    // callers cannot tell these apart.
    QList<quint32> atoms(quint32 w, const char* property) const
    {
        QList<quint32> list;
        // The length is counted in 4-byte units, so at most 1024 values come back. Any type is
        // accepted, and the property is left in place.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            x.get(), xcb_get_property(x.get(), 0, w, x.atom(property), XCB_ATOM_ANY, 0, 1024), nullptr);
        if (reply && reply->format == 32) {
            const auto* v = static_cast<const quint32*>(xcb_get_property_value(reply));
            // The value length is in bytes: 8 bytes give 8 / 4 = 2 list entries. The values are
            // copied out because the pointer leads into the reply, which is freed next.
            list = QList<quint32>(v, v + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return list;
    }
    // Where the server has the window, in root coordinates.
    QRect serverGeometry(quint32 w) const
    {
        // A window's own geometry is relative to its parent, which is the frame once the window
        // manager has wrapped it. Translating the point (0, 0) to the root gives the true screen
        // position; only width and height come from the second reply.
        xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
            x.get(), xcb_translate_coordinates(x.get(), w, x.root(), 0, 0), nullptr);
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), w), nullptr);
        QRect r;
        // If either request fails, for example because the window has gone, the result is a null
        // rectangle of size 0 x 0. The size checks in the tests then stay false and keep polling.
        if (t && g)
            r = QRect(t->dst_x, t->dst_y, g->width, g->height);
        std::free(t);
        std::free(g);
        return r;
    }
    // A detail of 0 makes the motion absolute in root coordinates. The flush sends the request but
    // does not wait, so the pointer may not have moved yet on return.
    void fakeMotion(QPoint p)
    {
        xcb_test_fake_input(x.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x.root(), int16_t(p.x()), int16_t(p.y()),
                            0);
        xcb_flush(x.get());
    }
    // Presses or releases button 1 wherever the pointer is at that moment, so the motion has to be
    // in place beforehand.
    void fakeButton(bool press)
    {
        xcb_test_fake_input(x.get(), press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
        xcb_flush(x.get());
    }
    // Presses at `from` and moves the pointer towards `to` a step at a time,
    // each step waiting (bounded) for `reached`: whoever carries out the
    // drag may take the pointer a moment after the press.
    bool drag(QPoint from, QPoint to, const std::function<bool()>& reached)
    {
        fakeMotion(from);
        // The press lands at the pointer's current place, so it must have arrived at `from`.
        // Giving up here leaves no button held, because nothing has been pressed yet.
        if (!QTest::qWaitFor([&] { return QCursor::pos() == from; }, 15000))
            return false;
        fakeButton(true);
        bool done = false;
        constexpr int steps = 8;
        // The loop ends as soon as `reached` holds, which can be short of `to`. For a drag of 100
        // pixels, step 2 is at 25 and step 8 at 100. The early steps wait 150 ms each, the last up
        // to 15 s.
        for (int i = 1; i <= steps && !done; ++i) {
            fakeMotion(from + (to - from) * i / steps);
            done = i == steps ? QTest::qWaitFor(reached, 15000) : QTest::qWaitFor(reached, 150);
        }
        // Released on failure as well, or the server would still hold the button down during the
        // next input.
        fakeButton(false);
        return done;
    }
    // Handlers see one position per turn: a move away is delivered before
    // the next one, or the two would end in one.
    void fakeMotionDelivered(QPoint p)
    {
        QPoint delivered;
        // Subscribing comes before the motion so that its report cannot be missed. The handler
        // writes to a local variable, so it must be unsubscribed before this function returns.
        // `delivered` starts at (0, 0), so waiting for that very point would prove nothing.
        const auto subscription = pointer.subscribe([&](const PointerState& state) { delivered = state.position; });
        fakeMotion(p);
        EXPECT_TRUE(QTest::qWaitFor([&] { return delivered == p; }, 15000)) << "the motion reached the watcher";
        pointer.unsubscribe(subscription);
    }
    // The window manager's frame around a client: its ancestor below the root.
    quint32 topLevelFrame(quint32 w) const
    {
        // Climbs one parent per round trip. For a client inside a frame, the first pass moves up
        // to the frame, and the second finds the root as its parent and returns the frame. An
        // unframed window returns itself. Ten levels bound the climb, and 0 means that a query
        // failed or the root was not reached.
        for (int depth = 0; depth < 10; ++depth) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), w), nullptr);
            if (!tree)
                return 0;
            const quint32 parent = tree->parent;
            std::free(tree);
            if (parent == x.root())
                return w;
            w = parent;
        }
        return 0;
    }
    // Position in the root's stacking order, bottom first.
    int stackIndex(quint32 client) const
    {
        // The root's children are frames, not the clients inside them, so the client is first
        // mapped to its frame. A higher index is further in front. The result is -1 if the frame
        // is not found, which compares as below everything, so a check of order may need a check
        // for -1 too.
        const quint32 frame = topLevelFrame(client);
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), x.root()), nullptr);
        int index = -1;
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                if (children[i] == frame)
                    index = i;
            }
        }
        std::free(tree);
        return index;
    }
    // A loaded window manager can refuse a desktop switch for a moment: try again briefly.
    static void xdotool(const QStringList& args)
    {
        // The call blocks until the program ends, without running Qt's event loop. Failed runs are
        // repeated up to ten times, 200 ms apart, and only the last status is judged.
        int status = QProcess::execute(QStringLiteral("xdotool"), args);
        for (int attempt = 0; status != 0 && attempt < 10; ++attempt) {
            QTest::qWait(200);
            status = QProcess::execute(QStringLiteral("xdotool"), args);
        }
        ASSERT_EQ(status, 0);
    }

    X11WindowSystem windowSystem;
    X11PointerWatcher pointer;
    QtWindowAnimator animator;
    QtScreenProvider screens;
    NotificationCenter notifications;
    // The tests' own connection, apart from the one Qt uses. Events selected on it arrive here
    // only, and requests sent on the two connections have no fixed order between them.
    XConnection x;
    std::unique_ptr<Defaults> defaults;
    // Declared after everything it is given pointers to, so that it would also be destroyed before
    // them.
    std::unique_ptr<WindowManager> manager;
    std::unique_ptr<FloatingWindow> window;
};

} // namespace

TEST_F(DockedWindowX11Test, TheBandIsPlacedAlongTheTopAboveOtherWindowsOnEveryDesktop)
{
    takeOver();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const quint32 id = quint32(window->winId());
    // The band spans the whole available width and is 200 high, whatever size the window had
    // before.
    const QRect expected(available.x(), available.y(), available.width(), 200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return serverGeometry(id) == expected; }, 15000))
        << "server has " << serverGeometry(id).y() << " " << serverGeometry(id).height();
    EXPECT_TRUE(QTest::qWaitFor([&] { return atoms(id, "_NET_WM_STATE").contains(x.atom("_NET_WM_STATE_ABOVE")); }, 15000));
    // In the window manager hints standard this value means all desktops. Comparing whole lists
    // also rejects a missing property.
    EXPECT_TRUE(atoms(id, "_NET_WM_DESKTOP") == QList<quint32>{0xFFFFFFFF});
    xdotool({QStringLiteral("set_desktop"), QStringLiteral("1")});
    // The desktop switch is carried out later by the window manager. The pause gives it time to
    // unmap the band, should it want to.
    QTest::qWait(200);
    EXPECT_TRUE(window->isVisible());
    // isVisible() is only Qt's view. The server calls a window viewable only if all its ancestors
    // are mapped too, so a hidden frame would be noticed.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), id), nullptr);
    EXPECT_TRUE(attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) << "still mapped on desktop 1";
    std::free(attributes);
    // Later tests on this display count on desktop 0. The checks above are EXPECTs so that a
    // failing one does not skip this line.
    xdotool({QStringLiteral("set_desktop"), QStringLiteral("0")});
}

TEST_F(DockedWindowX11Test, ACollapsedBandLetsTheClickReachTheWindowBelowAndHoverRevealsIt)
{
    BelowWindow below;
    below.setWindowFlag(Qt::FramelessWindowHint);
    // Without a frame the window really starts at (0, 0), so it lies under both the band and the
    // click point (640, 100).
    below.setGeometry(0, 0, 1280, 400);
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));
    takeOver();
    window->raise();
    manager->dock().setDockCollapsed(true);
    // Clicking before the collapsed band ignores the mouse would hit the band itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ignoresMouseEvents(); }, 15000));

    // Away first (a manual collapse waits for the pointer to leave), then click in the band.
    fakeMotionDelivered({640, 600});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("100"), QStringLiteral("click"),
             QStringLiteral("1")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return below.presses == 1; }, 15000)) << "the click passed through the band";

    // XTest motion into the top strip reveals the band.
    fakeMotionDelivered({640, 600});
    fakeMotion({640, 5});
    // Both conditions are needed: the hover must be noticed and the band must take clicks again,
    // or it would show without being usable.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return manager->dock().lastDockHoverState() && !window->ignoresMouseEvents(); }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->alpha() == 1.0; }, 15000));
    // The comma expression waits half a second for the picture to settle, and only if the variable
    // is set. The screenshot is an aid for people; its result is not checked.
    if (qEnvironmentVariableIsSet("QUORVANE_WINDOW_SHOT") && (QTest::qWait(500), true))
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                    qEnvironmentVariable("QUORVANE_WINDOW_SHOT")});
    // And hides again once the pointer has left for 0.3 s.
    fakeMotion({640, 700});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !manager->dock().lastDockHoverState() && window->ignoresMouseEvents(); }, 15000));
}

TEST_F(DockedWindowX11Test, FloatingTheBandGivesAMovableCentredWindow)
{
    takeOver();
    manager->setSidebarMode(SidebarMode::Floating);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::center() rounds down for even sizes, hence the + 1. In an area from 0 to 1279 the
    // centre is 639, and 639 - 200 + 1 = 440, which leaves 440 pixels on either side of a width of
    // 400.
    const QRect expected(available.center().x() - 200 + 1, available.center().y() - 300 + 1, 400, 600);
    // The window as the server has it now: its native window may be made anew,
    // and its size and place may arrive in two steps on a busy machine.
    const auto now = [&] { return serverGeometry(quint32(window->winId())); };
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // The size must be exact, but the position may be off by 2 pixels in total, horizontal and
        // vertical added.
        return now().size() == QSize(400, 600) && (now().topLeft() - expected.topLeft()).manhattanLength() <= 2;
    }, 30000)) << "floating at " << now().x() << "," << now().y() << " " << now().width() << "x" << now().height();
    manager->setSidebarMode(SidebarMode::Dock);
    EXPECT_TRUE(QTest::qWaitFor([&] { return now().height() == 200; }, 30000))
        << "docked at " << now().x() << "," << now().y() << " " << now().width() << "x" << now().height()
        << " qt " << window->geometry().x() << "," << window->geometry().y() << " " << window->width() << "x"
        << window->height();
}

TEST_F(DockedWindowX11Test, APreviewStaysAboveTheFocusedCanvasWindow)
{
    takeOver();
    manager->toggleCanvasMode();
    FloatingWindow* canvas = manager->canvasWindow();
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas));
    manager->showPreview(QorCard::create(CardType::image, {}), false, false);
    PreviewPanelWindow* preview = manager->previewWindow();
    ASSERT_TRUE(preview);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    // Focus the screen-sized canvas, away from the preview.
    const QRect previewArea = preview->frameGeometry();
    // Picks a point the preview does not cover. With its left edge at 400 the click goes to (20,
    // 400), to its left; with the edge at 50 it goes to the far lower right.
    const QPoint away = previewArea.left() > 100 ? QPoint(20, 400) : QPoint(1260, 780);
    xdotool({QStringLiteral("mousemove"), QString::number(away.x()), QString::number(away.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return canvas->isActiveWindow(); }, 15000));
    // Focus may be followed by a restack. The pause lets it happen before the order is read.
    QTest::qWait(200);
    const int canvasIndex = stackIndex(quint32(canvas->winId()));
    const int previewIndex = stackIndex(quint32(preview->winId()));
    // A canvas that was not found would give -1, and any listed preview would then pass the
    // comparison below.
    ASSERT_GE(canvasIndex, 0);
    EXPECT_GT(previewIndex, canvasIndex) << "the preview is above the canvas";
    if (qEnvironmentVariableIsSet("QUORVANE_CANVAS_SHOT"))
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                    qEnvironmentVariable("QUORVANE_CANVAS_SHOT")});
    manager->toggleCanvasMode();
    // Leaving canvas mode must both bring the sidebar back and drop the canvas window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible() && !manager->canvasWindow(); }, 15000));
}

TEST_F(DockedWindowX11Test, ClickingTheToolbarLeavesTheFocusWhereItWas)
{
    takeOver();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, 15000));
    // Sets the hover state directly instead of moving the pointer, so the later click is the only
    // input in this test.
    manager->dock().setDockHovered(true);
    ManagedWindow* toolbar = manager->toolbarWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(toolbar));
    int presses = 0;
    struct PressCounter : QObject {
        int* count;
        explicit PressCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MouseButtonPress)
                ++*count;
            // Returning false passes the event on, so the toolbar handles the press as usual while
            // it is counted.
            return false;
        }
    } counter(&presses);
    toolbar->findChild<QWidget*>()->installEventFilter(&counter);
    const QPoint centre = toolbar->geometry().center();
    xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, 15000)) << "the toolbar still gets the click";
    // A wrong change of focus would come after the press, so the focus is checked only once it has
    // had time to arrive.
    QTest::qWait(200);
    EXPECT_TRUE(window->isActiveWindow()) << "and the sidebar keeps the focus";
}

TEST_F(DockedWindowX11Test, HoveringTheBandShowsTheRealToolbarBelowItAboveOtherWindows)
{
    takeOver();
    const quint32 id = quint32(window->winId());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The islands are placed relative to the band, so the band must have its docked height before
    // anything is measured.
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverGeometry(id).height() == 200; }, 15000));
    ASSERT_TRUE(manager->dockResizeHandle());
    // QRect::bottom() is top + height - 1, so a band 200 high that starts at 0 ends at 199.
    EXPECT_EQ(manager->dockResizeHandle()->geometry().bottom(), 199) << "on the band's lower edge";

    // Starting outside the band makes the next motion a real entry, even if the pointer was left
    // there by an earlier test.
    fakeMotionDelivered({640, 600});
    fakeMotion({640, 100});
    // The toolbar window may not exist yet, so the pointer is tested before it is used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->toolbarWindow() && manager->toolbarWindow()->isVisible(); }, 15000));
    ManagedWindow* toolbar = manager->toolbarWindow();
    auto* bar = qobject_cast<FloatingToolbar*>(static_cast<PanelWindow*>(toolbar)->content());
    ASSERT_TRUE(bar);
    // The native window includes the shadow around the bar. With a top shadow margin of 10, say,
    // the window itself would start at 192 for the bar to start at 202.
    const quint32 toolbarID = quint32(toolbar->winId());
    // The bar (not its shadow) sits 2 points below the band, centred on it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return serverGeometry(toolbarID).y() + bar->shadowMargins().top() == available.y() + 200 + 2; }, 15000))
        << "server has y " << serverGeometry(toolbarID).y();
    // Two pixels of tolerance absorb the rounding of centres and half widths.
    EXPECT_LE(std::abs(serverGeometry(toolbarID).center().x() - available.center().x()), 2);
    EXPECT_TRUE(atoms(toolbarID, "_NET_WM_STATE").contains(x.atom("_NET_WM_STATE_ABOVE")));
    EXPECT_TRUE(manager->sidebarControlsWindow()->isVisible());
    if (qEnvironmentVariableIsSet("QUORVANE_WINDOW_SHOT") && (QTest::qWait(500), true))
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                    qEnvironmentVariable("QUORVANE_WINDOW_SHOT")});
}

TEST_F(DockedWindowX11Test, TheWindowManagerMayMoveAndResizeTheFloatingWindowButNotTheBand)
{
    takeOver();
    const quint32 id = quint32(window->winId());
    const quint32 move = x.atom("_NET_WM_ACTION_MOVE");
    const quint32 resize = x.atom("_NET_WM_ACTION_RESIZE");
    manager->setSidebarMode(SidebarMode::Floating);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // This list is written by the window manager itself, so it shows what openbox permits
            // and not merely what was asked for.
            const QList<quint32> actions = atoms(id, "_NET_WM_ALLOWED_ACTIONS");
            return actions.contains(move) && actions.contains(resize);
        },
        15000))
        << "openbox grants the floating window its move and resize";
    manager->setSidebarMode(SidebarMode::Dock);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !atoms(id, "_NET_WM_ALLOWED_ACTIONS").contains(move); }, 15000))
        << "the band does not follow Alt+drag";
    // Qt writes its own Motif hints when the stay-on-top flag changes.
    manager->setAlwaysOnTop(false);
    manager->setAlwaysOnTop(true);
    // The id is looked up afresh in case the flag changes gave the window a new native one.
    const QList<quint32> hints = atoms(ManagedWindow::liveId(window.get()), "_MOTIF_WM_HINTS");
    // The first two words are read below, the flags and then the functions.
    ASSERT_GE(hints.size(), 2);
    EXPECT_TRUE(hints[0] & 1u) << "the band still names its functions";
    // In Motif hints bit 2 of the functions is move, and bit 0 means all functions except those
    // listed. Both must be clear: with bit 0 set, a missing move bit would still allow moving. The
    // mask is 4 + 1 = 5.
    EXPECT_FALSE(hints[1] & ((1u << 2) | 1u)) << "and move is not among them";
}

TEST_F(DockedWindowX11Test, DraggingAFloatingEdgeResizesTheWindowNeverBelow120)
{
    takeOver();
    const quint32 id = quint32(window->winId());
    manager->setSidebarMode(SidebarMode::Floating);
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverGeometry(id).size() == QSize(400, 600); }, 15000));
    ASSERT_TRUE(manager->floatingResizeGrips());
    const QRect start = serverGeometry(id);
    // Aims at the middle of the grip strip, just inside the right edge.
    const int edgeX = start.right() - WindowResizeGrips::thickness / 2;

    // Outwards by 100: the right edge follows (the window manager may take
    // the pointer a step late), the left one stays.
    EXPECT_TRUE(drag({edgeX, start.center().y()}, {edgeX + 100, start.center().y()},
                     [&] { return serverGeometry(id).width() >= 480; }))
        << "width " << serverGeometry(id).width();
    EXPECT_EQ(serverGeometry(id).left(), start.left());
    // The next drag must not begin while the manager still counts the first one as running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->isMainWindowResizing(); }, 15000)) << "the resize ended";

    // Far inwards from the bottom-right corner: stops at 120 x 120.
    const QRect wide = serverGeometry(id);
    // Three pixels in from both edges, so the corner is caught and width and height change
    // together.
    const QPoint corner = wide.bottomRight() - QPoint(3, 3);
    // The pointer ends 20 pixels from the top-left corner, which asks for far less than 120 each
    // way, so the final size shows the limit at work.
    EXPECT_TRUE(drag(corner, wide.topLeft() + QPoint(20, 20), [&] { return serverGeometry(id).size() == QSize(120, 120); }))
        << "size " << serverGeometry(id).width() << "x" << serverGeometry(id).height();

    // A resize the window manager is asked for directly keeps the floor too.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QString::number(id),
                                                  QStringLiteral("300"), QStringLiteral("300")});
    // The drag left the window at 120 x 120 already. Growing it to 300 first proves that such
    // requests take effect; otherwise the last check would pass even if the request for 50 x 60
    // were ignored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverGeometry(id).size() == QSize(300, 300); }, 15000));
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QString::number(id),
                                                  QStringLiteral("50"), QStringLiteral("60")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return serverGeometry(id).size() == QSize(120, 120); }, 15000))
        << "size " << serverGeometry(id).width() << "x" << serverGeometry(id).height();
}

TEST_F(DockedWindowX11Test, DragAreaAndGripsMoveAndResizeTheirWindowByHandWhereTheWindowManagerDoesNot)
{
    // A plain widget without WindowManager, so only the drag area and the grips can be what moves
    // and resizes it.
    QWidget plain(nullptr, Qt::Window | Qt::FramelessWindowHint);
    plain.setGeometry(300, 300, 300, 200);
    auto* area = new WindowDragArea(&plain);
    area->setGeometry(0, 0, 300, 200);
    WindowResizeGrips::Actions actions;
    // The grips only ask the system to resize. The window manager is about to be told not to, so
    // the change of width has to come from the grips themselves.
    actions.begin = [&plain](Qt::Edges edges) { plain.windowHandle()->startSystemResize(edges); };
    new WindowResizeGrips(&plain, actions);
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    const quint32 id = quint32(plain.winId());
    // Motif hints that deny the move: openbox accepts the request and does nothing.
    windowSystem.setMoveResizeAllowed(id, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !atoms(id, "_NET_WM_ALLOWED_ACTIONS").contains(x.atom("_NET_WM_ACTION_MOVE")); },
                                15000));
    const QRect start = serverGeometry(id);
    // The condition is the full offset, so the drag has to run to its last step before it can
    // hold.
    EXPECT_TRUE(drag(start.center(), start.center() + QPoint(150, 80),
                     [&] { return serverGeometry(id).topLeft() == start.topLeft() + QPoint(150, 80); }))
        << "at " << serverGeometry(id).x() << "," << serverGeometry(id).y();
    const QRect moved = serverGeometry(id);
    // Two pixels inside the right edge. Moving it by 100 takes the width from 300 to 400.
    const QPoint edge(moved.right() - 2, moved.center().y());
    EXPECT_TRUE(drag(edge, edge + QPoint(100, 0), [&] { return serverGeometry(id).width() == 400; }))
        << "width " << serverGeometry(id).width();
}

TEST_F(DockedWindowX11Test, TheBandKeepsItsDesktopTaskbarAndLevelWhenShownAgainOrMadeAnew)
{
    takeOver();
    window->setSkipTaskbar(true);
    // Looks up the native id on each call, so the same check works after the X window has been
    // replaced. Without a native window it is false.
    const auto rulesHeld = [&] {
        const quint32 id = ManagedWindow::liveId(window.get());
        const QList<quint32> state = atoms(id, "_NET_WM_STATE");
        return id && atoms(id, "_NET_WM_DESKTOP") == QList<quint32>{0xFFFFFFFF} &&
               state.contains(x.atom("_NET_WM_STATE_SKIP_TASKBAR")) && state.contains(x.atom("_NET_WM_STATE_SKIP_PAGER")) &&
               state.contains(x.atom("_NET_WM_STATE_ABOVE"));
    };
    ASSERT_TRUE(QTest::qWaitFor(rulesHeld, 15000)) << "the rules at first";

    // Withdrawn and mapped again at once: the window manager drops the old desktop and states
    // a while after the unmap.
    window->hide();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(QTest::qWaitFor(rulesHeld, 15000)) << "the rules after a hide and show";

    // A native window made anew, as Qt does on some flag and surface changes.
    const quint32 old = ManagedWindow::liveId(window.get());
    window->hide();
    // Destroying the platform window while the widget is hidden makes the next show() create
    // another, and the rules must be applied to it from scratch.
    window->windowHandle()->destroy();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Without a different id, the check that follows would only repeat the hide and show case.
    EXPECT_NE(ManagedWindow::liveId(window.get()), old) << "a new X window";
    EXPECT_TRUE(QTest::qWaitFor(rulesHeld, 15000)) << "the rules on the new X window";
    // They stay: nothing the window manager does later takes them away.
    QTest::qWait(300);
    EXPECT_TRUE(rulesHeld());
}

TEST_F(DockedWindowX11Test, APreviewLinkedToTheFloatingWindowStaysAboveItWhenItGoesBackAbove)
{
    takeOver();
    manager->setSidebarMode(SidebarMode::Floating);
    manager->showPreview(QorCard::create(CardType::image, {}), false, false);
    PreviewPanelWindow* preview = manager->previewWindow();
    ASSERT_TRUE(preview);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    const quint32 previewId = ManagedWindow::liveId(preview);
    // The property holds the id of the window the preview belongs to. Window managers keep such a
    // transient above its owner, which is what the stacking checks below depend on.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return atoms(previewId, "WM_TRANSIENT_FOR") == QList<quint32>{ManagedWindow::liveId(window.get())}; },
        15000))
        << "the preview stands above the sidebar as its transient";
    // The sidebar losing the focus goes back above other applications' windows: not above the preview.
    window->setStaysOnTop(false);
    // Gives the window manager time to act on the change before it is undone.
    QTest::qWait(100);
    window->setStaysOnTop(true);
    window->raise();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return stackIndex(previewId) > stackIndex(ManagedWindow::liveId(window.get())); }, 15000));
    // The order is read again after a pause, since a late restack could undo one that was right
    // for a moment.
    QTest::qWait(200);
    EXPECT_GT(stackIndex(previewId), stackIndex(ManagedWindow::liveId(window.get())));
}

TEST_F(DockedWindowX11Test, AWindowPutAboveWhileShownKeepsItsHintsAndTheKeysStayElsewhereWhenItsRulesGoAgain)
{
    ManagedWindow kept(Qt::Tool);
    kept.setWindowSystem(&windowSystem);
    QWidget other;
    const quint32 otherId = showWithTheKeysBeside(kept, other);
    ASSERT_FALSE(HasFailure());

    const quint32 keptId = ManagedWindow::liveId(&kept);
    const auto above = [&] { return atoms(keptId, "_NET_WM_STATE").contains(x.atom("_NET_WM_STATE_ABOVE")); };
    kept.setStaysOnTop(true);
    ASSERT_TRUE(QTest::qWaitFor(above, 15000)) << "above other windows while shown";

    // From here on, every hint written on the window is seen.
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Event selections in X belong to each client, so this does not disturb what Qt has selected
    // on the same window.
    xcb_change_window_attributes(x.get(), keptId, XCB_CW_EVENT_MASK, &mask);
    const quint32 marker = x.atom("QUORVANE_TEST_MARKER");
    // Returns the atoms of the properties changed since the last call. It writes the marker, then
    // reads events until the marker's own change arrives; Qt's event loop runs between the polls.
    const auto hintsWritten = [&] {
        // A property of our own, written last, tells when everything before it has come in.
        const quint32 one = 1;
        xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, keptId, marker, XCB_ATOM_CARDINAL, 32, 1, &one);
        xcb_flush(x.get());
        QList<quint32> written;
        bool markerSeen = false;
        const bool seen = QTest::qWaitFor([&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(x.get())) {
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                    // The top bit only marks events sent by another client, so it is masked off
                    // before the type is compared.
                    const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
                    if (change->atom == marker)
                        markerSeen = true;
                    else if (!markerSeen)
                        written << change->atom;
                }
                std::free(event);
            }
            return markerSeen;
        }, 15000);
        EXPECT_TRUE(seen) << "the server's answer to our own property";
        return written;
    };
    // Discards the changes made by setStaysOnTop(), so that the next call reports only what
    // setWindowSystem() causes.
    hintsWritten();
    // Its rules go again, as when the window manager takes it anew: nothing
    // the window manager reads as a changed kind of window.
    kept.setWindowSystem(&windowSystem);
    const QList<quint32> written = hintsWritten();
    for (const char* hint : {"_MOTIF_WM_HINTS", "_NET_WM_WINDOW_TYPE", "WM_HINTS"})
        EXPECT_FALSE(written.contains(x.atom(hint))) << hint << " written again on the shown window";
    // Expected to time out: for a whole second the active window must stay the other one.
    EXPECT_FALSE(QTest::qWaitFor([&] { return activeWindow() != otherId; }, 1000))
        << "the keys went to the kept window";
    EXPECT_TRUE(above());
}

TEST_F(DockedWindowX11Test, AWindowShownAgainWithoutActivatingLeavesTheKeysWithTheWindowThatHasThem)
{
    FloatingWindow band;
    band.setWindowSystem(&windowSystem);
    QWidget other;
    const quint32 otherId = showWithTheKeysBeside(band, other);
    ASSERT_FALSE(HasFailure());
    const quint32 bandId = ManagedWindow::liveId(&band);
    // Hides and shows the band once. The setting is on only around show() and is cleared right
    // after, so it has to take effect during that call.
    const auto showAgain = [&](bool withoutKeys) {
        band.hide();
        // Waits until the window is really gone; otherwise show() could follow so closely that no
        // new mapping is tested.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !band.windowHandle()->isExposed(); }, 15000));
        band.setShowsWithoutActivating(withoutKeys);
        band.show();
        band.setShowsWithoutActivating(false);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&band));
    };

    // Its native window exists already: the attribute alone would not reach it.
    showAgain(true);
    EXPECT_FALSE(QTest::qWaitFor([&] { return activeWindow() != otherId; }, 1000))
        << "the window shown again took the keys";
    // Shown again plainly, the window manager hands it the keys.
    showAgain(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == bandId; }, 5000));
}

TEST_F(DockedWindowX11Test, AWindowAboveWhileOursHasTheKeysIsAnOrdinaryOneWhileAnotherProgramHasThem)
{
    ManagedWindow settings(Qt::Window);
    settings.setWindowSystem(&windowSystem);
    settings.setAboveWhileAppActive(true);
    settings.setGeometry(100, 100, 300, 300);
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    settings.activateWindow();
    const quint32 id = ManagedWindow::liveId(&settings);
    const auto above = [&] { return atoms(id, "_NET_WM_STATE").contains(x.atom("_NET_WM_STATE_ABOVE")); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings.isActiveWindow() && above(); }, 15000));

    // The focus has to go to another process, since any window made here would belong to this same
    // application.
    QProcess logo;
    logo.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("200x200+500+100")});
    ASSERT_TRUE(logo.waitForStarted());
    // Ends the program on every way out, including the early returns of the ASSERTs below.
    const auto cleanup = qScopeGuard([&] {
        logo.kill();
        logo.waitForFinished();
    });
    QProcess search;
    // With --sync the search waits until the window appears, and the 15 s limit below keeps it
    // from waiting for ever.
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                             QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                             QStringLiteral("xlogo")});
    ASSERT_TRUE(search.waitForFinished(15000));
    // Takes the first line of the output. No output gives an empty string, which the next check
    // catches before it is passed on as a window id.
    const QString logoId = QString::fromLatin1(search.readAllStandardOutput()).split('\n').value(0).trimmed();
    ASSERT_FALSE(logoId.isEmpty());
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), logoId});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !above(); }, 15000)) << "still above the program that has the keys";
    EXPECT_FALSE(settings.staysOnTop());

    settings.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings.isActiveWindow() && above(); }, 15000))
        << "not above again once ours has the keys";
    // Turning the rule off must lower the window even though this application still has the keys.
    settings.setAboveWhileAppActive(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !above(); }, 15000));
}

TEST_F(DockedWindowX11Test, SettingsWithTheKeysStaysInFrontOfTheBandAndItsIslandsMovedToAnotherEdge)
{
    // Set before takeOver(), so the manager finds it when it receives the window; the toolbar then
    // shows without any hover.
    defaults->set(SettingsKeys::keepToolbarOpen, true);
    takeOver();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->toolbarWindow() && manager->toolbarWindow()->isVisible(); }, 15000));
    manager->showSettingsWindow();
    ManagedWindow* settings = manager->sheets().settingsWindow();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings->isActiveWindow(); }, 15000));

    manager->setAnchor(WindowAnchor::Left);
    // Compares Settings with the band, the toolbar and the controls. A window missing from the
    // stack counts as a failure, so an island not yet mapped cannot pass as being behind.
    const auto inFront = [&] {
        const int index = stackIndex(quint32(settings->winId()));
        for (QWidget* other : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(manager->toolbarWindow()),
                               static_cast<QWidget*>(manager->sidebarControlsWindow())}) {
            const int below = stackIndex(quint32(other->winId()));
            if (below < 0 || below > index)
                return false;
        }
        return true;
    };
    const auto moved = [&] {
        // On the left edge the band is 200 wide and as high as the available area.
        return serverGeometry(quint32(window->winId())) == QRect(available.topLeft(), QSize(200, available.height())) &&
               manager->toolbarWindow()->isVisible() && manager->sidebarControlsWindow()->isVisible();
    };
    // Place, order and focus are tested in one condition, so a state where they hold only one
    // after another does not pass.
    EXPECT_TRUE(QTest::qWaitFor([&] { return moved() && inFront() && settings->isActiveWindow(); }, 15000))
        << "Settings at " << stackIndex(quint32(settings->winId())) << ", the band at "
        << stackIndex(quint32(window->winId())) << ", the toolbar at "
        << stackIndex(quint32(manager->toolbarWindow()->winId()));
    // The islands come up a moment after the band: nothing of the band's goes over Settings later.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !inFront(); }, 1000));
}

TEST_F(DockedWindowX11Test, TheFloatingSidebarClickedInFrontOfSettingsStaysThereThoughTheClickIsStillQueued)
{
    defaults->set(SettingsKeys::keepToolbarOpen, true);
    takeOver();
    manager->setSidebarMode(SidebarMode::Floating);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->toolbarWindow() && manager->toolbarWindow()->isVisible(); }, 15000));
    manager->showSettingsWindow();
    ManagedWindow* settings = manager->sheets().settingsWindow();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings->isActiveWindow() && settings->isKeptAbove(); }, 15000));
    // The ids are kept so that the later order checks ask only the server and do not rely on what
    // Qt has read.
    const quint32 settingsId = ManagedWindow::liveId(settings);
    const quint32 sidebar = ManagedWindow::liveId(window.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stackIndex(settingsId) > stackIndex(sidebar); }, 15000));

    // The person clicks the sidebar: the window manager lifts it and gives it
    // the keys, and the application is too busy to have read either yet.
    window->raise();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stackIndex(sidebar) > stackIndex(settingsId); }, 15000));
    xcb_set_input_focus(x.get(), XCB_INPUT_FOCUS_PARENT, sidebar, XCB_CURRENT_TIME);
    // The reply itself is not needed. Waiting for it ensures that the server has carried out the
    // focus change before the next line.
    std::free(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
    // Nothing between the focus request and updateToolbarVisibility() may run the event loop. A
    // wait there would let Qt read the change, and the case would no longer be tested.
    ASSERT_TRUE(settings->isActiveWindow()) << "the focus change is still unread";
    // A hover read before the click lifts the kept-open islands again.
    manager->panels().updateToolbarVisibility();
    EXPECT_FALSE(QTest::qWaitFor([&] { return stackIndex(settingsId) > stackIndex(sidebar); }, 1500))
        << "Settings went back over the sidebar that has the keys";
}

TEST_F(DockedWindowX11Test, AHoverOverTheBandOrdersTheKeptOpenToolbarFamilyInFrontOfAPreviewThatCoveredIt)
{
    defaults->set(SettingsKeys::keepToolbarOpen, true);
    takeOver();
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->toolbarWindow() && manager->toolbarWindow()->isVisible(); }, 15000));
    ManagedWindow* bridge = manager->toolbarBridgeWindow();
    ASSERT_TRUE(bridge && bridge->isVisible());
    manager->showPreview(QorCard::create(CardType::image, {}), false, false);
    PreviewPanelWindow* preview = manager->previewWindow();
    ASSERT_TRUE(preview);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->isActiveWindow(); }, 15000));
    const auto index = [&](QWidget* w) { return stackIndex(quint32(w->winId())); };
    ManagedWindow* toolbar = manager->toolbarWindow();
    ManagedWindow* controls = manager->sidebarControlsWindow();
    // The starting order matters: if the preview did not cover the toolbar and bridge first, the
    // hover would have nothing to correct.
    ASSERT_TRUE(QTest::qWaitFor([&] { return index(preview) > index(toolbar) && index(preview) > index(bridge); }, 15000))
        << "the preview opens in front of the toolbar";

    // Away from the band and the preview, then onto a part of the band the preview leaves uncovered.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    fakeMotionDelivered({available.center().x(), available.bottom() - 5});
    fakeMotion(available.topLeft() + QPoint(20, 20));
    // Toolbar then controls in front, the bridge directly below the toolbar; the preview keeps the keys.
    const auto ordered = [&] {
        // For example preview 5, bridge 6, toolbar 7 and controls 8 pass. A bridge at 4 fails,
        // because the preview would then lie between it and the toolbar.
        return index(toolbar) > index(preview) && index(controls) > index(toolbar) &&
               index(bridge) == index(toolbar) - 1;
    };
    EXPECT_TRUE(QTest::qWaitFor(ordered, 15000))
        << "preview " << index(preview) << ", bridge " << index(bridge) << ", toolbar " << index(toolbar)
        << ", controls " << index(controls);
    EXPECT_TRUE(manager->dockIsHovered());
    EXPECT_TRUE(preview->isActiveWindow()) << "ordering the toolbar front takes no keys";
}
