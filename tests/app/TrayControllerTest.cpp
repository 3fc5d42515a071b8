/*
 * Drives the tray controller with scripted answers about whether a tray host exists, then launches
 * a whole application on fakes to see how the tray icon governs the taskbar. The controller learns
 * of a host in two ways: from a TrayHost, which signals its changes, or from a callback that has
 * to be asked again. Having an item and showing it are separate states, so the tests turn
 * visibility on first and then vary the host. Other tests read the menu's texts and count pixels
 * in the rendered icons. The taskbar tests change settings or the host's presence and read back
 * what the window system fake recorded.
 */
#include "AppTestSupport.h"

#include "app/ProcessSetup.h"
#include "app/TrayController.h"
#include "platform/settings/AppDefaults.h"
#include "platform/x11/TrayHostWatcher.h"
#include "support/FakeWindowSystem.h"
#include "views/chrome/SymbolIcons.h"
#include "windows/ManagedWindow.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace quorvane::test {
namespace {

// Writes separators as "-", so that one list comparison covers the texts, their order and the
// grouping.
QStringList menuTitles(const QMenu* menu)
{
    QStringList out;
    for (QAction* action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

TEST(TrayControllerTest, OnTwiceMakesOneItemAndOffThenOnBuildsItAfresh)
{
    // Has to come before the menu is built: Qt's own text for Qt::META is Meta, while the titles
    // expected below say Super.
    ProcessSetup::installKeyNames();
    TrayController::Actions actions;
    // A command with no binding gets an empty sequence, and its title then carries no tab and no
    // key text, as "Pick Color" shows below.
    actions.keys = [](const QString& command) {
        if (command == QStringLiteral("screenCapture"))
            return QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_X);
        if (command == QStringLiteral("settings"))
            return QKeySequence(Qt::CTRL | Qt::Key_Comma);
        return command == QStringLiteral("quit") ? QKeySequence(Qt::CTRL | Qt::Key_Q) : QKeySequence();
    };
    TrayController tray(actions, [] { return true; });
    tray.updateVisibility(true);
    QMenu* first = tray.menu();
    tray.updateVisibility(true);
    // The same pointer shows that a repeated call with true keeps the existing menu instead of
    // building a second one.
    EXPECT_EQ(tray.menu(), first);
    EXPECT_TRUE(tray.isShown());
    // Key texts name this keyboard's keys: the capture key is a Super hot key.
    EXPECT_EQ(menuTitles(first), (QStringList{"Screen Capture\tSuper+Shift+X", "Pick Color", "-", "Show Quorvane",
                                             "Settings...\tCtrl+,", "-", "Quit Quorvane\tCtrl+Q"}));

    tray.updateVisibility(false);
    EXPECT_FALSE(tray.hasItem());
    // A second call with false finds no item to remove and must leave the controller able to build
    // one again.
    tray.updateVisibility(false);
    tray.updateVisibility(true);
    EXPECT_TRUE(tray.hasItem());
    // Asks only for a menu, not for one different from first: a new object may get the address of
    // a deleted one, so comparing the pointers would prove nothing.
    EXPECT_NE(tray.menu(), nullptr);
}

TEST(TrayControllerTest, WithoutATrayHostTheIconIsNotShown)
{
    TrayController tray({}, [] { return false; });
    tray.updateVisibility(true);
    // The item is made even with no host to display it; isShown() also takes the host into
    // account.
    EXPECT_TRUE(tray.hasItem());
    EXPECT_FALSE(tray.isShown());
}

// A tray host as a watcher reports it: every change told, the state read
// without asking anyone.
class FakeTrayHost final : public TrayHost {
public:
    bool hasHost() const override { return present; }
    void change(bool now)
    {
        // The state is set before the signal goes out, so a slot that calls hasHost() while
        // handling it reads the new value.
        present = now;
        emit hostChanged(now);
    }
    bool present = true;
};

TEST(TrayControllerTest, AWatchedHostIsFollowedAsItReportsAndTheDesktopIsNeverAsked)
{
    FakeTrayHost host;
    int asked = 0;
    // Answers true throughout, so a controller that trusted this callback over the watcher would
    // still claim to be shown after the host leaves.
    TrayController tray({}, host, [&asked] {
        ++asked;
        return true;
    });
    // Attached before the first updateVisibility(), so the counts below are running totals: 1 for
    // turning on, 2 and 3 for the host leaving and returning, 4 for turning off.
    QSignalSpy spy(&tray, &TrayController::visibilityChanged);
    tray.updateVisibility(true);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_TRUE(tray.isShown());

    // Told at once, not at the next look.
    host.change(false);
    EXPECT_EQ(spy.size(), 2);
    EXPECT_FALSE(tray.isShown());
    host.change(true);
    EXPECT_EQ(spy.size(), 3);
    EXPECT_TRUE(tray.isShown());
    // Reading the state often must stay free of questions too. The counter is not reset in this
    // test, so 0 covers everything since construction.
    for (int i = 0; i < 100; ++i)
        tray.isShown();
    EXPECT_EQ(asked, 0) << "a watched host needs no question to the desktop";

    // Without the icon a host coming or going changes nothing shown.
    tray.updateVisibility(false);
    ASSERT_EQ(spy.size(), 4);
    host.change(false);
    EXPECT_EQ(spy.size(), 4);
}

TEST(TrayControllerTest, AnIconTakenByATrayTheWatcherCannotSeeIsFollowedByAsking)
{
    // The two sources disagree from the start: the watcher reports no host while the callback says
    // there is a tray. The icon counts as shown as soon as one of them says yes.
    FakeTrayHost host;
    host.present = false;
    bool busTray = true;
    TrayController tray({}, host, [&busTray] { return busTray; });
    QSignalSpy spy(&tray, &TrayController::visibilityChanged);
    tray.updateVisibility(true);
    EXPECT_TRUE(tray.isShown()) << "shown by a status notifier host on D-Bus";
    // Nothing signals this change, so the controller can notice it only by asking again. The wait
    // keeps the event loop running for up to five seconds, and the second signal is the loss of
    // the icon.
    busTray = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.size() == 2; }, 5000)) << "that host going away is seen";
    EXPECT_FALSE(tray.isShown());

    // Made again with no tray at all: the watcher alone is followed.
    tray.updateVisibility(false);
    // Turning off and on makes a new item while both sources say no, so the decision to ask the
    // callback is taken afresh for that item.
    tray.updateVisibility(true);
    EXPECT_FALSE(tray.isShown());
    // Drops the signals of the earlier steps, so the count of 1 belongs to the host's arrival
    // alone.
    spy.clear();
    host.change(true);
    EXPECT_EQ(spy.size(), 1);
    EXPECT_TRUE(tray.isShown());
}

TEST(TrayControllerTest, AHostTheWatcherSeesLateEndsTheAsking)
{
    FakeTrayHost host;
    host.present = false;
    int asked = 0;
    TrayController tray({}, host, [&asked] {
        ++asked;
        return true;
    });
    // Qt saw the host before the watcher's news came.
    tray.updateVisibility(true);
    ASSERT_TRUE(tray.isShown());
    host.change(true);
    EXPECT_TRUE(tray.isShown());
    // Questions put before the watcher reported its host are allowed; only those after it count,
    // so the counter starts again here.
    asked = 0;
    for (int i = 0; i < 100; ++i)
        tray.isShown();
    EXPECT_EQ(asked, 0);
    QSignalSpy spy(&tray, &TrayController::visibilityChanged);
    // The callback would still answer true, so a hidden icon after this proves that the watcher
    // alone now decides.
    host.change(false);
    EXPECT_EQ(spy.size(), 1) << "the watcher is followed from then on";
    EXPECT_FALSE(tray.isShown());
}

TEST(TrayControllerTest, ItemsWithoutAnActionAreDisabledAndTheOthersRun)
{
    int shown = 0;
    TrayController::Actions actions;
    // The only action supplied. The other callbacks stay empty, which is what makes an item such
    // as Screen Capture disabled.
    actions.showMainWindow = [&shown] { ++shown; };
    TrayController tray(actions, [] { return true; });
    tray.updateVisibility(true);
    for (QAction* action : tray.menu()->actions()) {
        // Takes the part before the tab, so the match holds with or without a key text behind the
        // title.
        const QString title = action->text().section(QLatin1Char('\t'), 0, 0);
        if (title == QStringLiteral("Show Quorvane"))
            action->trigger();
        if (title == QStringLiteral("Screen Capture")) {
            EXPECT_FALSE(action->isEnabled());
        }
    }
    EXPECT_EQ(shown, 1);
}

TEST(TrayControllerTest, EveryItemHasASymbolOfItsOwnNotThePlaceholder)
{
    TrayController tray({}, [] { return true; });
    tray.updateVisibility(true);
    // The placeholder must be drawn in the menu's own colour. In another tint, an item that did
    // use the placeholder would differ by colour alone and pass unnoticed.
    const QColor tint = tray.menu()->palette().color(QPalette::WindowText);
    const QImage placeholder = SymbolIcons::icon(SymbolIcons::fallbackName(), tint).pixmap(16, 16).toImage();
    for (QAction* action : tray.menu()->actions()) {
        if (action->isSeparator())
            continue;
        EXPECT_NE(action->icon().pixmap(16, 16).toImage(), placeholder) << action->text().toStdString();
    }
}

TEST(TrayControllerTest, TheMenuSymbolsTakeTheColoursOfTheAppearanceAtEachOpening)
{
    TrayController tray({}, [] { return true; });
    tray.updateVisibility(true);
    QMenu* menu = tray.menu();
    QPalette dark = menu->palette();
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    menu->setPalette(dark); // as a switch to the dark appearance reaches the menu
    // Emitting the signal by hand stands for opening the menu without a popup on screen; the
    // symbols are drawn again from the current palette at this point.
    emit menu->aboutToShow();
    const QImage symbol = menu->actions().first()->icon().pixmap(16, 16).toImage();
    // Counts pixels that are both nearly opaque and bright, which leaves out the transparent
    // ground and the faint edges of the strokes.
    int light = 0;
    for (int y = 0; y < symbol.height(); ++y)
        for (int x = 0; x < symbol.width(); ++x)
            if (qAlpha(symbol.pixel(x, y)) > 200 && qGray(symbol.pixel(x, y)) > 200)
                ++light;
    EXPECT_GT(light, 10) << "light symbols on the dark menu";
}

// The icon laid on a flat panel of one colour, as the tray host shows it.
QImage onPanel(const QImage& icon, QColor panel)
{
    // A format without alpha, so each pixel read later is the blend of icon and panel that a user
    // would see.
    QImage shown(icon.size(), QImage::Format_RGB32);
    shown.fill(panel);
    QPainter painter(&shown);
    painter.drawImage(0, 0, icon);
    return shown;
}

TEST(TrayControllerTest, TheIconIsTheShippedShapeInTheAppearancesColour)
{
    const QImage dark = TrayController::makeIcon(true).pixmap(22, 22).toImage();
    const QImage light = TrayController::makeIcon(false).pixmap(22, 22).toImage();
    // Renders the shipped drawing separately at the icon's size, as a mask that tells which pixels
    // belong to the shape.
    QImage shape(22, 22, QImage::Format_ARGB32);
    shape.fill(Qt::transparent);
    QPainter painter(&shape);
    QSvgRenderer(QStringLiteral(":/quorvane/trayicon.svg")).render(&painter, QRectF(0, 0, 22, 22));
    painter.end();
    // An alpha above 240 keeps to the solid inside of the shape, since edge pixels are blended.
    // The count also guards the loop: an empty rendering would check no pixel and otherwise pass.
    int inShape = 0;
    for (int y = 0; y < shape.height(); ++y)
        for (int x = 0; x < shape.width(); ++x)
            if (qAlpha(shape.pixel(x, y)) > 240) {
                ++inShape;
                EXPECT_GT(qGray(dark.pixel(x, y)), 200);
                EXPECT_LT(qGray(light.pixel(x, y)), 60);
            }
    EXPECT_GT(inShape, 40);
}

TEST(TrayControllerTest, TheIconReadsOnALightAndOnADarkPanelInEitherAppearance)
{
    for (const bool dark : {true, false}) {
        const QImage icon = TrayController::makeIcon(dark).pixmap(22, 22).toImage();
        for (const QColor panel : {QColor(245, 245, 245), QColor(235, 235, 225), QColor(30, 30, 30), QColor(60, 64, 72)}) {
            const QImage shown = onPanel(icon, panel);
            // A pixel stands out when its grey differs from the panel's by more than 120. On the
            // 245 panel that means below 125, on the 30 panel above 150. No single opaque grey
            // meets both, so the icon needs light and dark parts, more than 40 pixels of each.
            int standingOut = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (std::abs(qGray(shown.pixel(x, y)) - qGray(panel.rgb())) > 120)
                        ++standingOut;
            EXPECT_GT(standingOut, 40) << "dark appearance " << dark << " on " << panel.name().toStdString();
        }
    }
}

// Launches the real application on fakes and reads the taskbar state of its main window from the
// fake window system.
class TaskbarPolicyTest : public AppTest {
protected:
    void launchWith(bool hideFromDock, bool trayHost)
    {
        // Stored before the launch, so the application starts with the preference already in
        // force.
        defaults->set(SettingsKeys::hideFromDock, hideFromDock);
        board = std::make_unique<QuorvaneViewModel>(nullptr, *defaults, center, scheduler, clock, usage,
                                                    boardServices.services());
        Application::Services s;
        s.defaults = defaults.get();
        s.notifications = &center;
        s.scheduler = &scheduler;
        s.clock = &clock;
        s.usageSignals = &usage;
        s.board = board.get();
        s.alerts = &alerts;
        s.colorScheme = &colorScheme;
        s.windowSystem = &windowSystem;
        s.windows = &shellWindows;
        s.boardFiles = &boardFileOpener;
        host = trayHost;
        // Reads the member at each question, so a test can make the host come or go after the
        // launch by setting host.
        s.trayAvailable = [this] { return host; };
        Application::Options o;
        o.storePath = storePath();
        o.fallbackStorePath = fallbackPath();
        o.autostartFolder = path(QStringLiteral("config/autostart"));
        app = std::make_unique<Application>(s, o);
        app->launch();
        // Runs the work that launching left on the scheduler, so the tests start from a settled
        // state.
        scheduler.runPending();
    }
    bool skipsTaskbar() const { return windowSystem.skipTaskbar.contains(ManagedWindow::liveId(app->mainWindow())); }

    FakeWindowSystem windowSystem;
    bool host = true;
};

TEST_F(TaskbarPolicyTest, TheWindowLeavesTheTaskbarOnlyWhileATrayIconIsReallyShown)
{
    launchWith(true, true);
    EXPECT_TRUE(skipsTaskbar());
    EXPECT_EQ(shellWindows.skipTaskbar, true);

    EXPECT_EQ(shellWindows.trayIconShown, true);

    // The preference to hide is still on, but without an icon the window would be hard to reach,
    // so both windows return to the taskbar. The checks follow without a wait, as a settings
    // change acts at once.
    defaults->set(SettingsKeys::showMenuBarIcon, false);
    EXPECT_FALSE(app->tray().hasItem());
    EXPECT_FALSE(skipsTaskbar());
    EXPECT_EQ(shellWindows.skipTaskbar, false);
    EXPECT_EQ(shellWindows.trayIconShown, false) << "the canvas kept out of Alt+Tab with no tray icon";
    defaults->set(SettingsKeys::showMenuBarIcon, true);
    EXPECT_TRUE(skipsTaskbar());
    // The icon is still shown here; dropping the preference alone is enough to bring the window
    // back.
    defaults->set(SettingsKeys::hideFromDock, false);
    EXPECT_FALSE(skipsTaskbar());
}

TEST_F(TaskbarPolicyTest, TheRuleFollowsATrayHostThatGoesAndComesBack)
{
    launchWith(true, true);
    ASSERT_TRUE(skipsTaskbar());
    // Only the answer of the callback changes and no signal is sent, so the rule catches up when
    // the application next asks. Hence the waits of up to five seconds in both directions.
    host = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !skipsTaskbar(); }, 5000)) << "reachable again from the taskbar";
    host = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return skipsTaskbar(); }, 5000));
}

TEST_F(TaskbarPolicyTest, WithoutATrayHostTheWindowStaysInTheTaskbar)
{
    launchWith(true, false);
    // The item exists although nothing displays it, so the taskbar rule must go by what is shown
    // and not by hasItem().
    EXPECT_TRUE(app->tray().hasItem());
    EXPECT_FALSE(skipsTaskbar());
    EXPECT_EQ(shellWindows.skipTaskbar, false) << "the canvas window is kept in the taskbar too";
}

} // namespace
} // namespace quorvane::test
