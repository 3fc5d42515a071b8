#include "views/cards/CardContentPainter.h"

#include "media/textpreview/TextPreviewCache.h"
#include "models/QorCard.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// A text card's page in a grid cell: the page (4:3) is taller than the
// cell (3:2), so one end is cut.
QImage paintedTextCell(const QImage& page, QSize cell, bool compact = false)
{
    CardSnapshot snapshot;
    snapshot.type = CardType::text;
    GridContentInput input;
    input.snapshot = &snapshot;
    input.textPreview = page;
    input.isCompact = compact;
    QImage out(cell, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    QPainter painter(&out);
    CardContentPainter::paintGrid(painter, QRectF(QPointF(0, 0), QSizeF(cell)), input, nullptr);
    painter.end();
    return out;
}

bool isRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

} // namespace

TEST(CardContentPainterTest, ATextPageKeepsItsTopInTheCellAndLosesItsFadedEnd)
{
    // Red marks the page's top margin and first line, blue its last band.
    QImage page(960, 720, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::darkGray);
    QPainter marks(&page);
    marks.fillRect(0, 0, 960, 40, Qt::red);
    marks.fillRect(0, 680, 960, 40, Qt::blue);
    marks.end();
    page.setDevicePixelRatio(2.0);

    const QImage cell = paintedTextCell(page, QSize(300, 200));
    EXPECT_TRUE(isRed(cell.pixelColor(150, 1))) << "the first line is cut off";
    EXPECT_TRUE(isRed(cell.pixelColor(5, 10)));
    EXPECT_NE(cell.pixelColor(150, 198), QColor(Qt::blue)) << "the cut falls on the page's end";
    // The page fills the cell's width: its scale follows the cell.
    EXPECT_TRUE(isRed(cell.pixelColor(298, 5)));

    // A square compact cell keeps the top too.
    const QImage compact = paintedTextCell(page, QSize(100, 100), true);
    EXPECT_TRUE(isRed(compact.pixelColor(50, 1)));
}

TEST(CardContentPainterTest, ARenderedTextPageShowsItsFirstLineInTheCell)
{
    const QImage page = TextPreviewCache::renderPreview(QStringLiteral("WWWWWWWWWWWWWWWWWWWW\n\n\n\n\n\n\n\n\n\nend"), false,
                                                        QStringLiteral("notes.txt"));
    ASSERT_FALSE(page.isNull());
    const QImage cell = paintedTextCell(page, QSize(480, 320));
    const QColor background = TextPreviewCache::pageBackgroundColor();
    auto inked = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 300; ++x)
                if (qAbs(cell.pixelColor(x, y).lightness() - background.lightness()) > 60)
                    return true;
        return false;
    };
    // At the page's own size: the 16-point top margin, then the first line.
    EXPECT_FALSE(inked(0, 12));
    EXPECT_TRUE(inked(12, 34));
}

// A note listed in the Trash: its tile shows its own box colour and its
// letters in its text colour; one without a box gets a dark one, so that its
// white letters stay readable on a light grid.
TEST(CardContentPainterTest, ANoteTileShowsItsBoxAndItsLetters)
{
    struct Case {
        const char* name;
        std::optional<QString> box;
        QColor shownBox;
    };
    const Case cases[] = {
        {"own box", QStringLiteral("#2060C0"), QColor(0x20, 0x60, 0xC0)},
        {"no box", std::nullopt, QColor(30, 30, 30)},
    };
    for (const Case& c : cases) {
        auto note = QorCard::create(CardType::comment, QByteArray());
        note->setStringContent(QStringLiteral("WWWWWWWW"));
        note->setWidth(200);
        note->setHeight(100);
        note->setCommentFontSize(40);
        note->setCommentTextColorHex(QStringLiteral("#FFFFFF"));
        note->setCommentBackgroundColorHex(c.box);
        CardSnapshot snapshot;
        snapshot.type = CardType::comment;
        GridContentInput input;
        input.snapshot = &snapshot;
        input.card = note.get();
        QImage cell(QSize(300, 200), QImage::Format_ARGB32_Premultiplied);
        cell.fill(QColor(239, 239, 239));
        QPainter painter(&cell);
        CardContentPainter::paintGrid(painter, QRectF(0, 0, 300, 200), input, nullptr);
        painter.end();
        int box = 0, letters = 0, grid = 0;
        for (int y = 0; y < cell.height(); ++y) {
            for (int x = 0; x < cell.width(); ++x) {
                const QColor px = cell.pixelColor(x, y);
                box += px == c.shownBox;
                letters += px.red() > 230 && px.green() > 230 && px.blue() > 230;
                grid += px == QColor(239, 239, 239);
            }
        }
        EXPECT_GT(box, 300 * 200 / 2) << c.name;
        EXPECT_GT(letters, 200) << c.name;
        EXPECT_LT(grid, 300 * 200 / 20) << c.name << ": the note fills its tile";
    }
}
