/*
 * Exercises the toolbar above a previewed card, the tray of extracted colours and the background
 * colour popup, mostly by driving them as a host would and reading back buttons, signals and
 * pixels. One sync() call passes the card's whole state to the bar, which then offers, drops,
 * locks or tints its buttons; a click comes back as triggered() with the item. The theme tests set
 * the appearance first, build the widget afterwards and judge it by the lightness of a grabbed
 * image. The last test follows the pointer, since the bar's layout depends on where the pointer is
 * when Save goes away.
 */
#include "views/chrome/ChromeTestSupport.h"
#include "views/chrome/ChromeTooltip.h"
#include "views/chrome/SymbolIcons.h"
#include "views/preview/BackgroundColorPopup.h"
#include "views/preview/ExtractedPaletteTray.h"
#include "views/preview/PreviewToolbar.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {
using I = PreviewToolbar::Item;
} // namespace

// Whole lists are compared in order, dividers included, so a button that moves to another group
// fails just as a missing one does.
TEST(PreviewToolbarTest, ItemsByKindAndStorage)
{
    struct Case {
        CardType type;
        // Same order as the arguments of items(). A stored image gains a divider and Save only
        // once it is annotated, while the unstored image and text rows end in Save with no
        // annotation at all.
        bool stored, annotated;
        std::vector<I> expected;
    };
    const Case cases[] = {
        {CardType::image, true, false,
         {I::flipHorizontal, I::flipVertical, I::divider, I::grayscale, I::pixelPerfect, I::divider, I::annotate,
          I::backgroundColor, I::extractPalette, I::divider, I::ghostMode, I::copy, I::saveAs, I::divider,
          I::resetView, I::deleteCard}},
        {CardType::image, true, true,
         {I::flipHorizontal, I::flipVertical, I::divider, I::grayscale, I::pixelPerfect, I::divider, I::annotate,
          I::backgroundColor, I::extractPalette, I::divider, I::ghostMode, I::copy, I::saveAs, I::divider,
          I::resetView, I::deleteCard, I::divider, I::save}},
        {CardType::image, false, false,
         {I::annotate, I::backgroundColor, I::extractPalette, I::deleteCard, I::divider, I::save}},
        {CardType::video, true, false,
         {I::ghostMode, I::copy, I::saveAs, I::divider, I::resetView, I::deleteCard}},
        {CardType::text, true, false,
         {I::editText, I::divider, I::ghostMode, I::copy, I::saveAs, I::divider, I::deleteCard}},
        {CardType::text, false, false, {I::editText, I::divider, I::deleteCard, I::divider, I::save}},
        {CardType::palette, true, false,
         {I::paletteFormat, I::divider, I::ghostMode, I::copy, I::saveAs, I::divider, I::deleteCard}},
    };
    // The type and the stored flag are printed on failure, as the cases have no names; the two
    // stored image rows print the same and differ only in annotated.
    for (const Case& c : cases)
        EXPECT_EQ(PreviewToolbar::items(c.type, c.stored, c.annotated), c.expected) << int(c.type) << c.stored;
    EXPECT_EQ(PreviewToolbar::tooltip(I::deleteCard, false), QStringLiteral("Discard Capture"));
}

TEST(PreviewToolbarTest, AnnotatingLocksEverythingButAnnotateAndSave)
{
    PreviewToolbar bar(CardType::image, true);
    // With the first two flags on, a stored image has its Save button, and only Save and Annotate
    // stay enabled.
    bar.sync(true, true, false, false, false);
    // Asserted, not just expected: button() gives null for an item the bar does not hold, and the
    // next line dereferences it.
    ASSERT_TRUE(bar.button(I::save));
    EXPECT_TRUE(bar.button(I::save)->isEnabled());
    EXPECT_TRUE(bar.button(I::annotate)->isEnabled());
    EXPECT_FALSE(bar.button(I::ghostMode)->isEnabled());
    EXPECT_FALSE(bar.button(I::copy)->isEnabled());
    EXPECT_FALSE(bar.button(I::saveAs)->isEnabled());
    EXPECT_FALSE(bar.button(I::flipHorizontal)->isEnabled());
    EXPECT_FALSE(bar.button(I::deleteCard)->isEnabled());
    // Both flags off again takes Save out and lifts the lock. The click on Flip Vertical below
    // proves the second part, as a disabled button would emit nothing.
    bar.sync(false, false, false, false, false);
    EXPECT_FALSE(bar.button(I::save));
    QSignalSpy triggered(&bar, &PreviewToolbar::triggered);
    QTest::mouseClick(bar.button(I::flipVertical), Qt::LeftButton);
    ASSERT_EQ(triggered.size(), 1);
    EXPECT_EQ(triggered.front().front().value<I>(), I::flipVertical);
}

namespace {
// Pixels of a button that are mostly red (the ghost mode tint).
int redPixelsOf(QAbstractButton* button)
{
    // The image is in device pixels, so the loops run over its own size and the count grows with
    // the screen's scale. Compare it with zero or a loose minimum, not an exact number.
    const QImage shot = button->grab().toImage();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Each comparison adds 0 or 1. A pixel of (255, 69, 58) counts, white fails on green
            // and blue, and the faint edge pixels of a smoothed shape fail on alpha.
            red += c.alpha() > 128 && c.red() > 200 && c.green() < 120 && c.blue() < 120;
        }
    return red;
}
} // namespace

TEST(PreviewToolbarTest, GhostModeButtonShowsTheModeAndNamesItsKey)
{
    PreviewToolbar bar(CardType::image, true);
    // Only the last argument differs between this call and the second sync() below, so any red
    // that appears comes from it.
    bar.sync(false, false, false, false, false, std::nullopt, false, false);
    // The pointer is used again after the second sync(), so the test relies on the bar keeping its
    // buttons while the set of items stays the same.
    QAbstractButton* ghost = bar.button(I::ghostMode);
    ASSERT_TRUE(ghost);
    EXPECT_EQ(ChromeTooltip::textOf(ghost), QStringLiteral("Ghost Mode (Super+Shift+G)"));
    EXPECT_EQ(ChromeTooltip::textOf(bar.button(I::copy)), QStringLiteral("Copy Content"));
    EXPECT_EQ(ChromeTooltip::textOf(bar.button(I::saveAs)), QStringLiteral("Save As..."));
    EXPECT_EQ(redPixelsOf(ghost), 0);
    bar.sync(false, false, false, false, false, std::nullopt, false, true);
    EXPECT_GT(redPixelsOf(ghost), 5);
    QSignalSpy triggered(&bar, &PreviewToolbar::triggered);
    QTest::mouseClick(bar.button(I::saveAs), Qt::LeftButton);
    ASSERT_EQ(triggered.size(), 1);
    EXPECT_EQ(triggered.front().front().value<I>(), I::saveAs);
}

namespace {
// The suite needs a name of its own because GoogleTest does not let TEST and TEST_F share one.
class PreviewToolbarThemeTest : public test::ChromeSettingsTest {};
} // namespace

TEST_F(PreviewToolbarThemeTest, TheBarFollowsTheLightAndDarkPanelTheme)
{
    for (const auto& [appearance, dark] : {std::pair{QStringLiteral("Light"), false}, {QStringLiteral("Dark"), true}}) {
        setAppearance(appearance);
        // Built after the appearance is set, and anew in each round, so this checks the theme a
        // bar starts with and not a change while it is open.
        PreviewToolbar bar(CardType::image, true);
        bar.adjustSize();
        // The grab is in device pixels while width() is logical, hence the scaling of the point: a
        // bar 300 wide at ratio 2 is read at (300, 6).
        const QImage shot = bar.grab().toImage();
        // Between the top edge and the buttons: the bar's own fill.
        const QColor fill = shot.pixelColor((QPointF(bar.width() / 2.0, 3) * shot.devicePixelRatio()).toPoint());
        // Lightness runs from 0 to 255. The gap between 40 and 200 makes a middling grey fail in
        // both themes.
        if (dark)
            EXPECT_LT(fill.lightness(), 40) << appearance.toStdString();
        else
            EXPECT_GT(fill.lightness(), 200) << appearance.toStdString();
    }
}

TEST_F(PreviewToolbarThemeTest, ThePaletteTrayAndTheBackgroundPopupFollowTheBarsTheme)
{
    for (const auto& [appearance, dark] : {std::pair{QStringLiteral("Light"), false}, {QStringLiteral("Dark"), true}}) {
        setAppearance(appearance);
        ExtractedPaletteTray tray;
        // The colours go in before adjustSize(), so that the size takes the swatches into account.
        tray.setHexes({QStringLiteral("#FF5733"), QStringLiteral("#3B82F6")});
        tray.adjustSize();
        BackgroundColorPopup popup(std::nullopt);
        // The casts give both list elements one type, without which the loop's list could not be
        // deduced.
        for (QWidget* widget : {static_cast<QWidget*>(&tray), static_cast<QWidget*>(&popup)}) {
            const QImage shot = widget->grab().toImage();
            // Just inside the top edge, between the corners: the plate's own fill.
            const QColor fill = shot.pixelColor((QPointF(widget->width() / 2.0, 3) * shot.devicePixelRatio()).toPoint());
            if (dark)
                EXPECT_LT(fill.lightness(), 40) << appearance.toStdString();
            else
                EXPECT_GT(fill.lightness(), 200) << appearance.toStdString();
        }
    }
}

// The hex under each swatch is the tray's strong text: near black on the
// light plate, near white on the dark one, not a grey caption.
TEST_F(PreviewToolbarThemeTest, ThePaletteTraysHexLabelsTakeTheStrongTextColour)
{
    for (const auto& [appearance, dark] : {std::pair{QStringLiteral("Light"), false}, {QStringLiteral("Dark"), true}}) {
        setAppearance(appearance);
        ExtractedPaletteTray tray;
        // A middle grey on purpose: its lightness of 128 passes neither limit below, so a stray
        // swatch pixel in the band cannot stand in for the text.
        tray.setHexes({QStringLiteral("#808080")});
        tray.adjustSize();
        ASSERT_EQ(tray.colorButtons().size(), 1);
        const QImage shot = tray.grab().toImage();
        // The label's band: below the swatch, across the button.
        const QRect button = tray.colorButtons().front()->geometry();
        const qreal ratio = shot.devicePixelRatio();
        // Logical offsets 44 and 60 below the button's top, scaled to the image: a button at top
        // 10 with ratio 2 gives rows 108 to 140.
        const QRect label(QPoint(int(button.left() * ratio), int((button.top() + 44) * ratio)),
                          QPoint(int(button.right() * ratio), int((button.top() + 60) * ratio)));
        // Starts at the far end from the expected text, so the first pixel read replaces it or
        // equals it. One full-strength pixel is enough, which matters because thin smoothed
        // strokes are mostly blended.
        int inkiest = dark ? 0 : 255;
        for (int y = label.top(); y <= label.bottom(); ++y)
            for (int x = label.left(); x <= label.right(); ++x) {
                const int level = shot.pixelColor(x, y).lightness();
                inkiest = dark ? std::max(inkiest, level) : std::min(inkiest, level);
            }
        // Strong text is black at 0.9 on the light plate (about 25) and white
        // at 0.92 on the dark one (about 235); a secondary grey reads 112 or 200.
        if (dark)
            EXPECT_GE(inkiest, 225) << appearance.toStdString();
        else
            EXPECT_LE(inkiest, 40) << appearance.toStdString();
    }
}

// The background colour button shows the palette symbol, and the card's
// colour as a dot on its lower right.
TEST_F(PreviewToolbarThemeTest, TheBackgroundColourButtonShowsAPaletteWithTheCardsColour)
{
    setAppearance(QStringLiteral("Dark"));
    PreviewToolbar bar(CardType::image, true);
    bar.sync(false, false, false, false, false, std::nullopt);
    QAbstractButton* button = bar.button(I::backgroundColor);
    ASSERT_TRUE(button);
    // DrawChildren alone leaves out the window background, so the button is drawn over the black
    // fill exactly as the reference below is. The target has ratio 1, so its pixels are logical
    // ones.
    const auto drawn = [button] {
        QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        button->render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    // Size, format and fill must equal those in drawn(), as the images are compared pixel for
    // pixel.
    QImage palette(button->size(), QImage::Format_ARGB32_Premultiplied);
    palette.fill(Qt::black);
    {
        // The inner block ends the painter before the image is compared.
        QPainter p(&palette);
        p.setRenderHint(QPainter::Antialiasing);
        SymbolIcons::paint(p, QRectF(button->rect()), QStringLiteral("paintpalette"), 16, Qt::white);
    }
    EXPECT_EQ(drawn(), palette);

    bar.sync(false, false, false, false, false, QStringLiteral("#EF4444"));
    const QImage withDot = drawn();
    const QPoint centre(button->width() / 2, button->height() / 2);
    // For a button 32 by 32 the centre is (16, 16): the dot is read at (24, 24) and the untouched
    // opposite side at (8, 8). #EF4444 is (239, 68, 68), within both limits.
    const QColor dot = withDot.pixelColor(centre + QPoint(8, 8));
    EXPECT_GT(dot.red(), 200);
    EXPECT_LT(dot.green(), 100);
    EXPECT_EQ(withDot.pixelColor(centre - QPoint(8, 8)), palette.pixelColor(centre - QPoint(8, 8)));
    // The transparent chip's colour shows no dot.
    bar.sync(false, false, false, false, false, QStringLiteral("__clear__"));
    EXPECT_EQ(drawn(), palette);
}

// Save going away under the pointer that pressed it leaves every button where
// it stood, so a second press there lands on nothing; the bar closes up once
// the pointer has left it. Away from the pointer it closes up at once.
TEST(PreviewToolbarTest, SaveGoneUnderThePointerLeavesItsPlaceUntilThePointerLeaves)
{
    for (const bool underPointer : {true, false}) {
        SCOPED_TRACE(underPointer ? "under the pointer" : "away from the pointer");
        QWidget window;
        window.resize(900, 200);
        // Owned by the window, which deletes it at the end of each round.
        auto* bar = new PreviewToolbar(CardType::image, true, &window);
        window.show();
        bar->sync(true, true, false, false, false);
        ASSERT_TRUE(bar->button(I::save));
        EXPECT_FALSE(bar->button(I::save)->findChild<ChromeTooltip*>()) << "Save has no tooltip";
        // Copies taken while Save is still there; the button itself cannot be asked after the
        // second sync().
        const int full = bar->width();
        const QRect save = bar->button(I::save)->geometry();
        const QRect bin = bar->button(I::deleteCard)->geometry();
        const QPoint pressed = bar->mapToGlobal(save.center());
        // Must come before the sync() that drops Save, as the bar looks at the pointer then. The
        // other round puts it 100 above the bar.
        QCursor::setPos(underPointer ? pressed : bar->mapToGlobal(QPoint(full / 2, -100)));
        QSignalSpy reflowed(bar, &PreviewToolbar::reflowed);

        bar->sync(false, false, false, false, false);
        EXPECT_FALSE(bar->button(I::save));
        ASSERT_TRUE(bar->button(I::deleteCard));
        EXPECT_EQ(bar->holdsSavePlace(), underPointer);
        if (underPointer) {
            EXPECT_EQ(bar->width(), full);
            EXPECT_EQ(bar->button(I::deleteCard)->geometry(), bin);
            // Either no child or a child that is not a button will do, since the cast gives null
            // for both.
            EXPECT_FALSE(qobject_cast<QAbstractButton*>(bar->childAt(save.center()))) << "nothing to press where Save was";
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(bar, &leave);
            // Let go after the leave has reached the buttons, which Qt still holds then.
            EXPECT_TRUE(bar->holdsSavePlace());
            // Waiting runs the event loop, which the bar needs to let go of the place; the reflow
            // is then reported once.
            EXPECT_TRUE(QTest::qWaitFor([bar] { return !bar->holdsSavePlace(); }));
            EXPECT_EQ(reflowed.size(), 1);
        }
        // Both rounds end alike, at the bar's natural width, with the last button inside it.
        EXPECT_EQ(bar->width(), bar->wideWidth());
        EXPECT_LT(bar->width(), full);
        EXPECT_TRUE(bar->rect().contains(bar->button(I::deleteCard)->geometry()));
    }

    // A capture keeps its Save: nothing is held in its place.
    QWidget window;
    auto* capture = new PreviewToolbar(CardType::image, false, &window);
    window.show();
    capture->sync(true, true, false, false, false);
    // The pointer rests on Save as in the holding case above, so only the card not being stored
    // makes the difference.
    QCursor::setPos(capture->mapToGlobal(capture->button(I::save)->geometry().center()));
    capture->sync(false, false, false, false, false);
    EXPECT_FALSE(capture->holdsSavePlace());
    ASSERT_TRUE(capture->button(I::save));
    EXPECT_TRUE(capture->button(I::save)->isVisible());
}
