/*
 * Tests the floating toolbar from its list of items up to its painted pixels, and the spring that
 * its entrance follows. A state goes through items() to give symbols, colours and enabled flags,
 * and setState() gives the bar its buttons for such a state. Button actions are recorded in the
 * same list as the calls to the host, so their relative order can be checked. The entrance tests
 * hand over a manual clock and scheduler before playing the reveal.
 */
#include "views/chrome/FloatingToolbar.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"

#include "ChromeTestSupport.h"

#include "views/chrome/PanelFrame.h"
#include "views/chrome/ToolbarButton.h"

#include <QTest>

using namespace quorvane;
using quorvane::test::RecordingToolbarHost;

namespace {

QStringList symbolsOf(const std::vector<FloatingToolbar::ItemLook>& looks)
{
    QStringList result;
    for (const auto& look : looks)
        result << look.symbol;
    return result;
}

FloatingToolbar::State dockedState(WindowAnchor anchor, bool collapsed = false)
{
    FloatingToolbar::State state;
    state.isDockMode = true;
    state.anchor = anchor;
    state.isDockCollapsed = collapsed;
    // The state holds the orientation apart from the anchor, so it is set here to match: upright
    // at the sides, flat at the top and bottom.
    state.orientation = (anchor == WindowAnchor::Left || anchor == WindowAnchor::Right) ? ToolbarOrientation::vertical
                                                                                    : ToolbarOrientation::horizontal;
    return state;
}

class FloatingToolbarTest : public quorvane::test::ChromeSettingsTest {
protected:
    FloatingToolbar::Actions recordingActions()
    {
        // The lambdas keep the bare pointer, which is fine for string literals. The names are
        // matched to the actions by position alone, so their order has to follow the fields of
        // Actions.
        auto record = [this](const char* name) { return [this, name] { host.calls << QString::fromLatin1(name); }; };
        return {record("addFiles"),   record("paste"),    record("canvas"),   record("ghost"),
                record("sidebarMode"), record("position"), record("settings"), record("collapse")};
    }
    RecordingToolbarHost host;
};

} // namespace

// Docking changes the fifth symbol, puts square.split.2x2 before the gear and adds a chevron at
// the end. The later tests pick buttons by these positions, so a change of order here moves their
// clicks as well.
TEST(FloatingToolbarItems, FloatingHasSixButtonsDockedEight)
{
    FloatingToolbar::State floating;
    floating.isDockMode = false;
    EXPECT_EQ(symbolsOf(FloatingToolbar::items(floating)),
              (QStringList{"plus", "arrow.up.document", "square.grid.2x2", "eye", "sidebar.left", "gear"}));
    EXPECT_EQ(symbolsOf(FloatingToolbar::items(dockedState(WindowAnchor::Left))),
              (QStringList{"plus", "arrow.up.document", "square.grid.2x2", "eye", "macwindow", "square.split.2x2",
                           "gear", "chevron.left"}));
}

// The chevron is the last item of a docked bar, hence back(). A left dock shows chevron.left while
// open and chevron.right once collapsed, so the arrow tells which way the dock will go.
TEST(FloatingToolbarItems, CollapseChevronPointsToTheEdgeWhileExpanded)
{
    struct Row {
        WindowAnchor anchor;
        const char* expanded;
        const char* collapsed;
    };
    for (const Row& row : {Row{WindowAnchor::Top, "chevron.up", "chevron.down"},
                           Row{WindowAnchor::Bottom, "chevron.down", "chevron.up"},
                           Row{WindowAnchor::Left, "chevron.left", "chevron.right"},
                           Row{WindowAnchor::Right, "chevron.right", "chevron.left"}}) {
        EXPECT_EQ(FloatingToolbar::items(dockedState(row.anchor, false)).back().symbol, QLatin1String(row.expanded));
        EXPECT_EQ(FloatingToolbar::items(dockedState(row.anchor, true)).back().symbol, QLatin1String(row.collapsed));
    }
}

TEST(FloatingToolbarItems, GhostButtonFollowsThePreviewAndGhostMode)
{
    FloatingToolbar::State state = dockedState(WindowAnchor::Right);
    // Builds the items anew at each call, so every check sees the state as it is by then. Index 3
    // is the eye.
    auto ghost = [&] { return FloatingToolbar::items(state)[3]; };
    EXPECT_FALSE(ghost().enabled);
    EXPECT_EQ(ghost().color, FloatingToolbar::ItemColor::gray);
    state.isPreviewVisible = true;
    EXPECT_TRUE(ghost().enabled);
    EXPECT_EQ(ghost().color, FloatingToolbar::ItemColor::standard);
    state.isGhostMode = true;
    EXPECT_EQ(ghost().color, FloatingToolbar::ItemColor::red);
    EXPECT_EQ(ghost().symbol, QStringLiteral("eye.slash"));
}

// One dismissal for three working clicks, and it stands before "settings": the toolbar is told to
// go before the gear's action runs. The disabled ghost button leaves no entry.
TEST_F(FloatingToolbarTest, GearDismissesFirstWhilePositionAndChevronLeaveTheToolbarUp)
{
    FloatingToolbar bar(&host, recordingActions());
    bar.setState(dockedState(WindowAnchor::Right));
    ASSERT_EQ(bar.buttons().size(), 8);
    QTest::mouseClick(bar.buttons()[6], Qt::LeftButton); // gear
    QTest::mouseClick(bar.buttons()[5], Qt::LeftButton); // position
    QTest::mouseClick(bar.buttons()[7], Qt::LeftButton); // chevron
    QTest::mouseClick(bar.buttons()[3], Qt::LeftButton); // ghost: disabled without a preview
    EXPECT_EQ(host.calls, (QStringList{"dismiss", "settings", "position", "collapse"}));
}

// Buttons are 28 points, gaps 8 and the padding 16 in all. Eight in a row give 224 + 56 + 16 = 296
// by 44; six in a column give 44 by 168 + 40 + 16 = 224.
TEST_F(FloatingToolbarTest, SwitchingModeRebuildsInPlace)
{
    FloatingToolbar bar(&host, recordingActions());
    bar.setState(dockedState(WindowAnchor::Top));
    bar.adjustSize();
    const QSize docked = bar.barRect().size();
    EXPECT_EQ(docked, QSize(8 * 28 + 7 * 8 + 16, 28 + 16));
    FloatingToolbar::State floating = dockedState(WindowAnchor::Top);
    floating.isDockMode = false;
    floating.orientation = ToolbarOrientation::vertical;
    bar.setState(floating);
    bar.adjustSize();
    EXPECT_EQ(bar.buttons().size(), 6);
    EXPECT_EQ(bar.barRect().size(), QSize(28 + 16, 6 * 28 + 5 * 8 + 16));
    // Clicking after the rebuild shows that the new buttons are wired to their actions. In
    // floating mode the fifth one dismisses the toolbar first.
    QTest::mouseClick(bar.buttons()[4], Qt::LeftButton);
    EXPECT_EQ(host.calls, (QStringList{"dismiss", "sidebarMode"}));
}

// A repeated report for the second enter would show up as another entry in calls.
TEST_F(FloatingToolbarTest, HoverIsReportedOnlyWhenItChanges)
{
    FloatingToolbar bar(&host, recordingActions());
    quorvane::test::sendEnter(&bar);
    quorvane::test::sendEnter(&bar);
    EXPECT_EQ(host.calls, QStringList{"visibility:true"});
    quorvane::test::sendLeave(&bar);
    EXPECT_EQ(host.calls, (QStringList{"visibility:true", "visibility:false"}));
    EXPECT_FALSE(host.hovered);
}

TEST_F(FloatingToolbarTest, ThemeSwitchRecoloursTheBarAndTheShadowIsBuiltOnce)
{
    FloatingToolbar bar(&host, recordingActions());
    bar.setState(dockedState(WindowAnchor::Bottom));
    bar.adjustSize();
    // Four points in from the left end is within the padding, so the sample shows the bar's own
    // colour and no button.
    const QPoint inside = bar.barRect().topLeft() + QPoint(4, bar.barRect().height() / 2);
    setAppearance(QStringLiteral("Light"));
    quorvane::test::keepShot(&bar, QStringLiteral("toolbar-light"));
    EXPECT_GT(quorvane::test::pixelAt(&bar, inside).lightness(), 230);
    // Counted after the bar has been painted, since the first paint may build the shadow; another
    // paint at the same size must reuse it.
    const int shadowsBefore = PanelFrame::shadowBuildCount();
    bar.grab();
    EXPECT_EQ(PanelFrame::shadowBuildCount(), shadowsBefore);
    setAppearance(QStringLiteral("Dark")); // read on every paint
    quorvane::test::keepShot(&bar, QStringLiteral("toolbar-dark"));
    EXPECT_LT(quorvane::test::pixelAt(&bar, inside).lightness(), 30);

    FloatingToolbar::State vertical = dockedState(WindowAnchor::Left, true);
    vertical.isPreviewVisible = true;
    vertical.isGhostMode = true;
    bar.setState(vertical);
    bar.adjustSize();
    quorvane::test::keepShot(&bar, QStringLiteral("toolbar-dark-vertical"));
    setAppearance(QStringLiteral("Light"));
    quorvane::test::keepShot(&bar, QStringLiteral("toolbar-light-vertical"));
    // Outside the bar only the shadow is drawn, and it fades out.
    EXPECT_LT(quorvane::test::pixelAt(&bar, {0, 0}).alpha(), 10);
    EXPECT_TRUE(bar.barRegion().contains(bar.barRect().center()));
    // The region follows the rounded corners, so the corner of the rectangle itself is not part of
    // it.
    EXPECT_FALSE(bar.barRegion().contains(bar.barRect().topLeft()));
}

#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "views/chrome/SpringCurve.h"

#include <QGraphicsEffect>

#include <cmath>
#include <limits>

namespace {

struct SpringCase {
    double response;
    double damping;
    // Below a damping d of 1 the peak is 1 + exp(-pi * d / sqrt(1 - d * d)): for 0.7 that is 1 +
    // exp(-3.079) = 1.046. From 1 upwards the spring never passes its target. The response only
    // stretches time and leaves the peak alone.
    double peak; // the textbook overshoot of such a spring; 1 when none
};

class SpringCurveCase : public ::testing::TestWithParam<SpringCase> {};

// Times that make no sense still need a usable value: negative ones and not-a-number read as the
// start, infinity as the end.
TEST_P(SpringCurveCase, StartsAtRestAndSettlesOnOneForGood)
{
    const SpringCurve spring(GetParam().response, GetParam().damping);
    EXPECT_EQ(spring.value(0.0), 0.0);
    EXPECT_EQ(spring.value(-1.0), 0.0);
    EXPECT_EQ(spring.value(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(spring.value(std::numeric_limits<double>::infinity()), 1.0);
    // Leaves slowly (it starts at rest), then moves.
    EXPECT_LT(spring.value(0.005), 0.02);
    EXPECT_GT(spring.value(GetParam().response / 2), 0.5);
    double peak = 0.0;
    for (double t = 0.0; t < 3.0; t += 0.001)
        peak = std::max(peak, spring.value(t));
    EXPECT_NEAR(peak, GetParam().peak, 0.002);
    // A spring with overshoot crosses 1 several times before it rests, so a single sample near 1
    // proves little. The two seconds after the settling time are walked through to show that the
    // value stays there.
    const double settled = spring.settleTime();
    EXPECT_GT(settled, 0.0);
    EXPECT_LT(settled, 2.0);
    for (double t = settled; t < settled + 2.0; t += 0.003)
        ASSERT_NEAR(spring.value(t), 1.0, 0.001) << "at " << t;
}

INSTANTIATE_TEST_SUITE_P(Springs, SpringCurveCase,
                         ::testing::Values(SpringCase{0.3, 0.7, 1.0460}, SpringCase{0.3, 1.0, 1.0},
                                           SpringCase{0.5, 0.4, 1.2538}, SpringCase{0.3, 1.5, 1.0}));

} // namespace

TEST_F(FloatingToolbarTest, RevealSpringsInFromNinetyPercentAndClearToRest)
{
    ManualClock clock;
    ManualScheduler scheduler{&clock};
    FloatingToolbar bar(&host, recordingActions());
    bar.setRevealTiming(&scheduler, &clock);
    bar.setState(dockedState(WindowAnchor::Bottom));
    bar.adjustSize();
    setAppearance(QStringLiteral("Dark"));
    const QPoint centre = bar.barRect().center();
    // Just inside the bar's left end: outside the bar while it is scaled down.
    const QPoint nearEdge = QPoint(bar.barRect().left() + 3, bar.barRect().center().y());
    // Opaque before the reveal, so a lower alpha later comes from the animation. The bar is 296
    // points wide: at 90 percent each end moves in by 14.8, and at half progress still by about 7,
    // which leaves this point, 3 from the end, outside.
    ASSERT_GT(quorvane::test::pixelAt(&bar, nearEdge).alpha(), 200);

    bar.playReveal();
    EXPECT_TRUE(bar.isRevealing());
    EXPECT_EQ(bar.revealProgress(), 0.0);
    EXPECT_LT(quorvane::test::pixelAt(&bar, centre).alpha(), 10);

    // Half way: half opaque, and still short of its full size.
    double t = 0.0;
    // The limit on t ends the loop should the reveal not advance. t adds up the same steps as the
    // clock, so the progress can be compared with the curve almost exactly.
    while (bar.revealProgress() < 0.45 && t < 1.0) {
        scheduler.advance(1.0 / 60.0);
        t += 1.0 / 60.0;
    }
    ASSERT_LT(bar.revealProgress(), 0.8);
    EXPECT_NEAR(bar.revealProgress(), FloatingToolbar::revealSpring.value(t), 1e-9);
    quorvane::test::keepShot(&bar, QStringLiteral("toolbar-revealing"));
    const int halfAlpha = quorvane::test::pixelAt(&bar, centre).alpha();
    EXPECT_GT(halfAlpha, 60);
    EXPECT_LT(halfAlpha, 230);
    // Fading alone would leave this point as opaque as the centre. Less than half of that shows
    // that the bar is scaled down too.
    EXPECT_LT(quorvane::test::pixelAt(&bar, nearEdge).alpha(), halfAlpha / 2);

    scheduler.advance(1.0);
    EXPECT_FALSE(bar.isRevealing());
    EXPECT_EQ(bar.revealProgress(), 1.0);
    EXPECT_GT(quorvane::test::pixelAt(&bar, nearEdge).alpha(), 200);
    // At rest the bar paints without the effect's picture.
    ASSERT_NE(bar.graphicsEffect(), nullptr);
    EXPECT_FALSE(bar.graphicsEffect()->isEnabled());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

// A restart has to replace the running timer, so one task is pending and not two. Hiding jumps to
// progress 1 and cancels the timer, so that no half-transparent bar is left for the next show and
// nothing ticks for a hidden widget.
TEST_F(FloatingToolbarTest, HidingMidRevealEndsItAndReplayingStartsOver)
{
    ManualClock clock;
    ManualScheduler scheduler{&clock};
    FloatingToolbar bar(&host, recordingActions());
    bar.setRevealTiming(&scheduler, &clock);
    bar.setState(dockedState(WindowAnchor::Right));
    bar.adjustSize();
    bar.show();
    bar.playReveal();
    scheduler.advance(0.05);
    ASSERT_TRUE(bar.isRevealing());
    bar.playReveal(); // a second entrance restarts from the beginning, on one timer
    EXPECT_EQ(bar.revealProgress(), 0.0);
    EXPECT_EQ(scheduler.pendingCount(), 1);
    bar.hide();
    EXPECT_FALSE(bar.isRevealing());
    EXPECT_EQ(bar.revealProgress(), 1.0);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}
