/*
 * Checks which mouse and wheel events a media player gets and which go to the widgets around it.
 * Two small widgets count the presses that reach them, so each test can tell who received an event
 * sent to the player. In a grid cell, presses outside the control areas belong to the card. In a
 * preview they are kept from the player, and a double click is announced through the notification
 * center.
 */
#include "views/bridges/MediaInteractionFilter.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

// The card cell around a player: counts the left presses that reach it.
class CardCell final : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Other buttons are not counted, so the tests look only at the press that the card cell
        // would act on.
        if (event->button() == Qt::LeftButton)
            ++presses;
    }
};

// Stands in for a player: counts the presses its controls get.
class Player final : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        // An accepted press does not travel on to the parent, so a press the player gets is not
        // counted by the card cell as well.
        event->accept();
    }
};

class MediaInteractionFilterTest : public ::testing::Test {
protected:
    // Sends one event without a release, directly to the target widget. Any filter on the target
    // sees it before the target's own handler.
    void click(QWidget* target, QPoint at, QEvent::Type type = QEvent::MouseButtonPress)
    {
        QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    NotificationCenter center;
};

TEST_F(MediaInteractionFilterTest, InAGridCellTheControlBandReachesThePlayerAndTheRestTheCard)
{
    CardCell cell;
    auto* player = new Player;
    auto* layout = new QVBoxLayout(&cell);
    // Without margins the player fills the cell, so the positions below are measured in a player
    // of exactly 240x200.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(player);
    cell.resize(240, 200);
    cell.show();
    new MediaInteractionFilter(player, {});

    click(player, QPoint(120, 200 - 30)); // 30 points above the bottom edge
    EXPECT_EQ(player->presses, 1);
    EXPECT_EQ(cell.presses, 0);
    // The middle lies outside both control areas: the player's count stays at 1 and the press goes
    // to the card instead.
    click(player, QPoint(120, 100));
    EXPECT_EQ(player->presses, 1);
    EXPECT_EQ(cell.presses, 1);
    // 10 from the right edge and 10 from the top, so the player keeps a second area besides the
    // bottom band.
    click(player, QPoint(230, 10)); // the top right buttons
    EXPECT_EQ(player->presses, 2);
}

TEST_F(MediaInteractionFilterTest, InAPreviewADoubleClickPostsAndDoesNotDrag)
{
    QWidget window;
    auto* player = new Player;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(player);
    window.resize(300, 300);
    window.show();
    MediaInteractionFilter::Options options;
    options.isPreview = true;
    options.notifications = &center;
    auto* filter = new MediaInteractionFilter(player, options);
    QList<const void*> senders;
    center.addObserver(NotificationNames::previewDoubleClick, nullptr,
                       [&senders](const Notification& n) { senders << n.sender; });

    click(player, QPoint(100, 100), QEvent::MouseButtonDblClick);
    // The sender is the top-level window and not the player, so an observer can tell which preview
    // was clicked. The list also shows that it was posted just once.
    EXPECT_EQ(senders, QList<const void*>{&window});
    EXPECT_FALSE(filter->isDraggingWindow());
    EXPECT_EQ(player->presses, 0);
}

TEST_F(MediaInteractionFilterTest, AMaximizedPreviewIsNotDragged)
{
    QWidget window;
    auto* player = new Player;
    // Parent and sizes are set by hand because the window is never shown, so no layout would place
    // the player.
    player->setParent(&window);
    player->resize(300, 300);
    window.resize(300, 300);
    MediaInteractionFilter::Options options;
    options.isPreview = true;
    // A callback and not a fixed flag, so the state can be asked for when it is needed. The press
    // is still kept from the player, even though no drag begins.
    options.isMaximizedPreview = [] { return true; };
    auto* filter = new MediaInteractionFilter(player, options);
    click(player, QPoint(100, 100));
    EXPECT_FALSE(filter->isDraggingWindow());
    EXPECT_EQ(player->presses, 0);
}

TEST_F(MediaInteractionFilterTest, TheWheelScrollsTheGridAroundThePlayer)
{
    QScrollArea area;
    auto* content = new QWidget;
    // Far taller than the 300 of the scroll area, so there is room to scroll down from 0.
    content->resize(200, 2000);
    auto* player = new Player;
    player->setParent(content);
    player->setGeometry(0, 0, 200, 150);
    area.setWidget(content);
    area.resize(220, 300);
    area.show();
    new MediaInteractionFilter(player, {});
    ASSERT_EQ(area.verticalScrollBar()->value(), 0);

    // An angle delta of -120 is one notch of a common wheel towards the user, which scrolls down.
    // It is sent to the player, yet the scroll area around it must move.
    QWheelEvent wheel(QPointF(50, 50), player->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(player, &wheel);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
}

TEST_F(MediaInteractionFilterTest, ChildrenAddedLaterAreFilteredToo)
{
    CardCell cell;
    auto* player = new Player;
    player->setParent(&cell);
    player->resize(200, 200);
    new MediaInteractionFilter(player, {});
    // Made after the filter, so it is covered only if the filter also watches for children added
    // to the player.
    auto* proxy = new Player;
    proxy->setParent(player); // as a web view makes its focus proxy
    proxy->resize(200, 200);
    click(proxy, QPoint(100, 100));
    EXPECT_EQ(proxy->presses, 0);
    // The press passes over both the new child and the player and lands on the card cell, as it
    // would for the player itself.
    EXPECT_EQ(cell.presses, 1);
}

} // namespace
} // namespace quorvane::test
