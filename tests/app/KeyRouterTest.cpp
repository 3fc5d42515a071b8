/*
 * Drives a key router with simulated key presses and checks which command, notification or window
 * call results, and whether the focused widget still gets the key. The fixture sets up a board of
 * four cards, a window with a line edit and a key-counting widget, and commands that merely append
 * to a log, while a fake windows object records the calls made on it. A table of cases sends
 * single presses through one shared test body. The tests after it cover what one press cannot
 * show: sequences, window activation, native key codes and Qt's own shortcut handling.
 */
#include "FakeShellWindows.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"

#include "app/AppCommands.h"
#include "app/KeyRouter.h"
#include "app/ShortcutManager.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/settings/Defaults.h"
#include "platform/store/StoreUndoManager.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "platform/x11/KeyCodes.h"
#include "support/NullServices.h"
#include "support/CaseNames.h"
#include "support/TempDir.h"
#include "views/settings/ControlsSettingsTab.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace quorvane::test {
namespace {

// Counts the key presses that reach it.
class KeyCountingWidget final : public QWidget {
public:
    // Strong focus lets setFocus() succeed, which press() asserts before it sends anything; a bare
    // QWidget has no focus policy of its own.
    KeyCountingWidget() { setFocusPolicy(Qt::StrongFocus); }
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++presses;
        // Accepting ends the delivery here. An ignored key event would go on to the parent widget,
        // outside what this counter sees.
        event->accept();
    }
};

// Each test gets a fresh board, router and window. Effects arrive over two channels, the log for
// commands and notifications and the fake's call list for window actions, and effects() joins them
// for comparison.
class KeyRouterFixture : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        board = std::make_unique<QuorvaneViewModel>(nullptr, *defaults, center, scheduler, clock, usage,
                                                    boardServices.services());
        // The order matters, since tests pick cards by index: 0 to 2 are the images "one", "two"
        // and "three", and 3 is the comment card "note", which the preview keys are expected to
        // skip.
        QuorvaneViewModel::CardList cards;
        for (const char* name : {"one", "two", "three"}) {
            auto card = QorCard::create(CardType::image, QByteArray("x"));
            card->setName(QString::fromLatin1(name));
            cards.push_back(card);
        }
        auto note = QorCard::create(CardType::comment, QByteArray());
        note->setName(QStringLiteral("note"));
        cards.push_back(note);
        board->setSidebarCards(cards);

        // The table's single entry. The Ctrl+1 cases tell it apart from the dock rule for the same
        // key: floating, the press logs "shortcut 1"; docked, it moves the dock and this entry
        // must stay silent.
        shortcuts.registerShortcut(18, KeyCodes::commandFlag, [this] { log << QStringLiteral("shortcut 1"); });
        BoardCommands commands;
        commands.saveData = [this] { log << QStringLiteral("save"); };
        commands.saveAsData = [this] { log << QStringLiteral("saveAs"); };
        commands.pasteFromClipboard = [this] { log << QStringLiteral("paste"); };
        // Logs the card's name, so a copy of the wrong card fails the comparison and not just a
        // missing copy.
        commands.copyCard = [this](const std::shared_ptr<QorCard>& card) { log << QStringLiteral("copy ") + card->name(); };
        router = std::make_unique<KeyRouter>(*board, windows, center, undo, shortcuts, commands);
        // Without this only the shortcut table answers, as the test that switches the main rules
        // off again shows.
        router->setMainRulesEnabled(true);
        router->install();
        // Notifications go into the same log as the commands, by name. The two flip notifications
        // are not observed here; the test of the listed keys adds its own observers for them.
        for (const QString& name : {NotificationNames::pasteCommandTriggered, NotificationNames::groupSelectedCards,
                                    NotificationNames::ungroupSelectedCards, NotificationNames::toggleGrayscale,
                                    NotificationNames::undoAnnotation, NotificationNames::redoAnnotation,
                                    NotificationNames::scrollSidebarToCard})
            center.addObserver(name, nullptr, [this](const Notification& n) { log << n.name; });
        // Forgets whatever the setup itself called, so that effects() starts empty and holds just
        // what the test's presses cause.
        windows.calls.clear();

        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // Two focus targets for the same keys: a line edit, where editing keys belong to the text,
        // and a plain widget, where they are free for the board.
        edit = new QLineEdit(window.get());
        plain = new KeyCountingWidget;
        layout->addWidget(edit);
        layout->addWidget(plain);
        window->show();
        window->activateWindow();
        // Qt reports a focus object only while a window is active, so a press sent before
        // activation would fail the focus check in press().
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override
    {
        // The router goes first, while the window and the objects it was built on still exist, and
        // the base class's teardown runs last.
        router.reset();
        window.reset();
        TempDirTest::TearDown();
    }

    // One key press as the platform delivers it: the override, then the press.
    void press(QWidget* target, int qtKey, Qt::KeyboardModifiers modifiers, quint32 scanCode = 0,
               quint32 nativeModifiers = 0)
    {
        target->setFocus();
        // Catches a target that could not take the focus, for instance because another window is
        // active. A failed ASSERT returns from this helper alone, so the calling test carries on
        // and reports its own mismatches as well.
        ASSERT_EQ(QApplication::focusObject(), target);
        // The zero after the scan code is the native virtual key. With the default scan code of 0
        // the event carries no key position, and the table's cases still expect a match, so they
        // test the path that goes by the Qt key.
        QKeyEvent override(QEvent::ShortcutOverride, qtKey, modifiers, scanCode, 0, nativeModifiers);
        // Key events start out accepted. Ignoring this one first means that an accepted override
        // afterwards is somebody's answer and not the initial state.
        override.ignore();
        QApplication::sendEvent(target, &override);
        QKeyEvent keyPress(QEvent::KeyPress, qtKey, modifiers, scanCode, 0, nativeModifiers);
        // Sent whatever became of the override. Whether the press gets through to the target is
        // what the press counter measures.
        QApplication::sendEvent(target, &keyPress);
    }

    // Log entries come first and window calls second, whatever order they happened in. An expected
    // list such as "ScrollSidebarToCard", "showPreview three 0 1" therefore says nothing about
    // which of the two came first.
    QStringList effects() const { return log + windows.calls; }

public:

    // Public because the setup functions of the case table are free functions and lambdas outside
    // the class. Declaration order matters too: the scheduler takes the clock's address and later
    // members take the scheduler's, and members are destroyed in reverse, so the router goes
    // before the board and the fake windows.
    ManualClock clock;
    ManualScheduler scheduler{&clock};
    NotificationCenter center;
    UsageSignals usage;
    std::unique_ptr<Defaults> defaults;
    NullBoardServices boardServices;
    std::unique_ptr<QuorvaneViewModel> board;
    StoreUndoManager undo{&center, &scheduler};
    ShortcutManager shortcuts;
    FakeShellWindows windows;
    std::unique_ptr<KeyRouter> router;
    std::unique_ptr<QWidget> window;
    // Both widgets belong to the window through its layout, so these pointers dangle once TearDown
    // has reset it.
    QLineEdit* edit = nullptr;
    KeyCountingWidget* plain = nullptr;
    QStringList log;
};

// One row of the table: a starting state, a single press and its complete result. An empty setup
// leaves the fixture's defaults, which are a floating sidebar, no canvas mode and no preview.
struct RouteCase {
    const char* name;
    std::function<void(KeyRouterFixture&)> setup;
    bool inLineEdit;
    int key;
    Qt::KeyboardModifiers modifiers;
    // Compared as a whole with effects(), so an extra effect fails the case just as a missing one
    // does. An empty list claims that nothing happened at all.
    QStringList expected;
    // Independent of the expected effects: Ctrl+B in canvas mode is taken and does nothing, while
    // Shift+Ctrl+B does nothing and reaches the widget. It is looked at only for presses on the
    // plain widget, since a line edit counts nothing.
    bool taken; // the press never reaches the widget
};

class KeyRouterCases : public KeyRouterFixture, public ::testing::WithParamInterface<RouteCase> {};

// Setup must come before the press, since the router is expected to decide from the state it finds
// when the key arrives.
TEST_P(KeyRouterCases, Route)
{
    const RouteCase& c = GetParam();
    if (c.setup)
        c.setup(*this);
    press(c.inLineEdit ? static_cast<QWidget*>(edit) : plain, c.key, c.modifiers);
    EXPECT_EQ(effects(), c.expected);
    if (!c.inLineEdit) {
        // Exactly 0 or 1, so a key that was delivered twice would fail as well.
        EXPECT_EQ(plain->presses, c.taken ? 0 : 1);
    }
}

const auto kCtrl = Qt::ControlModifier;
const auto kShift = Qt::ShiftModifier;
const auto kNone = Qt::NoModifier;

// Many of the same keys mean something else here: Ctrl+V posts a notification instead of calling
// the paste command, and Ctrl+1 passes through although the shortcut table has an entry for it.
void canvasMode(KeyRouterFixture& f)
{
    f.windows.canvasMode = true;
}
// Makes Ctrl+1 move the dock and Ctrl+D float it. Without this setup Ctrl+1 falls to the shortcut
// table.
void docked(KeyRouterFixture& f)
{
    f.windows.mode = SidebarMode::Dock;
}

// The fixture's window as a card's own preview window, annotating.
void annotatingCardWindow(KeyRouterFixture& f)
{
    // Four pieces have to agree: the card's window, the card it shows, the window that is
    // annotating and the board's own annotating flag.
    f.windows.perCardWindow = f.window.get();
    f.windows.perCardCard = f.board->sidebarCards()[0]->id();
    f.windows.annotatingWindow = f.window.get();
    f.board->setIsAnnotating(true);
}

// Neighbouring rows differ in one thing, such as a modifier, the focus or a mode, so a failure
// points at the rule that slipped. Rows that expect no effect matter as much as the others: they
// separate keys that are swallowed from keys that must go on to the widget.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyRouterCases,
    ::testing::Values(
        RouteCase{"Paste", {}, false, Qt::Key_V, kCtrl, {"paste"}, true},
        RouteCase{"ShiftPasteStillPastes", {}, false, Qt::Key_V, kCtrl | kShift, {"paste"}, true},
        RouteCase{"PasteInCanvasModePosts", canvasMode, false, Qt::Key_V, kCtrl, {"PasteCommandTriggered"}, true},
        RouteCase{"LineEditKeepsSave", {}, true, Qt::Key_S, kCtrl, {}, false},
        RouteCase{"LineEditKeepsPaste", {}, true, Qt::Key_V, kCtrl, {}, false},
        RouteCase{"PreviewTextInputKeepsSave", [](KeyRouterFixture& f) { f.windows.previewTextInput = true; }, false,
                  Qt::Key_S, kCtrl, {}, false},
        RouteCase{"CommentEditingKeepsSave",
                  [](KeyRouterFixture& f) { f.board->canvasState().setEditingCommentID(QUuid::createUuid()); }, false,
                  Qt::Key_S, kCtrl, {}, false},
        RouteCase{"Save", {}, false, Qt::Key_S, kCtrl, {"save"}, true},
        RouteCase{"SaveAs", {}, false, Qt::Key_S, kCtrl | kShift, {"saveAs"}, true},
        RouteCase{"CollapseDock", {}, false, Qt::Key_B, kCtrl, {"toggleDockCollapse"}, true},
        RouteCase{"ShiftCtrlBPasses", {}, false, Qt::Key_B, kCtrl | kShift, {}, false},
        RouteCase{"CtrlBInCanvasModeIsTakenWithoutEffect", canvasMode, false, Qt::Key_B, kCtrl, {}, true},
        RouteCase{"CtrlDFloatsTheDock", docked, false, Qt::Key_D, kCtrl, {"setSidebarMode floating"}, true},
        RouteCase{"CtrlDInCanvasModeIsTakenWithoutEffect", canvasMode, false, Qt::Key_D, kCtrl, {}, true},
        RouteCase{"Ctrl1DockedMovesTheDockOnce", docked, false, Qt::Key_1, kCtrl, {"setAnchor 0"}, true},
        RouteCase{"Ctrl1FloatingGoesToTheShortcutTable", {}, false, Qt::Key_1, kCtrl, {"shortcut 1"}, true},
        RouteCase{"ShiftCtrl1MatchesNothing", {}, false, Qt::Key_1, kCtrl | kShift, {}, false},
        RouteCase{"Ctrl1InCanvasModePasses", canvasMode, false, Qt::Key_1, kCtrl, {}, false},
        RouteCase{"CanvasGroup", canvasMode, false, Qt::Key_G, kCtrl, {"Quorvane.groupSelectedCards"}, true},
        RouteCase{"CanvasUngroup", canvasMode, false, Qt::Key_G, kCtrl | Qt::AltModifier,
                  {"Quorvane.ungroupSelectedCards"}, true},
        RouteCase{"CanvasGrayscaleWithControl", canvasMode, false, Qt::Key_G, Qt::MetaModifier, {"ToggleGrayscale"}, true},
        RouteCase{"CanvasShiftCtrlGPasses", canvasMode, false, Qt::Key_G, kCtrl | kShift, {}, false},
        RouteCase{"LockedCanvasLetsCtrlGPass",
                  [](KeyRouterFixture& f) {
                      f.windows.canvasMode = true;
                      // The lock alone changes the outcome: unlocked, the same Ctrl+G in canvas
                      // mode posts the group notification and is taken.
                      f.board->canvasState().setIsCanvasLocked(true);
                  },
                  false, Qt::Key_G, kCtrl, {}, false},
        RouteCase{"OpenCanvasMenuTakesSave",
                  [](KeyRouterFixture& f) {
                      f.windows.canvasMode = true;
                      // An open menu holds the keyboard. Ctrl+S is taken, so the widget does not
                      // see it, yet the expected list is empty because nothing may be saved behind
                      // the menu.
                      f.board->canvasState().setActiveMenuType(CanvasMenuType::align);
                  },
                  false, Qt::Key_S, kCtrl, {}, true},
        RouteCase{"UndoAnnotationWhilePreviewShows", [](KeyRouterFixture& f) { f.windows.previewVisible = true; }, false,
                  Qt::Key_Z, kCtrl, {"UndoAnnotation"}, true},
        RouteCase{"RedoAnnotationWhilePreviewShows", [](KeyRouterFixture& f) { f.windows.previewVisible = true; }, false,
                  Qt::Key_Z, kCtrl | kShift, {"RedoAnnotation"}, true},
        RouteCase{"UndoInAnAnnotatingCardWindowUndoesItsShapes", annotatingCardWindow, false, Qt::Key_Z, kCtrl,
                  {"UndoAnnotation"}, true},
        RouteCase{"RedoInAnAnnotatingCardWindowRedoesItsShapes", annotatingCardWindow, false, Qt::Key_Z,
                  kCtrl | kShift, {"RedoAnnotation"}, true},
        RouteCase{"CtrlYInAnAnnotatingCardWindowRedoesItsShapes", annotatingCardWindow, false, Qt::Key_Y, kCtrl,
                  {"RedoAnnotation"}, true},
        RouteCase{"UndoInAnAnnotatingCardWindowInCanvasMode",
                  [](KeyRouterFixture& f) {
                      annotatingCardWindow(f);
                      // Set on top of the annotating state to show which wins: undo still goes to
                      // the shapes being drawn, not to the canvas.
                      f.windows.canvasMode = true;
                  },
                  false, Qt::Key_Z, kCtrl, {"UndoAnnotation"}, true},
        RouteCase{"CopyTheSelectedCard",
                  [](KeyRouterFixture& f) { f.board->setSelectedCardID(f.board->sidebarCards()[1]->id()); }, false,
                  Qt::Key_C, kCtrl, {"copy two"}, true},
        RouteCase{"CopyWithoutSelectionPasses", {}, false, Qt::Key_C, kCtrl, {}, false},
        RouteCase{"CopyOfACardThatLeftTheSidebarPasses",
                  [](KeyRouterFixture& f) { f.board->setSelectedCardID(QUuid::createUuid()); }, false, Qt::Key_C,
                  kCtrl, {}, false},
        RouteCase{"DownStepsThePreview",
                  [](KeyRouterFixture& f) {
                      f.windows.previewVisible = true;
                      // From "one" at index 0, Down goes to index 1, hence "two" in the expected
                      // call.
                      f.windows.previewCard = f.board->sidebarCards()[0]->id();
                  },
                  false, Qt::Key_Down, kNone, {"showPreview two 0 1"}, true},
        RouteCase{"DownOnTheLastCardStays",
                  [](KeyRouterFixture& f) {
                      f.windows.previewVisible = true;
                      // "three" at index 2 is the last image. The comment card follows it at index
                      // 3 but is no target, so Down neither moves on nor wraps to the start, and
                      // the key is still taken.
                      f.windows.previewCard = f.board->sidebarCards()[2]->id();
                  },
                  false, Qt::Key_Down, kNone, {}, true},
        RouteCase{"EndFromANonEligibleCard",
                  [](KeyRouterFixture& f) {
                      f.windows.previewVisible = true;
                      // The preview stands on the comment card at index 3. End picks the last
                      // eligible card, "three" at index 2, so here it moves backwards in the list.
                      f.windows.previewCard = f.board->sidebarCards()[3]->id();
                  },
                  false, Qt::Key_End, kNone, {"ScrollSidebarToCard", "showPreview three 0 1"}, true},
        RouteCase{"PlainLettersPass", {}, false, Qt::Key_A, kNone, {}, false}),
    CaseName());

// Both presses use the same letter with Super held and differ in Shift alone. The first half
// proves that the extra modifier stops the match, the second that the key works at all in this
// state, without which the first would prove nothing.
TEST_F(KeyRouterFixture, OnlyControlGTurnsThePreviewedCardGreyNotTheGhostModeKey)
{
    windows.previewVisible = true;
    windows.previewCard = board->sidebarCards()[0]->id();
    const auto card = board->sidebarCards()[0];
    // Compared against later instead of a fixed value, so the test does not depend on how a new
    // image card starts out.
    const bool before = card->isGrayscale();
    // Super+Shift+G is the ghost-mode hot key; switched off, it reaches the application.
    press(plain, Qt::Key_G, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(card->isGrayscale(), before);
    press(plain, Qt::Key_G, Qt::MetaModifier);
    EXPECT_NE(card->isGrayscale(), before);
}

TEST_F(KeyRouterFixture, UndoFromTheSidebarIsTheSharedPreviewsAndAPreviewsOwnKeysAreItsOwn)
{
    // `window` plays the sidebar; the two previews are never shown.
    QWidget shared;
    // Both previews are registered with the fake, so the router has a real choice of sender
    // between the shared window and the card's own.
    QWidget ownWindow;
    windows.previewWindow = &shared;
    windows.perCardWindow = &ownWindow;
    windows.perCardCard = board->sidebarCards()[0]->id();
    windows.previewVisible = true;
    // The fixture's log keeps just the names. The sender is recorded here because it tells which
    // window the undo is meant for.
    std::vector<std::pair<QString, const void*>> sent;
    for (const QString& name : {NotificationNames::undoAnnotation, NotificationNames::redoAnnotation})
        center.addObserver(name, nullptr, [&sent](const Notification& n) { sent.emplace_back(n.name, n.sender); });
    const struct {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        QString notice;
    } cases[] = {
        {"undo", Qt::ControlModifier, NotificationNames::undoAnnotation},
        {"redo", Qt::ControlModifier | Qt::ShiftModifier, NotificationNames::redoAnnotation},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty list, so the size check below counts the notices of its
        // own press alone.
        sent.clear();
        // Not "every preview": a card's own window annotating keeps its shapes.
        press(plain, Qt::Key_Z, c.modifiers);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].first, c.notice);
        // The sender has to be the shared preview itself. A null sender or the card's own window
        // would fail here even though the notice has the right name.
        EXPECT_EQ(sent[0].second, static_cast<const void*>(&shared));
    }
}

TEST_F(KeyRouterFixture, ADialogKeepsItsKeysFromTheWindowsBehind)
{
    // (An open menu is the journeys' to show: only X11 leaves the focus
    // object behind it while it has the keys.)
    windows.previewVisible = true;
    // With a preview showing card 0, Down would step to "two" if the dialog did not hold the keys,
    // so the silence checked below is not simply for want of anything to do.
    windows.previewCard = board->sidebarCards()[0]->id();
    // Arrows and Return in a dialog move between its buttons, not through the cards.
    QDialog dialog;
    // The layout hands the widget to the dialog, which lives on the stack and deletes it at the
    // end of the test.
    auto* button = new KeyCountingWidget;
    (new QVBoxLayout(&dialog))->addWidget(button);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    press(button, Qt::Key_Down, Qt::NoModifier);
    press(button, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(effects(), QStringList());
    // Both Down and Ctrl+S arrived at the dialog's widget: the router did not just refrain from
    // acting, it let the keys through.
    EXPECT_EQ(button->presses, 2);
    dialog.close();
    // Closing the dialog need not make the old window active at once, and press() needs an active
    // window to set the focus in.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    press(plain, Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(effects(), QStringList{QStringLiteral("showPreview two 0 1")}) << "with it gone the keys step again";
}

TEST_F(KeyRouterFixture, CapsLockAndNumLockStillMatchByPosition)
{
    // X keycodes and the Lock and NumLock (Mod2) bits of a real keyboard.
    const quint32 lockAndNumLock = 0x2 | 0x10;
    // The scan code is the X keycode of the key that virtual key 1 stands for. The lookup result
    // is dereferenced unchecked, so the key table must have an entry for it. Control appears in
    // the Qt modifiers alone, not in the native bits.
    press(plain, Qt::Key_S, Qt::ControlModifier, quint32(*KeyCodes::xKeycodeForVirtualKey(1)), lockAndNumLock);
    // A layout that puts another letter on that key still saves.
    press(plain, Qt::Key_O, Qt::ControlModifier, quint32(*KeyCodes::xKeycodeForVirtualKey(1)), lockAndNumLock);
    // Two saves from two different Qt keys: when a scan code is present, the position decides and
    // the letter does not.
    EXPECT_EQ(log, (QStringList{QStringLiteral("save"), QStringLiteral("save")}));
    EXPECT_EQ(plain->presses, 0);
}

TEST_F(KeyRouterFixture, PasteRunsOnceBesideAMenuActionWithTheSameKey)
{
    int menuPastes = 0;
    // Adding the action to the window makes its shortcut live for the focus widgets inside it, as
    // a menu entry's would be.
    auto* action = new QAction(window.get());
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    QObject::connect(action, &QAction::triggered, [&menuPastes] { ++menuPastes; });
    window->addAction(action);
    plain->setFocus();

    // keyClick is used in place of press() because it also runs Qt's shortcut matching. Events
    // sent straight to the widget would never trigger the action, and the check for a double paste
    // would pass for the wrong reason.
    QTest::keyClick(plain, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(log, QStringList{QStringLiteral("paste")});
    EXPECT_EQ(menuPastes, 0);

    // A line edit keeps its own paste: the board gets nothing, nor the menu.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    // Still the one entry from the first half, so the second Ctrl+V added nothing.
    EXPECT_EQ(log, QStringList{QStringLiteral("paste")});
    EXPECT_EQ(menuPastes, 0);
}

TEST_F(KeyRouterFixture, ShiftCtrlCTogglesCanvasModeEvenWithASelectedCard)
{
    // Built with empty board commands, so the copy logged at the end can come only from the
    // commands the router was given.
    AppCommands commands(*board, windows, center, BoardCommands{});
    commands.attachTo(window.get());
    // A selected card makes plain Ctrl+C a copy. This is the state in which Shift+Ctrl+C could be
    // mistaken for one.
    board->setSelectedCardID(board->sidebarCards()[1]->id());

    // Runs from the line edit too: unlike Ctrl+S or Ctrl+V, this combination is not left to the
    // text. The casts give the braced list a single element type.
    for (QWidget* target : {static_cast<QWidget*>(plain), static_cast<QWidget*>(edit)}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    }
    EXPECT_EQ(windows.calls, (QStringList{QStringLiteral("toggleCanvasMode"), QStringLiteral("toggleCanvasMode")}));
    EXPECT_TRUE(log.isEmpty());

    // Plain Ctrl+C still copies the selected card.
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(log, QStringList{QStringLiteral("copy two")});
    // Still the two toggles from the loop, so the plain copy did not switch canvas mode as well.
    EXPECT_EQ(windows.calls.size(), 2);
}

TEST_F(KeyRouterFixture, CanvasMenuKeysWrapAndReturnOutOfRangeKeepsItOpen)
{
    windows.canvasMode = true;
    CanvasState& canvas = board->canvasState();
    int ran = 0;
    // Three options share one counter, so the test sees how many ran, and the selection index
    // tells which one was meant.
    std::vector<CanvasMenuOption> options;
    for (int i = 0; i < 3; ++i)
        options.push_back(CanvasMenuOption{QUuid::createUuid(), QStringLiteral("option %1").arg(i), {}, [&ran] { ++ran; }});
    canvas.setMenuOptions(options);
    canvas.setActiveMenuType(CanvasMenuType::arrange);
    canvas.setMenuSelectionIndex(0);

    press(plain, Qt::Key_Up, Qt::NoModifier);
    // Up from index 0 wraps to the last of three options, index 2, and Down from there wraps back
    // to 0.
    EXPECT_EQ(canvas.menuSelectionIndex(), 2);
    press(plain, Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(canvas.menuSelectionIndex(), 0);

    // Index 7 lies past the three options, as can happen when a menu shrinks under its selection.
    // Return must then run nothing and leave the menu open.
    canvas.setMenuSelectionIndex(7);
    press(plain, Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(canvas.activeMenuType());

    canvas.setMenuSelectionIndex(1);
    // The keypad's Enter is a different Qt key and carries the keypad modifier, yet has to act
    // like Return. With a valid index it runs one option and closes the menu.
    press(plain, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(canvas.activeMenuType());
}

// The crop's end is seen in the cleared card ID. The autosave is seen as pending because nothing
// here runs the scheduler before the check.
TEST_F(KeyRouterFixture, ReturnEndsACropAndRestartsTheAutosave)
{
    board->setCroppingCardID(board->sidebarCards()[0]->id());
    press(plain, Qt::Key_Return, Qt::NoModifier);
    EXPECT_FALSE(board->croppingCardID());
    EXPECT_TRUE(board->isAutosavePending());
}

TEST_F(KeyRouterFixture, WithoutTheRootViewOnlyTheShortcutTableRuns)
{
    router->setMainRulesEnabled(false);
    press(plain, Qt::Key_S, Qt::ControlModifier);
    press(plain, Qt::Key_1, Qt::ControlModifier);
    // Two presses, one entry: Ctrl+S belongs to the main rules and stays without effect, while
    // Ctrl+1 is answered by the table, which does not depend on them.
    EXPECT_EQ(log, QStringList{QStringLiteral("shortcut 1")});
}


// The keys the settings window lists are the keys that act: each listed
// entry, pressed as written, has its own effect and no other's.
TEST_F(KeyRouterFixture, TheListedKeysDoWhatTheListSays)
{
    // Looks an entry up by section and action, since "Toggle Grayscale" is asked for under two
    // sections. An unknown name gives an empty sequence, which the count check in the next lambda
    // turns into a failure.
    const auto listed = [](const QString& section, const QString& action) {
        for (const auto& s : ControlsSettingsTab::localShortcutSections()) {
            if (s.title != section)
                continue;
            for (const auto& item : s.items) {
                if (item.action == action) {
                    QString text = item.key;
                    // Qt's portable text calls Super Meta.
                    text.replace(QStringLiteral("Super"), QStringLiteral("Meta"));
                    return QKeySequence::fromString(text, QKeySequence::PortableText);
                }
            }
        }
        return QKeySequence();
    };
    const auto pressListed = [this](const QKeySequence& sequence) {
        // Just the first combination is sent, so a sequence of several strokes would be tested
        // wrongly and is refused here.
        ASSERT_EQ(sequence.count(), 1);
        const QKeyCombination combo = sequence[0];
        press(plain, combo.key(), combo.keyboardModifiers());
    };
    for (const QString& name : {NotificationNames::flipSelectedHorizontal, NotificationNames::flipSelectedVertical})
        center.addObserver(name, nullptr, [this](const Notification& n) { log << n.name; });

    const QString canvas = QStringLiteral("Canvas");
    windows.canvasMode = true;
    const struct {
        const char* action;
        QString effect;
    } canvasCases[] = {
        {"Group", NotificationNames::groupSelectedCards},
        {"Ungroup", NotificationNames::ungroupSelectedCards},
        {"Toggle Grayscale", NotificationNames::toggleGrayscale},
        {"Flip Horizontal", NotificationNames::flipSelectedHorizontal},
        {"Flip Vertical", NotificationNames::flipSelectedVertical},
    };
    for (const auto& c : canvasCases) {
        SCOPED_TRACE(c.action);
        // The flips and the grouping share the log, so it is emptied per case; the comparison
        // below then also rules out a second effect from the same key.
        log.clear();
        pressListed(listed(canvas, QString::fromLatin1(c.action)));
        EXPECT_EQ(log, QStringList{c.effect});
    }

    // Leaving canvas mode sends the same kind of keys to the previewed card. Their effect now
    // shows on the card itself and not as a notification.
    windows.canvasMode = false;
    windows.previewVisible = true;
    const auto card = board->sidebarCards()[0];
    windows.previewCard = card->id();
    const QString preview = QStringLiteral("Smart View Window");
    pressListed(listed(preview, QStringLiteral("Toggle Grayscale")));
    EXPECT_TRUE(card->isGrayscale());
    // Checked before the flip is pressed, so a grayscale key that also flipped the card would be
    // caught.
    EXPECT_FALSE(card->isFlippedHorizontal());
    pressListed(listed(preview, QStringLiteral("Flip Horizontal")));
    EXPECT_TRUE(card->isFlippedHorizontal());
    pressListed(listed(preview, QStringLiteral("Flip Vertical")));
    EXPECT_TRUE(card->isFlippedVertical());
    // Covers the eight presses of this test, five in canvas mode and three with the preview.
    EXPECT_EQ(plain->presses, 0);
}


// Ctrl+W closes the preview that has the keys in every one of its modes.
TEST_F(KeyRouterFixture, CtrlWClosesThePreviewWhileAnnotatingAndForACapture)
{
    const struct {
        const char* name;
        bool annotating;
        bool cardOnTheBoard;
    } cases[] = {
        {"viewing", false, true},
        {"annotating", true, true},
        {"editing a capture", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round closed the window, so each round shows and activates it again before
        // it can take the focus.
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        windows.previewWindow = window.get();
        windows.previewVisible = true;
        // A fresh ID matches no card on the board, which is how a preview of a capture that has
        // not become a card looks to the router.
        windows.previewCard = c.cardOnTheBoard ? board->sidebarCards()[0]->id() : QUuid::createUuid();
        board->setIsAnnotating(c.annotating);
        press(plain, Qt::Key_W, Qt::ControlModifier);
        EXPECT_FALSE(window->isVisible());
    }
}

// Super is this platform's Control: with it held no key types, whether a
// command answers it or not; the same letters alone still type.
TEST_F(KeyRouterFixture, KeysWithSuperHeldTypeNothing)
{
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QString typed;
    } cases[] = {
        {"Super+A", Qt::Key_A, Qt::MetaModifier, QStringLiteral("a"), QString()},
        {"Super+Shift+Q", Qt::Key_Q, Qt::MetaModifier | Qt::ShiftModifier, QStringLiteral("Q"), QString()},
        {"Super+Shift+C", Qt::Key_C, Qt::MetaModifier | Qt::ShiftModifier, QStringLiteral("C"), QString()},
        {"A alone", Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), QStringLiteral("a")},
        {"Shift+Q", Qt::Key_Q, Qt::ShiftModifier, QStringLiteral("Q"), QStringLiteral("Q")},
    };
    // Five keys, each with and without preview text input, make ten rounds. The last two keys are
    // the control: they must type, or empty text for the Super cases would prove nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool previewText : {false, true}) {
            windows.previewTextInput = previewText;
            edit->clear();
            edit->setFocus();
            ASSERT_EQ(QApplication::focusObject(), edit);
            // Built by hand and not through press(), because the events need their text. A line
            // edit inserts the event's text, so without it even a plain "a" would type nothing.
            QKeyEvent override(QEvent::ShortcutOverride, c.key, c.modifiers, c.text);
            override.ignore();
            QApplication::sendEvent(edit, &override);
            QKeyEvent keyPress(QEvent::KeyPress, c.key, c.modifiers, c.text);
            QApplication::sendEvent(edit, &keyPress);
            EXPECT_EQ(edit->text(), c.typed);
        }
    }
    EXPECT_TRUE(effects().isEmpty());
}

// Ctrl+W closes a preview also while its text has the keys; elsewhere the
// text keeps them.
TEST_F(KeyRouterFixture, CtrlWClosesThePreviewFromItsText)
{
    for (const bool perCard : {false, true}) {
        SCOPED_TRACE(perCard ? "a card's own window" : "the shared preview");
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // One window plays both roles in turn, and the other pointer is null, so each round
        // exercises exactly one kind of preview.
        windows.previewWindow = perCard ? nullptr : window.get();
        windows.perCardWindow = perCard ? window.get() : nullptr;
        windows.perCardCard = board->sidebarCards()[0]->id();
        windows.previewVisible = !perCard;
        // In this state Ctrl+S stays with the text, as the table above shows. Ctrl+W is the
        // exception under test.
        windows.previewTextInput = true;
        press(edit, Qt::Key_W, Qt::ControlModifier);
        EXPECT_FALSE(window->isVisible());
    }
    // Not a preview: the editor's window stays.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Text input is still reported and the same line edit has the focus. What is gone is a preview
    // window to close, so Ctrl+W must leave this window open.
    windows.previewWindow = nullptr;
    windows.perCardWindow = nullptr;
    press(edit, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(window->isVisible());
}

} // namespace
} // namespace quorvane::test
