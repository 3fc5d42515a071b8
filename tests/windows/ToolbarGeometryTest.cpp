/*
 * Pins down the pure geometry of the toolbar, the controls island, the side panel, the bridge and
 * the badge with worked rectangles. All of it is y-up, so QRectF::top() is the lower edge on
 * screen and bottom() the upper one. Results feed each other: the toolbar's frame is computed from
 * the main window first, then passed on to place the controls or the bridge, and
 * controlsOnScreen() corrects a controls frame that leaves the screen.
 */
#include "windows/ToolbarGeometry.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// A main window M, not at the origin (y-up).
const QRectF kWide(100, 300, 1000, 200);
// Docked left or right, its toolbar is centred on the height: 100 + (600 - 300) / 2 = 250.
const QRectF kTall(100, 100, 200, 600);
const QSizeF kBar(300, 40);
const QSizeF kColumn(40, 300);

// One row of the table: the inputs of toolbarFrame() and, in toolbar, the frame expected from
// them. The name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
struct ToolbarCase {
    const char* name;
    SidebarMode mode;
    WindowAnchor anchor;
    QRectF main;
    QSizeF size;
    QRectF toolbar;
};

class ToolbarFrameTest : public ::testing::TestWithParam<ToolbarCase> {};

} // namespace

// A docked toolbar stands 2 from the window and a floating one 8. DockTop: x is 100 + (1000 - 300)
// / 2 = 450 and y is 300 - 2 - 40 = 258. FloatingWide: y is 300 - 8 - 40 = 252. The square window
// puts its column at x 500 + 8 = 508.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolbarFrameTest,
    ::testing::Values(ToolbarCase{"DockTop", SidebarMode::Dock, WindowAnchor::Top, kWide, kBar, {450, 258, 300, 40}},
                      ToolbarCase{"DockBottom", SidebarMode::Dock, WindowAnchor::Bottom, kWide, kBar,
                                  {450, 502, 300, 40}},
                      ToolbarCase{"DockLeft", SidebarMode::Dock, WindowAnchor::Left, kTall, kColumn,
                                  {302, 250, 40, 300}},
                      ToolbarCase{"DockRight", SidebarMode::Dock, WindowAnchor::Right, kTall, kColumn,
                                  {58, 250, 40, 300}},
                      ToolbarCase{"FloatingWide", SidebarMode::Floating, WindowAnchor::Top, kWide, kBar,
                                  {450, 252, 300, 40}},
                      ToolbarCase{"FloatingSquareIsVertical", SidebarMode::Floating, WindowAnchor::Top,
                                  {100, 100, 400, 400}, kColumn, {508, 150, 40, 300}}),
    [](const ::testing::TestParamInfo<ToolbarCase>& info) { return std::string(info.param.name); });

TEST_P(ToolbarFrameTest, ToolbarSitsBesideTheMainWindow)
{
    const ToolbarCase& c = GetParam();
    EXPECT_EQ(ToolbarGeometry::toolbarFrame(c.mode, c.anchor, c.main, c.size), c.toolbar);
}

TEST(ToolbarGeometryTest, OrientationFollowsTheEdgeOrTheWindowShape)
{
    EXPECT_EQ(ToolbarGeometry::toolbarOrientation(SidebarMode::Dock, WindowAnchor::Left, kWide), Qt::Vertical);
    EXPECT_EQ(ToolbarGeometry::toolbarOrientation(SidebarMode::Dock, WindowAnchor::Bottom, kTall), Qt::Horizontal);
    // A square counts as tall. The anchor has no say while floating, as the wide window anchored
    // left shows next.
    EXPECT_EQ(ToolbarGeometry::toolbarOrientation(SidebarMode::Floating, WindowAnchor::Top, {0, 0, 400, 400}),
              Qt::Vertical);
    EXPECT_EQ(ToolbarGeometry::toolbarOrientation(SidebarMode::Floating, WindowAnchor::Left, kWide), Qt::Horizontal);
}

TEST(ToolbarGeometryTest, ControlsOfATallFloatingWindowHangFromItsTopAtTheToolbarsLeft)
{
    // The window's upper edge is 100 + 700 = 800 and the controls end 4 below it, so y is 800 - 4
    // - 150 = 646. The toolbar is centred from 300 to 600 and stays clear of them.
    const QRectF main(100, 100, 400, 700);
    const QRectF toolbar = ToolbarGeometry::toolbarFrame(SidebarMode::Floating, WindowAnchor::Top, main, kColumn);
    EXPECT_EQ(ToolbarGeometry::controlsFrame(SidebarMode::Floating, WindowAnchor::Top, main, toolbar, {32, 150}),
              QRectF(508, 646, 32, 150));
    // Docked, the controls keep the toolbar's gap of 2 and sit 4 in from the window's corner: x is
    // 100 + 4 = 104 and y is 300 - 2 - 32 = 266.
    EXPECT_EQ(ToolbarGeometry::controlsFrame(SidebarMode::Dock, WindowAnchor::Top, kWide, {}, {150, 32}),
              QRectF(104, 266, 150, 32));
    EXPECT_EQ(ToolbarGeometry::controlsFrame(SidebarMode::Dock, WindowAnchor::Right, kTall, {}, {32, 150}),
              QRectF(66, 546, 32, 150));
}

TEST(ToolbarGeometryTest, TheIslandOfAShortFloatingWindowStaysClearOfTheToolbar)
{
    struct Case {
        const char* name;
        QRectF main;
        QSizeF toolbar;
        QSizeF island;
    };
    // The real sizes, shadows included: a 316 x 69 bar, a 207 x 73 island.
    const Case cases[] = {
        {"wide but short", {100, 100, 500, 450}, {316, 69}, {207, 73}},
        {"square", {100, 100, 400, 400}, {69, 316}, {73, 207}},
    };
    // Both windows are too short for the usual places. In the first, the bar starts at x 100 +
    // (500 - 316) / 2 = 192, while an island starting at the window's left edge would reach 307.
    // In the second, the column ends at y 458, but an island hung from the top at 500 would reach
    // down to 293.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF toolbar = ToolbarGeometry::toolbarFrame(SidebarMode::Floating, WindowAnchor::Top, c.main, c.toolbar);
        const QRectF island =
            ToolbarGeometry::controlsFrame(SidebarMode::Floating, WindowAnchor::Top, c.main, toolbar, c.island);
        EXPECT_FALSE(island.intersects(toolbar));
        // The island has to be moved out of the way, not shrunk.
        EXPECT_EQ(island.size(), c.island);
    }
}

// The panel keeps 6 from the controls. Below them y is 100 - 6 - 360 = -266, above them 100 + 32 +
// 6 = 138. In the docked rows true lines up the left edges and false the right ones: 250 - 320 =
// -70. The floating row puts the panel to the left, upper edges level: x is 100 - 6 - 320 = -226.
// Negative values are fine, as nothing here is held to a screen.
TEST(ToolbarGeometryTest, SidePanelTable)
{
    const QRectF controls(100, 100, 150, 32);
    const QSizeF size(320, 360);
    EXPECT_EQ(ToolbarGeometry::sidePanelFrame(SidebarMode::Dock, WindowAnchor::Top, true, controls, size),
              QRectF(100, -266, 320, 360));
    EXPECT_EQ(ToolbarGeometry::sidePanelFrame(SidebarMode::Dock, WindowAnchor::Bottom, true, controls, size),
              QRectF(100, 138, 320, 360));
    EXPECT_EQ(ToolbarGeometry::sidePanelFrame(SidebarMode::Dock, WindowAnchor::Right, false, controls, size),
              QRectF(-70, -266, 320, 360));
    EXPECT_EQ(ToolbarGeometry::sidePanelFrame(SidebarMode::Floating, WindowAnchor::Top, false, controls, size),
              QRectF(-226, -228, 320, 360));
}

// The toolbar ends at 258 + 40 = 298 and the window starts at 300, so the bridge is the strip of
// height 2 between them, as long as the toolbar.
TEST(ToolbarGeometryTest, TheBridgeCoversTheGapAndIsNoneWhenTheyTouch)
{
    const QRectF toolbar = ToolbarGeometry::toolbarFrame(SidebarMode::Dock, WindowAnchor::Top, kWide, kBar);
    EXPECT_EQ(ToolbarGeometry::bridgeFrame(SidebarMode::Dock, WindowAnchor::Top, kWide, toolbar),
              QRectF(450, 298, 300, 2));
    const QRectF left = ToolbarGeometry::toolbarFrame(SidebarMode::Dock, WindowAnchor::Left, kTall, kColumn);
    EXPECT_EQ(ToolbarGeometry::bridgeFrame(SidebarMode::Dock, WindowAnchor::Left, kTall, left),
              QRectF(300, 250, 2, 300));
    // This toolbar reaches 280 + 40 = 320, beyond the window's lower edge at 300. With no gap left
    // the result tests false, so a caller must check it before using the frame.
    EXPECT_FALSE(ToolbarGeometry::bridgeFrame(SidebarMode::Dock, WindowAnchor::Top, kWide, {450, 280, 300, 40}));
}

// The badge is centred along its edge: 1780 - 35 = 1745, or 450 - 35 = 415. In click mode it lies
// flush inside, as 2280 - 24 = 2256 shows. In hover mode the offset depends on the edge: 12 out at
// the bottom, 7 out at the right, 5 in at the left, none at the top.
TEST(ToolbarGeometryTest, BadgeTable)
{
    const QRectF v(1280, 100, 1000, 700);
    EXPECT_EQ(ToolbarGeometry::badgeFrame(WindowAnchor::Top, DockRevealMode::Hover, v), QRectF(1745, 776, 70, 24));
    EXPECT_EQ(ToolbarGeometry::badgeFrame(WindowAnchor::Bottom, DockRevealMode::Hover, v), QRectF(1745, 88, 70, 24));
    EXPECT_EQ(ToolbarGeometry::badgeFrame(WindowAnchor::Bottom, DockRevealMode::Click, v), QRectF(1745, 100, 70, 24));
    EXPECT_EQ(ToolbarGeometry::badgeFrame(WindowAnchor::Left, DockRevealMode::Hover, v), QRectF(1285, 415, 24, 70));
    EXPECT_EQ(ToolbarGeometry::badgeFrame(WindowAnchor::Right, DockRevealMode::Hover, v), QRectF(2263, 415, 24, 70));
    EXPECT_EQ(ToolbarGeometry::badgeFrame(WindowAnchor::Right, DockRevealMode::Click, v), QRectF(2256, 415, 24, 70));
}

TEST(ToolbarGeometryTest, TheControlsIslandStaysOnTheScreen)
{
    const QRectF visible(0, 0, 1280, 800); // y up
    // A 120 x 120 floating window near the top: the island above its toolbar would leave the screen,
    // so it goes below the toolbar.
    const QRectF main(500, 660, 120, 120);
    // The column is taller than the window: it is centred from 660 - 90 = 570 up to 870, already
    // past the screen's 800.
    const QRectF toolbar = ToolbarGeometry::toolbarFrame(SidebarMode::Floating, WindowAnchor::Top, main, kColumn);
    const QSizeF island(40, 160);
    const QRectF placed = ToolbarGeometry::controlsFrame(SidebarMode::Floating, WindowAnchor::Top, main, toolbar, island);
    ASSERT_FALSE(visible.contains(placed));
    const QRectF kept = ToolbarGeometry::controlsOnScreen(SidebarMode::Floating, main, toolbar, placed, visible);
    // The island's y is 570 - 160 - 6 = 404.
    EXPECT_EQ(kept, QRectF(toolbar.left(), toolbar.top() - 160 - 6, 40, 160));
    EXPECT_FALSE(kept.intersects(toolbar));
    // On screen already: left alone.
    EXPECT_EQ(ToolbarGeometry::controlsOnScreen(SidebarMode::Floating, main, toolbar, kept, visible), kept);
    // No side has room: moved inside.
    EXPECT_TRUE(visible.contains(ToolbarGeometry::controlsOnScreen(SidebarMode::Dock, main, toolbar,
                                                                   {-6, 500, 100, 30}, visible)));
    // Each axis is shifted just as far as needed: x from -6 to 0, and y down by 20 because 790 +
    // 30 = 820 passes 800. The size stays.
    EXPECT_EQ(ToolbarGeometry::movedInside({-6, 790, 100, 30}, visible), QRectF(0, 770, 100, 30));
}
