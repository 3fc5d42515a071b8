/*
 * Drives the sidebar's island of explorer, sort, filter and search buttons through its one input,
 * a State value, and its outputs, the Actions callbacks and the toolbar host. Each test hands over
 * a state, then clicks, hovers or measures, and compares the recorded calls, the buttons' colours
 * or the painted pixels. The island reacts to differences between successive states, so the order
 * of the setState calls is part of what is tested. Shortening of the explorer's title is checked
 * apart from any widget.
 */
#include "views/chrome/SidebarControlsIsland.h"
#include "views/chrome/SidebarExplorerButton.h"
#include "views/chrome/SidebarIconButton.h"

#include "ChromeTestSupport.h"

#include "views/chrome/PanelTheme.h"

#include <QApplication>
#include <QTest>

using namespace quorvane;
using quorvane::test::RecordingToolbarHost;

namespace {

class IslandTest : public quorvane::test::ChromeSettingsTest {
protected:
    // The callbacks write into host.calls, the same list the host uses for its own calls, so one
    // comparison covers both and their order. They capture the fixture, which outlives the islands
    // made inside the test bodies.
    SidebarControlsIsland::Actions recordingActions()
    {
        SidebarControlsIsland::Actions actions;
        actions.toggleSidebarPanel = [this](SidebarPanelKind kind) {
            host.calls << QStringLiteral("toggle:%1").arg(int(kind));
        };
        actions.closeSidebarPanel = [this] { host.calls << QStringLiteral("close"); };
        actions.presentSearch = [this] { host.calls << QStringLiteral("presentSearch"); };
        actions.commitAndDismissSearch = [this] { host.calls << QStringLiteral("commitSearch"); };
        return actions;
    }
    // Leaves the active panel and the folder's own colour unset; tests add what they need. The
    // tint is a strong blue (52, 120, 246), which the pixel search in the column layout relies on.
    static SidebarControlsIsland::State folderState(const QString& title)
    {
        SidebarControlsIsland::State state;
        state.explorerTitle = title;
        state.explorerSymbol = QStringLiteral("folder");
        state.explorerTint = QColor(52, 120, 246);
        return state;
    }
    RecordingToolbarHost host;
};

} // namespace

// Length is counted in clusters as a reader sees them, not in QChars. The family takes 8 QChars
// but counts as one, so ten of them (80 QChars) stay whole and the eleventh is replaced by "...".
// Exactly ten is not cut: "Moodboards" stays, "Moodboards!" loses its last character.
TEST(SidebarExplorerTitle, CutsAfterTenGraphemeClusters)
{
    struct Row {
        QString title;
        QString shown;
    };
    const QString family = QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467"); // one cluster
    const QString accented = QStringLiteral("e\u0301");                                  // e + combining acute
    const Row rows[] = {
        {QStringLiteral("Moodboards"), QStringLiteral("Moodboards")},
        {QStringLiteral("Moodboards!"), QStringLiteral("Moodboards...")},
        {QString(), QString()},
        {family.repeated(10), family.repeated(10)},
        {family.repeated(11), family.repeated(10) + QStringLiteral("...")},
        {accented.repeated(12), accented.repeated(10) + QStringLiteral("...")},
        {QStringLiteral("123456789") + family, QStringLiteral("123456789") + family},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SidebarExplorerButton::shortTitle(row.title), row.shown) << row.title.toStdString();
}

TEST_F(IslandTest, ButtonsToggleTheirPanelsAndSearchCommitsWhenOpen)
{
    SidebarControlsIsland island(&host, recordingActions());
    island.setState(folderState(QStringLiteral("Inspiration")));
    QTest::mouseClick(island.explorerButton(), Qt::LeftButton);
    QTest::mouseClick(island.sortButton(), Qt::LeftButton);
    QTest::mouseClick(island.filterButton(), Qt::LeftButton);
    QTest::mouseClick(island.searchButton(), Qt::LeftButton);
    // The island does not switch to the presented state by itself after presentSearch; its owner
    // sets it. Only then does the same button commit the search instead of presenting it again.
    auto presented = island.state();
    presented.isSearchPresented = true;
    island.setState(presented);
    QTest::mouseClick(island.searchButton(), Qt::LeftButton);
    EXPECT_EQ(host.calls, (QStringList{"toggle:0", "toggle:1", "toggle:2", "presentSearch", "commitSearch"}));
    EXPECT_TRUE(island.searchButton()->showsFill());
}

TEST_F(IslandTest, HighlightsAndAccentFollowTheState)
{
    SidebarControlsIsland island(&host, recordingActions());
    auto state = folderState(QStringLiteral("All"));
    state.activePanel = SidebarPanelKind::Sort;
    island.setState(state);
    EXPECT_TRUE(island.sortButton()->isActive());
    EXPECT_FALSE(island.filterButton()->isActive());
    EXPECT_FALSE(island.explorerButton()->isPanelOpen());
    // Read from the palette because the highlight colour depends on the platform and the theme.
    const QColor accent = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_NE(island.filterButton()->iconColor(), accent);
    // An icon's accent is separate from its open panel: filter and search turn to the accent for a
    // filter or query still in force, while sort stays in the text colour.
    state.hasActiveSidebarFilters = true; // filter panel closed, filters still on
    state.hasSearchQuery = true;
    state.activePanel = SidebarPanelKind::Explorer;
    island.setState(state);
    EXPECT_EQ(island.filterButton()->iconColor(), accent);
    EXPECT_EQ(island.searchButton()->iconColor(), accent);
    EXPECT_EQ(island.sortButton()->iconColor(), PanelTheme::color(PanelTheme::Role::primaryText));
    EXPECT_TRUE(island.explorerButton()->isPanelOpen());
}

TEST_F(IslandTest, MovingTheDockClosesAnOpenSidePanelButNotAtFirstDisplay)
{
    SidebarControlsIsland island(&host, recordingActions());
    auto state = folderState(QStringLiteral("All"));
    state.anchor = WindowAnchor::Left;
    state.activePanel = SidebarPanelKind::Filter;
    island.setState(state);
    // Neither the first state, which already has a panel open on the left, nor the same state
    // again counts as a move. Without that rule a restored panel would close as soon as it
    // appeared.
    island.setState(state);
    EXPECT_TRUE(host.calls.isEmpty());
    state.anchor = WindowAnchor::Top;
    island.setState(state);
    EXPECT_EQ(host.calls, QStringList{"close"});
    // Another move, but with no panel open there is nothing to close, so the list still holds the
    // one call from Left to Top.
    state.anchor = WindowAnchor::Bottom;
    state.activePanel.reset();
    island.setState(state);
    EXPECT_EQ(host.calls, QStringList{"close"});
}

TEST_F(IslandTest, HoveringTheIslandCountsAsHoveringTheToolbar)
{
    SidebarControlsIsland island(&host, recordingActions());
    quorvane::test::sendEnter(&island);
    host.hovered = true;
    // The host already counts as hovered by now, so this second enter adds no call: three events,
    // two entries.
    quorvane::test::sendEnter(&island);
    quorvane::test::sendLeave(&island);
    EXPECT_EQ(host.calls, (QStringList{"visibility:true", "visibility:false"}));
}

TEST_F(IslandTest, PillInARowSquareInAColumn)
{
    SidebarControlsIsland island(&host, recordingActions());
    auto state = folderState(QStringLiteral("Architecture references"));
    state.activePanel = SidebarPanelKind::Explorer;
    island.setState(state);
    island.adjustSize();
    SidebarExplorerButton* explorer = island.explorerButton();
    EXPECT_EQ(explorer->toolTip(), QStringLiteral("Architecture references"));
    EXPECT_EQ(explorer->height(), 32);
    // The tooltip keeps the full title while the pill shows ten characters and dots, so the width
    // has to exceed that of "Architectu" alone.
    EXPECT_GT(explorer->width(), QFontMetrics(explorer->font()).horizontalAdvance(QStringLiteral("Architectu")));
    EXPECT_EQ(island.barRect().height(), 32 + 16);
    setAppearance(QStringLiteral("Light"));
    island.refreshTheme();
    quorvane::test::keepShot(&island, QStringLiteral("island-light"));
    setAppearance(QStringLiteral("Dark"));
    island.refreshTheme();
    quorvane::test::keepShot(&island, QStringLiteral("island-dark"));

    state.orientation = ToolbarOrientation::vertical;
    state.activePanel.reset();
    state.hasActiveSidebarFilters = true;
    island.setState(state);
    island.adjustSize();
    EXPECT_EQ(explorer->size(), QSize(28, 28));
    // The four buttons stand 8 apart with 16 of padding in all: 28 + 16 = 44 wide and 112 + 24 +
    // 16 = 152 high.
    EXPECT_EQ(island.barRect().size(), QSize(28 + 16, 4 * 28 + 3 * 8 + 16));
    quorvane::test::keepShot(&island, QStringLiteral("island-dark-vertical"));
    // The folder's tint colours its symbol in the square.
    const QImage picture = island.grab().toImage();
    const QRect square = explorer->geometry();
    bool tinted = false;
    // One clearly blue pixel is enough; the loops stop at the first.
    for (int y = square.top(); y <= square.bottom() && !tinted; ++y)
        for (int x = square.left(); x <= square.right() && !tinted; ++x)
            tinted = picture.pixelColor(x, y).blue() > 200 && picture.pixelColor(x, y).red() < 120;
    EXPECT_TRUE(tinted);
    setAppearance(QStringLiteral("Light"));
    island.refreshTheme();
    quorvane::test::keepShot(&island, QStringLiteral("island-light-vertical"));
}

TEST_F(IslandTest, PillShowsAFoldersOwnColourOnly)
{
    struct Row {
        QColor folderColor;
        bool red;
    };
    // The tint alone (the neutral one for other places) leaves the pill's symbol in the text colour.
    const Row rows[] = {{QColor(230, 30, 30), true}, {QColor(), false}};
    for (const Row& row : rows) {
        SidebarControlsIsland island(&host, recordingActions());
        auto state = folderState(QStringLiteral("Red"));
        // Both rows get the same red tint and differ in explorerFolderColor alone, so a red symbol
        // can come only from the folder's own colour. An invalid QColor stands for no colour.
        state.explorerTint = QColor(230, 30, 30);
        state.explorerFolderColor = row.folderColor;
        island.setState(state);
        island.adjustSize();
        SidebarExplorerButton* explorer = island.explorerButton();
        const QImage picture = island.grab().toImage();
        // The pill's first 30 pixels hold the symbol, which keeps the title's text out of the
        // count.
        const QRect symbol = QRect(explorer->geometry().topLeft(), QSize(30, explorer->height()));
        int red = 0;
        for (int y = symbol.top(); y <= symbol.bottom(); ++y)
            for (int x = symbol.left(); x <= symbol.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
            }
        // More than 20 red pixels are asked for, so a few blended edge pixels do not pass for a
        // coloured symbol.
        EXPECT_EQ(red > 20, row.red) << red;
    }
}
