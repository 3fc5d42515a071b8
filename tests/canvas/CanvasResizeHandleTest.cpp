/*
 * Checks the eight resize handles: their numbering, cursors, hit area and drawn shapes. A handle's
 * number is its index in allCases, running clockwise from the top left corner, and the loops here
 * lean on that order. Two sets of shapes are covered: outline fills a given square, while
 * selectionHandle draws around the origin.
 */
#include "canvas/CanvasResizeHandle.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using HandleDirection = CanvasResizeHandleDirection;

TEST(CanvasResizeHandle, EightDirectionsInHandleNumberOrder)
{
    ASSERT_EQ(CanvasResizeHandle::allCases.size(), 8u);
    EXPECT_EQ(CanvasResizeHandle::allCases[7], HandleDirection::left);
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(CanvasResizeHandle::number(CanvasResizeHandle::allCases[std::size_t(n)]), n);
        EXPECT_EQ(CanvasResizeHandle::fromNumber(n), CanvasResizeHandle::allCases[std::size_t(n)]);
        // Corners and edges alternate around the frame, so the even numbers are the corners.
        EXPECT_EQ(CanvasResizeHandle::isCorner(CanvasResizeHandle::allCases[std::size_t(n)]), n % 2 == 0);
    }
    // Numbers just outside 0 to 7 give no direction rather than wrapping round.
    EXPECT_EQ(CanvasResizeHandle::fromNumber(-1), std::nullopt);
    EXPECT_EQ(CanvasResizeHandle::fromNumber(8), std::nullopt);
}

TEST(CanvasResizeHandle, CursorsPairOppositeHandles)
{
    // Opposite handles lie four apart, so entries n and n + 4 are the same: 0 and 4 share one
    // diagonal, 2 and 6 the other.
    const Qt::CursorShape expected[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                        Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                        Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(CanvasResizeHandle::cursorShape(CanvasResizeHandle::allCases[std::size_t(n)]), expected[n]) << n;
}

TEST(CanvasResizeHandle, HitSquareIsHalfAgainAsLargeAndAtLeast20)
{
    EXPECT_DOUBLE_EQ(CanvasResizeHandle::hitSquareSide(16), 24);
    // 10 * 1.5 would be 15, which is below the minimum.
    EXPECT_DOUBLE_EQ(CanvasResizeHandle::hitSquareSide(10), 20);
}

TEST(CanvasResizeHandle, CornerBracketsRunAlongTheirTwoSidesInsetByHalfTheStroke)
{
    const QRectF square(0, 0, 16, 16);
    struct Case {
        HandleDirection direction;
        QPointF points[3];
    };
    // With a stroke of 3 the line is moved in by 1.5, so its outer edge lies on the square: the
    // bend is at 1.5 or at 16 - 1.5 = 14.5. The free ends reach the opposite side without an
    // inset. The points are compared in drawing order.
    const Case cases[] = {
        {HandleDirection::topLeft, {{16, 1.5}, {1.5, 1.5}, {1.5, 16}}},
        {HandleDirection::topRight, {{0, 1.5}, {14.5, 1.5}, {14.5, 16}}},
        {HandleDirection::bottomRight, {{0, 14.5}, {14.5, 14.5}, {14.5, 0}}},
        {HandleDirection::bottomLeft, {{16, 14.5}, {1.5, 14.5}, {1.5, 0}}},
    };
    for (const Case& c : cases) {
        const QPainterPath path = CanvasResizeHandle::outline(c.direction, square, 3);
        ASSERT_EQ(path.elementCount(), 3) << int(c.direction);
        // One move followed by two lines makes an open bracket; closing the path would add a
        // fourth element.
        EXPECT_TRUE(path.elementAt(0).isMoveTo());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(QPointF(path.elementAt(i)), c.points[i]) << int(c.direction) << " " << i;
    }
}

TEST(CanvasResizeHandle, EdgeHandlesFillTheWholeSquare)
{
    // The square is given from its far corner with negative sides and must still yield 0 to 16.
    // Edge handles ignore the stroke inset.
    const QPainterPath path = CanvasResizeHandle::outline(HandleDirection::top, QRectF(16, 16, -16, -16), 3);
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 16, 16));
}

TEST(CanvasResizeHandle, SelectionCornersAreBracketsOutsideTheCornerAndEdgesSmallSquares)
{
    // The vertex 4 outside the corner, each arm 12 along an edge (the path may
    // run either way along the bracket).
    struct Case {
        HandleDirection direction;
        QPointF vertex;
        QPointF ends[2];
    };
    // The origin stands for the frame's corner. From the bend at -4 an arm 12 long ends at 8.
    const Case cases[] = {
        {HandleDirection::topLeft, {-4, -4}, {{-4, 8}, {8, -4}}},
        {HandleDirection::topRight, {4, -4}, {{-8, -4}, {4, 8}}},
        {HandleDirection::bottomRight, {4, 4}, {{4, -8}, {-8, 4}}},
        {HandleDirection::bottomLeft, {-4, 4}, {{8, 4}, {-4, -8}}},
    };
    for (const Case& c : cases) {
        const QPainterPath path = CanvasResizeHandle::selectionHandle(c.direction);
        ASSERT_EQ(path.elementCount(), 3) << int(c.direction);
        EXPECT_EQ(QPointF(path.elementAt(1)), c.vertex) << int(c.direction);
        const QPointF a = path.elementAt(0), b = path.elementAt(2);
        EXPECT_TRUE((a == c.ends[0] && b == c.ends[1]) || (a == c.ends[1] && b == c.ends[0])) << int(c.direction);
    }
    // An edge handle is an 8 x 8 square centred on the origin.
    EXPECT_EQ(CanvasResizeHandle::selectionHandle(HandleDirection::left).boundingRect(), QRectF(-4, -4, 8, 8));
}

} // namespace
} // namespace quorvane
