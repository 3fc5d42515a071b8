#pragma once

#include "platform/x11/GlobalShortcuts.h"
#include "platform/x11/HotkeyGrabber.h"

#include <QCheckBox>
#include <QLabel>
#include <QMap>
#include <QWidget>

#include <optional>

namespace quorvane {

class Defaults;
class GlobalHotkeyManager;
class ShortcutCaptureField;

// One row of the in-app shortcut reference.
struct LocalShortcutItem {
    QString action;
    QString description;
    QString key;
};

struct LocalShortcutSection {
    QString title;
    QList<LocalShortcutItem> items;
};

// The "Controls" tab: the global shortcuts, each with its switch and
// recorder, stored and re-registered at once; and the in-app shortcuts for
// reference.
class ControlsSettingsTab : public QWidget {
    Q_OBJECT
public:
    // Neither is owned; a null manager leaves the hot keys alone. `sessionNote`
    // says what the desktop session keeps the global shortcuts from doing.
    ControlsSettingsTab(Defaults& defaults, GlobalHotkeyManager* hotkeys, double controlWidth,
                        double shortcutFieldWidth, const QString& sessionNote = {}, QWidget* parent = nullptr);

    static QList<LocalShortcutSection> localShortcutSections();
    static QString title(GlobalShortcutAction action);
    static QString description(GlobalShortcutAction action);

    void loadGlobalShortcutState();
    void updateGlobalShortcutEnabled(GlobalShortcutAction action, bool enabled);
    std::optional<GlobalShortcutAction> recordingAction() const { return m_recordingAction; }

    ShortcutCaptureField* field(GlobalShortcutAction action) const { return m_fields.value(action); }
    QCheckBox* checkBox(GlobalShortcutAction action) const { return m_checks.value(action); }
    // Why the action's combination is not active; hidden while it is, or
    // while the action is off.
    QLabel* statusLabel(GlobalShortcutAction action) const { return m_statuses.value(action); }
    static QString statusText(HotkeyGrabStatus status);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildGlobalSection(double controlWidth, double shortcutFieldWidth);
    QWidget* buildLocalSection();
    void storeCapture(GlobalShortcutAction action, const GlobalShortcutValue& value);
    void reregister();
    void refreshStatuses();

    Defaults& m_defaults;
    GlobalHotkeyManager* m_hotkeys;
    QMap<GlobalShortcutAction, ShortcutCaptureField*> m_fields;
    QMap<GlobalShortcutAction, QCheckBox*> m_checks;
    QMap<GlobalShortcutAction, QLabel*> m_statuses;
    std::optional<GlobalShortcutAction> m_recordingAction;
};

} // namespace quorvane
