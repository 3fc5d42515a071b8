/*
 * Checks that annotations look the same while drawn on the overlay, after being committed and when
 * flattened into a saved image. The fixture joins an AnnotationState to an AnnotationOverlay
 * inside a host widget; tests feed the state with start, update and finish or commit calls, then
 * render through paintShapes or by grabbing the host. Shape positions are given relative to the
 * centre of the view, which the overlay's transform maps to widget pixels. Results are compared as
 * pixel masks or ink bounds, with a pixel of slack where two drawing paths meet.
 */
#include "media/preview/AnnotationRenderer.h"
#include "support/FlattenedCopy.h"
#include "support/ManualScheduler.h"
#include "models/annotation/AnnotationState.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"
#include "support/CaseNames.h"
#include "support/TempDir.h"
#include "views/preview/AnnotationOverlay.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

using namespace quorvane;

namespace {

// Builds a fresh settings file, state, host and overlay for each test, with a 300x200 view whose
// centre is (150, 100).
class AnnotationOverlayTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        // Defaults are registered before the state is created, so the state finds them when it
        // reads its settings.
        defaults->registerDefaults(AppDefaults::registered());
        state = std::make_unique<AnnotationState>(defaults.get());
        host = std::make_unique<QWidget>();
        host->resize(300, 200);
        overlay = new AnnotationOverlay(*state, host.get());
        overlay->setGeometry(0, 0, 300, 200);
    }
    void TearDown() override
    {
        // The host goes first and takes its child overlay with it, because the overlay refers to
        // the state by reference.
        host.reset();
        state.reset();
    }
    // Plays a whole drag: start, one update halfway, one at the end. The midpoint gives a freehand
    // stroke more than its two end points.
    void draw(AnnotationType type, QPointF from, QPointF to, const QString& text = {})
    {
        state->setSelectedTool(type);
        state->startAnnotation(from);
        state->updateAnnotation((from + to) / 2);
        state->updateAnnotation(to);
        // Text is completed by committing the typed string; the other shapes end with the drag
        // itself.
        if (type == AnnotationType::text) {
            state->setCurrentText(text);
            state->commitText();
        } else {
            state->finishAnnotation();
        }
    }
    static QImage white(QSize size)
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        return image;
    }
    // Pixels that are no longer white.
    static QImage marked(const QImage& image)
    {
        QImage mask(image.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // A channel sum below 600, an average under 200, counts as ink. The 235 gray
                // stripes used as background sum to 705 and stay unmarked.
                mask.setPixel(x, y, (c.red() + c.green() + c.blue() < 3 * 200) ? 255 : 0);
            }
        return mask;
    }
    // Every marked pixel of `a` has a marked pixel of `b` within one pixel.
    static int strayPixels(const QImage& a, const QImage& b)
    {
        // Counts the pixels of `a` that break this rule. It looks one way only, so ink present in
        // `b` but absent from `a` goes unnoticed unless the caller also swaps the arguments. A
        // thin line shifted by one pixel gives 0; shifted by two, it counts in full.
        int stray = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                if (!qGray(a.pixel(x, y)))
                    continue;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        const QPoint p(x + dx, y + dy);
                        // The bounds check comes first, as the neighbourhood of an edge pixel
                        // reaches outside the image.
                        near = b.rect().contains(p) && qGray(b.pixel(p));
                    }
                stray += near ? 0 : 1;
            }
        return stray;
    }

    // Declared first and so destroyed last, after the Defaults object that was given its address.
    ManualScheduler scheduler;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<AnnotationState> state;
    std::unique_ptr<QWidget> host;
    // Owned by the host widget; invalid once the host is reset.
    AnnotationOverlay* overlay = nullptr;
};

// One shape kind with its drag, in coordinates relative to the view's centre.
struct AgreementCase {
    AnnotationType type;
    QPointF from, to;
};

class AnnotationAgreementTest : public AnnotationOverlayTest,
                                public ::testing::WithParamInterface<AgreementCase> {};

} // namespace

TEST_P(AnnotationAgreementTest, OverlayAndRendererAgreeWithinAPixelAtZoomOne)
{
    const AgreementCase c = GetParam();
    QImage image = white({300, 200});
    // Every second column is gray, because a mosaic over a plain white image would change nothing
    // measurable. The temporary painter ends with each statement, before the next one opens on the
    // same image.
    for (int x = 0; x < 300; x += 2)
        QPainter(&image).fillRect(x, 0, 1, 200, QColor(235, 235, 235)); // something for the mosaic
    overlay->setView(1, {}, 1);
    overlay->setMosaicSource(image, QRectF(0, 0, 300, 200));
    draw(c.type, c.from, c.to, QStringLiteral("Label"));

    QImage onScreen = image.copy();
    {
        // The scope ends the painter before the image is read.
        QPainter painter(&onScreen);
        overlay->paintShapes(painter);
    }
    // Flattened for the same 300x200 view, so one annotation unit is one pixel on both sides of
    // the comparison.
    const auto saved = quorvane::test::flattenedCopy(image, state->annotations(), {300, 200}, PreviewFitMode::fit);
    ASSERT_TRUE(saved.ok());
    const QImage a = marked(onScreen), b = marked(saved->convertToFormat(QImage::Format_ARGB32_Premultiplied));
    if (c.type == AnnotationType::mosaic) {
        // A blur on screen, blocks in the file: both change only the same rectangle.
        const QRect shape = QRectF(c.from + QPointF(150, 100), c.to + QPointF(150, 100)).toAlignedRect();
        const QImage file = saved->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QRect changedOnScreen, changedInFile;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) {
                const int original = qGray(image.pixel(x, y));
                // Mixing the 235 and 255 stripes evenly lands near 245, about ten levels from
                // either, so a threshold of 3 finds the effect while ignoring rounding.
                if (std::abs(qGray(onScreen.pixel(x, y)) - original) > 3)
                    changedOnScreen |= QRect(x, y, 1, 1);
                if (std::abs(qGray(file.pixel(x, y)) - original) > 3)
                    changedInFile |= QRect(x, y, 1, 1);
            }
        // contains() is false for a null rectangle, so a mosaic that changed nothing fails here as
        // well as one that spills over.
        EXPECT_TRUE(shape.adjusted(-1, -1, 1, 1).contains(changedOnScreen));
        EXPECT_TRUE(shape.adjusted(-1, -1, 1, 1).contains(changedInFile));
        EXPECT_GT(changedOnScreen.width(), shape.width() - 3);
        return;
    }
    // Both directions are needed: the first finds ink only the screen has, the second ink only the
    // file has.
    EXPECT_EQ(strayPixels(a, b), 0);
    EXPECT_EQ(strayPixels(b, a), 0);
}

// Text uses the same point twice, as it has an anchor and no extent of its own.
INSTANTIATE_TEST_SUITE_P(AllShapeKinds, AnnotationAgreementTest,
                         ::testing::Values(AgreementCase{AnnotationType::rectangle, {-50, -30}, {40, 50}},
                                           AgreementCase{AnnotationType::circle, {-60, -40}, {70, 30}},
                                           AgreementCase{AnnotationType::line, {-100, 80}, {90, -70}},
                                           AgreementCase{AnnotationType::arrow, {-80, 0}, {60, 40}},
                                           AgreementCase{AnnotationType::freehand, {-90, -50}, {80, 60}},
                                           AgreementCase{AnnotationType::text, {-40, -20}, {-40, -20}},
                                           AgreementCase{AnnotationType::mosaic, {-30, -30}, {50, 40}}));

TEST_F(AnnotationOverlayTest, ZoomAndPanMoveAndThickenTheShapes)
{
    host->resize(600, 400);
    overlay->setGeometry(0, 0, 600, 400);
    overlay->setView(2, {30, -20}, 1);
    const QTransform t = overlay->annotationTransform();
    // Centre (300, 200) plus the pan (30, -20) gives (330, 180); at zoom 2 the point (10, 10) lies
    // 20 pixels further each way.
    EXPECT_EQ(t.map(QPointF(0, 0)), QPointF(330, 180));
    EXPECT_EQ(t.map(QPointF(10, 10)), QPointF(350, 200));
    // Drawn at fit scale 0.5, shown now at 1: shapes follow the image.
    state->noteFitScale(0.5);
    overlay->setView(1, {}, 1);
    // The scale is the current 1 divided by the noted 0.5, so 10 units become 20 pixels right of
    // the centre at x = 300.
    EXPECT_EQ(overlay->annotationTransform().map(QPointF(10, 0)), QPointF(320, 200));
}

TEST_F(AnnotationOverlayTest, ReturnWhileTypingCommitsTheText)
{
    // A child widget reports itself visible only when its ancestors are shown, so the checks on
    // the field need this.
    host->show();
    state->setActive(true);
    state->setSelectedTool(AnnotationType::text);
    state->startAnnotation({0, 0});
    QLineEdit* field = overlay->textField();
    ASSERT_TRUE(field->isVisible());
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Type here..."));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Hi"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(state->annotations().size(), 1);
    EXPECT_EQ(state->annotations()[0].text, QStringLiteral("Hi"));
    EXPECT_FALSE(field->isVisible());
}

namespace {
// Bounds of the strongly red pixels: the text in the annotation colour.
QRect redInk(const QImage& image)
{
    // Starts empty and grows by union; without any red pixel it stays empty, which the caller
    // tests for.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limits leave out the palest antialiased edge pixels, and black or gray ink
            // altogether.
            if (c.red() > 180 && c.green() < 130 && c.blue() < 130)
                bounds |= QRect(x, y, 1, 1);
        }
    return bounds;
}

// A zoom, a pan in pixels and a text anchor relative to the centre.
struct TypedTextCase {
    double scale;
    QPointF offset;
    QPointF start;
};

class TypedTextTest : public AnnotationOverlayTest, public ::testing::WithParamInterface<TypedTextCase> {};
} // namespace

TEST_P(TypedTextTest, CommittedTextLiesWhereTheFieldShowedIt)
{
    const TypedTextCase c = GetParam();
    host->resize(500, 300);
    overlay->setGeometry(0, 0, 500, 300);
    // A plain white ground behind the field keeps the grabbed picture comparable with the white
    // image the committed text is painted on.
    QPalette paper = host->palette();
    paper.setColor(QPalette::Window, Qt::white);
    host->setPalette(paper);
    host->setAutoFillBackground(true);
    host->show();
    overlay->setView(c.scale, c.offset, 1);
    state->setActive(true);
    state->setSelectedTool(AnnotationType::text);
    state->startAnnotation(c.start);
    QLineEdit* field = overlay->textField();
    ASSERT_TRUE(field->isVisible());
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Hello"));
    field->clearFocus(); // no cursor in the picture
    // Must be measured before Return is pressed, because committing hides the field.
    const QRect typed = redInk(host->grab().toImage());
    ASSERT_FALSE(typed.isEmpty());

    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(state->annotations().size(), 1);
    QImage onScreen = white({500, 300});
    {
        QPainter painter(&onScreen);
        overlay->paintShapes(painter);
    }
    const QRect committed = redInk(onScreen);
    // Left and top check the position, right and bottom also the text size. In the second case the
    // anchor lies at x = 250 + 30 - 2 * 60 = 160, so an error in zoom or pan moves these edges by
    // far more than the one pixel allowed.
    for (const auto& [got, want] : {std::pair{committed.left(), typed.left()}, {committed.top(), typed.top()},
                                    {committed.right(), typed.right()}, {committed.bottom(), typed.bottom()}})
        EXPECT_LE(std::abs(got - want), 1) << "typed at " << typed.x() << "," << typed.y() << " " << typed.width()
                                          << "x" << typed.height() << ", committed at " << committed.x() << ","
                                          << committed.y() << " " << committed.width() << "x" << committed.height();
}

INSTANTIATE_TEST_SUITE_P(ZoomsAndPans, TypedTextTest,
                         ::testing::Values(TypedTextCase{1, {}, {-60, -20}}, TypedTextCase{2, {30, -20}, {-60, 10}},
                                           TypedTextCase{0.75, {-10, 15}, {20, 30}}));

TEST_F(AnnotationOverlayTest, MosaicWithoutAnImageIsInvisibleButKept)
{
    // No mosaic source has been set, so there are no pixels to alter; the shape is still recorded
    // in the state.
    draw(AnnotationType::mosaic, {-20, -20}, {20, 20});
    QImage frame = white({300, 200});
    QPainter painter(&frame);
    overlay->paintShapes(painter);
    painter.end();
    EXPECT_EQ(frame, white({300, 200}));
    EXPECT_EQ(state->annotations().size(), 1);
}

TEST_F(AnnotationOverlayTest, AShapeBeingDrawnOverAGrayPictureIsGrayToo)
{
    QPalette paper = host->palette();
    paper.setColor(QPalette::Window, Qt::white);
    host->setPalette(paper);
    host->setAutoFillBackground(true);
    host->show();
    state->setActive(true);
    state->setSelectedTool(AnnotationType::rectangle);
    state->startAnnotation({-60, -40});
    state->updateAnnotation({60, 40}); // still being drawn
    const auto colourful = [](const QImage& image) {
        int found = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Adds 1 when the strongest and weakest channels differ by more than 12. Pure red
                // differs by 255, a true gray by 0.
                found += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 12;
            }
        return found;
    };
    // Where something other than the white paper shows.
    const auto inked = [](const QImage& image) {
        QRect bounds;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Judges by the weakest channel so that bright red counts as ink: its red is 255,
                // but its green and blue are low.
                if (std::min({c.red(), c.green(), c.blue()}) < 200)
                    bounds |= QRect(x, y, 1, 1);
            }
        return bounds;
    };
    const QImage inColour = host->grab().toImage();
    ASSERT_GT(colourful(inColour), 50);
    overlay->setGrayscale(true);
    const QImage gray = host->grab().toImage();
    EXPECT_EQ(colourful(gray), 0);
    // The same strokes, in gray.
    ASSERT_FALSE(inked(inColour).isEmpty());
    // Equal bounds show that gray mode recolours the unfinished shape without moving or dropping
    // it; the lack of colour alone would also hold for an empty picture.
    EXPECT_EQ(inked(gray), inked(inColour));
    overlay->setGrayscale(false);
    EXPECT_GT(colourful(host->grab().toImage()), 50);
}
