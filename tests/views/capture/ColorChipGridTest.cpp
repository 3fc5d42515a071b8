/*
 * Checks the colour chip grid from outside: the chips it builds from a list of hex texts, which
 * one it marks as selected, and what a click does in a menu, in a submenu and with no menu. A grid
 * is built directly or made by addToMenu, whose action holds it as the default widget. Either way
 * a click comes back through the callback, as the chip's text or as nullopt for the clear chip.
 */
#include "views/capture/ColorChipGrid.h"

#include <QTest>
#include <QWidgetAction>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

QStringList hexesOf(const ColorChipGrid& grid)
{
    QStringList hexes;
    for (const ColorChip* chip : grid.chips())
        hexes << chip->hex();
    return hexes;
}

TEST(ColorChipGrid, AtMostSixteenChipsInTwoRows)
{
    QStringList seventeen = groupColorHexes();
    seventeen << QStringLiteral("#123456");
    struct Case {
        QStringList hexes;
        int chips;
    };
    // The cut keeps the first sixteen texts in their given order, so the appended #123456 gets no
    // chip; a shorter or empty list is taken whole.
    for (const Case& c : {Case{seventeen, 16}, Case{groupColorHexes().mid(0, 5), 5}, Case{{}, 0}}) {
        ColorChipGrid grid(c.hexes, std::nullopt, {});
        EXPECT_EQ(grid.chips().size(), c.chips);
        EXPECT_EQ(hexesOf(grid), c.hexes.mid(0, 16));
    }
    ColorChipGrid full(groupColorHexes(), std::nullopt, {});
    // This grid is never shown, so it is sized by hand before chip positions are read. Index 7
    // ends the first row of eight and index 8 starts the second.
    full.adjustSize();
    const auto chips = full.chips();
    EXPECT_EQ(chips[0]->y(), chips[7]->y());
    EXPECT_LT(chips[7]->y(), chips[8]->y());
}

TEST(ColorChipGrid, TheSelectionIsAnExactTextMatchOrTheClearChip)
{
    const auto selectedOf = [](const std::optional<QString>& selected) {
        ColorChipGrid grid(groupColorHexes(), selected, {});
        QStringList marked;
        for (const ColorChip* chip : grid.chips())
            if (chip->isChipSelected())
                marked << chip->hex();
        return marked;
    };
    EXPECT_EQ(selectedOf(QStringLiteral("#EF4444")), QStringList{"#EF4444"});
    // Letter case counts, and a text that matches no chip does not fall back to the clear chip.
    EXPECT_TRUE(selectedOf(QStringLiteral("#ef4444")).isEmpty());
    EXPECT_EQ(selectedOf(std::nullopt), QStringList{clearColorChip});
    EXPECT_TRUE(selectedOf(QStringLiteral("#010203")).isEmpty());
}

TEST(ColorChipGrid, AClickReportsTheChipAndClosesTheMenu)
{
    QMenu menu;
    std::vector<std::optional<QString>> picks;
    QWidgetAction* action = ColorChipGrid::addToMenu(menu, groupColorHexes(), QStringLiteral("#808080"),
                                                     [&picks](const std::optional<QString>& hex) { picks.push_back(hex); });
    // popup returns at once; exec would block here until the menu closed, and the click could not
    // be sent.
    menu.popup(QPoint(100, 100));
    auto* grid = qobject_cast<ColorChipGrid*>(action->defaultWidget());
    ASSERT_NE(grid, nullptr);
    const auto chips = grid->chips();
    // Chip 12 is the colour already selected: picking it again still reports it and closes the
    // menu.
    QTest::mouseClick(chips[12], Qt::LeftButton);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], QStringLiteral("#808080"));
    EXPECT_FALSE(menu.isVisible());

    // Without a menu (a popover): the callback, nothing closed; the clear chip gives none.
    ColorChipGrid loose(groupColorHexes(), std::nullopt,
                        [&picks](const std::optional<QString>& hex) { picks.push_back(hex); });
    QTest::mouseClick(loose.chips()[15], Qt::LeftButton);
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks[1], std::nullopt);
}

// In a submenu, a pick ends the whole menu, not just the submenu holding the chips.
TEST(ColorChipGrid, APickInASubmenuClosesTheMenuItHangsFrom)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Rename"));
    QMenu* colors = menu.addMenu(QStringLiteral("Change Color"));
    std::optional<QString> picked;
    QWidgetAction* action = ColorChipGrid::addToMenu(*colors, groupColorHexes(), std::nullopt,
                                                     [&picked](const std::optional<QString>& hex) { picked = hex; });
    menu.popup(QPoint(100, 100));
    colors->popup(QPoint(260, 120));
    // Both menus must be open first, or the checks at the end would hold without the click closing
    // anything.
    ASSERT_TRUE(menu.isVisible());
    ASSERT_TRUE(colors->isVisible());
    QTest::mouseClick(qobject_cast<ColorChipGrid*>(action->defaultWidget())->chips()[3], Qt::LeftButton);
    EXPECT_EQ(picked, QStringLiteral("#22C55E"));
    EXPECT_FALSE(colors->isVisible());
    EXPECT_FALSE(menu.isVisible());
}

} // namespace
