/*
 * Exercises the settings window and some of its tabs with a real settings store and hotkey
 * manager, over a fake grabber and a manual scheduler. The fixture replaces what would leave the
 * program, such as links, messages, the reset question and the folder chooser, by lists and preset
 * answers; tests click, then read the lists, the store or the grabs. An appearance notice or a
 * change of tab replaces the shown content, so tests look widgets up again afterwards instead of
 * keeping pointers.
 */
#include "platform/notifications/NotificationCenter.h"
#include "support/ManualScheduler.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"
#include "platform/x11/GlobalHotkeyManager.h"
#include "platform/x11/KeyCodes.h"
#include "support/FakeHotkeyGrabber.h"
#include "support/TempDir.h"
#include "views/settings/ControlsSettingsTab.h"
#include "views/settings/DataSettingsTab.h"
#include "views/settings/InfoSettingsTab.h"
#include "views/settings/SettingsControls.h"
#include "views/settings/SettingsView.h"
#include "views/settings/ShortcutRecorder.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

class SettingsViewTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        // The base class goes first because path() is needed on the next line. The defaults are
        // registered before the manager starts, so that it finds the default shortcuts to grab.
        TempDirTest::SetUp();
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        defaults->registerDefaults(AppDefaults::registered());
        manager = std::make_unique<GlobalHotkeyManager>(&grabber, defaults.get(), &scheduler);
        manager->start();
    }

    // The callbacks capture the fixture and read its fields when called, so a test may change
    // dark, answerReset or chosenFolder after the view is built. Every call returns a new set that
    // a test may alter before passing it on.
    SettingsView::Dependencies deps()
    {
        SettingsView::Dependencies d;
        d.defaults = defaults.get();
        d.notifications = &center;
        d.hotkeys = manager.get();
        d.usesDarkPanelTheme = [this] { return dark; };
        d.info.openUrl = [this](const QUrl& url) { opened << url; };
        d.info.showMessage = [this](const QString& text) { messages << text; };
        d.confirmReset = [this](QWidget*, const QString& title, const QString& message) {
            // Title and message are two entries, so one question adds two to the list.
            asked << title << message;
            return answerReset;
        };
        // The answer is given before the call returns, so tests can check the result on the next
        // line. An empty chosenFolder stands for a cancelled chooser.
        d.chooseFolder = [this](QWidget*, const QString& start, std::function<void(const QString&)> done) {
            chooserStarts << start;
            done(chosenFolder);
        };
        return d;
    }

    // Looks below the content of the current tab and gives null if that tab holds no such widget.
    // The pointer is good only until the content is replaced.
    template <typename T>
    T* shown(SettingsView& view)
    {
        return view.tabContent()->findChild<T*>();
    }

    // The text must match exactly; the first match is returned, or null if there is none.
    SettingsInfoButton* buttonTitled(QWidget* root, const QString& text)
    {
        for (auto* b : root->findChildren<SettingsInfoButton*>())
            if (b->button()->text() == text)
                return b;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the manager goes before the store, and both
    // before the grabber and the scheduler they were given pointers to. Keep this order when
    // adding fields.
    ManualScheduler scheduler;
    NotificationCenter center;
    FakeHotkeyGrabber grabber;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<GlobalHotkeyManager> manager;
    bool dark = false;
    bool answerReset = true;
    QString chosenFolder;
    QList<QUrl> opened;
    QStringList messages;
    QStringList asked;
    QStringList chooserStarts;
};

} // namespace

TEST(SettingsViewTabsTest, TitlesAreTheTabsIdentity)
{
    QStringList titles;
    for (auto tab : SettingsView::allTabs)
        titles << SettingsView::title(tab);
    // The order is checked along with the words, as the list is built by walking allTabs.
    EXPECT_EQ(titles, (QStringList{"Basic", "Controls", "Permissions", "Data", "Info"}));
}

TEST_F(SettingsViewTest, ClickingATabShowsItAndAnAppearanceChangeRebuildsButKeepsIt)
{
    SettingsView view(deps());
    view.resize(650, 550);
    view.show();
    EXPECT_EQ(view.selectedTab(), SettingsView::Tab::basic);
    view.tabButton(SettingsView::Tab::controls)->click();
    EXPECT_EQ(view.selectedTab(), SettingsView::Tab::controls);
    ControlsSettingsTab* controls = shown<ControlsSettingsTab>(view);
    ASSERT_NE(controls, nullptr);
    EXPECT_TRUE(view.tabButton(SettingsView::Tab::controls)->isChecked());
    EXPECT_FALSE(view.tabButton(SettingsView::Tab::basic)->isChecked());

    // Changing the field alone does nothing to the view; it asks again when the notice is posted.
    dark = true;
    center.post(NotificationNames::appearanceDidChange);
    EXPECT_EQ(view.appearanceRefreshToken(), 1u);
    EXPECT_EQ(view.selectedTab(), SettingsView::Tab::controls);
    // The token becomes part of the content's name, so after the first notice it ends in 1. The
    // controls pointer taken above belongs to the earlier content and is not used from here on.
    EXPECT_EQ(view.tabContent()->objectName(), QStringLiteral("settings-content-1"));
    EXPECT_TRUE(view.palette().color(QPalette::Window).lightnessF() < 0.5f);
    EXPECT_TRUE(view.tabButton(SettingsView::Tab::controls)->isChecked());
}

TEST_F(SettingsViewTest, AnAppearanceChangeKeepsTheTabScrolledWhereItWas)
{
    SettingsView view(deps());
    view.resize(650, 550);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Looked up anew on each call, because a rebuild replaces the scroll area together with its
    // bar.
    const auto scroller = [&] { return view.tabContent()->findChild<QAbstractScrollArea*>()->verticalScrollBar(); };
    // The range is known only after layout, so the test waits for it instead of reading it once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroller()->maximum() > 100; }, 5000)) << "a Basic tab taller than the window";
    // With a maximum above 100 this lies at least 61 from the top and exactly 40 from the end, so
    // both a fall back to the top and a jump to the bottom would be noticed.
    const int scrolled = scroller()->maximum() - 40;
    scroller()->setValue(scrolled);

    // As when Appearance is switched in the tab itself, twice before the new tab is laid out.
    dark = true;
    center.post(NotificationNames::appearanceDidChange);
    dark = false;
    // No events are processed between the two notices, so the offset has to be carried through a
    // content that was never laid out. Reading it from that content's scroll bar would lose it.
    center.post(NotificationNames::appearanceDidChange);
    EXPECT_EQ(view.tabContent()->objectName(), QStringLiteral("settings-content-2"));
    // The offset can be set only when the new content has its range, so the check polls for up to
    // five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return scroller()->value() == scrolled; }, 5000))
        << "scrolled to " << scroller()->value() << " of " << scroller()->maximum() << ", was " << scrolled;
}

TEST_F(SettingsViewTest, ResetAllAsksAndCancelChangesNothing)
{
    // A stored value other than the default System tells a completed reset from a cancelled one.
    defaults->set(SettingsKeys::appearance, QStringLiteral("Dark"));
    SettingsView view(deps());
    view.selectTab(SettingsView::Tab::info);
    answerReset = false;
    buttonTitled(view.tabContent(), QStringLiteral("Reset All"))->button()->click();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.at(0), QStringLiteral("Reset All Settings?"));
    EXPECT_EQ(asked.at(1), QStringLiteral("This will restore all settings to their defaults. This action can\u2019t be undone."));
    EXPECT_EQ(defaults->stringValue(SettingsKeys::appearance), QStringLiteral("Dark"));

    answerReset = true;
    buttonTitled(view.tabContent(), QStringLiteral("Reset All"))->button()->click();
    EXPECT_EQ(defaults->stringValue(SettingsKeys::appearance), QStringLiteral("System"));
}

TEST_F(SettingsViewTest, ResetRemovesEveryKeyRestoresHotKeysAndReloadsCaptureSettings)
{
    const QString folderKey = SettingsKeys::captureSaveFolder;
    defaults->set(folderKey, QStringLiteral("/tmp/elsewhere"));
    defaults->set(QStringLiteral("SidebarMode"), QStringLiteral("floating"));
    // Differs from the default, and reloading makes the manager take it up, so the grab checked at
    // the end must really have been changed back by the reset.
    GlobalShortcutStorage::setShortcut(*defaults, {40, KeyCodes::controlFlag}, GlobalShortcutAction::toggleCanvas);
    manager->reloadFromDefaults();
    int settingsPosts = 0;
    // Registered before the reset and kept alive to the end of the test. The reset removes several
    // keys but has to announce itself once.
    ObserverRegistration watch(center, NotificationNames::settingsDidChange, nullptr,
                               [&](const Notification&) { ++settingsPosts; });
    int captureReloads = 0;
    // Starts false, so the check passes only if the reset calls the hook with true.
    bool topmost = false;
    auto d = deps();
    d.reset.reloadCaptureSettings = [&] { ++captureReloads; };
    d.reset.windows.setAlwaysOnTop = [&](bool on) { topmost = on; };
    SettingsView view(d);
    view.resetAllSettings();

    EXPECT_FALSE(defaults->contains(folderKey));
    EXPECT_FALSE(defaults->contains(QStringLiteral("SidebarMode")));
    EXPECT_EQ(settingsPosts, 1);
    EXPECT_EQ(captureReloads, 1) << "the capture service drops its values held in memory";
    EXPECT_TRUE(topmost);
    // The grab under id 1 is the one of toggleCanvas.
    EXPECT_EQ(grabber.grabs.value(1), GlobalShortcutStorage::defaultShortcut(GlobalShortcutAction::toggleCanvas));
    EXPECT_TRUE(QDir(defaults->stringValue(SettingsKeys::defaultDataFolder).value_or(QString())).exists());
}

TEST_F(SettingsViewTest, ResetWhileRecordingLeavesHotKeysOffUntilTheRecordingEnds)
{
    ShortcutCaptureField field(manager.get(), 140);
    field.show();
    // Recording pauses the manager, which lets go of its grabs so that the keys reach the field.
    field.startRecording();
    SettingsReset::Services services;
    services.defaults = defaults.get();
    services.notifications = &center;
    services.hotkeys = manager.get();
    SettingsReset(services).run();
    // The reset restores the shortcuts while the manager is paused and must not grab them yet;
    // otherwise the combination being recorded could be caught by a hotkey.
    EXPECT_TRUE(grabber.grabs.isEmpty());
    field.stopRecording();
    // One grab for each of the five actions, made when the end of the recording lifts the pause.
    EXPECT_EQ(grabber.grabs.size(), 5);
}

TEST_F(SettingsViewTest, ControlsTabShowsDefaultsAndStoresSwitchesAndRecordings)
{
    ControlsSettingsTab tab(*defaults, manager.get(), 170, 140);
    tab.show();
    QStringList shownTexts;
    for (auto action : allGlobalShortcutActions) {
        shownTexts << tab.field(action)->shownText();
        EXPECT_TRUE(tab.checkBox(action)->isChecked());
    }
    // The texts come in the order of allGlobalShortcutActions, so changing that order changes this
    // list too.
    EXPECT_EQ(shownTexts, (QStringList{"Shift+Super+C", "Shift+Super+G", "Shift+Super+O", "Shift+Super+X", "Shift+Super+Z"}));

    // Unchecking the recording action ends the recording with nothing stored.
    ShortcutCaptureField* ghost = tab.field(GlobalShortcutAction::toggleGhost);
    ghost->startRecording();
    EXPECT_EQ(tab.recordingAction(), GlobalShortcutAction::toggleGhost);
    tab.checkBox(GlobalShortcutAction::toggleGhost)->click();
    EXPECT_FALSE(ghost->isRecording());
    EXPECT_EQ(tab.recordingAction(), std::nullopt);
    EXPECT_FALSE(GlobalShortcutStorage::isEnabled(*defaults, GlobalShortcutAction::toggleGhost));
    // Id 2 is the grab of toggleGhost.
    EXPECT_FALSE(grabber.grabs.contains(2));
    // Switching the action off keeps its shortcut, so the field still shows it and it can be
    // switched on again.
    EXPECT_EQ(ghost->shownText(), QStringLiteral("Shift+Super+G"));

    // A second recorder ends the first; the same combination on two actions is stored for both.
    ShortcutCaptureField* canvas = tab.field(GlobalShortcutAction::toggleCanvas);
    ShortcutCaptureField* add = tab.field(GlobalShortcutAction::addFiles);
    canvas->startRecording();
    add->startRecording();
    EXPECT_FALSE(canvas->isRecording());
    // The Qt key is unknown and the Qt modifiers are empty, so the shortcut can come only from the
    // native values. In the X11 mask 0x1 is Shift and 0x40 is Mod4, usually Super; with key code
    // 54 this gives Shift+Super+C, the default of toggleCanvas.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, 54 /* C */, 0, 0x1 | 0x40);
    QApplication::sendEvent(add, &press);
    EXPECT_EQ(GlobalShortcutStorage::shortcut(*defaults, GlobalShortcutAction::addFiles),
              GlobalShortcutStorage::shortcut(*defaults, GlobalShortcutAction::toggleCanvas));
    // Handing the recording from one field to the other must leave no pause behind, or the hotkeys
    // would stay off.
    EXPECT_FALSE(manager->isPaused());
    // Only one of them can run on it: the row that lost it says which has it.
    EXPECT_TRUE(tab.statusLabel(GlobalShortcutAction::addFiles)->isVisible());
    EXPECT_EQ(tab.statusLabel(GlobalShortcutAction::addFiles)->text(),
              QStringLiteral("Not active: Toggle Canvas Mode uses this shortcut"));
    EXPECT_FALSE(tab.statusLabel(GlobalShortcutAction::toggleCanvas)->isVisible());
}

TEST_F(SettingsViewTest, ControlsTabShowsWhichShortcutsAnotherApplicationHolds)
{
    // Another X client holds the colour picker's combination.
    grabber.taken << GlobalShortcutStorage::defaultShortcut(GlobalShortcutAction::pickColor);
    // The manager took its grabs in SetUp, before the combination was marked as taken. Releasing
    // and registering again makes it run into the refusal.
    manager->unregisterAll();
    manager->registerAllFromDefaults();
    ControlsSettingsTab tab(*defaults, manager.get(), 170, 140);
    tab.show();
    for (auto action : allGlobalShortcutActions) {
        const bool taken = action == GlobalShortcutAction::pickColor;
        EXPECT_EQ(tab.statusLabel(action)->isVisible(), taken) << int(action);
    }
    EXPECT_EQ(tab.statusLabel(GlobalShortcutAction::pickColor)->text(),
              ControlsSettingsTab::statusText(HotkeyGrabStatus::refused));

    // Switched off, it claims nothing; recorded anew on a free combination, it works.
    tab.checkBox(GlobalShortcutAction::pickColor)->click();
    EXPECT_FALSE(tab.statusLabel(GlobalShortcutAction::pickColor)->isVisible());
    tab.checkBox(GlobalShortcutAction::pickColor)->click();
    EXPECT_TRUE(tab.statusLabel(GlobalShortcutAction::pickColor)->isVisible());
    grabber.taken.clear();
    ShortcutCaptureField* pick = tab.field(GlobalShortcutAction::pickColor);
    pick->startRecording();
    // Native values again: 0x4 is Control and 0x8 is Mod1, usually Alt. Storing the recording
    // makes the manager try the new combination, which nobody holds, so the status turns to
    // grabbed.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, 41 /* F */, 0, 0x4 | 0x8);
    QApplication::sendEvent(pick, &press);
    EXPECT_FALSE(tab.statusLabel(GlobalShortcutAction::pickColor)->isVisible());
    EXPECT_EQ(manager->registrationStatus(GlobalShortcutAction::pickColor), HotkeyGrabStatus::grabbed);
}

TEST_F(SettingsViewTest, TheSessionNoteStandsAboveTheGlobalShortcuts)
{
    SettingsView::Dependencies d = deps();
    d.globalShortcutsNote = QStringLiteral("Only while an X11 window has the focus.");
    SettingsView view(std::move(d));
    view.selectTab(SettingsView::Tab::controls);
    auto* note = view.tabContent()->findChild<QLabel*>(QStringLiteral("sessionNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Only while an X11 window has the focus."));

    // Without a note the label must be missing altogether, not just empty, so the page keeps no
    // gap for it.
    SettingsView plain(deps());
    plain.selectTab(SettingsView::Tab::controls);
    EXPECT_EQ(plain.tabContent()->findChild<QLabel*>(QStringLiteral("sessionNote")), nullptr);
}

TEST_F(SettingsViewTest, LocalShortcutTableHasFourGroupsOfTheirSizes)
{
    const auto sections = ControlsSettingsTab::localShortcutSections();
    QList<qsizetype> sizes;
    for (const auto& s : sections)
        sizes << s.items.size();
    // The sizes are pinned in the order of the groups, so adding or removing a shortcut means
    // changing this list as well.
    EXPECT_EQ(sizes, (QList<qsizetype>{6, 4, 13, 20}));
    EXPECT_EQ(sections.at(2).title, QStringLiteral("Smart View Window"));
    EXPECT_EQ(sections.at(3).items.last().key, QStringLiteral("Ctrl+Shift + Drag"));
}

TEST_F(SettingsViewTest, InfoTabShowsVersionAndRoutesLinksAndUpdates)
{
    // The version belongs to the whole process, so it is saved here and put back before the window
    // is built; other tests in the same run would see the change otherwise.
    const QString before = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    // An empty version falls back to 1.
    EXPECT_EQ(InfoSettingsTab::versionText(), QStringLiteral("v1"));
    QCoreApplication::setApplicationVersion(QStringLiteral("123"));
    EXPECT_EQ(InfoSettingsTab::versionText(), QStringLiteral("v123"));
    QCoreApplication::setApplicationVersion(before);

    SettingsView view(deps());
    view.selectTab(SettingsView::Tab::info);
    buttonTitled(view.tabContent(), QStringLiteral("Email Us"))->button()->click();
    buttonTitled(view.tabContent(), QStringLiteral("View Docs"))->button()->click();
    // Both buttons go through openUrl, and the list keeps the order of the clicks, so the mail
    // link is the first entry.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(0).scheme(), QStringLiteral("mailto"));
    buttonTitled(view.tabContent(), QStringLiteral("Check for Updates"))->button()->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.at(0).contains(QStringLiteral("system's packages")));

    // Takes the first toggle found in the tab, so a second one placed ahead of it would be clicked
    // instead. One click must store false, which means the switch starts out on.
    auto* toggle = view.tabContent()->findChild<SettingsToggle*>();
    toggle->switchButton()->click();
    EXPECT_FALSE(defaults->boolValue(SettingsKeys::checkUpdatesAutomatically));
}

TEST_F(SettingsViewTest, DataTabStoresTheCleanedChoiceAndShowsIt)
{
    const QString folder = path(QStringLiteral("boards"));
    QDir().mkpath(folder);
    // A roundabout spelling of the same folder: the parent step, the dot and the trailing slash
    // must all be gone from what is stored, leaving the plain path.
    chosenFolder = path(QStringLiteral("boards/../boards/./"));
    SettingsView view(deps());
    view.selectTab(SettingsView::Tab::data);
    auto* tab = shown<DataSettingsTab>(view);
    ASSERT_NE(tab, nullptr);
    // Read from the store instead of being spelled out, since the registered folder is whatever
    // AppDefaults supplies.
    const QString registered = defaults->stringValue(SettingsKeys::defaultDataFolder).value_or(QString());
    EXPECT_EQ(tab->shownFolder(), registered);
    tab->changeDefaultFolder();
    EXPECT_EQ(defaults->stringValue(SettingsKeys::defaultDataFolder), folder);
    EXPECT_EQ(tab->shownFolder(), folder);

    chosenFolder.clear();
    tab->changeDefaultFolder();
    EXPECT_EQ(defaults->stringValue(SettingsKeys::defaultDataFolder), folder) << "cancelling changes nothing";

    // An empty string is stored because removing the key would bring the registered folder back.
    // The bookmark goes too, so that it cannot supply a folder either.
    defaults->set(SettingsKeys::defaultDataFolder, QString());
    defaults->remove(SettingsKeys::defaultDataFolderBookmark);
    // Leaving the tab and coming back builds it again from the store. The earlier tab pointer is
    // no longer valid, so the tab is looked up once more.
    view.selectTab(SettingsView::Tab::info);
    view.selectTab(SettingsView::Tab::data);
    EXPECT_EQ(shown<DataSettingsTab>(view)->shownFolder(), QStringLiteral("Not set (System Default)"));
}

TEST_F(SettingsViewTest, CloseButtonClosesTheWindowAndTheThemeFollowsAppearance)
{
    auto d = deps();
    // With no callback the view has to work out the theme from the stored appearance.
    d.usesDarkPanelTheme = nullptr;
    defaults->set(SettingsKeys::appearance, QStringLiteral("Dark"));
    SettingsView view(d);
    view.show();
    EXPECT_TRUE(view.usesDarkTheme());
    defaults->set(SettingsKeys::appearance, QStringLiteral("Light"));
    // The answer follows the store at once, while the palette is checked only after the notice,
    // which is what makes the view apply the new theme.
    EXPECT_FALSE(view.usesDarkTheme());
    center.post(NotificationNames::appearanceDidChange);
    EXPECT_FALSE(view.palette().color(QPalette::Window).lightnessF() < 0.5f);

    view.closeButton()->click();
    EXPECT_FALSE(view.isVisible());
}
