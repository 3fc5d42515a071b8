/*
 * Tests editing a comment note in place on the canvas, checking the card in memory, its stored
 * copy and what the view shows. The usual path is to make the cards, then let startEditing() load
 * them, build the view and put the note's ID into the canvas state, which opens the editor. Keys
 * are mostly sent straight to the editor widget and take effect on the card at once. Saving,
 * hiding and layer changes are checked after settle(). Leaving the editor also has effects of its
 * own, such as aligning a pending note or removing an empty one, and those are tested by each way
 * out.
 */
#include "views/canvas/CanvasViewFixture.h"

#include "views/canvas/CommentCanvasEditor.h"

#include "viewmodels/explorer/ExplorerTarget.h"

#include <QDir>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextLayout>
#include <QTest>
#include <QApplication>

#include <algorithm>
#include <cmath>
#include <functional>

namespace quorvane::test {
namespace {

// The helpers use the view and vm members of the base fixture, so key(), type() and savePicture()
// need a view to have been made first.
class CanvasNoteEditing : public CanvasViewTest {
public:
    // Does not call load() itself, so a test can go on changing the card before startEditing() or
    // load(). The frame is in canvas units and the rotation in radians.
    CardPtr note(const QString& text, QRectF frame = {100, 100, 200, 40}, double rotation = 0)
    {
        auto card = canvasCard(QStringLiteral("note"), CardType::comment, frame);
        card->setContent(text.toUtf8());
        card->setRotation(rotation);
        card->setCommentTextColorHex(QStringLiteral("#202020"));
        return card;
    }
    // The editing ID is set only once the view is shown and settled, so the view has caught up
    // with the loaded cards when it is asked to edit one. Make every card, and set any zoom or
    // offset, before calling this.
    CommentCanvasEditor& startEditing(const CardPtr& card)
    {
        load();
        makeView();
        view->show();
        settle();
        vm->canvasState().setEditingCommentID(card->id());
        settle();
        return view->noteEditor();
    }
    // Handled synchronously: when key() returns, the editor has already dealt with the press.
    // Sending to the widget directly also skips focus, so the press reaches the editor even while
    // it is hidden.
    void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, code, modifiers, text);
        QCoreApplication::sendEvent(&view->noteEditor(), &event);
    }
    void type(const QString& text)
    {
        // For an ASCII letter the key code is counted from Key_A: 'h' becomes 'H', 7 after 'A', so
        // Key_H. Any other character goes out as Key_Space but with its own text, so use this for
        // ASCII letters and spaces only.
        for (QChar c : text)
            key(c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : Qt::Key_Space, Qt::NoModifier, QString(c));
    }
    void savePicture(const QString& name)
    {
        const QString dir = QDir::temp().filePath(QStringLiteral("quorvane-note-editor"));
        // Saving a pixmap does not create missing directories. The pictures are for looking at:
        // the result of the save is not checked, so a full or read-only disk fails no test.
        QDir().mkpath(dir);
        view->grab().save(QDir(dir).filePath(name));
    }
    // The point in the editor's coordinates just after `prefix` of the note's text.
    QPointF pointAfter(const CommentCanvasEditor& editor, const QString& text, int prefix)
    {
        // Lays the text out independently of the editor but in the editor's own font, so the caret
        // position found here can be held against the one the editor finds for a click.
        QTextLayout layout(text, editor.noteFont());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Far wider than any text used here, so the line never wraps and cursorToX() covers the
        // whole prefix.
        line.setLineWidth(1e6);
        layout.endLayout();
        const double x = CommentCanvasEditor::padding + line.cursorToX(prefix);
        // The point is built in the note's own coordinates, half-way down the line, and only then
        // mapped, so rotation and zoom are both applied by cardToWidget().
        return editor.cardToWidget().map(QPointF(x, CommentCanvasEditor::padding + line.height() / 2));
    }
};

TEST_F(CanvasNoteEditing, TypingWritesTheContentAndSavesWithoutTouchingTheUpdateTimeOrHistory)
{
    auto card = note(QStringLiteral("Hello"));
    // Read before editing starts, so a change made by merely opening the editor would show as
    // well.
    const QDateTime updated = card->updatedAt();
    auto& editor = startEditing(card);
    ASSERT_TRUE(editor.isVisible());
    EXPECT_TRUE(view->layerTree().node(card->id())->hidden); // the editor draws the note
    EXPECT_TRUE(editor.geometry().contains(QRect(100, 100, 200, 40)));
    // Editing starts with the caret behind the last character, which is why the text typed next is
    // appended.
    EXPECT_EQ(editor.cursorPosition(), 5);
    // Counted after the editor has opened, so the comparison below covers the typing alone.
    const int entries = vm->canvasHistory().undoCount();

    type(QStringLiteral(" world"));
    EXPECT_EQ(card->stringContent(), QStringLiteral("Hello world"));
    EXPECT_EQ(card->updatedAt(), updated);
    EXPECT_EQ(vm->canvasHistory().undoCount(), entries);
    // The card in memory has changed already; the stored copy is only compared once pending work
    // has run.
    settle();
    EXPECT_EQ(stored(card->id())->stringContent(), QStringLiteral("Hello world"));

    key(Qt::Key_Return);
    EXPECT_FALSE(vm->canvasState().editingCommentID());
    EXPECT_EQ(card->stringContent(), QStringLiteral("Hello world")); // Return inserts nothing
    settle();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_FALSE(view->layerTree().node(card->id())->hidden);
}

// Each case starts with "abc" and the caret at 3. The checks follow the keys without settling, so
// both the text and the end of editing must take effect synchronously.
TEST_F(CanvasNoteEditing, EditingKeys)
{
    struct Case {
        const char* name;
        // Takes the fixture as an argument, so the table's lambdas need no capture to reach key()
        // and type().
        std::function<void(CanvasNoteEditing&)> keys;
        QString expected;
        bool stillEditing;
    };
    const std::vector<Case> cases = {
        {"tab does nothing", [](CanvasNoteEditing& t) { t.key(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")); },
         QStringLiteral("abc"), true},
        {"ctrl+a then typing replaces",
         [](CanvasNoteEditing& t) {
             t.key(Qt::Key_A, Qt::ControlModifier);
             t.type(QStringLiteral("x"));
         },
         QStringLiteral("x"), true},
        {"ctrl+shift+a selects all too",
         [](CanvasNoteEditing& t) {
             t.key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
             t.key(Qt::Key_Backspace);
         },
         QString(), true},
        {"backspace and left",
         [](CanvasNoteEditing& t) {
             // Left moves the caret from 3 to 2, so Backspace removes the "b" and leaves "ac".
             t.key(Qt::Key_Left);
             t.key(Qt::Key_Backspace);
         },
         QStringLiteral("ac"), true},
        {"undo inside the edit",
         [](CanvasNoteEditing& t) {
             t.type(QStringLiteral("d"));
             t.key(Qt::Key_Z, Qt::ControlModifier);
         },
         QStringLiteral("abc"), true},
        {"escape ends", [](CanvasNoteEditing& t) { t.key(Qt::Key_Escape); }, QStringLiteral("abc"), false},
        {"control characters are dropped",
         [](CanvasNoteEditing& t) { t.key(Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\x01")); },
         QStringLiteral("abc"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's view goes before the next card is made; startEditing() then builds a
        // new one.
        view.reset();
        auto card = note(QStringLiteral("abc"));
        startEditing(card);
        c.keys(*this);
        // A note without content and one with empty text count as the same here, which the
        // select-all and Backspace case relies on.
        EXPECT_EQ(card->stringContent().value_or(QString()), c.expected);
        EXPECT_EQ(vm->canvasState().editingCommentID().has_value(), c.stillEditing);
    }
}

// Qt widgets by default move the focus on Tab, which would take it out of the note. Here real
// focus is needed, unlike in the tests that use key().
TEST_F(CanvasNoteEditing, TabKeepsTheFocusInTheNoteBeingEdited)
{
    auto card = note(QStringLiteral("abc"));
    auto& editor = startEditing(card);
    view->activateWindow();
    // A widget has focus only while its window is active, so without this wait the check after
    // setFocus() could fail for reasons unrelated to Tab.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    editor.setFocus();
    ASSERT_TRUE(editor.hasFocus());
    // Qt reports Shift+Tab as Key_Backtab, so both directions are covered.
    for (int key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        QTest::keyClick(&editor, Qt::Key(key));
        EXPECT_TRUE(editor.hasFocus()) << QApplication::focusWidget();
    }
    EXPECT_TRUE(vm->canvasState().editingCommentID().has_value());
    EXPECT_EQ(card->stringContent().value_or(QString()), QStringLiteral("abc"));
}

TEST_F(CanvasNoteEditing, FontFollowsTheNoteHeightInCanvasUnits)
{
    // The first three pairs fit (height - 16) / 1.2: 40 gives 24 / 1.2 = 20, 100 gives 70 and 17.2
    // gives exactly 1. A height of 10 would come out at -5, so 1 is the floor, and an infinite
    // height falls back to 1 as well.
    const std::vector<std::pair<double, double>> cases = {{40, 20}, {100, 70}, {17.2, 1}, {10, 1}, {qInf(), 1}};
    for (const auto& [height, px] : cases)
        EXPECT_NEAR(CommentCanvasEditor::fontPixelSize(height), px, 1e-9) << height;

    // At zoom 0.5 the note and its text both take half the room on screen.
    auto card = note(QStringLiteral("Zoom"), {0, 0, 200, 40});
    vm->canvasState().setCanvasScale(0.5);
    auto& editor = startEditing(card);
    // The font holds points, so they are turned back into pixels at 72 points to the inch. The
    // result is 20, the size for height 40 without the zoom: the zoom lives in cardToWidget(), and
    // scaling the font too would apply it twice.
    EXPECT_NEAR(editor.noteFont().pointSizeF() * editor.logicalDpiY() / 72.0, 20, 1e-6);
    // cardToWidget() ends in the editor's coordinates; adding the editor's position gives the
    // view's. 200 x 40 at zoom 0.5 is 100 x 20.
    const QRectF onScreen = editor.cardToWidget().mapRect(QRectF(0, 0, 200, 40)).translated(editor.pos());
    EXPECT_NEAR(onScreen.width(), 100, 1e-6);
    EXPECT_NEAR(onScreen.height(), 20, 1e-6);
}

TEST_F(CanvasNoteEditing, ClicksAndInputMethodMapThroughARotatedZoomedNote)
{
    vm->canvasState().setCanvasScale(2.0);
    vm->canvasState().setCanvasOffset({50, 20});
    auto card = note(QStringLiteral("Hello"), {100, 100, 200, 40}, M_PI / 2);
    auto& editor = startEditing(card);
    ASSERT_TRUE(editor.isVisible());

    // A click just after "He", through the note's rotation and the zoom.
    const QPointF at = pointAfter(editor, QStringLiteral("Hello"), 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, editor.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&editor, &press);
    // Ends the press, so the events that follow are not taken in the middle of a drag.
    QMouseEvent up(QEvent::MouseButtonRelease, at, editor.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QCoreApplication::sendEvent(&editor, &up);
    EXPECT_EQ(editor.cursorPosition(), 2);

    // Composing shows a preedit without writing it; committing writes.
    QInputMethodEvent compose(QStringLiteral("ka"), {});
    QCoreApplication::sendEvent(&editor, &compose);
    EXPECT_EQ(editor.preeditText(), QStringLiteral("ka"));
    EXPECT_EQ(card->stringContent(), QStringLiteral("Hello"));
    // Rotated a quarter turn, the caret rectangle lies across: wide, not tall.
    const QRectF caret = editor.inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    EXPECT_GT(caret.width(), 4 * caret.height());
    // One pixel of slack on each side allows for toAlignedRect(), which rounds outwards.
    EXPECT_TRUE(editor.rect().adjusted(-1, -1, 1, 1).contains(caret.toAlignedRect()));
    savePicture(QStringLiteral("rotated-preedit.png"));

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\u304b"));
    QCoreApplication::sendEvent(&editor, &commit);
    EXPECT_EQ(card->stringContent(), QStringLiteral("He\u304bllo"));
    EXPECT_TRUE(editor.preeditText().isEmpty());
    // The caret stood at 2 and one character was committed there, so it is now at 3, and the input
    // method must be told the same.
    EXPECT_EQ(editor.inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);
    EXPECT_EQ(editor.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("He\u304bllo"));

    // A click in the corner of the bounds, outside the rotated note, is the canvas's.
    QMouseEvent corner(QEvent::MouseButtonPress, QPointF(1, 1), editor.mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&editor, &corner);
    // The editor must leave such a press alone, so its caret stays at 3 instead of jumping to the
    // nearest character.
    EXPECT_EQ(editor.cursorPosition(), 3);
    EXPECT_FALSE(vm->canvasState().editingCommentID()) << "the canvas took the press on empty canvas";
}

TEST_F(CanvasNoteEditing, RequestsApplyOnlyToTheirOwnNote)
{
    auto card = note(QStringLiteral("abc"));
    const QUuid other = QUuid::createUuid();
    // Set before the editor opens, so this also covers a request that is already waiting when
    // editing starts.
    vm->canvasState().setCommentEditRequest(CanvasState::CommentEditRequest{other, CanvasState::CommentEditRequest::Mode::selectAll()});
    auto& editor = startEditing(card);
    ASSERT_TRUE(vm->canvasState().commentEditRequest());
    EXPECT_EQ(vm->canvasState().commentEditRequest()->id, other); // untouched
    EXPECT_EQ(editor.anchorPosition(), editor.cursorPosition());

    // Checked without settling: a request for the note being edited is applied and cleared as soon
    // as it is set. Anchor 0 and caret 3 select all of "abc".
    vm->canvasState().setCommentEditRequest(CanvasState::CommentEditRequest{card->id(), CanvasState::CommentEditRequest::Mode::selectAll()});
    EXPECT_FALSE(vm->canvasState().commentEditRequest());
    EXPECT_EQ(editor.anchorPosition(), 0);
    EXPECT_EQ(editor.cursorPosition(), 3);
}

// Both notes point at the same target and wait for alignment, so the two ways of leaving an edit
// can be compared within one session of the editor.
TEST_F(CanvasNoteEditing, OnlyReturnOrEscapeAlignsAPendingNote)
{
    auto target = canvasCard(QStringLiteral("target"), CardType::image, {0, 300, 400, 100});
    auto first = note(QStringLiteral("one"));
    first->setCommentTargetID(target->id());
    first->setCommentAutoAlignPending(true);
    auto second = note(QStringLiteral("two"), {500, 100, 200, 40});
    second->setCommentTargetID(target->id());
    second->setCommentAutoAlignPending(true);
    startEditing(first);

    // Something else moves the edit on: no alignment on that path.
    vm->canvasState().setEditingCommentID(second->id());
    settle();
    EXPECT_TRUE(first->commentAutoAlignPending());
    EXPECT_EQ(view->noteEditor().noteID(), second->id());
    EXPECT_EQ(second->stringContent(), QStringLiteral("two"));

    // The same editor has moved on to the second note, so the key ends that edit.
    key(Qt::Key_Escape);
    EXPECT_FALSE(second->commentAutoAlignPending());
    // The target spans 0 to 400, so its middle is at 200. Comparing centres keeps the check valid
    // whatever width the note ends up with.
    EXPECT_NEAR(second->positionX() + second->width() / 2, 200, 1e-6);
}

// The note has text when it is deleted, so the editor has to close because its note is gone, not
// because the note was left empty.
TEST_F(CanvasNoteEditing, ANoteDeletedWhileEditedClosesTheEditor)
{
    auto card = note(QStringLiteral("abc"));
    auto& editor = startEditing(card);
    type(QStringLiteral("d"));
    select({card});
    view->deleteSelection();
    settle();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_FALSE(editor.isEditing());
}

TEST_F(CanvasNoteEditing, ANoteLeftEmptyGoesWithoutAnUndoStepWhicheverWayItIsLeft)
{
    const struct {
        const char* way;
        std::function<void()> leave;
    } ways[] = {
        {"Escape", [this] { key(Qt::Key_Escape); }},
        {"Return", [this] { key(Qt::Key_Return); }},
        {"a click on the empty canvas",
         [this] {
             // Clear of the kept note, which covers 40 to 160 across and 40 to 80 down.
             press({30, 560});
             release({30, 560});
         }},
    };
    // A bystander that must outlive all the rounds, so that removing too much would show.
    auto kept = note(QStringLiteral("kept"), {40, 40, 120, 40});
    load();
    makeView();
    view->show();
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        view->addTextNote();
        settle();
        const auto id = vm->canvasState().editingCommentID();
        ASSERT_TRUE(id);
        ASSERT_TRUE(view->noteEditor().isVisible());
        // Taken while the note still has a node; once it has been left there is nothing to ask.
        const QPointF centre = view->layerTree().node(*id)->frame.center();
        // Counted after the note was added, so leaving it must neither add an undo step nor take
        // one away.
        const int entries = vm->canvasHistory().undoCount();

        way.leave();
        settle();
        EXPECT_FALSE(view->noteEditor().isVisible());
        EXPECT_FALSE(view->layerTree().node(*id));
        EXPECT_TRUE(std::none_of(vm->canvasCards().begin(), vm->canvasCards().end(),
                                 [&id](const CardPtr& c) { return c->id() == *id; }));
        EXPECT_EQ(vm->canvasHistory().undoCount(), entries);
        // Where it stood, a click finds nothing to select.
        press(centre);
        release(centre);
        settle();
        EXPECT_TRUE(vm->selectedCardIDs().isEmpty());
    }
    EXPECT_TRUE(view->layerTree().node(kept->id()));
}

// The other side of removing empty notes: one with text stays, and an empty one that was put in
// the Trash while being edited is not erased from the store when its edit ends.
TEST_F(CanvasNoteEditing, ANoteWithTextOrInTheTrashStaysWhenEditingEnds)
{
    load();
    makeView();
    view->show();
    view->addTextNote();
    settle();
    const auto written = vm->canvasState().editingCommentID();
    ASSERT_TRUE(written);
    type(QStringLiteral("hi"));
    key(Qt::Key_Escape);
    settle();
    ASSERT_TRUE(view->layerTree().node(*written));

    view->addTextNote();
    settle();
    const auto trashed = vm->canvasState().editingCommentID();
    // Makes sure that a second note was created and the editor did not just return to the first.
    ASSERT_TRUE(trashed && trashed != written);
    auto card = vm->currentCard(*trashed);
    select({card});
    view->deleteSelection();
    settle();
    EXPECT_TRUE(card->trashedAt());
    EXPECT_TRUE(stored(*trashed));
}

// The Trash shown on the canvas lists trashed notes, but one can only be
// restored: no way into the editor opens it, and typing changes nothing.
TEST_F(CanvasNoteEditing, ATrashedNoteShownInTheTrashIsNeverEdited)
{
    const struct {
        const char* way;
        std::function<void(const CardPtr&)> begin;
    } ways[] = {
        {"a click on the selected note",
         [this](const CardPtr& card) {
             select({card});
             // Inside the note, which covers 100 to 300 across and 100 to 140 down.
             press({150, 120});
             release({150, 120});
         }},
        {"a double click on the unselected note",
         [this](const CardPtr&) {
             for (int i = 0; i < 2; ++i) {
                 press({150, 120});
                 release({150, 120});
             }
         }},
        {"asked for directly",
         [this](const CardPtr& card) { vm->canvasState().setEditingCommentID(card->id()); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        view.reset();
        auto card = note(QStringLiteral("kept"));
        card->setTrashedAt(clock.now());
        load();
        vm->setExplorerTarget(ExplorerTarget::trash());
        makeView();
        view->show();
        settle();
        // Each way starts with nothing selected, so the unselected case really is one and the
        // first way makes its own selection.
        vm->setSelectedCardIDs({});
        settle();
        ASSERT_TRUE(view->layerTree().node(card->id()));

        way.begin(card);
        settle();
        EXPECT_FALSE(vm->canvasState().editingCommentID());
        EXPECT_FALSE(vm->canvasState().commentEditRequest());
        EXPECT_FALSE(view->noteEditor().isVisible());
        EXPECT_FALSE(view->layerTree().node(card->id())->hidden); // not drawn as being edited
        // type() reaches the editor although it is hidden, so the editor itself has to refuse the
        // keys.
        type(QStringLiteral("ZZ"));
        settle();
        EXPECT_EQ(card->stringContent(), QStringLiteral("kept"));
        EXPECT_EQ(stored(card->id())->stringContent(), QStringLiteral("kept"));
        EXPECT_TRUE(card->trashedAt());
    }
}

// Return on a selected note fits its width to its text; on a trashed note
// shown in the Trash it writes nothing, in memory or in the store.
TEST_F(CanvasNoteEditing, ReturnOnASelectedNoteFitsItsWidthUnlessTheNoteIsTrashed)
{
    for (const bool trashed : {false, true}) {
        SCOPED_TRACE(trashed ? "trashed" : "live");
        view.reset();
        // 600 is far more than "kept" needs, so fitting has to make the note narrower and a width
        // left alone is easy to tell apart.
        auto card = note(QStringLiteral("kept"), {100, 100, 600, 40});
        if (trashed)
            card->setTrashedAt(clock.now());
        load();
        if (trashed)
            vm->setExplorerTarget(ExplorerTarget::trash());
        makeView();
        view->show();
        settle();
        select({card});
        ASSERT_EQ(vm->selectedCardIDs().size(), 1);
        // Sent to the view and not through key(), which would hand the press to the note editor.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &press);
        settle();
        if (trashed) {
            EXPECT_EQ(card->width(), 600);
            EXPECT_EQ(stored(card->id())->width(), 600);
        } else {
            EXPECT_LT(card->width(), 600);
            EXPECT_EQ(stored(card->id())->width(), card->width());
        }
    }
}

TEST_F(CanvasNoteEditing, LooksLikeTheNoteWithASelection)
{
    vm->canvasState().setCanvasScale(1.5);
    auto card = note(QStringLiteral("Moodboard ideas"), {60, 60, 260, 44});
    card->setCommentBackgroundColorHex(QStringLiteral("#FFF4B8"));
    auto tilted = note(QStringLiteral("Tilted"), {120, 200, 160, 40}, -0.21);
    tilted->setCommentBackgroundColorHex(QStringLiteral("#D6F0FF"));
    auto& editor = startEditing(card);
    // "Moodboard ideas" has 15 characters and the caret starts at the end, so five steps left
    // select "ideas" and leave the caret at 10.
    key(Qt::Key_Left, Qt::ShiftModifier);
    key(Qt::Key_Left, Qt::ShiftModifier);
    key(Qt::Key_Left, Qt::ShiftModifier);
    key(Qt::Key_Left, Qt::ShiftModifier);
    key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(editor.cursorPosition(), 10);
    savePicture(QStringLiteral("selection.png"));
    const QImage shot = view->grab().toImage();
    // The note's background is painted where the note lies.
    EXPECT_EQ(shot.pixelColor(QPoint(100, 95)).name(), QStringLiteral("#fff4b8"));

    vm->canvasState().setEditingCommentID(tilted->id());
    settle();
    // The switch must put the caret at the end of the new note and drop the old selection, or the
    // text would not come out as "Tilted note".
    type(QStringLiteral(" note"));
    savePicture(QStringLiteral("tilted.png"));
    EXPECT_EQ(tilted->stringContent(), QStringLiteral("Tilted note"));
}

} // namespace
} // namespace quorvane::test
