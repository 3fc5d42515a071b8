/*
 * Drives the dock's resize handle and its badge with synthetic events and checks what reaches the
 * host or the reveal callback. A press on the handle raises the host's resize flags, moves become
 * size requests, and release applies the last request, clears the flags and saves. The host queues
 * its work on a manual scheduler, so a test decides when an event-loop turn happens. The badge
 * tests cover its style, its size and the area that takes clicks.
 */
#include "views/chrome/DockBadgeView.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"
#include "views/chrome/DockResizeHandle.h"

#include "ChromeTestSupport.h"

#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"

#include <QMouseEvent>
#include <QTest>

#include <algorithm>

using namespace quorvane;

namespace {

// A window manager's dock: requests are coalesced to one per event-loop
// turn (a zero-delay task) and clamped to 70…600 when applied.
class CoalescingDockHost final : public DockResizeHost {
public:
    explicit CoalescingDockHost(Scheduler& scheduler) : m_scheduler(scheduler) {}

    bool isResizing() const override { return resizing; }
    void setIsResizing(bool value) override
    {
        // The bool is formatted as a number, so the log reads resizing:1 or resizing:0.
        resizing = value;
        log << QStringLiteral("resizing:%1").arg(value);
    }
    void setIsMainWindowResizing(bool value) override { mainWindowResizing = value; }
    std::optional<QSizeF> mainWindowSize() const override { return window; }
    void scheduleDockSizeUpdate(double size) override
    {
        // Keeps the size as asked, before clamping, so a test can compare it with what was applied
        // later. Only the newest size stays pending; a task already queued will pick that one up.
        requests << size;
        pending = size;
        if (m_turnScheduled)
            return;
        m_turnScheduled = true;
        m_scheduler.scheduleOnce(0, [this] {
            // Cleared before the size is applied, so that a request made from then on queues a new
            // task.
            m_turnScheduled = false;
            // Nothing is left here when release has already taken the size; the turn then applies
            // nothing.
            if (const auto size = takePendingDockSize())
                setDockSize(*size);
        });
    }
    // Hands the size out once: the exchange leaves pending empty, so a size applied at release is
    // not applied again by the task still queued.
    std::optional<double> takePendingDockSize() override { return std::exchange(pending, std::nullopt); }
    void setDockSize(double size) override
    {
        // A request of 20 is recorded as 70. Only the window's height is updated, so the test of a
        // side dock looks at applies and not at the window.
        const double applied = std::clamp(size, 70.0, 600.0);
        applies << applied;
        if (window)
            window->setHeight(applied);
    }
    void saveWindowState() override { log << QStringLiteral("save"); }

    bool resizing = false;
    bool mainWindowResizing = false;
    // The height of 200 is the size from which the drag on a top dock starts.
    std::optional<QSizeF> window = QSizeF(1280, 200);
    std::optional<double> pending;
    QList<double> requests;
    QList<double> applies;
    // The order of changes to the resizing flag and of saves; the main window's flag is kept out
    // of it.
    QStringList log;

private:
    Scheduler& m_scheduler;
    bool m_turnScheduled = false;
};

// Delivers the event synchronously, so the host has been called by the time this returns. As in
// Qt, a move names no button as its cause and carries the held ones separately, while a release is
// sent with no button held any more. The point may lie outside the widget, as it does during a
// real drag.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    const QPointF global = widget->mapToGlobal(QPointF(local));
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// The scheduler takes the clock's address and the host keeps a reference to the scheduler, so the
// members are declared in that order and destroyed in reverse.
class DockHandleTest : public quorvane::test::ChromeSettingsTest {
protected:
    ManualClock clock;
    ManualScheduler scheduler{&clock};
    CoalescingDockHost host{scheduler};
};

} // namespace

// The handle sits on the edge opposite the anchor. Since y grows downwards, a top dock's handle is
// on its bottom edge and shifts by +6, while a bottom dock's is on its top edge and shifts by -6.
TEST(DockHandlePlacement, EachAnchorHasItsEdgeAndShiftsInwards)
{
    struct Row {
        WindowAnchor anchor;
        Qt::Orientation orientation;
        DockResizeHandle::Edge edge;
        QPoint shift;
    };
    using Edge = DockResizeHandle::Edge;
    for (const Row& row : {Row{WindowAnchor::Top, Qt::Horizontal, Edge::bottom, {0, 6}},
                           Row{WindowAnchor::Bottom, Qt::Horizontal, Edge::top, {0, -6}},
                           Row{WindowAnchor::Left, Qt::Vertical, Edge::trailing, {6, 0}},
                           Row{WindowAnchor::Right, Qt::Vertical, Edge::leading, {-6, 0}}}) {
        const auto placement = DockResizeHandle::placement(row.anchor);
        EXPECT_EQ(placement.orientation, row.orientation);
        EXPECT_EQ(placement.edge, row.edge);
        EXPECT_EQ(placement.shift, row.shift);
    }
}

// The sign depends on the edge: bottom and trailing count the pointer's position minus the start,
// top and leading the start minus the position. On a leading edge 500 - 430 gives 70, and moving
// to 530 gives -30.
TEST(DockHandlePlacement, PullingTowardsTheInteriorMakesTheDockThicker)
{
    using Edge = DockResizeHandle::Edge;
    const QPointF start(500, 500);
    EXPECT_EQ(DockResizeHandle::dragChange(Edge::bottom, start, {500, 550}), 50);  // top dock, pointer down
    EXPECT_EQ(DockResizeHandle::dragChange(Edge::top, start, {500, 450}), 50);     // bottom dock, pointer up
    EXPECT_EQ(DockResizeHandle::dragChange(Edge::leading, start, {430, 500}), 70); // right dock, pointer left
    EXPECT_EQ(DockResizeHandle::dragChange(Edge::leading, start, {530, 500}), -30);
    EXPECT_EQ(DockResizeHandle::dragChange(Edge::trailing, start, {520, 500}), 20); // left dock, pointer right
}

// Each size is the height at the press plus the pointer's whole way since then: 200 + (57 - 7) =
// 250. Pulled 180 above the start, the request is 20 and the dock stops at 70. Back at the start
// it must be 200 again; adding the way back to the clamped 70 would give 250.
TEST_F(DockHandleTest, DragOnATopDockFollowsThePointerFromWhereItBegan)
{
    const auto placement = DockResizeHandle::placement(WindowAnchor::Top);
    DockResizeHandle handle(placement.orientation, placement.edge, &host, &scheduler);
    handle.resize(600, DockResizeHandle::thickness);
    sendMouse(&handle, QEvent::MouseButtonPress, {300, 7}, Qt::LeftButton);
    EXPECT_TRUE(host.resizing);
    EXPECT_TRUE(host.mainWindowResizing);
    sendMouse(&handle, QEvent::MouseMove, {300, 57}, Qt::LeftButton);
    EXPECT_EQ(host.requests.last(), 250);
    scheduler.runPending();
    EXPECT_EQ(host.applies, QList<double>{250});
    // On past the start: the request goes below the limit, the dock stops at 70.
    sendMouse(&handle, QEvent::MouseMove, {300, 7 - 180}, Qt::LeftButton);
    EXPECT_EQ(host.requests.last(), 20);
    scheduler.runPending();
    EXPECT_EQ(host.applies.last(), 70);
    // Back to where it began: no offset is left over.
    sendMouse(&handle, QEvent::MouseMove, {300, 30}, Qt::LeftButton);
    // No turn runs between these moves and the release, so the size for y = 30, which would be
    // 223, is replaced before it can be applied.
    sendMouse(&handle, QEvent::MouseMove, {300, 7}, Qt::LeftButton);
    sendMouse(&handle, QEvent::MouseButtonRelease, {300, 7}, Qt::NoButton);
    // The last request is applied at release, before the flags clear and the state is saved.
    EXPECT_EQ(host.applies.last(), 200);
    EXPECT_FALSE(host.mainWindowResizing);
    EXPECT_EQ(host.log, (QStringList{"resizing:1", "resizing:0", "save"}));
    // The task queued by the last moves is still there and does run, but release has emptied
    // pending. The applied sizes stay at 250, 70 and 200.
    EXPECT_EQ(scheduler.runPending(), 1); // the turn finds nothing left
    EXPECT_EQ(host.applies.size(), 3);
}

// The width of 300 is the starting size of this side dock. The first move queues the task and the
// other 199 merely replace the pending size, so one turn applies 300 + 200 = 500.
TEST_F(DockHandleTest, ABurstOfMovesInOneTurnAppliesOnlyTheLatest)
{
    const auto placement = DockResizeHandle::placement(WindowAnchor::Right);
    host.window = QSizeF(300, 800);
    DockResizeHandle handle(placement.orientation, placement.edge, &host, &scheduler);
    handle.resize(DockResizeHandle::thickness, 800);
    sendMouse(&handle, QEvent::MouseButtonPress, {7, 400}, Qt::LeftButton);
    for (int i = 1; i <= 200; ++i)
        sendMouse(&handle, QEvent::MouseMove, {7 - i, 400}, Qt::LeftButton); // leftwards: thicker
    scheduler.runPending();
    EXPECT_EQ(host.requests.size(), 200);
    EXPECT_EQ(host.applies, QList<double>{500});
}

// Without a move nothing is pending at release, so a mere click on the handle must not change the
// dock's size. Clearing the flags and saving do not depend on a move.
TEST_F(DockHandleTest, PressAndReleaseWithoutMovingAppliesNothingButClearsAndSaves)
{
    DockResizeHandle handle(Qt::Vertical, DockResizeHandle::Edge::trailing, &host, &scheduler);
    handle.resize(DockResizeHandle::thickness, 400);
    sendMouse(&handle, QEvent::MouseButtonPress, {7, 100}, Qt::LeftButton);
    sendMouse(&handle, QEvent::MouseButtonRelease, {7, 100}, Qt::NoButton);
    EXPECT_TRUE(host.applies.isEmpty());
    EXPECT_FALSE(host.resizing);
    EXPECT_FALSE(host.mainWindowResizing);
    EXPECT_EQ(host.log.last(), QStringLiteral("save"));
    // A drag that did not start on the handle is ignored.
    sendMouse(&handle, QEvent::MouseMove, {40, 100}, Qt::LeftButton);
    EXPECT_TRUE(host.requests.isEmpty());
}

// The handle asks the host at the press whether a resize is under way. If so it does not raise the
// flags itself, which the empty log shows.
TEST_F(DockHandleTest, AlreadyResizingLeavesBothFlagsAloneAtPress)
{
    host.resizing = true;
    DockResizeHandle handle(Qt::Horizontal, DockResizeHandle::Edge::top, &host, &scheduler);
    handle.resize(400, DockResizeHandle::thickness);
    sendMouse(&handle, QEvent::MouseButtonPress, {100, 7}, Qt::LeftButton);
    EXPECT_FALSE(host.mainWindowResizing);
    EXPECT_TRUE(host.log.isEmpty());
}

// The fade runs on the scheduler's time: 0.05 seconds after the pointer enters it is part of the
// way, and after 0.25 it is complete. The pending count then has to be zero, or the handle would
// go on ticking while nothing changes.
TEST_F(DockHandleTest, HoverFadesTheBarInAndOutWithItsCursor)
{
    DockResizeHandle handle(Qt::Horizontal, DockResizeHandle::Edge::bottom, &host, &scheduler);
    handle.resize(600, DockResizeHandle::thickness);
    EXPECT_EQ(handle.cursor().shape(), Qt::SizeVerCursor);
    // Only the cursor is read from this second handle, so it needs no host.
    EXPECT_EQ(DockResizeHandle(Qt::Vertical, DockResizeHandle::Edge::leading, nullptr, &scheduler).cursor().shape(),
              Qt::SizeHorCursor);
    quorvane::test::sendEnter(&handle);
    scheduler.advance(0.05);
    EXPECT_GT(handle.highlightOpacity(), 0.0);
    EXPECT_LT(handle.highlightOpacity(), 1.0);
    scheduler.advance(0.2);
    EXPECT_DOUBLE_EQ(handle.highlightOpacity(), 1.0);
    EXPECT_EQ(scheduler.pendingCount(), 0);
    // The tint depends on the theme, so the appearance is fixed before pixels are read.
    setAppearance(QStringLiteral("Light"));
    quorvane::test::keepShot(&handle, QStringLiteral("handle-light"));
    const QImage picture = handle.grab().toImage();
    EXPECT_NEAR(picture.pixelColor(300, 7).alphaF(), 0.4, 0.02);          // the tint in the middle
    EXPECT_LT(picture.pixelColor(300 - 199, 7).alpha(), 10);              // clear at the ends
    EXPECT_EQ(picture.pixelColor(300, 1).alpha(), 0);                     // 4 points tall
    quorvane::test::sendLeave(&handle);
    scheduler.advance(0.2);
    EXPECT_DOUBLE_EQ(handle.highlightOpacity(), 0.0);
    EXPECT_EQ(quorvane::test::pixelAt(&handle, {300, 7}).alpha(), 0);
}

// Only the exact lower-case text "click" gives the pill. A missing, differently cased or unknown
// value falls back to the bar.
TEST(DockBadge, StyleComesFromTheRevealMode)
{
    EXPECT_EQ(DockBadgeView::styleFor(std::nullopt), DockBadgeView::Style::simpleBar);
    EXPECT_EQ(DockBadgeView::styleFor(QStringLiteral("hover")), DockBadgeView::Style::simpleBar);
    EXPECT_EQ(DockBadgeView::styleFor(QStringLiteral("click")), DockBadgeView::Style::pill);
    EXPECT_EQ(DockBadgeView::styleFor(QStringLiteral("Click")), DockBadgeView::Style::simpleBar);
    EXPECT_EQ(DockBadgeView::styleFor(QStringLiteral("sometimes")), DockBadgeView::Style::simpleBar);
}

// The 70-point side runs along the dock's edge: upright at the left and right, flat at the top and
// bottom. The style changes only the other side, 32 for the pill and 10 for the bar. The chevron
// points away from the anchor, the way the dock comes out.
TEST(DockBadge, SizesOffsetsAndChevrons)
{
    using Style = DockBadgeView::Style;
    EXPECT_EQ(DockBadgeView::frameSize(WindowAnchor::Left, Style::pill), QSize(32, 70));
    EXPECT_EQ(DockBadgeView::chevronSymbol(WindowAnchor::Left), QStringLiteral("chevron.right"));
    EXPECT_EQ(DockBadgeView::frameSize(WindowAnchor::Bottom, Style::pill), QSize(70, 32));
    EXPECT_EQ(DockBadgeView::chevronSymbol(WindowAnchor::Bottom), QStringLiteral("chevron.up"));
    EXPECT_EQ(DockBadgeView::frameSize(WindowAnchor::Right, Style::simpleBar), QSize(10, 70));
    EXPECT_EQ(DockBadgeView::frameSize(WindowAnchor::Top, Style::simpleBar), QSize(70, 10));
}

// Views may be given more room than the badge needs. The bar's frame is 10 points thick in a view
// 24 points thick, so at the left x = 8 falls within it and x = 2 beside it.
TEST_F(DockHandleTest, ABadgeViewLargerThanTheBadgeTakesClicksOnTheBadgesFrameOnly)
{
    struct Row {
        const char* revealMode;
        WindowAnchor anchor;
        QSize view;
        QPoint inside;  // in the badge's frame, transparent or drawn
        QPoint outside; // in the view beside it
    };
    for (const Row& row : {Row{"hover", WindowAnchor::Left, {24, 70}, {8, 35}, {2, 35}},
                           Row{"hover", WindowAnchor::Top, {70, 24}, {35, 16}, {35, 20}},
                           Row{"click", WindowAnchor::Top, {70, 24}, {2, 2}, {-1, -1}}}) {
        defaults().set(SettingsKeys::dockRevealMode, QString::fromLatin1(row.revealMode));
        // Counted afresh for each row, so a count still at 1 after the second click means that
        // click revealed nothing.
        int reveals = 0;
        DockBadgeView badge(row.anchor, [&] { ++reveals; });
        badge.resize(row.view);
        SCOPED_TRACE(row.revealMode);
        EXPECT_TRUE(badge.hitRegion().contains(row.inside));
        QTest::mouseClick(&badge, Qt::LeftButton, Qt::NoModifier, row.inside);
        EXPECT_EQ(reveals, 1);
        // A negative x marks the row that has no point beside the badge; its hit region is
        // compared with the whole view instead.
        if (row.outside.x() < 0) {
            EXPECT_EQ(badge.hitRegion(), QRegion(badge.rect())) << "the pill fills its view";
            continue;
        }
        EXPECT_FALSE(badge.hitRegion().contains(row.outside));
        QTest::mouseClick(&badge, Qt::LeftButton, Qt::NoModifier, row.outside);
        EXPECT_EQ(reveals, 1) << "a click beside the badge reached it";
    }
}

// The area that takes clicks is larger than the drawn shape. With no reveal mode stored the badge
// is the 10-point bar, and x = 1 is transparent and outside shapeRegion, yet a click there counts:
// the thin capsule alone would be hard to hit.
TEST_F(DockHandleTest, ABadgeClickInItsTransparentMarginRevealsTheDock)
{
    int reveals = 0;
    DockBadgeView badge(WindowAnchor::Left, [&] { ++reveals; });
    EXPECT_EQ(badge.size(), QSize(10, 70));
    EXPECT_EQ(quorvane::test::pixelAt(&badge, {1, 35}).alpha(), 0); // margin: nothing drawn
    QTest::mouseClick(&badge, Qt::LeftButton, Qt::NoModifier, QPoint(1, 35));
    EXPECT_EQ(reveals, 1);
    EXPECT_GT(quorvane::test::pixelAt(&badge, {5, 35}).lightness(), 200); // the white capsule
    EXPECT_FALSE(badge.shapeRegion().contains(QPoint(1, 35)));
    quorvane::test::keepShot(&badge, QStringLiteral("badge-bar-left"));

    defaults().set(SettingsKeys::dockRevealMode, QStringLiteral("click"));
    for (WindowAnchor anchor : {WindowAnchor::Left, WindowAnchor::Top}) {
        DockBadgeView pill(anchor, [&] { ++reveals; });
        EXPECT_EQ(pill.size(), DockBadgeView::frameSize(anchor, DockBadgeView::Style::pill));
        QTest::mouseClick(&pill, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        const QColor middle = quorvane::test::pixelAt(&pill, {pill.width() / 2, 4});
        EXPECT_LT(middle.lightness(), 40);
        EXPECT_NEAR(middle.alphaF(), 0.7, 0.03);
        quorvane::test::keepShot(&pill, anchor == WindowAnchor::Left ? QStringLiteral("badge-pill-left")
                                                                   : QStringLiteral("badge-pill-top"));
    }
    // One click on the bar and one on each of the two pills.
    EXPECT_EQ(reveals, 3);
}
