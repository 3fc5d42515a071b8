/*
 * Tests the geometry of a manual window resize: a start rectangle, the grabbed edges and a pointer
 * delta go in, together with a function that limits the size, and the new rectangle comes out.
 */
#include "views/bridges/WindowResizeGrips.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorvane;

namespace {

QSize floor120(QSize size)
{
    return QSize(std::max(size.width(), 120), std::max(size.height(), 120));
}

struct ResizeCase {
    const char* name;
    Qt::Edges edges;
    QPoint delta;
    QRect expected;
};

} // namespace

// A manual resize moves only the grabbed edges; the opposite ones stay put,
// also when the floor stops the size.
TEST(WindowResizeGripsTest, AManualResizeMovesTheGrabbedEdgesAndKeepsTheOppositeOnes)
{
    const QRect start(100, 100, 400, 600);
    // Past the floor the position follows from the limited size. For the left edge, 400 - 700 is
    // raised to 120, and the fixed right side at 100 + 400 = 500 gives x = 380.
    const ResizeCase cases[] = {
        {"right outwards", Qt::RightEdge, {50, 30}, QRect(100, 100, 450, 600)},
        {"left inwards", Qt::LeftEdge, {40, 0}, QRect(140, 100, 360, 600)},
        {"top-left corner", Qt::TopEdge | Qt::LeftEdge, {-20, -10}, QRect(80, 90, 420, 610)},
        {"bottom past the floor", Qt::BottomEdge, {0, -900}, QRect(100, 100, 400, 120)},
        {"top past the floor", Qt::TopEdge, {0, 900}, QRect(100, 580, 400, 120)},
        {"left past the floor", Qt::LeftEdge | Qt::BottomEdge, {700, 0}, QRect(380, 100, 120, 600)},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowResizeGrips::resized(start, c.edges, c.delta, floor120), c.expected);
    }
}
