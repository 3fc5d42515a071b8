#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QScreen;

namespace quorvane {

class AppearanceController;
class Defaults;
class LaunchAtLoginController;
class SettingsSection;

// The "Basic" tab: general preferences in the sections "App", "Sidebar" and
// "Canvas". Most rows only store their setting; the ones with an effect now
// call the window owner or the shell service that owns it.
class BasicSettingsTab : public QWidget {
    Q_OBJECT
public:
    // The window owner's side; a missing operation is skipped.
    struct WindowOperations {
        std::function<bool()> alwaysOnTop;
        std::function<void(bool)> setAlwaysOnTop;
        std::function<QString()> currentAnchor; // "top", "bottom", "left" or "right"
        std::function<void(const QString&)> setAnchor;
        std::function<void(bool)> applySkipTaskbar;
        std::function<void(bool)> applyShowOnAllDesktops;
        std::function<void(QScreen*)> moveWindowToScreen; // also stores it as preferred
        std::function<std::optional<qint64>(const QList<QScreen*>&)> preferredDisplayID;
        std::function<QScreen*()> mainWindowScreen;
        // Calls `onChange` (in `receiver`'s life) whenever the window owner's
        // state changes: an edge move ends, "Always on Top" is switched elsewhere.
        std::function<void(QObject* receiver, std::function<void()> onChange)> observe;
    };
    struct Services {
        Defaults* defaults = nullptr; // nullptr: the standard store
        WindowOperations windows;
        std::function<void(bool)> setTrayIconVisible;
        LaunchAtLoginController* launchAtLogin = nullptr;
        AppearanceController* appearance = nullptr;
    };

    struct DisplayOption {
        qint64 id = 0;
        QString title;
        QScreen* screen = nullptr;
    };

    BasicSettingsTab(Services services, double controlWidth, QWidget* parent = nullptr);

    static qint64 screenIdentifier(const QScreen* screen);
    static QList<DisplayOption> displayOptions();
    void syncDisplaySelection();
    std::optional<qint64> selectedDisplayID() const { return m_selectedDisplay; }
    void selectDisplay(std::optional<qint64> id);
    QComboBox* displayPicker() const { return m_displayPicker; }
    // Re-reads every control, and shows or hides the top-only row.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Defaults& defaults() const;
    QWidget* boolToggle(const QString& key, std::function<void(bool)> effect);
    // At most one refresh per event-loop turn, and none while hidden.
    void scheduleRefresh();

    Services m_services;
    double m_controlWidth;
    std::optional<qint64> m_selectedDisplay;
    QComboBox* m_displayPicker = nullptr;
    QComboBox* m_anchorPicker = nullptr;
    QList<SettingsSection*> m_sections;
    bool m_refreshScheduled = false;
};

} // namespace quorvane
