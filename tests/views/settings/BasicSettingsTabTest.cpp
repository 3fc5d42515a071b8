#include "platform/settings/AppDefaults.h"
#include "support/ManualScheduler.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"
#include "support/TempDir.h"
#include "views/settings/BasicSettingsTab.h"
#include "views/settings/SettingsControls.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

class BasicSettingsTabTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        defaults->registerDefaults(AppDefaults::registered());
        // A plain pointer: the fixture keeps the settings alive for as long as a tab uses them.
        services.defaults = defaults.get();
        // Reads the member at each call, so a test moves the window simply by assigning to it.
        services.windows.currentAnchor = [this] { return anchor; };
        // Records the request and leaves the edge as it was, like an owner that has not moved yet.
        // The position test depends on that.
        services.windows.setAnchor = [this](const QString& edge) { anchorRequests << edge; };
        services.windows.applySkipTaskbar = [this](bool on) { skipTaskbar << on; };
        services.windows.moveWindowToScreen = [this](QScreen* screen) { moves << screen; };
        services.setTrayIconVisible = [this](bool on) { tray << on; };
        // The callback is kept and the object it belongs to is ignored, so ownerChanged() may only
        // be called while the tab that registered is alive.
        services.windows.observe = [this](QObject*, std::function<void()> onChange) { observers << onChange; };
    }
    void ownerChanged()
    {
        for (const auto& observer : observers)
            observer();
    }

    // The row whose title label reads `title`.
    QWidget* rowTitled(QWidget* root, const QString& title)
    {
        // Compares every label in the row for an exact match and takes the first row that has one.
        // Null means that no such row exists, which one test expects.
        for (auto* row : root->findChildren<SettingsRow*>())
            for (auto* label : row->findChildren<QLabel*>())
                if (label->text() == title)
                    return row;
        return nullptr;
    }
    // Null if the row is missing or holds no control of type T; otherwise the first one found.
    template <typename T>
    T* controlIn(QWidget* root, const QString& title)
    {
        QWidget* row = rowTitled(root, title);
        return row ? row->findChild<T*>() : nullptr;
    }

    ManualScheduler scheduler;
    std::unique_ptr<Defaults> defaults;
    BasicSettingsTab::Services services;
    QString anchor = QStringLiteral("left");
    QStringList anchorRequests;
    QList<bool> skipTaskbar;
    QList<bool> tray;
    QList<QScreen*> moves;
    QList<std::function<void()>> observers;
};

} // namespace

TEST_F(BasicSettingsTabTest, SaysWhatALinuxDesktopCallsThings)
{
    BasicSettingsTab tab(services, 170);
    tab.show();
    const QWidget* row = rowTitled(&tab, QStringLiteral("Show on All Desktops"));
    ASSERT_NE(row, nullptr);
    // The cast is sound because rowTitled() returns nothing but SettingsRow objects or null.
    EXPECT_TRUE(static_cast<const SettingsRow*>(row)->descriptionLabel()->text().contains(QStringLiteral("workspace")));
    // The other platform's names for desktops, the taskbar and the tray.
    for (const QLabel* label : tab.findChildren<QLabel*>())
        for (const char* foreign : {"Spaces", "Menu Bar", "Mission Control", "Finder"})
            EXPECT_FALSE(label->text().contains(QLatin1String(foreign))) << label->text().toStdString();
}

TEST_F(BasicSettingsTabTest, ShowsTheRegisteredDefaults)
{
    BasicSettingsTab tab(services, 170);
    tab.show();
    struct ToggleCase {
        const char* title;
        bool on;
    };
    // Nothing is stored by the test beforehand, so these are the registered values as the controls
    // show them.
    for (const ToggleCase& c : {ToggleCase{"Hide App from Taskbar", false}, ToggleCase{"Show Tray Icon", true},
                                ToggleCase{"Launch at Login", false}, ToggleCase{"Sound Effects", true},
                                ToggleCase{"Show on All Desktops", true}, ToggleCase{"Text Card Preview", true},
                                ToggleCase{"Keep Toolbar Open", false}, ToggleCase{"Ctrl+Shift Hover Magnify", true},
                                ToggleCase{"Borderless Mode", false}}) {
        auto* toggle = controlIn<SettingsToggle>(&tab, QString::fromUtf8(c.title));
        ASSERT_NE(toggle, nullptr) << c.title;
        EXPECT_EQ(toggle->switchButton()->isChecked(), c.on) << c.title;
    }
    // Pickers are compared by the title they show, which can differ from the stored value, as
    // "Click" and "click" do below.
    EXPECT_EQ(controlIn<SettingsPicker>(&tab, QStringLiteral("Appearance"))->shownSelection(), QStringLiteral("System"));
    EXPECT_EQ(controlIn<SettingsPicker>(&tab, QStringLiteral("Reveal on Collapse"))->shownSelection(), QStringLiteral("Hover"));
    EXPECT_EQ(controlIn<SettingsPicker>(&tab, QStringLiteral("Import Quality"))->shownSelection(), QStringLiteral("Medium"));
    EXPECT_EQ(controlIn<SettingsStepper>(&tab, QStringLiteral("Scroll Sensitivity"))->shownText(), QStringLiteral("2"));
    EXPECT_EQ(controlIn<SettingsSlider>(&tab, QStringLiteral("Layout Gap"))->shownText(), QStringLiteral("0px"));
}

TEST_F(BasicSettingsTabTest, ChangesWithAnEffectReachTheirServiceAndTheRestAreStored)
{
    BasicSettingsTab tab(services, 170);
    tab.show();
    controlIn<SettingsToggle>(&tab, QStringLiteral("Hide App from Taskbar"))->switchButton()->click();
    EXPECT_TRUE(defaults->boolValue(SettingsKeys::hideFromDock));
    // Comparing the whole list also proves that the service was called exactly once.
    EXPECT_EQ(skipTaskbar, QList<bool>{true});
    controlIn<SettingsToggle>(&tab, QStringLiteral("Show Tray Icon"))->switchButton()->click();
    // The tray icon starts out shown, so one click asks for it to be hidden.
    EXPECT_EQ(tray, QList<bool>{false});
    controlIn<SettingsPicker>(&tab, QStringLiteral("Reveal on Collapse"))->choose(QStringLiteral("Click"));
    EXPECT_EQ(defaults->stringValue(SettingsKeys::dockRevealMode), QStringLiteral("click"));
    controlIn<SettingsToggle>(&tab, QStringLiteral("Borderless Mode"))->switchButton()->click();
    EXPECT_TRUE(defaults->boolValue(SettingsKeys::borderlessMode));
}

TEST_F(BasicSettingsTabTest, PositionAsksTheWindowOwnerAndATopDockOffersNoInterfaceStyle)
{
    BasicSettingsTab tab(services, 170);
    tab.show();
    auto* position = controlIn<QComboBox>(&tab, QStringLiteral("Position"));
    EXPECT_EQ(position->currentText(), QStringLiteral("Left"));
    // Qt emits activated() for a choice by the user and not for an index set in code, so the test
    // emits it itself to act as the user.
    emit position->activated(position->findData(QStringLiteral("bottom")));
    EXPECT_EQ(anchorRequests, QStringList{QStringLiteral("bottom")});
    EXPECT_EQ(position->currentText(), QStringLiteral("Left")) << "the picker shows the owner's edge";

    // The move ends later: the tab follows the owner when it says so.
    anchor = QStringLiteral("top");
    // The new edge is set first, because the tab asks for it only when it is told of the change.
    ownerChanged();
    // Waits, as the tab may follow in a later turn of the event loop and not within the call.
    EXPECT_TRUE(QTest::qWaitFor([&] { return position->currentText() == QStringLiteral("Top"); }, 5000));
    // No screen here has a notch: a top dock has nothing to choose between.
    EXPECT_EQ(rowTitled(&tab, QStringLiteral("Top Interface Style")), nullptr);
}

TEST_F(BasicSettingsTabTest, DisplayListFollowsTheScreensAndShowingMovesToTheChosenOne)
{
    const auto options = BasicSettingsTab::displayOptions();
    ASSERT_EQ(options.size(), QGuiApplication::screens().size());
    EXPECT_TRUE(options.first().title.startsWith(QStringLiteral("Display 1 \u2014 ")));
    BasicSettingsTab tab(services, 170);
    EXPECT_EQ(tab.selectedDisplayID(), options.first().id);
    // Building the tab has already asked for one move, to the first screen; that is the single
    // entry still counted at the end.
    EXPECT_EQ(moves, QList<QScreen*>{options.first().screen});
    // An id that belongs to no screen in the list.
    tab.selectDisplay(12345);
    EXPECT_EQ(moves.size(), 1) << "an unplugged display moves nothing";
}
