#include "views/cards/CardContentPainter.h"

#include "media/textpreview/TextPreviewCache.h"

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
