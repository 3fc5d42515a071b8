/*
 * Checks the layout and the painting of palette swatches and the skeleton drawn for a card. The
 * layout tests look at rows and columns as data; the painting tests draw into a transparent image
 * and read single pixels at positions worked out from the tile size. An alpha of 0 therefore means
 * that nothing was drawn there.
 */
#include "views/cards/CardPlaceholders.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Paints the swatch over the whole image. The painter has to end before the image is returned,
// because an image must not be handed on while a painter is still active on it.
QImage paintedSwatch(const QStringList& hexes, QSize size = QSize(120, 60))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    CardPlaceholders::paintPaletteSwatch(painter, QRectF(QPointF(0, 0), QSizeF(size)), hexes, Qt::white);
    painter.end();
    return image;
}

TEST(PaletteLayoutTest, SevenColoursMakeTwoRowsOfSix)
{
    // Seven colours fill the first row with indices 0 to 5. Index 6 opens the second row, and its
    // other five cells are empty optionals.
    const PaletteSmartViewLayout layout(7);
    EXPECT_EQ(layout.columnCount, 6);
    EXPECT_EQ(layout.rowCount, 2);
    ASSERT_EQ(layout.rows.size(), 2u);
    EXPECT_EQ(layout.rows[1][0], std::optional<int>(6));
    for (size_t i = 1; i < 6; ++i)
        EXPECT_FALSE(layout.rows[1][i].has_value());
}

TEST(PaletteLayoutTest, NoColoursMakeNoRows)
{
    // The row count stays 1 although there are no rows, so it must not be used as a bound for
    // indexing them.
    const PaletteSmartViewLayout layout(0);
    EXPECT_EQ(layout.rowCount, 1);
    EXPECT_EQ(layout.columnCount, 0);
    EXPECT_TRUE(layout.rows.empty());
}

TEST(PaletteSwatchTest, SevenColoursTileSixColumnsTwoRows)
{
    const QStringList hexes{"FF0000", "00FF00", "0000FF", "FFFF00", "00FFFF", "FF00FF", "808080"};
    const QImage image = paintedSwatch(hexes);
    // Cell centres: 20 px wide, 30 px high.
    EXPECT_EQ(image.pixelColor(10, 15), QColor(255, 0, 0));
    // With tiles 20 px wide, x = 50 lies in the third column (40 to 60) and x = 110 in the sixth
    // (100 to 120). The y of 45 lies in the second row (30 to 60).
    EXPECT_EQ(image.pixelColor(50, 15), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(110, 15), QColor(255, 0, 255));
    EXPECT_EQ(image.pixelColor(10, 45), QColor(128, 128, 128));
    EXPECT_EQ(image.pixelColor(30, 45).alpha(), 0); // filler cell
}

TEST(PaletteSwatchTest, UnreadableThirdColourIsClear)
{
    // Four colours share one row, so each tile is 120 / 4 = 30 px wide. The unreadable one keeps
    // its place from 60 to 90, and the fourth colour stays at 90 to 120 instead of moving up.
    const QImage image = paintedSwatch({"FF0000", "00FF00", "nope", "0000FF"});
    EXPECT_EQ(image.pixelColor(15, 30), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(75, 30).alpha(), 0);
    EXPECT_EQ(image.pixelColor(105, 30), QColor(0, 0, 255));
}

TEST(PaletteSwatchTest, SingleUnreadableColourDrawsNothing)
{
    // A sample every 5 px is enough to notice a tile, outline or symbol of any real size.
    const QImage image = paintedSwatch({"zz"});
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5)
            ASSERT_EQ(image.pixelColor(x, y).alpha(), 0);
}

TEST(PaletteSwatchTest, SingleColourIsOneRoundedTile)
{
    // A leading "#" is accepted as well; the other tests pass their colours without it.
    const QImage image = paintedSwatch({"#3366CC"});
    EXPECT_EQ(image.pixelColor(60, 30), QColor(0x33, 0x66, 0xCC));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0); // rounded corner
}

TEST(PaletteSwatchTest, EmptyPaletteSymbolScalesWithSmallerSide)
{
    // The smaller side, here 100, sets the size, and the wider 200 does not enlarge it.
    EXPECT_DOUBLE_EQ(CardPlaceholders::emptyPaletteSymbolSize(QSizeF(200, 100)), 24.0);
    const QImage image = paintedSwatch({}, QSize(200, 100));
    EXPECT_GT(image.pixelColor(100, 50).alpha(), 0);
}

TEST(SkeletonTest, RoundedTranslucentFillWithLightOutline)
{
    QImage image(100, 150, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    CardPlaceholders::paintSkeleton(painter, QRectF(0, 0, 100, 150));
    painter.end();
    // The centre lies well away from the outline, so it shows the fill alone: black at alpha 51,
    // which is 20 percent of 255.
    const QColor inside = image.pixelColor(50, 75);
    EXPECT_EQ(inside.alpha(), 51);
    EXPECT_EQ(inside.red(), 0);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);   // corner radius 10
    EXPECT_GT(image.pixelColor(50, 0).red(), 100);  // light outline on top of the fill
}

} // namespace
