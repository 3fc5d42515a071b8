/*
 * Feeds hand-made wheel, pinch, mouse and key events to the view that zooms, pans, rotates and
 * fades a preview, then checks its values, its signals and the notifications it posts. The fixture
 * places the view over a 400 by 300 window, so the centre is (200, 150) and the expected offsets
 * and angles are worked out from there. Events are delivered synchronously, which lets each check
 * follow its event directly. What a gesture does depends on the button, the modifier and the mode
 * set beforehand, such as annotating, typing or text mode. A short test of the opacity slider
 * closes the set.
 */
#include "platform/notifications/NotificationCenter.h"
#include "support/ManualScheduler.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"
#include "support/TempDir.h"
#include "views/preview/OpacitySlider.h"
#include "views/preview/ZoomPanView.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

using namespace quorvane;

namespace {

// Members are destroyed from the bottom up: the window goes first and takes the view with it,
// while the notification centre and the settings the view refers to are still alive. The scheduler
// likewise outlives the settings, which were given its address. Keep this order when adding
// members.
class ZoomPanViewTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        // Registered before the view is built, so a setting it reads already has its default.
        defaults->registerDefaults(AppDefaults::registered());
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        // The window owns the view; the fixture's pointer only borrows it.
        view = new ZoomPanView(notifications, *defaults, window.get());
        view->setGeometry(0, 0, 400, 300);
        window->show();
    }
    // The vertical angle comes first here, unlike in the QPoint it ends up in. An angle of 120 is
    // one notch of an ordinary wheel; a pixel delta is passed only to act as a touchpad.
    void wheel(QPointF at, int angleY, int angleX = 0, Qt::KeyboardModifiers mods = Qt::NoModifier,
               QPoint pixels = {})
    {
        QWheelEvent event(at, view->mapToGlobal(at), pixels, QPoint(angleX, angleY), Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    }
    ManualScheduler scheduler;
    std::unique_ptr<Defaults> defaults;
    NotificationCenter notifications;
    std::unique_ptr<QWidget> window;
    ZoomPanView* view = nullptr;
};

} // namespace

TEST_F(ZoomPanViewTest, WheelZoomsAboutThePointerAndStopsAtTheLimits)
{
    QSignalSpy zoom(view, &ZoomPanView::zoomChanged);
    wheel({200, 150}, -120); // below 1 at 1: nothing
    EXPECT_EQ(zoom.size(), 0);
    wheel({300, 150}, 240); // two notches of 10 %: x1.2
    ASSERT_EQ(zoom.size(), 1);
    // The pointer is 100 right of the centre, so the offset becomes 100 - 100 * 1.2 = -20, and
    // (100 + 20) / 1.2 gives 100 again.
    EXPECT_NEAR(view->scale(), 1.2, 1e-9);
    // The content point under the pointer stays: (300-200-ox)/s is unchanged.
    EXPECT_NEAR((100 - view->offset().x()) / view->scale(), 100.0, 1e-9);
    // A fractional wheel step works too.
    wheel({200, 150}, 60);
    // An angle of 60 is half a notch, thus half of 10 %.
    EXPECT_NEAR(view->scale(), 1.2 * 1.05, 1e-9);
    // A touchpad's pixels, a tenth of them a unit of 2 %.
    wheel({200, 150}, 24, 0, Qt::NoModifier, QPoint(0, 20));
    // 20 pixels make two units, so the factor is 1.04. The angle of 24 sent along would have given
    // 1.02, which shows that the pixels win when both are there.
    EXPECT_NEAR(view->scale(), 1.2 * 1.05 * 1.04, 1e-9);

    // 40 is the upper limit, so a further notch inwards must change nothing and report nothing.
    // Clearing the spy leaves only that notch to be counted.
    view->setValues(40, {}, 0, 1);
    zoom.clear();
    wheel({200, 150}, 120);
    EXPECT_EQ(zoom.size(), 0);
}

TEST_F(ZoomPanViewTest, APinchZoomsAboutItsPointEvenWhenTheChangeIsTiny)
{
    QSignalSpy zoom(view, &ZoomPanView::zoomChanged);
    auto pinch = [&](QPointF at, double magnification) {
        // The local point also serves as the scene point, which holds because the view sits at (0,
        // 0) in its window.
        QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                  view->mapToGlobal(at), magnification, QPointF());
        QApplication::sendEvent(view, &event);
    };
    // From 1, a magnification of 0.5 gives 1.5 and an offset of 100 - 150 = -50; (100 + 50) / 1.5
    // is again 100.
    pinch({300, 150}, 0.5);
    ASSERT_EQ(zoom.size(), 1);
    EXPECT_NEAR(view->scale(), 1.5, 1e-9);
    EXPECT_NEAR((100 - view->offset().x()) / view->scale(), 100.0, 1e-9);
    pinch({300, 150}, -0.9); // below 1: clamped, still reported, centred
    EXPECT_EQ(zoom.size(), 2);
    EXPECT_NEAR(view->scale(), 1.0, 1e-9);
    EXPECT_EQ(view->offset(), QPointF());
}

TEST_F(ZoomPanViewTest, AWheelOutAfterADragEndsCentredAtTheFittedSize)
{
    // Five notches at the centre, so the offset is still zero and the drag alone accounts for the
    // (60, 20) checked below.
    wheel({200, 150}, 600);
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, QPoint(200, 150));
    // A move has no button of its own; the held one goes into the button set, which is how Qt
    // reports a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(260, 170), view->mapToGlobal(QPointF(260, 170)), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, QPoint(260, 170));
    ASSERT_EQ(view->offset(), QPointF(60, 20));
    // Zooming out away from the centre shifts the offset by itself, so only a reset at scale 1 can
    // bring it to zero. The count of 20 ends the loop if the scale never gets there.
    for (int notch = 0; notch < 20 && view->scale() > 1; ++notch)
        wheel({30, 40}, -120);
    EXPECT_DOUBLE_EQ(view->scale(), 1);
    EXPECT_EQ(view->offset(), QPointF());
}

TEST_F(ZoomPanViewTest, MetaWheelChangesTheOpacityUnlessAnnotating)
{
    QSignalSpy opacity(view, &ZoomPanView::opacityChanged);
    view->setValues(1, {}, 0, 0.5);
    // A delta on the horizontal axis alone has to count too. 600 is five notches and takes the
    // opacity from 0.5 to 0.6.
    wheel({10, 10}, 0, 600, Qt::MetaModifier); // horizontal only
    ASSERT_EQ(opacity.size(), 1);
    EXPECT_NEAR(view->opacity(), 0.6, 1e-9);
    // A hundred notches down would go far below zero; the opacity stops at 0.1, so the content
    // never fades out entirely.
    wheel({10, 10}, -12000, 0, Qt::MetaModifier);
    EXPECT_NEAR(view->opacity(), 0.1, 1e-9);
    view->setAnnotationActive(true);
    wheel({10, 10}, 120, 0, Qt::MetaModifier);
    // Still the two changes from before: the wheel turned while annotating added none.
    EXPECT_EQ(opacity.size(), 2);
}

TEST_F(ZoomPanViewTest, StrokesGoToTheAnnotationWhileItIsOn)
{
    QSignalSpy strokes(view, &ZoomPanView::strokeAction);
    view->setAnnotationActive(true);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
    QTest::mouseMove(view, QPoint(70, 80));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(70, 80));
    // Only the first and the last action are pinned down, so the number of moves reported in
    // between is left open.
    ASSERT_GE(strokes.size(), 2);
    EXPECT_EQ(strokes.front().at(0).value<ZoomPanView::StrokeAction>(), ZoomPanView::StrokeAction::start);
    EXPECT_EQ(strokes.front().at(1).toPointF(), QPointF(50, 60));
    EXPECT_EQ(strokes.back().at(0).value<ZoomPanView::StrokeAction>(), ZoomPanView::StrokeAction::end);
    EXPECT_FALSE(view->isDrawing());
}

TEST_F(ZoomPanViewTest, CtrlDragRotatesAboutTheCentre)
{
    QSignalSpy rotation(view, &ZoomPanView::rotationChanged);
    // The press is straight to the right of the centre, at angle 0, and the move goes straight
    // below it, at atan2(100, 0), a quarter turn.
    QTest::mousePress(view, Qt::LeftButton, Qt::ControlModifier, QPoint(300, 150));
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 250), view->mapToGlobal(QPointF(200, 250)), Qt::NoButton,
                     Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(view, &move);
    ASSERT_EQ(rotation.size(), 1);
    EXPECT_NEAR(view->rotation(), M_PI / 2, 1e-9); // clockwise in y-down space
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ControlModifier, QPoint(200, 250));
    EXPECT_FALSE(view->isRotating());
}

TEST_F(ZoomPanViewTest, RightOrMiddleDragPansAndAlwaysPopsTheCursor)
{
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(button == Qt::RightButton ? "right" : "middle");
        // The round before ended with typing on and an offset left over, so both are reset before
        // the new spy starts counting.
        view->setTyping(false);
        view->setValues(1, {}, 0, 1);
        QSignalSpy zoom(view, &ZoomPanView::zoomChanged);
        QTest::mousePress(view, button, Qt::NoModifier, QPoint(100, 100));
        EXPECT_TRUE(view->hasPushedCursor());
        QMouseEvent move(QEvent::MouseMove, QPointF(130, 90), view->mapToGlobal(QPointF(130, 90)), Qt::NoButton,
                         button, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        ASSERT_EQ(zoom.size(), 1);
        // The offset is the pointer's travel at scale 1: 130 - 100 and 90 - 100.
        EXPECT_EQ(view->offset(), QPointF(30, -10));
        QTest::mouseRelease(view, button, Qt::NoModifier, QPoint(130, 90));
        EXPECT_FALSE(view->hasPushedCursor());
        // Typing starts mid-drag: the cursor still goes back.
        QTest::mousePress(view, button, Qt::NoModifier, QPoint(100, 100));
        view->setTyping(true);
        EXPECT_FALSE(view->hasPushedCursor());
        // Override cursors form one stack for the whole application, so one left behind would show
        // over every widget.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        QTest::mouseRelease(view, button, Qt::NoModifier, QPoint(100, 100));
    }
}

TEST_F(ZoomPanViewTest, TheOtherPanButtonPressedMidDragLeavesTheDragToTheFirst)
{
    const auto move = [this](QPointF to, Qt::MouseButtons held) {
        QMouseEvent event(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
    move({110, 100}, Qt::RightButton);
    // On a press the button set already includes the button going down; on the release below it no
    // longer holds the one going up.
    QMouseEvent middle(QEvent::MouseButtonPress, QPointF(110, 100), view->mapToGlobal(QPointF(110, 100)),
                       Qt::MiddleButton, Qt::RightButton | Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(view, &middle);
    move({130, 100}, Qt::RightButton | Qt::MiddleButton);
    // The travel counts from the right button's press at x = 100: 30 here, and 40 after the last
    // move.
    EXPECT_EQ(view->offset(), QPointF(30, 0));
    QMouseEvent middleUp(QEvent::MouseButtonRelease, QPointF(130, 100), view->mapToGlobal(QPointF(130, 100)),
                         Qt::MiddleButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view, &middleUp);
    EXPECT_TRUE(view->hasPushedCursor()); // the right button still pans
    move({140, 100}, Qt::RightButton);
    EXPECT_EQ(view->offset(), QPointF(40, 0));
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, QPoint(140, 100));
    EXPECT_FALSE(view->hasPushedCursor());
}

TEST_F(ZoomPanViewTest, SpaceAndDeleteAreCommandsUnlessATextInputHasTheKeyboard)
{
    const QUuid card = QUuid::createUuid();
    view->setCardID(card);
    QSignalSpy toggle(view, &ZoomPanView::fitModeToggleRequested);
    QList<QVariant> deleted;
    notifications.addObserver(NotificationNames::deleteCard, nullptr,
                              [&](const Notification& n) { deleted << n.object; });
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(toggle.size(), 1);
    QTest::keyClick(view, Qt::Key_Backspace); // Delete without Command
    EXPECT_TRUE(deleted.isEmpty());
    // Backspace deletes only together with Ctrl, while Delete works alone, hence two notifications
    // from three key presses.
    QTest::keyClick(view, Qt::Key_Backspace, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(deleted.size(), 2);
    EXPECT_EQ(deleted.front().toUuid(), card);

    bool called = false;
    // A handler takes the key over: it is called, and the fit mode signal stays at one.
    view->setSpaceKeyHandler([&] { called = true; });
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(called);
    EXPECT_EQ(toggle.size(), 1);

    auto* field = new QLineEdit(window.get());
    field->show();
    field->setFocus();
    // The space is typed into the field, and Delete at the end of the text removes nothing, so one
    // space remains and no card is deleted.
    QTest::keyClick(field, Qt::Key_Space);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(deleted.size(), 2);
    EXPECT_EQ(field->text(), QStringLiteral(" "));
}

TEST_F(ZoomPanViewTest, ShiftOrAltDragResizesTheWindowButNeverBelowTwoHundredOrInAPresentation)
{
    // Shift, which no window manager here takes with a drag; Alt where one leaves it.
    for (const Qt::KeyboardModifier key : {Qt::ShiftModifier, Qt::AltModifier}) {
        SCOPED_TRACE(int(key));
        view->setAllowsWindowChanges(true);
        QSignalSpy stored(view, &ZoomPanView::windowFrameResized);
        const QRect start = window->geometry();
        QTest::mousePress(view, Qt::LeftButton, key, QPoint(100, 100));
        // The drag goes 350 left and up, which would leave 50 by -50 from 400 by 300. Both sides
        // stop at 200, and the top left corner stays where it was.
        QMouseEvent move(QEvent::MouseMove, QPointF(-250, -250), view->mapToGlobal(QPointF(-250, -250)), Qt::NoButton,
                         Qt::LeftButton, key);
        QApplication::sendEvent(view, &move);
        EXPECT_EQ(window->geometry().size(), QSize(200, 200));
        EXPECT_EQ(window->geometry().topLeft(), start.topLeft());
        QTest::mouseRelease(view, Qt::LeftButton, key, QPoint(-250, -250));
        EXPECT_EQ(stored.size(), 1);

        // Back to the starting frame, so the same drag can be repeated with window changes
        // forbidden and any effect would show.
        window->setGeometry(start);
        view->setAllowsWindowChanges(false);
        QTest::mousePress(view, Qt::LeftButton, key, QPoint(100, 100));
        QApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, key, QPoint(-250, -250));
        EXPECT_EQ(window->geometry(), start);
        EXPECT_EQ(stored.size(), 1);
    }
}

TEST_F(ZoomPanViewTest, DoubleClickPostsWithTheWindow)
{
    const void* sender = nullptr;
    notifications.addObserver(NotificationNames::previewDoubleClick, nullptr,
                              [&](const Notification& n) { sender = n.sender; });
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(sender, window.get());
}

TEST_F(ZoomPanViewTest, ControlStripsAreLeftToTheViewsBelow)
{
    // A widget gets no mouse events outside its mask. In 400 by 300 the bottom strip starts at y =
    // 240, and the top right one covers x from 220 and y up to 39.
    EXPECT_TRUE(view->mask().contains(QPoint(200, 150)));
    EXPECT_FALSE(view->mask().contains(QPoint(200, 250)));  // bottom 60
    EXPECT_FALSE(view->mask().contains(QPoint(350, 20)));   // top-right 180 x 40
    view->setTextMode(true);
    EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(OpacitySliderTest, PressSetsTheValueAndDragsClamp)
{
    OpacitySlider slider;
    QSignalSpy changed(&slider, &OpacitySlider::valueChanged);
    // 30 below the padding lowers the value from 1.0 to 0.75.
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(27, OpacitySlider::padding + 30));
    EXPECT_NEAR(slider.value(), 0.75, 1e-9);
    EXPECT_DOUBLE_EQ(OpacitySlider::valueAt(-20), 1.0);
    EXPECT_DOUBLE_EQ(OpacitySlider::valueAt(500), 0.1);
    // Still inside the slider, yet already at the floor: at the rate above, 110 would give about
    // 0.083.
    EXPECT_DOUBLE_EQ(OpacitySlider::valueAt(110), 0.1);
    slider.setValue(0.3);
    EXPECT_EQ(changed.size(), 1); // a value from the host is not reported back
    EXPECT_EQ(slider.size(), QSize(54, 150));
}
