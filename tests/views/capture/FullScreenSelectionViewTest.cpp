/*
 * Places two selection views side by side, feeds both the same pointer location, and checks which
 * one is lit, how each paints and that a click selects. The views ask the pointer source
 * themselves, so a test changes the shared point and then calls pointerMoved.
 */
#include "views/capture/FullScreenSelectionView.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

TEST(FullScreenSelection, OnlyTheScreenStartingAtTheBoundaryLightsUp)
{
    QPointF pointer(1920, 500); // on the boundary of two screens side by side
    FullScreenSelectionView left;
    FullScreenSelectionView right;
    for (auto* view : {&left, &right}) {
        view->resize(400, 300);
        view->setPointerSource([&pointer] { return pointer; });
    }
    left.setScreenFrame(QRectF(0, 0, 1920, 1080));
    right.setScreenFrame(QRectF(1920, 0, 1920, 1080));
    // The x of 1920 is the left frame's right edge and the right frame's left edge; it counts only
    // for the frame that starts there.
    EXPECT_FALSE(left.isPointerInside());
    EXPECT_TRUE(right.isPointerInside()); // at once, before any move

    pointer = QPointF(100, 100);
    left.pointerMoved();
    right.pointerMoved();
    EXPECT_TRUE(left.isPointerInside());
    EXPECT_FALSE(right.isPointerInside());

    QImage frozen(400, 300, QImage::Format_RGB32);
    frozen.fill(QColor(200, 200, 200));
    left.setFrozenPicture(frozen);
    right.setFrozenPicture(frozen);
    const QImage lit = left.grab().toImage();
    const QImage dark = right.grab().toImage();
    EXPECT_GT(lit.pixelColor(200, 250).blue(), lit.pixelColor(200, 250).red());
    EXPECT_EQ(lit.pixelColor(1, 150), QColor(0, 122, 255)); // the outline
    // The unlit view is darkened to seven tenths: 200 becomes 140, give or take rounding.
    EXPECT_NEAR(dark.pixelColor(200, 250).red(), 200 * 0.7, 2);

    QSignalSpy selected(&left, &FullScreenSelectionView::selected);
    QTest::mouseClick(&left, Qt::LeftButton, {}, QPoint(200, 50)); // on the label too
    EXPECT_EQ(selected.size(), 1);
}

} // namespace
