#include "views/chrome/FloatingToolbar.h"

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

FloatingToolbar::State dockedState(ScreenEdge anchor, bool collapsed = false)
{
    FloatingToolbar::State state;
    state.isDockMode = true;
    state.anchor = anchor;
    state.isDockCollapsed = collapsed;
    state.orientation = (anchor == ScreenEdge::left || anchor == ScreenEdge::right) ? ToolbarOrientation::vertical
                                                                                    : ToolbarOrientation::horizontal;
    return state;
}

class FloatingToolbarTest : public quorvane::test::ChromeSettingsTest {
protected:
    FloatingToolbar::Actions recordingActions()
    {
        auto record = [this](const char* name) { return [this, name] { host.calls << QString::fromLatin1(name); }; };
        return {record("addFiles"),   record("paste"),    record("canvas"),   record("ghost"),
                record("sidebarMode"), record("position"), record("settings"), record("collapse")};
    }
    RecordingToolbarHost host;
};

} // namespace

TEST(FloatingToolbarItems, FloatingHasSixButtonsDockedEight)
{
    FloatingToolbar::State floating;
    floating.isDockMode = false;
    EXPECT_EQ(symbolsOf(FloatingToolbar::items(floating)),
              (QStringList{"plus", "arrow.up.document", "square.grid.2x2", "eye", "sidebar.left", "gear"}));
    EXPECT_EQ(symbolsOf(FloatingToolbar::items(dockedState(ScreenEdge::left))),
              (QStringList{"plus", "arrow.up.document", "square.grid.2x2", "eye", "macwindow", "square.split.2x2",
                           "gear", "chevron.left"}));
}

TEST(FloatingToolbarItems, CollapseChevronPointsToTheEdgeWhileExpanded)
{
    struct Row {
        ScreenEdge anchor;
        const char* expanded;
        const char* collapsed;
    };
    for (const Row& row : {Row{ScreenEdge::top, "chevron.up", "chevron.down"},
                           Row{ScreenEdge::bottom, "chevron.down", "chevron.up"},
                           Row{ScreenEdge::left, "chevron.left", "chevron.right"},
                           Row{ScreenEdge::right, "chevron.right", "chevron.left"}}) {
        EXPECT_EQ(FloatingToolbar::items(dockedState(row.anchor, false)).back().symbol, QLatin1String(row.expanded));
        EXPECT_EQ(FloatingToolbar::items(dockedState(row.anchor, true)).back().symbol, QLatin1String(row.collapsed));
    }
}

TEST(FloatingToolbarItems, GhostButtonFollowsThePreviewAndGhostMode)
{
    FloatingToolbar::State state = dockedState(ScreenEdge::right);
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

TEST_F(FloatingToolbarTest, GearDismissesFirstWhilePositionAndChevronLeaveTheToolbarUp)
{
    FloatingToolbar bar(&host, recordingActions());
    bar.setState(dockedState(ScreenEdge::right));
    ASSERT_EQ(bar.buttons().size(), 8);
    QTest::mouseClick(bar.buttons()[6], Qt::LeftButton); // gear
    QTest::mouseClick(bar.buttons()[5], Qt::LeftButton); // position
    QTest::mouseClick(bar.buttons()[7], Qt::LeftButton); // chevron
    QTest::mouseClick(bar.buttons()[3], Qt::LeftButton); // ghost: disabled without a preview
    EXPECT_EQ(host.calls, (QStringList{"dismiss", "settings", "position", "collapse"}));
}

TEST_F(FloatingToolbarTest, SwitchingModeRebuildsInPlace)
{
    FloatingToolbar bar(&host, recordingActions());
    bar.setState(dockedState(ScreenEdge::top));
    bar.adjustSize();
    const QSize docked = bar.barRect().size();
    EXPECT_EQ(docked, QSize(8 * 28 + 7 * 8 + 16, 28 + 16));
    FloatingToolbar::State floating = dockedState(ScreenEdge::top);
    floating.isDockMode = false;
    floating.orientation = ToolbarOrientation::vertical;
    bar.setState(floating);
    bar.adjustSize();
    EXPECT_EQ(bar.buttons().size(), 6);
    EXPECT_EQ(bar.barRect().size(), QSize(28 + 16, 6 * 28 + 5 * 8 + 16));
    QTest::mouseClick(bar.buttons()[4], Qt::LeftButton);
    EXPECT_EQ(host.calls, (QStringList{"dismiss", "sidebarMode"}));
}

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
    bar.setState(dockedState(ScreenEdge::bottom));
    bar.adjustSize();
    const QPoint inside = bar.barRect().topLeft() + QPoint(4, bar.barRect().height() / 2);
    setAppearance(QStringLiteral("Light"));
    quorvane::test::keepShot(&bar, QStringLiteral("toolbar-light"));
    EXPECT_GT(quorvane::test::pixelAt(&bar, inside).lightness(), 230);
    const int shadowsBefore = PanelFrame::shadowBuildCount();
    bar.grab();
    EXPECT_EQ(PanelFrame::shadowBuildCount(), shadowsBefore);
    setAppearance(QStringLiteral("Dark"));
    bar.refreshTheme();
    quorvane::test::keepShot(&bar, QStringLiteral("toolbar-dark"));
    EXPECT_LT(quorvane::test::pixelAt(&bar, inside).lightness(), 30);

    FloatingToolbar::State vertical = dockedState(ScreenEdge::left, true);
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
    EXPECT_FALSE(bar.barRegion().contains(bar.barRect().topLeft()));
}
