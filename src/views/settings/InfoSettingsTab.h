#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

namespace quorvane {

class Defaults;
class SettingsInfoButton;
class SettingsToggle;

// The "Info" tab: version, updates, the entry to resetting all settings and
// the support links.
class InfoSettingsTab : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> requestReset;        // raises the confirmation
        std::function<void(const QUrl&)> openUrl;   // nullptr: the desktop's opener
        std::function<void(const QString&)> showMessage; // nullptr: an information box
    };

    InfoSettingsTab(Defaults& defaults, double controlWidth, Actions actions, QWidget* parent = nullptr);

    // "v" and the application's version, "1" when it has none.
    static QString versionText();
    static QString updatesMessage();
    static const QString documentationUrl;
    static const QString communityUrl;
    static const QString supportEmail;

private:
    void open(const QString& address);

    Actions m_actions;
};

} // namespace quorvane
