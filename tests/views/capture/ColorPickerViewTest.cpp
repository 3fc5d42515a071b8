#include "views/capture/ColorPickerView.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

class ColorPickerViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The screen as frozen before the overlay: one pixel of #FF5733 at
        // (300, 200) in a dark grey field.
        frozen = QImage(800, 600, QImage::Format_RGB32);
        frozen.fill(QColor(40, 40, 40));
        frozen.setPixelColor(300, 200, QColor(0xFF, 0x57, 0x33));
        view.resize(800, 600);
        view.setFrozenPicture(frozen, QSizeF(800, 600));
        view.setPaintsFrozenPicture(true);
        view.setPointerSource([this] { return pointer; });
    }

    void clickAt(QPointF at, Qt::KeyboardModifiers modifiers = {})
    {
        pointer = at;
        QTest::mouseClick(&view, Qt::LeftButton, modifiers, at.toPoint());
    }

    QImage frozen;
    ColorPickerView view;
    QPointF pointer{300.5, 200.5};
};

TEST_F(ColorPickerViewTest, AClickPicksTheFrozenPixelNotTheVeiledScreen)
{
    QSignalSpy picked(&view, &ColorPickerView::colorPicked);
    clickAt({300.5, 200.5});
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0][0].value<QColor>(), QColor(0xFF, 0x57, 0x33));
    EXPECT_EQ(view.currentBadgeText(), QStringLiteral("HEX #FF5733"));
}

TEST_F(ColorPickerViewTest, CtrlClicksCollectAndClicksOrReturnCommit)
{
    QSignalSpy picked(&view, &ColorPickerView::colorPicked);
    QSignalSpy batch(&view, &ColorPickerView::batchColorPicked);
    QSignalSpy commit(&view, &ColorPickerView::batchCommitRequested);
    clickAt({300.5, 200.5}, Qt::ControlModifier);
    ASSERT_EQ(batch.size(), 1);
    view.setPendingHexes({"#FF5733"});

    clickAt({10, 10}); // a plain click with a batch: commit with this colour
    ASSERT_EQ(commit.size(), 1);
    EXPECT_EQ(commit[0][0].value<QColor>(), QColor(40, 40, 40));

    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_EQ(commit.size(), 2);
    EXPECT_FALSE(commit[1][0].value<QColor>().isValid());

    view.setPendingHexes({});
    QTest::keyClick(&view, Qt::Key_Return); // empty batch: left to the panel
    EXPECT_EQ(commit.size(), 2);
    EXPECT_EQ(picked.size(), 0);
}

TEST_F(ColorPickerViewTest, WithoutAFrozenPictureAClickCancels)
{
    view.setFrozenPicture(QImage(), QSizeF());
    QSignalSpy cancelled(&view, &ColorPickerView::cancelled);
    clickAt({300, 200});
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_TRUE(view.currentBadgeText().isEmpty());
}

TEST_F(ColorPickerViewTest, AltCyclesTheBadgeOncePerPress)
{
    pointer = {300.5, 200.5};
    view.pointerMoved();
    EXPECT_EQ(view.currentBadgeText(), QStringLiteral("HEX #FF5733"));
    QTest::keyPress(&view, Qt::Key_Alt);
    EXPECT_EQ(view.currentBadgeText(), QStringLiteral("RGB 255, 87, 51"));
    QTest::keyPress(&view, Qt::Key_Alt, Qt::AltModifier); // auto-repeat while held
    EXPECT_EQ(view.currentBadgeText(), QStringLiteral("RGB 255, 87, 51"));
    QTest::keyRelease(&view, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyPress(&view, Qt::Key_Alt);
    EXPECT_EQ(view.currentBadgeText(), QStringLiteral("HSL 11, 100%, 60%"));
}

TEST_F(ColorPickerViewTest, TheBadgeAndStripAreDrawnBesideTheLoupe)
{
    view.setPendingHexes({"#FF5733", "#00AA00", "#0000FF"});
    pointer = {300.5, 200.5};
    view.pointerMoved();
    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Outside the loupe and badge the frozen picture shows under a light veil.
    EXPECT_NEAR(shot.pixelColor(700, 50).red(), 40 * 0.82, 2);
    // The loupe (320, 220, 200, 200) shows the picked pixel enlarged at its middle.
    EXPECT_EQ(shot.pixelColor(425, 325), QColor(0xFF, 0x57, 0x33));
}

// What a pointer move repaints, laid over the picture from before it, is the
// picture a full repaint gives: loupe, badge and strip leave nothing behind,
// with the frozen picture painted by the view and without (a compositor).
TEST_F(ColorPickerViewTest, ARepaintOfAMoveMatchesAFullRepaint)
{
    // Stripes, so that a stale pixel anywhere shows.
    for (int y = 0; y < frozen.height(); ++y)
        for (int x = 0; x < frozen.width(); ++x)
            frozen.setPixel(x, y, (x / 7 + y / 11) % 2 ? qRgb(0xFF, 0x57, 0x33) : qRgb(0x33, 0x66, 0xCC));
    view.setFrozenPicture(frozen, QSizeF(800, 600));
    view.setPendingHexes({"#FF5733", "#00AA00", "#0000FF"});
    for (const bool paintsFrozen : {true, false}) {
        view.setPaintsFrozenPicture(paintsFrozen);
        pointer = {200, 150};
        view.pointerMoved();
        QImage shown(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&shown);
        for (const QPointF to : {QPointF(213, 158), QPointF(520, 300), QPointF(700, 560), QPointF(690, 555)}) {
            pointer = to;
            view.pointerMoved();
            const QRect dirty = view.lastDirtyRect();
            view.render(&shown, dirty.topLeft(), QRegion(dirty));
            QImage full(view.size(), QImage::Format_ARGB32_Premultiplied);
            view.render(&full);
            EXPECT_EQ(shown, full) << paintsFrozen << " " << to.x() << "," << to.y();
        }
    }
}

} // namespace
