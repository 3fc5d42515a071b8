/*
 * Tests two helpers attached to existing widgets. The wheel scroller turns vertical wheel movement
 * into sideways scrolling of a scroll area and answers whether it used the event, so that refused
 * events can go on to someone else. The tooltip shows its label on enter and decides on leave,
 * from the pointer's real position, whether to hide it. The tests send synthetic events and then
 * read the scroll bar or the label.
 */
#include "views/chrome/ChromeTooltip.h"
#include "views/chrome/HorizontalWheelScroller.h"

#include "ChromeTestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace quorvane;

namespace {

// An angle of 120 is one wheel notch, and a negative y moves towards the end. The pixels stay
// empty for a plain mouse wheel and are filled for a trackpad.
QWheelEvent wheelEvent(QPoint angle, QPoint pixels = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return QWheelEvent(QPointF(20, 20), QPointF(20, 20), pixels, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                       false);
}

class WheelScrollerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        content = new QWidget;
        content->setFixedSize(1000, 60);
        area.setWidget(content);
        area.resize(200, 100);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area.show();
        scroller = new HorizontalWheelScroller(&area);
        // The content is 1000 wide in an area of 200. Without a range the bar would stay at 0
        // whatever happened, and the tests that expect no movement would pass for nothing.
        ASSERT_GT(bar()->maximum(), 0);
    }
    QScrollBar* bar() { return area.horizontalScrollBar(); }

    QScrollArea area;
    QWidget* content = nullptr;
    HorizontalWheelScroller* scroller = nullptr;
};

} // namespace

TEST_F(WheelScrollerTest, OneWheelNotchMovesAsFarAsAVerticalListSideways)
{
    bar()->setSingleStep(40);
    const int lines = std::max(1, QApplication::wheelScrollLines());
    auto down = wheelEvent({0, -120});
    // Sent to the viewport, so this also proves that the scroller is hooked up to the area; the
    // later events call scroll() directly.
    QCoreApplication::sendEvent(area.viewport(), &down);
    EXPECT_EQ(bar()->value(), 40 * lines);
    // Two notches back after one forward: the bar stops at its minimum of 0, and the event still
    // counts as used because the bar moved.
    auto twoNotchesUp = wheelEvent({0, 240});
    EXPECT_TRUE(scroller->scroll(twoNotchesUp)); // back to the start
    EXPECT_EQ(bar()->value(), 0);
}

TEST_F(WheelScrollerTest, TrackpadsMoveByTheirPixels)
{
    // Pixels win over the angle when both are present: 7 pixels down moves the bar by 7, and the
    // 56 of the angle is not used.
    EXPECT_TRUE(scroller->scroll(wheelEvent({0, -56}, {0, -7})));
    EXPECT_EQ(bar()->value(), 7);
}

TEST_F(WheelScrollerTest, PassesTheEventOnWhereItCannotOrShouldNotScroll)
{
    struct Row {
        const char* name;
        QWheelEvent event;
    };
    // Each row must return false and leave the bar alone. Equal parts, as in (-120, -120), already
    // count as sideways.
    const Row rows[] = {
        {"towards the start at the start", wheelEvent({0, 120})},
        {"shift held", wheelEvent({0, -120}, {}, Qt::ShiftModifier)},
        {"sideways at least as large", wheelEvent({-120, -120})},
        {"no vertical part", wheelEvent({-120, 0})},
        {"mostly sideways swipe", wheelEvent({0, 0}, {-9, 4})},
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(scroller->scroll(row.event)) << row.name;
        EXPECT_EQ(bar()->value(), 0) << row.name;
    }
    bar()->setValue(bar()->maximum());
    EXPECT_FALSE(scroller->scroll(wheelEvent({0, -120}))) << "towards the end at the end";
}

TEST(ChromeTooltip, GoesWhenThePointerLeavesForAWidgetLaidOverTheHostButNotForItsOwnLabel)
{
    QWidget window;
    window.setGeometry(200, 200, 400, 300);
    QPushButton host(QStringLiteral("swatch"), &window);
    host.setGeometry(100, 100, 80, 80);
    // A bar over the host's lower half, as the preview's toolbar comes up over its swatches.
    QWidget bar(&window);
    bar.setGeometry(0, 150, 400, 60);
    window.show();
    bar.raise();
    ChromeTooltip tooltip(&host, QStringLiteral("Copy #FF0000"));
    // The host covers 100 to 180 of the window's height and the bar starts at 150. The first point
    // is at 120, clear of the bar; the second is at 170, on the bar but still inside the host's
    // rectangle.
    const QPoint inHostOnly = host.mapToGlobal(QPoint(40, 20));
    const QPoint inHostUnderTheBar = host.mapToGlobal(QPoint(40, 70));
    QCursor::setPos(inHostOnly);
    // The tooltip judges a leave by the cursor's position, so the test means nothing where the
    // cursor cannot be moved.
    if (QCursor::pos() != inHostOnly)
        GTEST_SKIP() << "this platform cannot place the pointer";
    quorvane::test::sendEnter(&host);
    ASSERT_TRUE(tooltip.isShown());
    // Still over the host: a leave the label itself caused keeps it.
    quorvane::test::sendLeave(&host);
    EXPECT_TRUE(tooltip.isShown());
    QCursor::setPos(inHostUnderTheBar);
    quorvane::test::sendLeave(&host);
    EXPECT_FALSE(tooltip.isShown()) << "the pointer is on the bar, within the host's rectangle";
}

TEST(ChromeTooltip, ShowsAtOnceAboveTheHostAndTakesNoInput)
{
    QPushButton host(QStringLiteral("Crop"));
    host.setGeometry(300, 300, 80, 40);
    host.show();
    ChromeTooltip tooltip(&host, QStringLiteral("Crop Image"), 40);
    EXPECT_FALSE(tooltip.isShown());
    quorvane::test::sendEnter(&host);
    ASSERT_TRUE(tooltip.isShown());
    QWidget* label = tooltip.label();
    // An offset of 40 puts the label's centre 10 points below the host's.
    const QPoint hostCentre = host.mapToGlobal(host.rect().center());
    EXPECT_LE(std::abs(label->geometry().center().x() - hostCentre.x()), 1);
    EXPECT_LE(std::abs(label->geometry().center().y() - (hostCentre.y() + 10)), 1);
    EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(label->windowFlags().testFlag(Qt::ToolTip));
    EXPECT_GT(label->width(), QFontMetrics(label->font()).horizontalAdvance(QStringLiteral("Crop Image")));
    label->clearMask();
    quorvane::test::keepShot(label, QStringLiteral("tooltip"));
    // Four pixels in from the left at half height is beside the text, so this reads the
    // background: black at 0.8.
    const QColor middle = quorvane::test::pixelAt(label, {4, label->height() / 2});
    EXPECT_LT(middle.lightness(), 20);
    EXPECT_NEAR(middle.alphaF(), 0.8, 0.02);
    quorvane::test::sendLeave(&host);
    EXPECT_FALSE(tooltip.isShown());

    ChromeTooltip plain(&host, QStringLiteral("x"));
    quorvane::test::sendEnter(&host);
    // With no offset the label's centre is 30 above the host's, which agrees with the case above:
    // 40 - 30 = 10 below.
    EXPECT_LE(std::abs(plain.label()->geometry().center().y() - (hostCentre.y() - 30)), 1);
}
