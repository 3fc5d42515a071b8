/*
 * Drives the region selection view with synthetic mouse and wheel events and checks the regions it
 * reports, the loupe settings it writes back and the pixels it paints. The view takes the pointer
 * location and the loupe's zoom and size from callbacks into the fixture, so a test sets the
 * location before it sends the event. The repaint tests copy just the reported dirty rectangle
 * over an older picture and compare that with a full repaint.
 */
#include "views/capture/RegionSelectionView.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

QImage stripes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // Stripes are 20 pixels wide, so a picture painted out of place differs from the expected one.
    // At x = 150 the stripe number is 7, which is odd and gives the orange one.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, (x / 20) % 2 ? qRgb(0xFF, 0x57, 0x33) : qRgb(0x33, 0x66, 0xCC));
    return image;
}

class RegionSelectionViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(800, 600);
        view.setPointerSource([this] { return pointer; });
        RegionSelectionView::Loupe loupe;
        // The loupe's settings live in the fixture: a test can change them behind the view's back
        // and read what the wheel stored.
        loupe.zoom = [this] { return zoom; };
        loupe.size = [this] { return side; };
        loupe.setZoom = [this](double v) { zoom = v; };
        loupe.setSize = [this](double v) { side = v; };
        view.setLoupe(loupe);
    }

    // A drag between two tracked (fractional) pointer locations.
    void drag(QPointF from, QPointF to)
    {
        // The fractional location must be in place before the event, which carries just the
        // rounded one. The reported region comes from the fractions.
        pointer = from;
        QTest::mousePress(&view, Qt::LeftButton, {}, from.toPoint());
        pointer = to;
        QTest::mouseMove(&view, to.toPoint());
        QTest::mouseRelease(&view, Qt::LeftButton, {}, to.toPoint());
    }

    RegionSelectionView view;
    QPointF pointer;
    double zoom = 10;
    double side = 200;
};

TEST_F(RegionSelectionViewTest, DragsReportIntegralRegionsOrCancel)
{
    QSignalSpy selected(&view, &RegionSelectionView::regionSelected);
    QSignalSpy cancelled(&view, &RegionSelectionView::cancelled);
    // The near edge rounds down and the far edge up: 10.2 to 12.1 covers 10 up to 13, so 3 wide.
    // The second drag runs backwards and gives the same kind of region.
    drag({10.2, 10.2}, {12.1, 12.1});
    drag({312.1, 212.1}, {10.2, 10.2});
    // Only 2 wide, which is too narrow despite its height of 40, so it cancels. The first drag
    // shows that 3 by 3 is enough.
    drag({100, 100}, {102, 140});
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(selected[0][0].toRect(), QRect(10, 10, 3, 3));
    EXPECT_EQ(selected[1][0].toRect(), QRect(10, 10, 303, 203));
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_FALSE(view.selection());

    // A release whose press was elsewhere reports nothing.
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(selected.size() + cancelled.size(), 3);
}

TEST_F(RegionSelectionViewTest, TheWheelStepsZoomAndWithCtrlTheSize)
{
    const auto wheel = [this](int angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(100, 100), view.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, angle),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &event);
    };
    // One notch is 120 units: it moves the zoom by 1, and with Ctrl the size by 10.
    wheel(120, Qt::NoModifier);
    EXPECT_EQ(zoom, 11);
    wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(side, 190);
    wheel(6, Qt::NoModifier); // a twentieth of a notch: ignored
    EXPECT_EQ(zoom, 11);
    side = 900; // stored out of range
    wheel(120, Qt::ControlModifier);
    // A step from 900 lands on the upper limit of 500 rather than on 910.
    EXPECT_EQ(side, 500);
}

TEST_F(RegionSelectionViewTest, WithoutACompositorTheFrozenPictureShowsUnderTheVeilAndUnveiledInTheSelection)
{
    const QImage frozen = stripes(800, 600);
    view.setFrozenPicture(frozen, QSizeF(800, 600));
    view.setPaintsFrozenPicture(true);
    pointer = QPointF(100, 100);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
    pointer = QPointF(400, 300);
    QTest::mouseMove(&view, QPoint(400, 300));
    view.pointerMoved();

    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Inside the selection, away from the loupe: the screen's own pixel.
    EXPECT_EQ(shot.pixel(150, 150), frozen.pixel(150, 150));
    // Outside: veiled, never black.
    const QColor veiled = shot.pixelColor(700, 50);
    const QColor original = frozen.pixelColor(700, 50);
    // The veil leaves seven tenths of the picture: this stripe's red of 255 comes out near 178.
    EXPECT_NEAR(veiled.red(), original.red() * 0.7, 2);
    EXPECT_GT(veiled.red() + veiled.green() + veiled.blue(), 60);
    // The border is blue.
    EXPECT_EQ(shot.pixelColor(250, 100), QColor(0, 122, 255));
}

TEST_F(RegionSelectionViewTest, APointerMoveRepaintsOnlyTheLoupesOldAndNewPlaces)
{
    view.resize(2560, 1440);
    pointer = QPointF(500, 500);
    view.pointerMoved();
    pointer = QPointF(510, 505);
    view.pointerMoved();
    const QRect dirty = view.lastDirtyRect();
    // The loupe sits 20 points right of and below the pointer, so a pointer at (510, 505) puts its
    // 200-point square at (530, 525).
    EXPECT_TRUE(dirty.contains(QRect(530, 525, 200, 200)));
    // The old and new places together must stay below a twentieth of the view, or a pointer move
    // would cost nearly a full repaint.
    EXPECT_LT(qint64(dirty.width()) * dirty.height(), qint64(2560) * 1440 / 20);
}

} // namespace

namespace {

// What a pointer move repaints, laid over the picture from before it, is the
// picture a full repaint gives: the loupe's inside, skipped underneath, and
// the old loupe's place are right.
TEST_F(RegionSelectionViewTest, ARepaintOfAMoveMatchesAFullRepaint)
{
    const QImage frozen = stripes(800, 600);
    view.setFrozenPicture(frozen, QSizeF(800, 600));
    view.setPaintsFrozenPicture(true);
    side = 300;
    pointer = QPointF(200, 150);
    view.pointerMoved();
    QImage shown(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&shown);
    // The first step overlaps the old loupe. At the last one a 300-point loupe has no room to the
    // right or below: 700 + 20 + 300 is past the width of 800.
    for (const QPointF to : {QPointF(215, 161), QPointF(460, 330), QPointF(700, 560)}) {
        pointer = to;
        view.pointerMoved();
        const QRect dirty = view.lastDirtyRect();
        // The picture is carried from step to step and never redrawn whole, so anything a dirty
        // rectangle misses stays visible in later comparisons.
        view.render(&shown, dirty.topLeft(), QRegion(dirty));
        QImage full(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&full);
        EXPECT_EQ(shown, full) << to.x() << "," << to.y();
    }
}

// The same during a drag, whose selection shows the screen unveiled, and
// without a frozen picture (a compositor shows the screen through the veil).
TEST_F(RegionSelectionViewTest, ARepaintOfAMoveDuringADragMatchesAFullRepaint)
{
    view.setFrozenPicture(stripes(800, 600), QSizeF(800, 600));
    for (const bool paintsFrozen : {true, false}) {
        view.setPaintsFrozenPicture(paintsFrozen);
        side = 200;
        pointer = QPointF(100.4, 80.6);
        QTest::mousePress(&view, Qt::LeftButton, {}, pointer.toPoint());
        QImage shown(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&shown);
        // The last point goes back towards the start, so the selection shrinks and the area it
        // leaves must be veiled again.
        for (const QPointF to : {QPointF(140.2, 95.7), QPointF(420, 310), QPointF(610.5, 520.5), QPointF(300, 200)}) {
            pointer = to;
            QTest::mouseMove(&view, to.toPoint());
            const QRect dirty = view.lastDirtyRect();
            view.render(&shown, dirty.topLeft(), QRegion(dirty));
            QImage full(view.size(), QImage::Format_ARGB32_Premultiplied);
            view.render(&full);
            EXPECT_EQ(shown, full) << paintsFrozen << " " << to.x() << "," << to.y();
        }
        // Ends the drag so that the second round starts with a fresh press.
        QTest::mouseRelease(&view, Qt::LeftButton, {}, pointer.toPoint());
    }
}

} // namespace
