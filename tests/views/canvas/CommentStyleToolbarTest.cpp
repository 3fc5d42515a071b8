/*
 * Tests the style toolbar that the canvas shows for a single selected note: when it appears and
 * where, what its buttons, popovers and colour menus write to the note, and how its icons and
 * popovers look. Selecting the note through shownNote() brings the toolbar up, and changes go from
 * a click straight to the card. Changes made directly on the card reach the toolbar only when the
 * view syncs. An open popover blocks canvas scrolling through the shared canvas state, and each
 * way of closing it must release that again. Icon drawing and popover placement are tested without
 * a view.
 */
#include "views/canvas/CanvasViewFixture.h"

#include "canvas/CanvasNoteLayout.h"
#include "platform/system/AppearanceController.h"
#include "viewmodels/comments/CommentMetrics.h"
#include "views/canvas/CommentStyleToolbar.h"
#include "viewmodels/explorer/ExplorerTarget.h"
#include "views/capture/ColorChipGrid.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

namespace quorvane::test {
namespace {

// The toolbar depends on the selection, so tests start from shownNote() and reach the toolbar
// through bar().
class CommentStyleBar : public CanvasViewTest {
protected:
    // Selecting comes last, after the view has settled, because the selection is what brings the
    // toolbar up. The text starts out white, the same colour the clear chip writes, so a test of
    // clearing has to pick another colour first.
    CardPtr shownNote(QRectF frame = {200, 200, 220, 44})
    {
        auto note = canvasCard(QStringLiteral("note"), CardType::comment, frame);
        note->setContent(QByteArray("Palette notes"));
        note->setCommentTextColorHex(QStringLiteral("#FFFFFF"));
        load();
        makeView();
        view->show();
        settle();
        select({note});
        return note;
    }
    // Asks the view afresh on each call. A change of selection can take the toolbar away, so a
    // reference kept from before such a change must not be used.
    CommentStyleToolbar& bar()
    {
        EXPECT_NE(view->commentStyleToolbar(), nullptr);
        return *view->commentStyleToolbar();
    }
    void savePicture(QWidget& widget, const QString& name)
    {
        const QString dir = QDir::temp().filePath(QStringLiteral("quorvane-note-editor"));
        QDir().mkpath(dir);
        widget.grab().save(QDir(dir).filePath(name));
    }
    // The rows are found by object name, which here equals the title. Gives null for a missing
    // popover as well as for a missing row.
    static QPushButton* row(QWidget* popover, const QString& title)
    {
        return popover ? popover->findChild<QPushButton*>(title) : nullptr;
    }
    // Expects the chip grid to be the widget of the menu's first action; an empty menu yields null
    // and fails the first assertion. The assertions leave only this helper, so the calling test
    // carries on after a failure.
    static void pickChip(QMenu& menu, const QString& hex)
    {
        auto* action = qobject_cast<QWidgetAction*>(menu.actions().value(0));
        ASSERT_NE(action, nullptr);
        auto* grid = qobject_cast<ColorChipGrid*>(action->defaultWidget());
        ASSERT_NE(grid, nullptr);
        for (ColorChip* chip : grid->chips()) {
            if (chip->hex() == hex) {
                chip->click();
                return;
            }
        }
        FAIL() << "no chip " << hex.toStdString();
    }
};

TEST_F(CommentStyleBar, ShownAboveTheOneSelectedNoteOnlyWhileNothingElseIsGoingOn)
{
    auto note = shownNote();
    auto& toolbar = bar();
    EXPECT_EQ(toolbar.note(), note);
    EXPECT_EQ(toolbar.fontButton()->text(), QStringLiteral("System"));
    // The note's top edge is at 200 and its middle at 200 + 220 / 2 = 310. The tolerance covers
    // rounding to whole pixels.
    EXPECT_LE(toolbar.geometry().bottom(), 200);
    EXPECT_NEAR(toolbar.geometry().center().x(), 310, 1.5);
    savePicture(*view, QStringLiteral("style-bar.png"));

    auto other = canvasCard(QStringLiteral("image"), CardType::image, {600, 300, 100, 100});
    load();
    settle();
    // Two selected cards get no toolbar even though one of them is a note, and neither does a
    // single image.
    select({note, other});
    EXPECT_EQ(view->commentStyleToolbar(), nullptr);
    select({other});
    EXPECT_EQ(view->commentStyleToolbar(), nullptr);
    select({note});
    ASSERT_NE(view->commentStyleToolbar(), nullptr);

    // A change made elsewhere shows on the next sync.
    note->setCommentFontName(QStringLiteral("Elsewhere Sans"));
    // Setting the name on the card does not by itself refresh the button, so the test syncs
    // explicitly.
    view->syncNow();
    EXPECT_EQ(bar().fontButton()->text(), QStringLiteral("Elsewhere Sans"));

    // A note at the top of the view gets its bar below it.
    note->setPositionY(-10);
    view->syncNow();
    // At -10 with a height of 44 the note ends at 34; the 1 allows for rounding.
    EXPECT_GE(bar().geometry().top(), 34 - 1);
}

TEST_F(CommentStyleBar, NoBarForANoteOutOfTheViewNorForATrashedNote)
{
    auto note = shownNote();
    ASSERT_NE(view->commentStyleToolbar(), nullptr);
    // Wholly above the view, still selected: the bar goes with it and comes back with it.
    note->setPositionY(-500);
    view->syncNow();
    EXPECT_EQ(view->commentStyleToolbar(), nullptr);
    note->setPositionY(200);
    view->syncNow();
    ASSERT_NE(view->commentStyleToolbar(), nullptr);

    // In the Trash shown on the canvas the note can only be restored.
    note->setTrashedAt(clock.now());
    load();
    vm->setExplorerTarget(ExplorerTarget::trash());
    settle();
    select({note});
    // Shows that the note is on the canvas, so the missing toolbar is due to the Trash and not to
    // a note that is not shown.
    ASSERT_TRUE(view->layerTree().node(note->id()));
    EXPECT_EQ(view->commentStyleToolbar(), nullptr);
}

TEST_F(CommentStyleBar, ABarBesideANoteNearTheLeftEdgeLeavesTheNoteUncovered)
{
    // No room above or below: the bar goes to the right, by its own width.
    auto note = shownNote({20, 40, 160, 520});
    const QRect shown(20, 40, 160, 520);
    const QRect drawn = bar().geometry();
    // Guards the test itself: with a narrower toolbar, a position worked out from the placement
    // size would pass unnoticed.
    EXPECT_GT(drawn.width(), 340) << "the bar is wider than the placement size";
    // QRect::right() is the last pixel inside, 20 + 160 - 1 = 179, so the toolbar has to start at
    // 193 or further right.
    EXPECT_GE(drawn.left(), shown.right() + 14);
    EXPECT_FALSE(drawn.intersects(shown));
}

// Two clicks bring each flag back to where it was, so the buttons do not affect one another's
// case. Style changes must leave both the undo history and the update time alone.
TEST_F(CommentStyleBar, TogglesWriteTheNoteWithoutHistoryAndBackAgain)
{
    auto note = shownNote();
    const int entries = vm->canvasHistory().undoCount();
    const QDateTime updated = note->updatedAt();
    struct Case {
        QToolButton* button;
        std::function<bool()> value;
    };
    // The button pointers are fetched once and clicked repeatedly, which relies on the toolbar
    // surviving the changes it makes itself.
    const std::vector<Case> cases = {
        {bar().boldButton(), [&] { return note->commentIsBold(); }},
        {bar().italicButton(), [&] { return note->commentIsItalic(); }},
        {bar().underlineButton(), [&] { return note->commentIsUnderline(); }},
    };
    for (const auto& c : cases) {
        const bool before = c.value();
        c.button->click();
        EXPECT_NE(c.value(), before);
        c.button->click();
        EXPECT_EQ(c.value(), before);
    }
    EXPECT_EQ(vm->canvasHistory().undoCount(), entries);
    EXPECT_EQ(note->updatedAt(), updated);
}

TEST_F(CommentStyleBar, CornerAndAlignmentPopoversWriteTheChosenRowAndLetScrollingBack)
{
    auto note = shownNote();
    // Style 0 is Small, the value a new note has, which is why Small is the row expected to carry
    // the checkmark.
    EXPECT_EQ(note->commentCornerStyle(), 0);
    bar().cornerButton()->click();
    ASSERT_EQ(bar().openPopover(), CommentStyleToolbar::Popover::corner);
    // While a popover is open the canvas must not scroll underneath it; the flag is checked again
    // after each way of closing.
    EXPECT_TRUE(vm->canvasState().isUIBlockingScroll());
    QWidget* popover = bar().popoverWidget();
    EXPECT_EQ(popover->width(), 140);
    // The current style (Small) carries the checkmark, and only it.
    EXPECT_NE(row(popover, QStringLiteral("Small"))->findChild<QLabel*>(QStringLiteral("checkmark")), nullptr);
    EXPECT_EQ(popover->findChildren<QLabel*>(QStringLiteral("checkmark")).size(), 1);
    savePicture(*popover, QStringLiteral("corner-popover.png"));
    row(popover, QStringLiteral("None"))->click();
    // Deferred deletes normally wait for the event loop, which does not run here, so they are
    // carried out by hand before the state is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(note->commentCornerStyle(), 3); // None is 3, not the record default
    EXPECT_EQ(bar().openPopover(), CommentStyleToolbar::Popover::none);
    EXPECT_FALSE(vm->canvasState().isUIBlockingScroll());

    bar().alignmentButton()->click();
    row(bar().popoverWidget(), QStringLiteral("Center"))->click();
    EXPECT_EQ(note->commentAlignment(), QStringLiteral("center"));

    // The same button again closes its popover.
    bar().fontButton()->click();
    // This popover is closed without choosing anything, so closing has to release the scroll block
    // by itself, not just picking a row.
    ASSERT_EQ(bar().openPopover(), CommentStyleToolbar::Popover::font);
    auto* list = bar().popoverWidget()->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), QSize(320, 420));
    bar().fontButton()->click();
    EXPECT_EQ(bar().openPopover(), CommentStyleToolbar::Popover::none);
    EXPECT_FALSE(vm->canvasState().isUIBlockingScroll());
}

// A bolder, slanted or other face makes the text wider: the note grows to
// hold it, and never shrinks below a width given by hand.
TEST_F(CommentStyleBar, ANoteWidensForAWiderFaceButNeverShrinks)
{
    auto note = shownNote();
    note->setCommentFontSize(30);
    const QString text = QStringLiteral("Note on the left corner");
    note->setContent(text.toUtf8());
    // Fits the note to the plain face first, so the width is exact and a wider face has to push it
    // out.
    vm->fitCommentCardWidth(note);
    const double plain = note->width();
    // Reads the note's bold and italic flags at the time of the call, so it gives the width needed
    // by whatever face is set then.
    const auto fitted = [&] {
        return CommentMetrics::fittedWidth(text, CommentMetrics::font(note->commentFontName(), 30, note->commentIsBold(),
                                                                      note->commentIsItalic()),
                                           30);
    };

    bar().boldButton()->click();
    EXPECT_GT(note->width(), plain);
    EXPECT_EQ(note->width(), fitted());
    bar().italicButton()->click();
    // The width for bold and italic together, the widest reached by the buttons. Turning both off
    // needs less room, yet the note must stay at this width.
    const double styled = note->width();
    EXPECT_EQ(styled, fitted());
    bar().boldButton()->click();
    bar().italicButton()->click();
    EXPECT_EQ(note->width(), styled) << "plain again, the note keeps its room";

    // More than any of these faces needs, so no toggle may change it in either direction.
    note->setWidth(900);
    bar().boldButton()->click();
    EXPECT_EQ(note->width(), 900);
    bar().underlineButton()->click();
    EXPECT_EQ(note->width(), 900);
}

TEST_F(CommentStyleBar, AFamilyFromTheListIsWrittenAndShown)
{
    auto note = shownNote();
    bar().fontButton()->click();
    auto* list = bar().popoverWidget()->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->count(), 0);
    // Copied before the click, because choosing a family may close the popover and take the list
    // with it.
    const QString family = list->item(0)->text();
    // Emitting the signal stands in for a mouse click, so the row needs no scrolling into view or
    // screen position.
    emit list->itemClicked(list->item(0));
    EXPECT_EQ(note->commentFontName(), family);
    EXPECT_EQ(bar().fontButton()->text(), family);
}

TEST_F(CommentStyleBar, TypingInTheFontListHighlightsTheMatchAndReturnChoosesIt)
{
    auto note = shownNote();
    bar().fontButton()->click();
    QWidget* popover = bar().popoverWidget();
    auto* list = popover->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->count(), 2);
    // A family far down the list, typed by its first letters.
    const QListWidgetItem* wanted = list->item(list->count() - 1);
    const QString family = wanted->text();
    EXPECT_EQ(QApplication::focusWidget(), list) << "keys reach the list at once";
    // Only the first word, cut to six letters, so no space is typed. Several families can share
    // that beginning, which is why the match is checked by its prefix and not against the wanted
    // family.
    const QString typed = family.section(QLatin1Char(' '), 0, 0).left(6);
    QTest::keyClicks(list, typed);
    const QListWidgetItem* highlighted = list->currentItem();
    ASSERT_NE(highlighted, nullptr);
    EXPECT_TRUE(highlighted->text().startsWith(typed, Qt::CaseInsensitive));
    EXPECT_EQ(list->selectedItems(), QList<QListWidgetItem*>{const_cast<QListWidgetItem*>(highlighted)})
        << "the row found is highlighted";
    // Kept as text, since the item belongs to a list that Return closes.
    const QString chosen = highlighted->text();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(note->commentFontName(), chosen);
    EXPECT_EQ(bar().fontButton()->text(), chosen);
    // Lets the closed popover be destroyed, so the next click on the button opens a new one with a
    // new list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(bar().openPopover(), CommentStyleToolbar::Popover::none);

    // Opened again, the list starts on the note's family.
    bar().fontButton()->click();
    list = bar().popoverWidget()->findChild<QListWidget*>();
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->text(), chosen);
    EXPECT_TRUE(list->currentItem()->isSelected());
}

TEST_F(CommentStyleBar, ColourMenusWriteChipsAndTheClearChip)
{
    auto note = shownNote();
    // The argument picks what the menu writes: false the text colour, true the background. A new
    // menu is built for every pick.
    auto menu = bar().buildColorMenu(false);
    pickChip(*menu, QStringLiteral("#EF4444"));
    EXPECT_EQ(note->commentTextColorHex(), QStringLiteral("#EF4444"));
    menu = bar().buildColorMenu(false);
    pickChip(*menu, clearColorChip);
    // Clearing the text colour writes white, while clearing the background removes the value
    // altogether.
    EXPECT_EQ(note->commentTextColorHex(), QStringLiteral("#FFFFFF"));

    menu = bar().buildColorMenu(true);
    pickChip(*menu, QStringLiteral("#3B82F6"));
    EXPECT_EQ(note->commentBackgroundColorHex(), QStringLiteral("#3B82F6"));
    menu = bar().buildColorMenu(true);
    pickChip(*menu, clearColorChip);
    EXPECT_FALSE(note->commentBackgroundColorHex().has_value()); // absent, not empty
}

TEST(CommentStyleBarIcons, EveryCornerStyleIsAWholeOutlineOfItsOwn)
{
    // At the popover's 14 points and the bar's 14 × 1.2.
    for (const double size : {14.0, 16.8}) {
        SCOPED_TRACE(size);
        const auto icon = [size](qint64 style) {
            return CommentStyleToolbar::cornerIcon(style, size, Qt::white).toImage();
        };
        // Above 100 of 255 counts as drawn, so faint pixels from smoothing the edges are ignored.
        const auto lit = [](const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)) > 100; };
        // Counts the pixels whose alpha differs by more than 60. Both images must have the same
        // size, as the second is read at the first one's coordinates.
        const auto differing = [](const QImage& a, const QImage& b) {
            int n = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    n += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 60 ? 1 : 0;
            return n;
        };
        // How far in from the top-left corner, along the diagonal, the outline starts.
        const auto cornerDepth = [&lit](const QImage& image) {
            for (int i = 0; i < image.width(); ++i) {
                if (lit(image, i, i))
                    return i;
            }
            return image.width();
        };
        // Below any possible depth, so the first style passes even when its outline starts at
        // pixel 0.
        int lastDepth = -1;
        // None, Small, Rounded, Capsule.
        for (qint64 style : {3, 0, 1, 2}) {
            SCOPED_TRACE(style);
            const QImage image = icon(style);
            const int w = image.width();
            const int h = image.height();
            // Closed all round: the middle row meets the outline at both ends, the middle column too.
            bool left = false, right = false, top = false, bottom = false;
            // The sides must lie within three pixels of the left and right edges.
            for (int i = 0; i < 3; ++i) {
                left = left || lit(image, i, h / 2);
                right = right || lit(image, w - 1 - i, h / 2);
            }
            // Top and bottom are searched almost to the middle, because an outline may be lower
            // than the icon is tall. For a height of 14 that is rows 0 to 5 and their mirror
            // images, which leaves the centre to the hollow check.
            for (int y = 0; y < h / 2 - 1; ++y) {
                top = top || lit(image, w / 2, y);
                bottom = bottom || lit(image, w / 2, h - 1 - y);
            }
            EXPECT_TRUE(left && right && top && bottom) << left << right << top << bottom;
            // Hollow: the middle is not drawn.
            EXPECT_FALSE(lit(image, w / 2, h / 2));
            // None, Small and Rounded: each rounder than the one before.
            if (style != 2) {
                const int depth = cornerDepth(image);
                EXPECT_GT(depth, lastDepth);
                lastDepth = depth;
            }
        }
        // Each tells apart from the next at a glance, in more than a few pixels.
        for (qint64 style : {3, 0, 1}) {
            // Follows the order of the popover and not of the numbers: 3 is followed by 0, then 1,
            // then 2.
            const qint64 next = style == 3 ? 0 : style + 1;
            EXPECT_GE(differing(icon(style), icon(next)), 8) << style << " and " << next;
        }
        // An unknown style is drawn as None.
        EXPECT_EQ(icon(7), icon(3));
    }
}

TEST(CommentStyleBarIcons, WhiteAndClearChipsShowOnALightMenu)
{
    for (bool lightMenu : {true, false}) {
        QWidget menu;
        QPalette palette = menu.palette();
        // Lightness runs from 0 to 255. Against 246 a border has to be darker than 206 to pass,
        // and against 40 it has to be lighter than 80, so one fixed colour must lie between the
        // two.
        palette.setColor(QPalette::Window, lightMenu ? QColor(246, 246, 246) : QColor(40, 40, 40));
        menu.setPalette(palette);
        // Fills the grab with the menu's colour behind the chips, which is what the borders are
        // compared with.
        menu.setAutoFillBackground(true);
        menu.resize(40, 20);
        auto* white = new ColorChip(QStringLiteral("#FFFFFF"), false, &menu);
        auto* clear = new ColorChip(clearColorChip, false, &menu);
        // The white chip stays at 0, so the left edges are at the 0 and 20 sampled below.
        clear->move(20, 0);
        const QImage shot = menu.grab().toImage();
        const QColor back = palette.color(QPalette::Window);
        // The border, half-way down each chip's left edge, stands apart from the menu.
        for (int x : {0, 20}) {
            const QColor border = shot.pixelColor(x, 8);
            EXPECT_GT(std::abs(border.lightness() - back.lightness()), 40)
                << (lightMenu ? "light" : "dark") << " menu, chip at " << x;
        }
        Q_UNUSED(white);
    }
}

TEST_F(CommentStyleBar, PopoversAndColourMenusAreDarkAndRoundedWhateverTheAppearance)
{
    const QPalette before = QApplication::palette();
    // The palette belongs to the whole application. The guard puts it back even when an assertion
    // leaves the test early, so later tests do not run in the light one.
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
    QApplication::setPalette(AppearanceController::palette(ColorScheme::light));
    shownNote();
    // Checks the text as well as the background, since dark text on a dark popover would be
    // unreadable.
    const auto dark = [](const QWidget& w) {
        return w.palette().color(QPalette::Window).lightnessF() < 0.3
            && w.palette().color(QPalette::WindowText).lightnessF() > 0.7;
    };
    for (QToolButton* button : {bar().fontButton(), bar().cornerButton(), bar().alignmentButton()}) {
        button->click();
        QWidget* popover = bar().popoverWidget();
        ASSERT_NE(popover, nullptr);
        EXPECT_TRUE(dark(*popover));
        // Only a popover that holds a list has these colours to check; the list and its scroll bar
        // have palettes of their own and could stay light inside a dark popover.
        if (auto* list = popover->findChild<QListWidget*>()) {
            EXPECT_LT(list->palette().color(QPalette::Base).lightnessF(), 0.3);
            EXPECT_GT(list->palette().color(QPalette::Text).lightnessF(), 0.7);
            EXPECT_TRUE(dark(*list->verticalScrollBar()));
        }
        // A rounded popover leaves its corner pixel out of the mask. The centre is checked too,
        // because an empty region would also leave out the corner.
        const QRegion shape = popover->mask();
        EXPECT_FALSE(shape.contains(QPoint(0, 0)));
        EXPECT_TRUE(shape.contains(popover->rect().center()));
        // The second click closes the popover, and running the deferred deletes removes it before
        // the next button opens its own.
        button->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    for (bool background : {false, true})
        EXPECT_TRUE(dark(*bar().buildColorMenu(background))) << background;
}

TEST(CommentStyleBarPopover, OpensBelowItsButtonAboveWhenNoRoomAndStaysOnTheScreen)
{
    const QRect screen(0, 0, 1280, 800);
    const QSize list(322, 422), button(80, 24);
    struct Case {
        QPoint button;
        QPoint expected;
    };
    const Case cases[] = {
        {{400, 100}, {279, 128}}, // room below: under the button, centred on it
        {{400, 600}, {279, 174}}, // none below: above it, its bottom 4 over the button
        {{0, 100}, {0, 128}},     // at the left edge: moved in
        {{1240, 100}, {958, 128}},
    };
    for (const Case& c : cases) {
        const QPoint at = CommentStyleToolbar::popoverPosition(c.button, button, list, screen);
        EXPECT_EQ(at, c.expected) << c.button.x() << "," << c.button.y();
        EXPECT_FALSE(QRect(at, list).intersects(QRect(c.button, button))) << "never over its button";
    }
    // An empty screen rectangle limits nothing, so the result is the same as in the first case and
    // not squeezed into a screen of no size.
    EXPECT_EQ(CommentStyleToolbar::popoverPosition({400, 100}, button, list, QRect()), QPoint(279, 128));
}

TEST_F(CommentStyleBar, TheFontListMarksTheNotesFamilyAndNamesEachFamilyOnce)
{
    auto note = shownNote();
    const QStringList plain = CanvasNoteLayout::plainFamilies(QFontDatabase::families());
    // Rows 0, 1 and 2 are all looked at below, with the note's family in the middle one.
    ASSERT_GT(plain.size(), 2);
    // Stored as the font database once named it, with its foundry.
    note->setCommentFontName(plain[1] + QStringLiteral(" [urw]"));
    // Selecting nothing and then the note again brings up a toolbar that has read the new font
    // name.
    select({});
    select({note});
    bar().fontButton()->click();
    auto* list = bar().popoverWidget()->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text();
    // Compares order as well as content, so a family listed twice or with its foundry would fail.
    EXPECT_EQ(shown, plain);
    // Looks for a pixel that is not fully transparent, so a row counts as unmarked whether it has
    // no icon or a blank one.
    const auto marked = [&](int row) {
        const QImage mark = list->item(row)->icon().pixmap(list->iconSize()).toImage();
        for (int y = 0; y < mark.height(); ++y)
            for (int x = 0; x < mark.width(); ++x)
                if (qAlpha(mark.pixel(x, y)) > 0)
                    return true;
        return false;
    };
    EXPECT_EQ(bar().fontButton()->text(), plain[1]);
    ASSERT_EQ(list->currentRow(), 1);
    EXPECT_TRUE(marked(1));
    EXPECT_FALSE(marked(0));
    EXPECT_FALSE(marked(2));
}

// Here the popover is not closed by its button or a choice; the whole toolbar goes away beneath
// it. If the scroll block were released only by those, the canvas would stay stuck.
TEST_F(CommentStyleBar, RemovingTheBarWithAPopoverOpenUnblocksScrolling)
{
    auto note = shownNote();
    bar().fontButton()->click();
    ASSERT_TRUE(vm->canvasState().isUIBlockingScroll());
    savePicture(*bar().popoverWidget(), QStringLiteral("font-popover.png"));
    select({});
    EXPECT_EQ(view->commentStyleToolbar(), nullptr);
    EXPECT_FALSE(vm->canvasState().isUIBlockingScroll());
}

} // namespace
} // namespace quorvane::test
