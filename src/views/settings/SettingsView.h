#pragma once

#include "views/settings/BasicSettingsTab.h"
#include "views/settings/DataSettingsTab.h"
#include "views/settings/InfoSettingsTab.h"
#include "views/settings/SettingsReset.h"

#include "platform/notifications/NotificationCenter.h"

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace quorvane {

class Defaults;
class GlobalHotkeyManager;
class PermissionsStatusService;

// The whole face of the settings window: title, close button, five tabs and
// the content of the chosen one, and the confirmation that resets every
// setting. It follows the panel theme and is rebuilt on every appearance
// change; the chosen tab survives that.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    enum class Tab { basic, controls, permissions, data, info };
    static constexpr std::array<Tab, 5> allTabs{Tab::basic, Tab::controls, Tab::permissions, Tab::data,
                                                Tab::info};
    static QString title(Tab tab);

    struct Dependencies {
        Defaults* defaults = nullptr;               // nullptr: the standard store
        NotificationCenter* notifications = nullptr; // nullptr: the shared centre
        GlobalHotkeyManager* hotkeys = nullptr;
        // What the session keeps the global shortcuts from doing (empty: nothing).
        QString globalShortcutsNote;
        std::function<bool()> usesDarkPanelTheme;   // nullptr: from "Appearance" and the palette
        SettingsReset::Services reset;
        InfoSettingsTab::Actions info;              // requestReset is the view's own
        DataSettingsTab::FolderChooser chooseFolder;
        BasicSettingsTab::Services basic;
        // Replaces the Basic tab (nullptr: the one built from `basic`).
        std::function<QWidget*(double controlWidth)> makeBasicTab;
        PermissionsStatusService* permissions = nullptr; // nullptr: the Permissions tab is empty
        std::function<QWidget*(double controlWidth, std::function<void()> openDataTab)> makePermissionsTab;
        // Asks "Reset All Settings?"; true for "Reset". nullptr: a message box.
        std::function<bool(QWidget* parent, const QString& title, const QString& message)> confirmReset;
    };

    explicit SettingsView(Dependencies dependencies, double controlColumnWidth = 170,
                          double shortcutFieldWidth = 140, QWidget* parent = nullptr);
    ~SettingsView() override;

    Tab selectedTab() const { return m_selectedTab; }
    void selectTab(Tab tab);
    QWidget* tabContent() const { return m_content; }
    QAbstractButton* tabButton(Tab tab) const;
    QAbstractButton* closeButton() const { return m_closeButton; }
    quint64 appearanceRefreshToken() const { return m_refreshToken; }
    bool usesDarkTheme() const;

    // Asks for confirmation, then resets.
    void requestResetAllSettings();
    void resetAllSettings();

    static QString resetTitle();
    static QString resetMessage();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    // Takes a widget off the view now and deletes it once control returns.
    void retire(QWidget* widget);
    void buildTopBar();
    void buildContent();
    Defaults& defaults() const;

    Dependencies m_deps;
    double m_controlWidth;
    double m_shortcutFieldWidth;
    Tab m_selectedTab = Tab::basic;
    quint64 m_refreshToken = 0;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_topBar = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_content = nullptr;
    QAbstractButton* m_closeButton = nullptr;
    std::array<QAbstractButton*, 5> m_tabButtons{};
    ObserverRegistration m_appearanceObserver;
};

} // namespace quorvane
