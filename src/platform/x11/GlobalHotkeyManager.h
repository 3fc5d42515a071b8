#pragma once

#include "platform/x11/GlobalShortcuts.h"
#include "platform/x11/HotkeyGrabber.h"

#include <QMap>
#include <QObject>

#include <optional>

namespace quorvane {

class Defaults;
class Scheduler;

// Registers the global shortcuts from the settings with a grabber and turns
// presses into actions, one main-thread task each. The settings window
// pauses it while a new combination is being recorded.
class GlobalHotkeyManager : public QObject {
    Q_OBJECT
public:
    // Not owned; nullptr defaults and scheduler mean the shared ones.
    explicit GlobalHotkeyManager(HotkeyGrabber* grabber, Defaults* defaults = nullptr,
                                 Scheduler* scheduler = nullptr, QObject* parent = nullptr);
    ~GlobalHotkeyManager() override;

    // Registers every enabled action unless paused.
    void start();
    void reloadFromDefaults();
    void pause();
    void resume();
    void unregisterAll();
    // Registers each enabled action; callers unregister first.
    void registerAllFromDefaults();

    bool isPaused() const { return m_paused; }
    // Whether the action's combination is really held now.
    bool isRegistered(GlobalShortcutAction action) const;
    // The outcome of the action's last registration; none when not tried
    // (switched off, paused or unregistered).
    std::optional<HotkeyGrabStatus> registrationStatus(GlobalShortcutAction action) const;
    // The action that has this action's combination instead (status
    // sharedAction); none otherwise.
    std::optional<GlobalShortcutAction> sharedWith(GlobalShortcutAction action) const;

    // Runs the action's handler (the `triggered` signal).
    void perform(GlobalShortcutAction action);

signals:
    void triggered(quorvane::GlobalShortcutAction action);
    void registrationChanged();

private:
    void handlePress(quint32 id);
    Defaults& defaults() const;
    Scheduler& scheduler() const;

    HotkeyGrabber* m_grabber;
    Defaults* m_defaults;
    Scheduler* m_scheduler;
    bool m_paused = false;
    QMap<quint32, HotkeyGrabStatus> m_status;
    QMap<quint32, quint32> m_sharedWith;
};

} // namespace quorvane
