/*
 * Exercises the application's command table through its menus, shortcuts, check marks and quit. A
 * real view model and settings file in a temporary directory stand behind the commands, while the
 * shell windows, clock and scheduler are test doubles. What a command does shows up in one of two
 * records: calls on the fake windows in windows.calls, and saves and canvas select-all
 * notifications in log. Tests trigger an action or press a key, then compare the record exactly,
 * so a command that runs twice fails as well. The key and focus tests wait for a real active
 * window first, and the quit tests run the application's event loop.
 */
#include "FakeShellWindows.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"

#include "app/AppCommands.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "support/NullServices.h"
#include "support/TempDir.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/settings/ControlsSettingsTab.h"
#include "windows/PanelWindows.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace quorvane::test {
namespace {

class AppCommandsTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // The base goes first: the settings path below lies in the directory it prepares.
        TempDirTest::SetUp();
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        board = std::make_unique<QuorvaneViewModel>(nullptr, *defaults, center, scheduler, clock, usage,
                                                    boardServices.services());
        // This local hides the member of the same name, hence this->board two lines further down.
        BoardCommands board;
        board.saveData = [this] { log << QStringLiteral("save"); };
        commands = std::make_unique<AppCommands>(*this->board, windows, center, board);
        center.addObserver(NotificationNames::selectAllCanvasCards, nullptr,
                           [this](const Notification& n) { log << n.name; });
    }

    // Separators appear as "-", so one list comparison checks wording, order and grouping
    // together.
    static QStringList titles(const QMenu* menu)
    {
        QStringList out;
        for (QAction* action : menu->actions())
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    }

    // The order matters both ways: the scheduler is given the clock's address, and destruction
    // runs in reverse, so commands goes before the windows, the board and the notification center
    // it was built on.
    ManualClock clock;
    ManualScheduler scheduler{&clock};
    NotificationCenter center;
    UsageSignals usage;
    std::unique_ptr<Defaults> defaults;
    NullBoardServices boardServices;
    std::unique_ptr<QuorvaneViewModel> board;
    FakeShellWindows windows;
    std::unique_ptr<AppCommands> commands;
    QStringList log;
};

// The help text in the settings and the real shortcuts are written in different places. This ties
// them together, so changing a position's key or title without the description fails.
TEST_F(AppCommandsTest, TheKeyListInSettingsNumbersThePositionsAsTheirKeysDo)
{
    QString described;
    for (const LocalShortcutSection& section : ControlsSettingsTab::localShortcutSections())
        for (const LocalShortcutItem& item : section.items)
            if (item.action == QStringLiteral("Dock Position"))
                described = item.description;
    // Without this, a renamed "Dock Position" entry would show up below as four confusing
    // mismatches.
    ASSERT_FALSE(described.isEmpty());
    for (const char* id : {"positionTop", "positionBottom", "positionLeft", "positionRight"}) {
        const QAction* action = commands->action(QString::fromLatin1(id));
        ASSERT_NE(action, nullptr) << id;
        const QString keys = action->shortcut().toString(QKeySequence::PortableText);
        ASSERT_TRUE(keys.startsWith(QStringLiteral("Ctrl+"))) << id << " " << keys.toStdString();
        // Cuts off the five characters of "Ctrl+". A shortcut Ctrl+1 on an action titled Top would
        // leave 1, and the description would have to contain "1:Top".
        const QString number = keys.mid(5);
        EXPECT_TRUE(described.contains(number + QLatin1Char(':') + action->text()))
            << described.toStdString() << " names " << number.toStdString() << " for " << id;
    }
}

TEST_F(AppCommandsTest, TheMenusComeFromTheOneTable)
{
    const QList<QMenu*> menus = commands->buildMenus();
    // An assertion, since the lines below index the list up to 3.
    ASSERT_EQ(menus.size(), 4);
    // Separators take up positions too: Save follows five commands and two separators, which makes
    // it entry 7, the index used further down.
    EXPECT_EQ(titles(menus[0]), (QStringList{"New", "New Note", "Open...", "-", "Screen Capture", "Pick Color", "-", "Save",
                                             "Save As...", "-", "Add Files...", "-", "Settings...", "-", "Quit Quorvane"}));
    EXPECT_EQ(titles(menus[1]), (QStringList{"Paste", "Select All", "Zoom In", "Zoom Out", "Search"}));
    EXPECT_EQ(titles(menus[2]), (QStringList{"Toggle Canvas Mode", "Toggle Ghost Mode", "Toggle Always on Top",
                                             "Smart View", "Position"}));
    // Only the title is compared, because the entries depend on the screens attached.
    EXPECT_EQ(menus[3]->title(), QStringLiteral("Display"));
    // Every item is the table's own action: one per command, whatever menu shows it.
    EXPECT_EQ(menus[0]->actions()[7], commands->action(QStringLiteral("save")));
    EXPECT_EQ(commands->action(QStringLiteral("save"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    // The menus are handed over without an owner here, so the test deletes them. The actions
    // belong to the table and are not deleted with them.
    qDeleteAll(menus);
}

TEST_F(AppCommandsTest, TheKeysWorkInTheCanvasWhileTheMainWindowIsHidden)
{
    // The main window hides in canvas mode; the canvas shows on its own.
    QWidget mainWindow;
    // Attached but not shown, as the main window is in canvas mode. A shortcut reachable only
    // through this window would not fire below.
    commands->attachTo(&mainWindow);
    QWidget canvas;
    canvas.setFocusPolicy(Qt::StrongFocus);
    commands->attachTo(&canvas);
    canvas.show();
    canvas.activateWindow();
    // Window shortcuts need an active window, and activation arrives asynchronously.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&canvas));
    canvas.setFocus();

    QTest::keyClick(&canvas, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(windows.calls, QStringList{QStringLiteral("toggleCanvasMode")});

    // Attached twice, shown twice: still one command per key.
    mainWindow.show();
    // Showing the main window may have taken the activation away.
    canvas.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&canvas));
    QTest::keyClick(&canvas, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // The second press adds exactly one call. A total of 3 would mean that it ran for both
    // windows, 1 that it ran for neither.
    EXPECT_EQ(windows.calls.size(), 2);
}

TEST_F(AppCommandsTest, NoCommandPretendsToCheckForUpdates)
{
    for (const auto& command : commands->commands())
        EXPECT_FALSE(command.title.contains(QStringLiteral("Update"))) << command.title.toStdString();
}

TEST_F(AppCommandsTest, ZoomFollowsWhetherTextCanBeZoomed)
{
    // Nothing in the bare fixture takes text zoom, so both zoom commands must be off after a
    // refresh. Search staying on shows that the refresh does not disable everything.
    commands->refresh();
    EXPECT_FALSE(commands->action(QStringLiteral("zoomIn"))->isEnabled());
    EXPECT_FALSE(commands->action(QStringLiteral("zoomOut"))->isEnabled());
    EXPECT_TRUE(commands->action(QStringLiteral("search"))->isEnabled());
}

TEST_F(AppCommandsTest, PositionItemsCheckTheAnchorAndDoNothingInCanvasMode)
{
    windows.anchor = WindowAnchor::Left;
    windows.canvasMode = true;
    // The check marks follow the state the fake announces, so the anchor is set before this call.
    windows.publish();
    EXPECT_TRUE(commands->action(QStringLiteral("positionLeft"))->isChecked());
    EXPECT_FALSE(commands->action(QStringLiteral("positionTop"))->isChecked());
    // The item can still be triggered in canvas mode. The command itself has to hold back, which
    // the empty call list shows.
    commands->action(QStringLiteral("positionTop"))->trigger();
    EXPECT_TRUE(windows.calls.isEmpty());

    // Changed without a publish(), so the command must read the mode when it is triggered rather
    // than rely on the last announcement.
    windows.canvasMode = false;
    commands->action(QStringLiteral("positionTop"))->trigger();
    EXPECT_EQ(windows.calls, QStringList{QStringLiteral("setAnchor 0")});
}

TEST_F(AppCommandsTest, SelectAllGoesToTheCanvasOrToTheFocusedField)
{
    QWidget window;
    auto* edit = new QLineEdit(QStringLiteral("some text"), &window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    // Starts with nothing selected, so a selection seen later can only come from the command.
    edit->deselect();

    // The field keeps the focus here, yet the canvas gets the command: the mode is decided before
    // the focus is looked at.
    windows.canvasMode = true;
    commands->action(QStringLiteral("selectAll"))->trigger();
    EXPECT_EQ(log, QStringList{NotificationNames::selectAllCanvasCards});
    EXPECT_FALSE(edit->hasSelectedText());

    windows.canvasMode = false;
    commands->action(QStringLiteral("selectAll"))->trigger();
    EXPECT_EQ(edit->selectedText(), QStringLiteral("some text"));
}

TEST_F(AppCommandsTest, SelectAllReachesTheViewThatOwnsTheFocusedPart)
{
    // The focus on a part of a view (a grid's viewport, a button in it):
    // the nearest owner with a select-all of its own answers.
    QWidget window;
    auto* view = new QPlainTextEdit(QStringLiteral("whole text"), &window);
    // A push button has no select-all of its own, so the command must go up to its parent, the
    // text view.
    auto* part = new QPushButton(QStringLiteral("part"), view);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    part->setFocus();
    // With the focus on the view itself the test would pass without any search through the
    // parents.
    ASSERT_EQ(QGuiApplication::focusObject(), part);

    windows.canvasMode = false;
    commands->action(QStringLiteral("selectAll"))->trigger();
    EXPECT_EQ(view->textCursor().selectedText(), QStringLiteral("whole text"));
}

TEST_F(AppCommandsTest, TheDisplayMenuListsEveryScreenAndChecksTheMainWindowsOne)
{
    QWidget main;
    main.show();
    windows.main = &main;
    std::unique_ptr<QMenu> menu(commands->buildDisplayMenu());
    const QList<QScreen*> screens = QGuiApplication::screens();
    // One entry per screen and no separators, which lets the loop use the same index for both
    // lists.
    ASSERT_EQ(menu->actions().size(), screens.size());
    for (qsizetype i = 0; i < screens.size(); ++i) {
        QAction* item = menu->actions()[i];
        // Numbers start at 1 while the index starts at 0, so screens[0] is "Display 1".
        EXPECT_EQ(item->text(), QStringLiteral("Display %1: %2").arg(i + 1).arg(AppCommands::screenTitle(screens[i])));
        EXPECT_EQ(item->isChecked(), main.screen() == screens[i]);
    }
    // The first entry exists however many screens there are. It may already be the checked one,
    // and triggering it must still ask for the move.
    menu->actions()[0]->trigger();
    EXPECT_EQ(windows.calls, QStringList{QStringLiteral("moveWindowToScreen")});
}

// Runs with two screens under its own ctest entry (app_display_menu_two_screens).
TEST_F(AppCommandsTest, TwoScreensGiveTwoNumberedItemsWithOneCheckMark)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Skipped rather than failed, so the ordinary single-screen run stays green.
    if (screens.size() < 2)
        GTEST_SKIP() << "needs the two-screen configuration";
    QWidget main;
    // Ten pixels inside the second screen's top left corner, so the window belongs to that screen.
    // With its corner at x = 1280, the window would start at x = 1290.
    main.setGeometry(QRect(screens[1]->geometry().topLeft() + QPoint(10, 10), QSize(300, 600)));
    main.show();
    windows.main = &main;
    std::unique_ptr<QMenu> menu(commands->buildDisplayMenu());
    ASSERT_EQ(menu->actions().size(), 2);
    // Left and Right are the screen names of the two-screen configuration; the code adds the
    // number in front.
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Display 1: Left"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Display 2: Right"));
    EXPECT_FALSE(menu->actions()[0]->isChecked());
    EXPECT_TRUE(menu->actions()[1]->isChecked());
}

TEST_F(AppCommandsTest, KeysOfTheTableWorkInAnyWindowTheyAreAttachedTo)
{
    QWidget window;
    commands->attachTo(&window);
    commands->attachTo(&window);
    // Attaching twice must leave one entry per command. The check is on the widget's own action
    // list, before any key is pressed.
    EXPECT_EQ(window.actions().size(), qsizetype(commands->commands().size()));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    // One entry proves that the key ran the save callback from SetUp() once despite the double
    // attachment.
    EXPECT_EQ(log, QStringList{QStringLiteral("save")});
}

TEST_F(AppCommandsTest, QuitEndsTheApplicationWhileAPreviewThatAsksFirstIsOpen)
{
    EXPECT_EQ(commands->action(QStringLiteral("quit"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // A preview refuses a close it did not start itself: it asks about its edits.
    PreviewPanelWindow preview;
    preview.resize(300, 200);
    preview.show();
    // The preview has to be open, or the quit would meet nothing that could refuse to close.
    ASSERT_TRUE(preview.isVisible());
    int aboutToQuit = 0;
    const auto counting = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&aboutToQuit] { ++aboutToQuit; });
    // Posted rather than called, so the quit happens inside exec(). Before the loop runs there
    // would be nothing to end.
    QTimer::singleShot(0, commands->action(QStringLiteral("quit")), &QAction::trigger);
    // A quit the preview stopped ends here instead, with another code.
    QTimer stillRunning;
    stillRunning.setSingleShot(true);
    QObject::connect(&stillRunning, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    // A fallback of 5 s: a blocked quit then gives exit code 7 and a failed check instead of a
    // test that hangs.
    stillRunning.start(5000);

    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(aboutToQuit, 1) << "the save on quit hangs on aboutToQuit";
    // The lambda holds a reference to the local counter, so the connection must not outlive this
    // test.
    QObject::disconnect(counting);
    EXPECT_EQ(windows.calls, QStringList{QStringLiteral("settleUnsavedEdits ask")}) << "its edits asked about first";
}

TEST_F(AppCommandsTest, QuitStopsWhenThePersonCancelsTheQuestionAboutUnsavedEdits)
{
    // Makes the fake report that the question was cancelled.
    windows.settles = false;
    // Had the quit gone on after the Cancel, the loop would end with its 0 first.
    windows.onSettle = [] { QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(7); }); };
    QTimer::singleShot(0, commands->action(QStringLiteral("quit")), &QAction::trigger);
    // 7 is the code posted from onSettle, so the loop was still running after the Cancel and the
    // quit command did not end it.
    EXPECT_EQ(QApplication::exec(), 7);
    // The question was put once, and no other window call followed the Cancel.
    EXPECT_EQ(windows.calls, QStringList{QStringLiteral("settleUnsavedEdits ask")});
}

} // namespace
} // namespace quorvane::test
