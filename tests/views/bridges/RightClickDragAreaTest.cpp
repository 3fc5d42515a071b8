/*
 * Checks how a right-button gesture on a widget becomes either a menu click or a drag, by sending
 * mouse events to the cell and counting which handlers of the area ran. The parameterised cases
 * differ only in how many pixels the pointer travels between press and release. The single tests
 * cover left clicks, an area without handlers, and the camera cursor.
 */
#include "views/bridges/RightClickDragArea.h"
#include "support/CaseNames.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

// Counts the left clicks that reach the cell beneath the area.
class ClickCountingCell final : public QWidget {
public:
    int leftPresses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            ++leftPresses;
    }
};

struct RightDragCase {
    const char* name;
    int moveBy;
    bool menuOpens;
    int drags;
    int ends;
};

class RightClickDragAreaCases : public ::testing::TestWithParam<RightDragCase> {
protected:
    // The events go to the cell, not to the area, so the handlers can only run if the area watches
    // its parent's events. The global position is mapped from the cell, so it moves along with the
    // local one.
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), cell.mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&cell, &event);
    }

    ClickCountingCell cell;
};

TEST_P(RightClickDragAreaCases, PressMoveRelease)
{
    auto* area = new RightClickDragArea(&cell);
    int drags = 0;
    int ends = 0;
    int menus = 0;
    area->setHandlers({[&drags](QSizeF) { ++drags; }, [&ends] { ++ends; }, [&menus] {
                           ++menus;
                           auto* menu = new QMenu;
                           menu->addAction(QStringLiteral("Rename"));
                           return menu;
                       }});
    cell.resize(100, 100);
    const QPoint start(20, 20);
    send(QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
    // Moves one pixel per event, so the number of drag calls shows where the threshold lies: with
    // moveBy 10 the moves 1 to 3 report nothing and 4 to 10 report once each, which gives 7. With
    // moveBy 0 the loop sends nothing.
    for (int step = 1; step <= GetParam().moveBy; ++step)
        send(QEvent::MouseMove, start + QPoint(step, 0), Qt::NoButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, start + QPoint(GetParam().moveBy, 0), Qt::RightButton, Qt::NoButton);

    EXPECT_EQ(menus, GetParam().menuOpens ? 1 : 0);
    EXPECT_EQ(drags, GetParam().drags);
    EXPECT_EQ(ends, GetParam().ends);
    // Sending the release has returned by now while the menu may still be open, so it is closed
    // before the next case.
    if (area->lastMenu())
        area->lastMenu()->close();
}

INSTANTIATE_TEST_SUITE_P(Cases, RightClickDragAreaCases,
                         ::testing::Values(RightDragCase{"ClickWithoutMovement", 0, true, 0, 0},
                                           RightDragCase{"TwoPointsStillAClick", 2, true, 0, 0},
                                           RightDragCase{"ThreePointsStillAClick", 3, true, 0, 0},
                                           RightDragCase{"FourPointsIsADrag", 4, false, 1, 1},
                                           RightDragCase{"TenPointsDragsAllTheWay", 10, false, 7, 1}),
                         CaseName());

TEST(RightClickDragAreaTest, LeftClicksReachTheCellBeneath)
{
    ClickCountingCell cell;
    cell.resize(100, 100);
    auto* area = new RightClickDragArea(&cell);
    area->setGeometry(cell.rect());
    QTest::mouseClick(&cell, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(cell.leftPresses, 1);
}

TEST(RightClickDragAreaTest, WithoutAMenuBuilderARightClickDoesNothing)
{
    ClickCountingCell cell;
    auto* area = new RightClickDragArea(&cell);
    QTest::mouseClick(&cell, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(area->lastMenu(), nullptr);
}

TEST(RightClickDragAreaTest, TheCameraCursorHasItsHotSpotInTheMiddle)
{
    const QCursor cursor = cameraCursor();
    EXPECT_EQ(cursor.pixmap().size(), QSize(22, 22));
    EXPECT_EQ(cursor.hotSpot(), QPoint(11, 11));
}

} // namespace
} // namespace quorvane::test
