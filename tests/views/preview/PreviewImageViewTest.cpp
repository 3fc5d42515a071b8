/*
 * Drives a preview image view through loading, saving, grayscale, zooming, panning, flipping and
 * resizing, and checks the pixels it paints. A test typically saves a picture to a temporary
 * directory or builds one in memory, hands it to the view, waits for pyramidReady, then renders
 * the view into an image and samples single pixels. Signal spies are set up before the picture is
 * handed over, and waiting on them also runs the event loop. Where late results matter, the global
 * thread pool is drained first and the pending events are processed after it.
 */
#include "support/TempDir.h"
#include "views/preview/PreviewImageView.h"

#include <QColorSpace>
#include <QPainter>
#include <QSignalSpy>

using namespace quorvane;

namespace {

class PreviewImageViewTest : public test::TempDirTest {
protected:
    // A card whose source file is `image`, saved under `name`.
    ImageCardSource savedSource(const QImage& image, const QString& name, const char* format = "PNG",
                                int quality = -1)
    {
        ImageCardSource source;
        // A fresh id for each call keeps two cards in one test distinct, even when their pictures
        // look alike.
        source.id = QUuid::createUuid();
        source.sourceFilePath = path(name);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. A failed save is reported here and the source is still returned.
        EXPECT_TRUE(image.save(source.sourceFilePath, format, quality));
        return source;
    }
    ImageCardSource jpegSource(const QString& name, QColor color, QSize size = {1200, 800})
    {
        QImage image(size, QImage::Format_RGB32);
        // JPEG is lossy, so tests that use this source compare colours with a tolerance or a
        // threshold instead of exactly.
        image.fill(color);
        return savedSource(image, name, "JPEG");
    }
    // Renders the view's current state at one frame pixel per view pixel, so a test can sample
    // view coordinates directly. It runs no event loop, so the frame holds what the view can draw
    // at the moment of the call.
    static QImage frameOf(const PreviewImageView& view)
    {
        QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents. Starting transparent also means the frame's alpha
        // comes from the painted content alone, which the opacity check relies on.
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        view.paintContent(painter);
        return frame;
    }
};

} // namespace

TEST_F(PreviewImageViewTest, OpensAtScreenSizeFirstThenDrawsFromThePyramid)
{
    PreviewImageView view;
    view.resize(300, 200);
    QSignalSpy first(&view, &PreviewImageView::firstImageShown);
    QSignalSpy ready(&view, &PreviewImageView::pyramidReady);
    view.setSource(jpegSource(QStringLiteral("a.jpg"), Qt::blue), 400);
    // wait() returns true only for a signal that arrives while it is waiting, so nothing between
    // setSource and here may run the event loop.
    ASSERT_TRUE(ready.wait(20000));
    EXPECT_EQ(view.imageSize(), QSize(1200, 800));
    EXPECT_EQ(view.fullImage().size(), QSize(1200, 800));
    ASSERT_TRUE(view.pyramid());
    const QImage frame = frameOf(view);
    EXPECT_NEAR(frame.pixelColor(150, 100).blue(), 255, 4);
    // Fit: 1200x800 into 300x200 fills it exactly.
    EXPECT_EQ(view.displayedImageRect(), QRectF(0, 0, 300, 200));
}

TEST_F(PreviewImageViewTest, FirstImageIsAnnouncedOnceWhicheverDecodeArrivesFirst)
{
    PreviewImageView view;
    view.resize(300, 200);
    QSignalSpy first(&view, &PreviewImageView::firstImageShown);
    QSignalSpy ready(&view, &PreviewImageView::pyramidReady);
    // A full image given at once leaves no quick decode to announce it.
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(Qt::red);
    view.setImage(image);
    ASSERT_TRUE(ready.wait(20000));
    EXPECT_EQ(first.count(), 1);

    view.setSource(jpegSource(QStringLiteral("b.jpg"), Qt::blue), 400);
    ASSERT_TRUE(ready.wait(20000));
    // Workers finish first, then the events they posted are delivered. In the opposite order a
    // late result could still be queued when the count is read, and a second announcement would be
    // missed.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // One for the image set directly and one for the card, although the card may have both a quick
    // and a full decode to show.
    EXPECT_EQ(first.count(), 2);
}

TEST_F(PreviewImageViewTest, AThumbnailStandsInUntilTheDecodeArrives)
{
    // A PNG has no cheap small decode: the board's thumbnail is what shows first.
    QImage image(1200, 800, QImage::Format_RGB32);
    image.fill(Qt::red);
    const ImageCardSource source = savedSource(image, QStringLiteral("large.png"));
    QImage thumbnail(120, 80, QImage::Format_RGB32);
    thumbnail.fill(Qt::green);

    PreviewImageView view;
    view.resize(300, 200);
    QSignalSpy first(&view, &PreviewImageView::firstImageShown);
    QSignalSpy ready(&view, &PreviewImageView::pyramidReady);
    view.setSource(source, 400);
    view.showStandIn(thumbnail);
    // No event loop has run since setSource, so the announcement was made inside showStandIn
    // itself.
    EXPECT_EQ(first.count(), 1);
    EXPECT_GT(frameOf(view).pixelColor(150, 100).green(), 200);
    ASSERT_TRUE(ready.wait(20000));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(first.count(), 1);
    EXPECT_EQ(view.imageSize(), QSize(1200, 800));
    EXPECT_EQ(view.fullImage().size(), QSize(1200, 800));
    const QColor shown = frameOf(view).pixelColor(150, 100);
    EXPECT_GT(shown.red(), 200);
    EXPECT_LT(shown.green(), 40);
    // Once the image is there, a late thumbnail changes nothing.
    view.showStandIn(thumbnail);
    EXPECT_GT(frameOf(view).pixelColor(150, 100).red(), 200);
}

TEST_F(PreviewImageViewTest, AStraightAlphaDecodeIsHeldOnceForSaveAndScreen)
{
    QImage image(600, 400, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255, 128));
    const ImageCardSource source = savedSource(image, QStringLiteral("alpha.png"));
    PreviewImageView view;
    view.resize(300, 200);
    QSignalSpy ready(&view, &PreviewImageView::pyramidReady);
    view.setSource(source, 400);
    ASSERT_TRUE(ready.wait(20000));
    ASSERT_TRUE(view.pyramid());
    // constBits() never detaches, so equal addresses mean that both images use one pixel buffer
    // and the picture is in memory once.
    EXPECT_EQ(view.pyramid()->level(0).constBits(), view.fullImage().constBits());
    EXPECT_NEAR(view.fullImage().pixelColor(10, 10).alpha(), 128, 1);
    EXPECT_NEAR(view.fullImage().pixelColor(10, 10).blue(), 255, 2);
}

TEST_F(PreviewImageViewTest, ASaveTakesTheDecodeWithoutItsPixelsSharedWithTheScreen)
{
    // Drawing the shapes into a decode the screen levels still share would
    // copy the whole picture first.
    QImage image(1600, 1000, QImage::Format_RGB32);
    image.fill(qRgb(0, 160, 0));
    const ImageCardSource source = savedSource(image, QStringLiteral("opaque.png"));
    PreviewImageView view;
    view.resize(400, 250);
    QSignalSpy ready(&view, &PreviewImageView::pyramidReady);
    view.setSource(source, 600);
    ASSERT_TRUE(ready.wait(20000));
    // Precondition of this test: the buffer really is shared before the take, otherwise the
    // detached check below would prove nothing.
    ASSERT_EQ(view.pyramid()->level(0).constBits(), view.fullImage().constBits());
    // Zoom multiplies the fitted scale: 1600x1000 fits 400x250 at 0.25, so zoom 3 draws at 0.75.
    // The view then has to paint more detail than a fitted frame needs, with the decode already
    // handed over.
    view.setZoom(3, {});
    QImage taken = view.takeFullImage();
    EXPECT_TRUE(taken.isDetached());
    EXPECT_TRUE(view.fullImage().isNull());
    // Still shown, zoomed in, from what is left.
    EXPECT_EQ(frameOf(view).pixelColor(200, 125), QColor(0, 160, 0));
    const uchar* before = taken.constBits();
    // Non-const bits() copies the pixels if anyone else still holds them. An unchanged address
    // afterwards shows that the first write to the taken image costs no copy.
    taken.bits();
    EXPECT_EQ(taken.constBits(), before);
}

TEST_F(PreviewImageViewTest, AnImageGivenWithItsLevelsShowsAtOnceOthersWhenTheirsAreMade)
{
    PreviewImageView view;
    view.resize(300, 200);
    QImage red(600, 400, QImage::Format_RGB32);
    red.fill(Qt::red);
    QSignalSpy ready(&view, &PreviewImageView::pyramidReady);
    QImage blue(600, 400, QImage::Format_RGB32);
    blue.fill(Qt::blue);

    // One way of handing over an image: the levels passed with it, and whether the very next frame
    // should already show it.
    struct Case {
        const char* name;
        std::shared_ptr<const DisplayPyramid> levels;
        bool showsAtOnce;
    };
    const std::vector<Case> cases{
        {"its own levels", DisplayPyramid::build(blue, view.levelOptions()), true},
        {"no levels", nullptr, false},
        {"levels of another size", DisplayPyramid::build(blue.scaled(300, 200), view.levelOptions()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a red picture given with its own levels, so it shows without
        // waiting and a frame that is still red can be recognised as the earlier picture.
        view.setImage(red, DisplayPyramid::build(red, view.levelOptions()));
        ASSERT_GT(frameOf(view).pixelColor(150, 100).red(), 200);
        // Forgets signals from the red picture, so that whatever the spy holds later belongs to
        // the blue one.
        ready.clear();
        view.setImage(blue, c.levels);
        const QColor now = frameOf(view).pixelColor(150, 100);
        EXPECT_EQ(now.blue() > 200, c.showsAtOnce);
        EXPECT_EQ(now.red() > 200, !c.showsAtOnce) << "the picture before stays until the new levels are made";
        // With matching levels the signal may already have come during setImage, and wait() would
        // then sit until its timeout for a second one.
        if (ready.isEmpty()) {
            ASSERT_TRUE(ready.wait(20000));
        }
        EXPECT_GT(frameOf(view).pixelColor(150, 100).blue(), 200);
    }

    // Gray switched while the levels were made: they show until gray ones are made.
    view.setImage(red, DisplayPyramid::build(red, view.levelOptions()));
    view.setGrayscale(true);
    // Lets the work started by switching the red picture to gray finish first, so the ready signal
    // awaited below is not a leftover from it.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // Default options give levels in colour while the view is now set to gray, which is the
    // mismatch under test.
    view.setImage(blue, DisplayPyramid::build(blue, {}));
    EXPECT_GT(frameOf(view).pixelColor(150, 100).blue(), 200);
    ready.clear();
    ASSERT_TRUE(ready.wait(20000));
    const QColor gray = frameOf(view).pixelColor(150, 100);
    // Pure blue has red 0 and blue 255, so equal channels can only come from the gray levels.
    EXPECT_EQ(gray.red(), gray.blue());
}

TEST_F(PreviewImageViewTest, GrayChosenWhileTheImageLoadsIsWhatShows)
{
    PreviewImageView view;
    view.resize(300, 200);
    QSignalSpy ready(&view, &PreviewImageView::pyramidReady);
    view.setSource(jpegSource(QStringLiteral("gray.jpg"), Qt::red), 400);
    // Called before the event loop has run, so the choice is made while the load is still under
    // way.
    view.setGrayscale(true);
    ASSERT_TRUE(ready.wait(20000));
    // The first ready signal need not be the last result. Draining the rest checks that no colour
    // levels replace the gray ones afterwards.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.pyramid());
    EXPECT_TRUE(view.pyramid()->isGrayscale());
    const QColor shown = frameOf(view).pixelColor(150, 100);
    EXPECT_NEAR(shown.red(), shown.green(), 3);
}

TEST_F(PreviewImageViewTest, FastCardSwitchingShowsNothingStale)
{
    PreviewImageView view;
    view.resize(120, 80);
    QSignalSpy ready(&view, &PreviewImageView::pyramidReady);
    // The first picture has 100 times the pixels of the second (6,000,000 against 60,000), so its
    // decode is likely to end last, when the view has already moved on to the green card.
    view.setSource(jpegSource(QStringLiteral("red.jpg"), Qt::red, {3000, 2000}));
    view.setSource(jpegSource(QStringLiteral("green.jpg"), Qt::green, {300, 200}));
    ASSERT_TRUE(ready.wait(20000));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // Checked after both decodes had their chance to be delivered: the size must still be that of
    // the second card, not 3000x2000.
    EXPECT_EQ(view.imageSize(), QSize(300, 200));
    const QColor c = frameOf(view).pixelColor(60, 40);
    EXPECT_GT(c.green(), 200);
    EXPECT_LT(c.red(), 40);
}

TEST_F(PreviewImageViewTest, ClosingWithWorkPendingDoesNotCrash)
{
    auto view = std::make_unique<PreviewImageView>();
    view->setSource(jpegSource(QStringLiteral("big.jpg"), Qt::gray, {3000, 2000}));
    view.reset();
    // The decode may outlive the view. Finishing it and delivering its events here makes any use
    // of the destroyed view happen inside this test.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    SUCCEED();
}

TEST_F(PreviewImageViewTest, FlipsRotationAndOpacityShapeTheFrame)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter marker(&image);
    marker.fillRect(0, 0, 100, 100, Qt::black); // left half black
    marker.end();
    PreviewImageView view;
    // Same size as the picture, so view and picture pixels match one to one: x = 20 lies in the
    // black half, and after a horizontal flip it shows column 179, which is white.
    view.resize(200, 100);
    QSignalSpy ready(&view, &PreviewImageView::pyramidReady);
    view.setImage(image);
    ASSERT_TRUE(ready.wait(20000));
    EXPECT_LT(frameOf(view).pixelColor(20, 50).red(), 30);
    view.setFlips(true, false);
    EXPECT_GT(frameOf(view).pixelColor(20, 50).red(), 220);
    // Each setting is put back before the next is tried, since a flip left on would cancel the
    // half turn's effect at the sampled pixel.
    view.setFlips(false, false);
    view.setContentOpacity(0.5);
    // Half of 255 is 127.5, hence 128 with a small tolerance.
    EXPECT_NEAR(frameOf(view).pixelColor(180, 50).alpha(), 128, 2);
    view.setContentOpacity(1);
    // The angle is in radians: half a turn brings the white half to the left.
    view.setRotation(M_PI);
    EXPECT_GT(frameOf(view).pixelColor(20, 50).red(), 220);
}

TEST_F(PreviewImageViewTest, PannedFramesMoveTheContentByThePan)
{
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter marker(&image);
    marker.fillRect(QRect(190, 190, 20, 20), Qt::white);
    marker.end();
    PreviewImageView view;
    view.resize(400, 400);
    QSignalSpy ready(&view, &PreviewImageView::pyramidReady);
    view.setImage(image);
    ASSERT_TRUE(ready.wait(20000));
    // The 20-pixel marker doubles around the view's centre and covers about 180 to 220, so x = 200
    // is white and x = 232 is clear of it.
    view.setZoom(2, {});
    EXPECT_GT(frameOf(view).pixelColor(200, 200).red(), 200);
    EXPECT_LT(frameOf(view).pixelColor(232, 200).red(), 40);
    // A pan inside the cached margin, then one far past it.
    for (QPointF pan : {QPointF(30, 0), QPointF(-300, -300)}) {
        view.setZoom(2, pan);
        const QImage frame = frameOf(view);
        // The pan is in view pixels and is not multiplied by the zoom: (30, 0) puts the marker's
        // centre at (230, 200), and (-300, -300) puts it at (-100, -100), outside the frame, where
        // only the dark corner is checked.
        const QPoint markerCentre = QPointF(QPointF(200, 200) + pan).toPoint();
        if (QRect(0, 0, 400, 400).contains(markerCentre)) {
            EXPECT_GT(frame.pixelColor(markerCentre).red(), 200) << pan.x();
        }
        EXPECT_LT(frame.pixelColor(5, 395).red(), 40);
    }
    // Back inside: the marker is where the pan puts it.
    view.setZoom(2, {-150, 100});
    EXPECT_GT(frameOf(view).pixelColor(50, 300).red(), 200);
}

namespace {

// A picture with a differently coloured band along each edge, `thickness` pixels deep.
QImage edgeMarkedPicture(QSize size, int thickness)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(90, 90, 90));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width(), thickness), Qt::red);
    painter.fillRect(QRect(0, size.height() - thickness, size.width(), thickness), Qt::blue);
    // The side bands start below the top band and stop above the bottom one, so the corners belong
    // to red and blue and no band paints over another.
    painter.fillRect(QRect(0, thickness, thickness, size.height() - 2 * thickness), Qt::green);
    painter.fillRect(QRect(size.width() - thickness, thickness, thickness, size.height() - 2 * thickness),
                     Qt::magenta);
    return image;
}

// A picture's size, the view size it is opened at, and a second size the same view then takes
// without reloading.
struct WholePictureCase {
    QSize picture;
    QSize view;
    QSize resizedTo;
};

} // namespace

TEST_F(PreviewImageViewTest, APictureOfAnyShapeIsDrawnWholeInsideTheViewTouchingTwoOppositeEdges)
{
    // The shapes make the limiting side change. 6000x4000 fits 800x500 at 0.125 as 750x500,
    // touching top and bottom, then 600x700 at 0.1 as 600x400, touching left and right. The
    // 200x100 picture must be enlarged to touch at all.
    const WholePictureCase cases[] = {
        {{6000, 4000}, {800, 500}, {600, 700}},
        {{3000, 6000}, {800, 500}, {900, 400}},
        {{8000, 1000}, {800, 500}, {500, 800}},
        {{200, 100}, {800, 500}, {300, 600}},
    };
    for (const WholePictureCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.picture.width()).arg(c.picture.height()).toStdString());
        // Deep enough to be several screen pixels once fitted.
        const int thickness = std::max(2, c.picture.width() / 100 + c.picture.height() / 100);
        const QImage picture = edgeMarkedPicture(c.picture, thickness);
        // Quality 100 asks the PNG writer for the least compression. PNG is lossless, so this
        // affects file size and speed but not the colours.
        const ImageCardSource source = savedSource(picture, QStringLiteral("whole-%1.png").arg(c.picture.width()), "PNG", 100);

        PreviewImageView view;
        view.resize(c.view);
        QSignalSpy ready(&view, &PreviewImageView::pyramidReady);
        view.setSource(source, 1600);
        // The board's small picture first, rounded to other proportions than the picture's.
        view.showStandIn(picture.scaled(61, 47));
        ASSERT_TRUE(ready.wait(30000));
        for (const QSize viewSize : {c.view, c.resizedTo}) {
            view.resize(viewSize);
            const QRectF drawn = view.displayedImageRect();
            // Half a pixel of slack on each side absorbs rounding in the fitted rectangle.
            const QRectF inside = QRectF(QPointF(0, 0), QSizeF(viewSize)).adjusted(-0.5, -0.5, 0.5, 0.5);
            EXPECT_TRUE(inside.contains(drawn)) << viewSize.width() << "x" << viewSize.height();
            const bool acrossTheWidth = std::abs(drawn.left()) < 0.5 && std::abs(drawn.right() - viewSize.width()) < 0.5;
            const bool acrossTheHeight =
                std::abs(drawn.top()) < 0.5 && std::abs(drawn.bottom() - viewSize.height()) < 0.5;
            EXPECT_TRUE(acrossTheWidth || acrossTheHeight) << viewSize.width() << "x" << viewSize.height();

            // Each edge's band shows at the middle of that edge of the drawn picture.
            const QImage frame = frameOf(view);
            // Three pixels in from the edge lies within even the thinnest band, and avoids the
            // outermost pixels, where smoothing may blend the band with the background.
            const QPointF inset(std::min(3.0, drawn.width() / 8), std::min(3.0, drawn.height() / 8));
            const struct {
                QPointF at;
                QColor colour;
            } marks[] = {
                {{drawn.center().x(), drawn.top() + inset.y()}, Qt::red},
                {{drawn.center().x(), drawn.bottom() - inset.y()}, Qt::blue},
                {{drawn.left() + inset.x(), drawn.center().y()}, Qt::green},
                {{drawn.right() - inset.x(), drawn.center().y()}, Qt::magenta},
            };
            for (const auto& mark : marks) {
                const QColor seen = frame.pixelColor(mark.at.toPoint());
                EXPECT_NEAR(seen.red(), mark.colour.red(), 40) << mark.at.x() << "," << mark.at.y();
                EXPECT_NEAR(seen.green(), mark.colour.green(), 40) << mark.at.x() << "," << mark.at.y();
                EXPECT_NEAR(seen.blue(), mark.colour.blue(), 40) << mark.at.x() << "," << mark.at.y();
            }
        }
        // Ends this picture's background work before the view goes away and the next large picture
        // is loaded.
        QThreadPool::globalInstance()->waitForDone();
    }
}

TEST_F(PreviewImageViewTest, ABigPictureInAnotherProfileIsHeldOnceUntilZoomedIn)
{
    // A PNG's gAMA chunk gives a profile that is not sRGB: the screen levels
    // cannot share the decode's pixels, and a fitted view needs none at full size.
    QImage image(1800, 1200, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 40));
    // Same primaries as sRGB but a plain 2.2 power curve, so the profile differs while the colours
    // hardly do.
    image.setColorSpace(QColorSpace(QColorSpace::Primaries::SRgb, 2.2f));
    const ImageCardSource source = savedSource(image, QStringLiteral("gamma.png"));
    PreviewImageView view;
    view.resize(400, 250);
    QSignalSpy ready(&view, &PreviewImageView::pyramidReady);
    view.setSource(source, 600);
    ASSERT_TRUE(ready.wait(20000));
    const auto settle = [] {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    };
    settle();
    ASSERT_TRUE(view.pyramid());
    // Makes sure the profile survived saving and decoding; with plain sRGB the levels could share
    // the decode and the checks below would not apply.
    ASSERT_NE(view.fullImage().colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_FALSE(view.pyramid()->hasFullSizeLevel());
    // At four bytes a pixel the decode takes 8,640,000 bytes and a 900x600 level alone takes
    // exactly a quarter of that, so the strict limit rules out even a half-size level.
    EXPECT_LT(view.pyramid()->byteCount(), view.fullImage().sizeInBytes() / 4);
    EXPECT_NEAR(frameOf(view).pixelColor(200, 125).red(), 200, 6);

    // Zoomed in past the reduced level: the full-size level is made, and goes once zoomed out.
    view.setZoom(4, {});
    settle();
    EXPECT_TRUE(view.pyramid()->hasFullSizeLevel());
    EXPECT_NEAR(frameOf(view).pixelColor(200, 125).red(), 200, 6);
    view.setZoom(1, {});
    // Dropping the full-size level is checked only after background work and its events are done,
    // as with making it.
    settle();
    EXPECT_FALSE(view.pyramid()->hasFullSizeLevel());
}
