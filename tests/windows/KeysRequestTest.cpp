#include "support/ManualScheduler.h"
#include "windows/KeysRequest.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvane;

// The keys for a window the person opened, against a window manager that hands
// them back to the window clicked into after the new window had them.
namespace {

class KeysRequestTest : public ::testing::Test {
protected:
    std::unique_ptr<QWidget> shown(const QRect& frame)
    {
        auto window = std::make_unique<QWidget>(nullptr, Qt::Tool);
        window->setGeometry(frame);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
    static bool focus(QWidget& window)
    {
        window.activateWindow();
        return QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }, 2000);
    }
    static bool hasKeys(QWidget& window)
    {
        QCoreApplication::processEvents();
        return QGuiApplication::focusWindow() == window.windowHandle();
    }
    // One check of the watch.
    void step()
    {
        scheduler.advance(KeysRequest::checkEvery);
        QCoreApplication::processEvents();
    }

    ManualScheduler scheduler;
    std::unique_ptr<QWidget> band = shown(QRect(0, 0, 800, 200));
    std::unique_ptr<QWidget> preview = shown(QRect(200, 100, 400, 300));
    KeysRequest request{nullptr, &scheduler};
};

TEST_F(KeysRequestTest, TheKeysComeBackFromTheWindowClickedIntoForAWhile)
{
    ASSERT_TRUE(focus(*band));
    request.start(preview.get(), 0.05);
    EXPECT_FALSE(hasKeys(*preview)) << "asked before the delay";
    scheduler.advance(0.05);
    EXPECT_TRUE(hasKeys(*preview));
    // The window manager's late focus for the click, twice.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(focus(*band));
        step();
        EXPECT_TRUE(hasKeys(*preview)) << "round " << i;
    }
    // Long after the request the keys stay where they are put.
    scheduler.advance(KeysRequest::watchFor + 1.0);
    EXPECT_FALSE(request.isWatching());
    ASSERT_TRUE(focus(*band));
    step();
    EXPECT_TRUE(hasKeys(*band));
}

TEST_F(KeysRequestTest, APressInTheWindowClickedIntoKeepsTheKeysThereOnceTheGestureIsOver)
{
    auto press = [&] {
        QTest::mousePress(band->windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseRelease(band->windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    };
    ASSERT_TRUE(focus(*band));
    request.start(preview.get(), 0.05);
    // The opening click's press, handed on late by the window manager.
    press();
    scheduler.advance(0.05);
    ASSERT_TRUE(hasKeys(*preview));
    step();
    ASSERT_TRUE(request.isWatching());
    // The person clicks back into the window.
    press();
    ASSERT_TRUE(focus(*band));
    EXPECT_FALSE(request.isWatching());
    step();
    EXPECT_TRUE(hasKeys(*band));
}

TEST_F(KeysRequestTest, AnotherWindowChosenMeanwhileKeepsTheKeys)
{
    auto settings = shown(QRect(300, 300, 300, 200));
    ASSERT_TRUE(focus(*band));
    request.start(preview.get(), 0.05);
    scheduler.advance(0.05);
    ASSERT_TRUE(focus(*settings));
    step();
    EXPECT_TRUE(hasKeys(*settings));
    EXPECT_FALSE(request.isWatching());
}

TEST_F(KeysRequestTest, TheWindowTheKeysWereInIsChosenAgainWhenTheClickWasElsewhere)
{
    // Settings has the keys; a card is clicked on the band, whose focus has not come yet.
    auto settings = shown(QRect(300, 300, 300, 200));
    ASSERT_TRUE(focus(*settings));
    QCursor::setPos(QPoint(50, 50));
    ASSERT_EQ(QGuiApplication::topLevelAt(QCursor::pos()), band->windowHandle());
    request.start(preview.get(), 0.05);
    scheduler.advance(0.05);
    ASSERT_TRUE(hasKeys(*preview));
    // The person goes back to Settings by its frame or the window list: no press reaches it.
    ASSERT_TRUE(focus(*settings));
    step();
    EXPECT_TRUE(hasKeys(*settings));
    EXPECT_FALSE(request.isWatching());
}

TEST_F(KeysRequestTest, AWindowClosedBeforeTheRequestIsLeftAlone)
{
    ASSERT_TRUE(focus(*band));
    request.start(preview.get(), 0.05);
    preview->hide();
    scheduler.advance(0.05);
    EXPECT_TRUE(hasKeys(*band));
    EXPECT_FALSE(request.isWatching());
    request.start(preview.get(), 0.05);
    preview.reset();
    scheduler.advance(0.05);
    EXPECT_FALSE(request.isWatching());
}

} // namespace
