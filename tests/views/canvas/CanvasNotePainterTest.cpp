/*
 * Paints notes into transparent images and reads the pixels back, so box, text and alignment are
 * checked by where ink lands instead of against stored pictures. One pixel equals one point here.
 * The last test goes through the canvas view instead and checks how a card's stored colour and
 * alignment strings turn into the note style in the layer tree.
 */
#include "views/canvas/CanvasViewFixture.h"

#include "canvas/CanvasLayerTree.h"
#include "views/canvas/CanvasNotePainter.h"

#include <QPainter>

namespace quorvane::test {
namespace {

QImage paintedNote(const CanvasNoteStyle& style, QSize size, double longerOnScreen = 500)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the ink checks need alpha 0 wherever nothing is
    // painted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    CanvasNotePainter::paint(p, style, QSizeF(size), longerOnScreen);
    return image;
}

// Columns of the image where any pixel has ink (alpha).
int inkedColumns(const QImage& image, QRect area)
{
    int columns = 0;
    // QRect::right() and bottom() are the last column and row inside the area, hence <=. The area
    // must lie within the image.
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}

TEST(CanvasNotePainter, CornerStylesShapeTheBoxAndAMissingBackgroundIsClear)
{
    CanvasNoteStyle style;
    style.backgroundColor = Qt::yellow;
    style.cornerStyle = 3;
    EXPECT_EQ(qAlpha(paintedNote(style, {200, 100}).pixel(0, 0)), 255);
    style.cornerStyle = 2; // radius 50: the corner is outside the box
    // With the corner circle centred at (50, 50), the point (2, 2) is about 68 away and so outside
    // the radius.
    EXPECT_EQ(qAlpha(paintedNote(style, {200, 100}).pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(paintedNote(style, {200, 100}).pixel(100, 50)), 255);
    style.backgroundColor = QColor();
    EXPECT_EQ(qAlpha(paintedNote(style, {200, 100}).pixel(100, 50)), 0);
}

TEST(CanvasNotePainter, TextStaysInsideItsInsetOnOneLinePerStoredLineAndIsKeptLaidOut)
{
    // The count also includes notes painted by earlier tests in the same process, so only its
    // growth is compared.
    const int before = CanvasNotePainter::cachedNotes();
    // No background is set, so the inked pixels below come from text; that is also why the last
    // check expects no ink at all.
    CanvasNoteStyle style;
    style.text = QString(200, QLatin1Char('W')); // far wider than the note
    style.fontSize = 20;
    style.textColor = Qt::red;
    const QImage image = paintedNote(style, {200, 60});
    // Cut at the end, never wrapped: ink only inside the 8-point inset, and
    // only on the first line's rows.
    EXPECT_EQ(inkedColumns(image, QRect(0, 0, 8, 60)), 0);
    EXPECT_EQ(inkedColumns(image, QRect(193, 0, 7, 60)), 0);
    EXPECT_GT(inkedColumns(image, QRect(8, 8, 184, 30)), 150);
    EXPECT_EQ(inkedColumns(image, QRect(8, 40, 184, 20)), 0);
    EXPECT_EQ(CanvasNotePainter::cachedNotes(), before + 1);

    paintedNote(style, {200, 60});
    EXPECT_EQ(CanvasNotePainter::cachedNotes(), before + 1);
    style.text = QStringLiteral("two\nlines");
    const QImage twoLines = paintedNote(style, {200, 80});
    EXPECT_EQ(CanvasNotePainter::cachedNotes(), before + 2);
    EXPECT_GT(inkedColumns(twoLines, QRect(8, 38, 184, 25)), 0);

    // A few pixels on screen: the box only.
    EXPECT_EQ(inkedColumns(paintedNote(style, {200, 80}, 8), QRect(0, 0, 200, 80)), 0);
}

TEST(CanvasNotePainter, AlignmentPlacesTheLine)
{
    CanvasNoteStyle style;
    style.text = QStringLiteral("ab");
    style.fontSize = 20;
    const auto firstInk = [](const QImage& image) {
        // Scans column by column, so the first hit is the leftmost ink; -1 means a blank image.
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qAlpha(image.pixel(x, y)) > 0)
                    return x;
        return -1;
    };
    style.alignment = Qt::AlignLeft;
    const int left = firstInk(paintedNote(style, {300, 40}));
    style.alignment = Qt::AlignHCenter;
    const int centre = firstInk(paintedNote(style, {300, 40}));
    style.alignment = Qt::AlignRight;
    const int right = firstInk(paintedNote(style, {300, 40}));
    EXPECT_LT(left, 20);
    EXPECT_GT(centre, 120);
    // Centred text starts a little left of the middle at 150.
    EXPECT_LT(centre, 150);
    EXPECT_GT(right, 250);
}

TEST_F(CanvasViewTest, ANoteTextColourThatIsNoColourIsWhite)
{
    auto note = canvasCard(QStringLiteral("n"), CardType::comment, {0, 0, 200, 40});
    // QColor would understand this name, but the stored text is expected to be hex, so it falls
    // back to white.
    note->setCommentTextColorHex(QStringLiteral("red"));
    auto red = canvasCard(QStringLiteral("r"), CardType::comment, {0, 100, 200, 40});
    red->setCommentTextColorHex(QStringLiteral("#FF0000"));
    red->setCommentAlignment(QStringLiteral("trailing"));
    load();
    makeView();
    view->syncNow();
    ASSERT_TRUE(view->layerTree().node(note->id())->note);
    EXPECT_EQ(view->layerTree().node(note->id())->note->textColor, QColor(Qt::white));
    EXPECT_EQ(view->layerTree().node(red->id())->note->textColor, QColor(Qt::red));
    EXPECT_EQ(view->layerTree().node(red->id())->note->alignment, Qt::AlignRight);
}

} // namespace
} // namespace quorvane::test
