/*
 * Checks the grid of folder icons by itself, inside a menu and inside a folder row's context menu,
 * and then the fixed glyphs of the explorer rows. Layout is compared with exact pixel figures, and
 * hover and picks are driven by events and clicks sent straight to the buttons, which are found by
 * using their symbol as object name. A pick travels from the button through the callback given to
 * the grid, and in the row's case on to the folder in the view model. The glyph tests paint into
 * small images and compare them with the shared symbol drawings.
 */
#include "viewmodels/explorer/FolderIconCatalog.h"
#include "viewmodels/model/ViewModelFixture.h"
#include "views/chrome/SymbolIcons.h"
#include "views/explorer/FolderGlyph.h"
#include "views/explorer/FolderIconGrid.h"
#include "views/explorer/FolderTreeRow.h"
#include "views/panels/SidePanelTheme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QEnterEvent>
#include <QMenu>
#include <QSet>

#include <functional>
#include <QWidgetAction>

namespace quorvane::test {
namespace {

// Makes the names "s0", "s1" and so on. They only need to be distinct, as the layout tests depend
// on the count alone; a count of 0 gives an empty list.
QStringList numberedSymbols(int count)
{
    QStringList symbols;
    for (int i = 0; i < count; ++i)
        symbols << QStringLiteral("s%1").arg(i);
    return symbols;
}

TEST(FolderIconGrid, SizeFollowsTheRowsOfFifteen)
{
    struct Case {
        int count, rows, height;
    };
    // Buttons are 24 wide and high with gaps of 8 and a margin of 12 on each side. Fourteen rows
    // give 14 * 24 + 13 * 8 + 24 = 464, and fifteen columns give 15 * 24 + 14 * 8 + 24 = 496. A
    // count of 0 keeps the height of one row, without buttons.
    const Case cases[] = {{210, 14, 464}, {16, 2, 80}, {15, 1, 48}, {1, 1, 48}, {0, 1, 48}};
    for (const Case& c : cases) {
        EXPECT_EQ(FolderIconGridView::rowCount(c.count), c.rows) << c.count;
        EXPECT_EQ(FolderIconGridView::gridSize(c.count), QSize(496, c.height)) << c.count;
        // The static size is compared with a grid that is really built, so the two cannot drift
        // apart.
        FolderIconGridView grid(numberedSymbols(c.count), std::nullopt, {}, false);
        EXPECT_EQ(grid.size(), QSize(496, c.height)) << c.count;
        EXPECT_EQ(grid.buttons().size(), c.count);
    }
}

TEST(FolderIconGrid, AShortLastRowIsCentred)
{
    // Sixteen symbols fill the first row of fifteen and leave one button for the second.
    FolderIconGridView grid(numberedSymbols(16), std::nullopt, {}, false);
    grid.show();
    QApplication::processEvents();
    const auto buttons = grid.buttons();
    ASSERT_EQ(buttons.size(), 16);
    EXPECT_EQ(buttons[0]->geometry(), QRect(12, 12, 24, 24));
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1: the fifteenth
    // button starts at 12 + 14 * 32 = 460 and ends at 483.
    EXPECT_EQ(buttons[14]->geometry().right(), 496 - 12 - 1);
    const QRect last = buttons[15]->geometry();
    EXPECT_EQ(last.top(), 12 + 24 + 8);
    // A single button of 24 starts at (496 - 24) / 2 = 236 and ends at 259. QRect rounds the
    // centre down to 247, one less than half the width.
    EXPECT_EQ(last.center().x(), 496 / 2 - 1);
}

TEST(FolderIconGrid, TheSelectedSymbolKeepsTheAccentThroughHover)
{
    FolderIconGridView grid({QStringLiteral("star"), QStringLiteral("heart")}, QStringLiteral("heart"), {}, false);
    FolderIconButton* star = grid.findChild<FolderIconButton*>(QStringLiteral("star"));
    FolderIconButton* heart = grid.findChild<FolderIconButton*>(QStringLiteral("heart"));
    ASSERT_TRUE(star && heart);
    EXPECT_EQ(heart->toolTip(), QStringLiteral("heart"));
    EXPECT_EQ(heart->currentTint(), SidePanelTheme::accent());
    // At rest on a light panel the symbol is black at 82 percent opacity.
    EXPECT_EQ(star->currentTint(), QColor::fromRgbF(0, 0, 0, 0.82f));

    // Sending the events directly makes hover independent of the real pointer, and sendEvent
    // returns only after the button has handled them, so the tint can be read at once.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(star, &enter);
    EXPECT_TRUE(star->isHovered());
    EXPECT_EQ(star->currentTint(), SidePanelTheme::accent());
    QApplication::sendEvent(star, &leave);
    EXPECT_EQ(star->currentTint(), QColor::fromRgbF(0, 0, 0, 0.82f));
    // After the pointer leaves, the selected button must return to the accent and not to the
    // resting tint that star went back to.
    QApplication::sendEvent(heart, &enter);
    QApplication::sendEvent(heart, &leave);
    EXPECT_EQ(heart->currentTint(), SidePanelTheme::accent());

    // Dark panels rest in white; a selection not in the list marks nothing.
    FolderIconGridView dark({QStringLiteral("star")}, QStringLiteral("moon"), {}, true);
    EXPECT_EQ(dark.buttons().front()->currentTint(), QColor::fromRgbF(1, 1, 1, 0.94f));
}

TEST(FolderIconGrid, APickReportsTheSymbolAndClosesTheMenu)
{
    QStringList picked;
    // This grid sits in no menu, so a pick must also work when there is nothing to close.
    FolderIconGridView loose({QStringLiteral("star")}, std::nullopt, [&](const QString& s) { picked << s; }, false);
    loose.buttons().front()->click();
    EXPECT_EQ(picked, QStringList{QStringLiteral("star")});

    QMenu menu;
    FolderIconGridView::addToMenu(menu, {QStringLiteral("tag"), QStringLiteral("book")}, std::nullopt,
                                  [&](const QString& s) { picked << s; }, false);
    // popup() returns at once, where exec() would block until the menu closes and the click below
    // could never be sent.
    menu.popup(QPoint(10, 10));
    QApplication::processEvents();
    ASSERT_TRUE(menu.isVisible());
    // The grid sits in the menu as the default widget of a QWidgetAction, so it is reached through
    // the menu's first action.
    auto* grid = qobject_cast<FolderIconGridView*>(
        static_cast<QWidgetAction*>(menu.actions().front())->defaultWidget());
    ASSERT_TRUE(grid);
    grid->findChild<FolderIconButton*>(QStringLiteral("book"))->click();
    EXPECT_EQ(picked.last(), QStringLiteral("book"));
    EXPECT_FALSE(menu.isVisible());
}

TEST(FolderIconGrid, EverySymbolOfferedHasADrawingOfItsOwn)
{
    const QStringList& offered = FolderIconGridView::offeredSymbols();
    // More than fifteen symbols means that the grid offered to users has more than one row.
    EXPECT_GT(offered.size(), 15);
    EXPECT_LE(offered.size(), FolderIconCatalog::maximumSymbolCount);
    EXPECT_EQ(offered.front(), QStringLiteral("folder"));
    // A set drops repeated names, so equal sizes prove that no symbol is offered twice.
    EXPECT_EQ(QSet<QString>(offered.begin(), offered.end()).size(), offered.size());
    for (const QString& name : offered)
        EXPECT_TRUE(SymbolIcons::contains(name)) << name.toStdString();
    // Family members drawn with another symbol's picture are not offered.
    EXPECT_FALSE(offered.contains(QStringLiteral("folder.fill")));
    EXPECT_FALSE(offered.contains(QStringLiteral("star.fill")));
}

class FolderIconRowTest : public ViewModelTest {};

TEST_F(FolderIconRowTest, ChangeIconInTheRowMenuWritesTheFoldersIcon)
{
    storeFolder(1, std::nullopt, 0);
    // The view model has to pick up the stored folder before folder(1) is handed to the row.
    vm->refreshFolders();
    FolderTreeRow row(*vm, scheduler, FolderDisplayFolder{vm->folder(1), 0, false}, false, false, 0, {});
    const auto menu = row.buildContextMenu();
    auto* icons = menu->findChild<QMenu*>(QStringLiteral("iconMenu"));
    ASSERT_TRUE(icons);
    auto* grid = qobject_cast<FolderIconGridView*>(
        static_cast<QWidgetAction*>(icons->actions().front())->defaultWidget());
    ASSERT_TRUE(grid);
    // Before any pick, "folder" is the symbol marked as selected for this folder.
    EXPECT_EQ(grid->findChild<FolderIconButton*>(QStringLiteral("folder"))->currentTint(), SidePanelTheme::accent());
    grid->findChild<FolderIconButton*>(QStringLiteral("star"))->click();
    EXPECT_EQ(vm->folder(1)->iconName(), QStringLiteral("star"));
}

} // namespace
} // namespace quorvane::test

namespace quorvane::test {
namespace {

// Runs a paint function on a small clear image. The box is off the corner and wider than it is
// high, so two images match only if both drawings have the same place and scale.
QImage paintedGlyph(const std::function<void(QPainter&, const QRectF&)>& paint)
{
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Without the fill, two equal drawings could compare as
    // different.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(2, 3, 16, 14));
    return image;
}

// Uses the same box and black ink as the glyph calls in the test below, so that only the shape can
// make a difference.
QImage sharedSymbol(const QString& name)
{
    return paintedGlyph([&](QPainter& painter, const QRectF& box) { SymbolIcons::paint(painter, box, name, 16, Qt::black); });
}

TEST(FolderGlyphs, FixedRowGlyphsAreTheSharedSymbols)
{
    const QImage trayFull = paintedGlyph([](QPainter& p, const QRectF& b) { paintTrayGlyph(p, b, Qt::black, true); });
    const QImage tray = paintedGlyph([](QPainter& p, const QRectF& b) { paintTrayGlyph(p, b, Qt::black, false); });
    const QImage clock = paintedGlyph([](QPainter& p, const QRectF& b) { paintClockGlyph(p, b, Qt::black); });
    const QImage trash = paintedGlyph([](QPainter& p, const QRectF& b) { paintTrashGlyph(p, b, Qt::black); });
    EXPECT_EQ(trayFull, sharedSymbol(QStringLiteral("tray.full")));
    EXPECT_EQ(tray, sharedSymbol(QStringLiteral("tray")));
    EXPECT_EQ(clock, sharedSymbol(QStringLiteral("clock")));
    EXPECT_EQ(trash, sharedSymbol(QStringLiteral("trash")));
    // Four different drawings, none of them empty.
    const QImage blank = paintedGlyph([](QPainter&, const QRectF&) {});
    // The comparisons above would also pass if both sides drew nothing, so each glyph is checked
    // against an empty image.
    for (const QImage& glyph : {trayFull, tray, clock, trash})
        EXPECT_NE(glyph, blank);
    EXPECT_NE(trayFull, tray);
    EXPECT_NE(clock, trash);
}

} // namespace
} // namespace quorvane::test
