/*
 * Checks how a preview window shrinks to a tile about its centre and grows back, and how frames
 * convert between spaces with the origin at the top or the bottom. When growing has to move the
 * window to stay on screen, the tile's frame is handed back for the next collapse.
 */
#include "viewmodels/preview/PreviewCollapse.h"

#include <gtest/gtest.h>

using namespace quorvane;

TEST(PreviewCollapseTest, CollapsesAboutTheCentreAndExpandsBack)
{
    const QRectF window(460, 320, 480, 360); // centre (700, 500)
    const auto collapsed = PreviewCollapse::collapse(window, std::nullopt);
    EXPECT_EQ(collapsed.target, QRectF(660, 460, 80, 80));
    const auto expanded = PreviewCollapse::expand(collapsed.target, window, QRectF(0, 0, 1600, 1200));
    EXPECT_EQ(expanded.target, window);
    EXPECT_FALSE(expanded.savedCollapsedFrame);
}

// The tile's centre is (40, 540), so the window would start at x = -200 and is moved to 0.
// Collapsing about the new centre would miss the edge, which is why the tile's frame is saved.
TEST(PreviewCollapseTest, AnEdgeTileExpandsOnScreenAndCollapsesBackToItsSpot)
{
    const QRectF visible(0, 0, 1600, 1200);
    const QRectF tile(0, 500, 80, 80); // dragged to the left edge
    const auto expanded = PreviewCollapse::expand(tile, QRectF(0, 0, 480, 360), visible);
    EXPECT_EQ(expanded.target, QRectF(0, 360, 480, 360));
    ASSERT_TRUE(expanded.savedCollapsedFrame);
    const auto again = PreviewCollapse::collapse(expanded.target, expanded.savedCollapsedFrame);
    EXPECT_EQ(again.target, tile);
    EXPECT_FALSE(again.savedCollapsedFrame);

    // A correction of at most a point is not remembered.
    const auto nearly = PreviewCollapse::expand(QRectF(199.5, 500, 80, 80), QRectF(0, 0, 480, 360), visible);
    EXPECT_FALSE(nearly.savedCollapsedFrame);
    // Without a frame from before the tile stays.
    EXPECT_EQ(PreviewCollapse::expand(tile, std::nullopt, visible).target, tile);
}

// The y axis is flipped within the screen: 1200 - 0 - 40 = 1160. Doing it both ways must give the
// frame back.
TEST(PreviewCollapseTest, SpacesMapIntoEachOther)
{
    const QRectF screen(0, 0, 1600, 1200);
    EXPECT_EQ(PreviewCollapse::toTopLeftSpace(QRectF(100, 0, 50, 40), screen), QRectF(100, 1160, 50, 40));
    const QRectF frame(12, 34, 56, 78);
    EXPECT_EQ(PreviewCollapse::toBottomLeftSpace(PreviewCollapse::toTopLeftSpace(frame, screen), screen), frame);
}
