/*
 * Keeps the grabbed key combinations in step with the settings and turns presses into the
 * triggered signal. Registration reads the enabled actions, tries a grab for those that hold their
 * combination, and records each outcome in m_status under the action's raw number, which is also
 * the grab id. A press comes back from the grabber with that id, is checked against m_status, and
 * is performed in a later scheduler task. Pausing releases the grabs; start, reload and resume
 * build them again from the settings.
 */
#include "platform/x11/GlobalHotkeyManager.h"

#include "platform/Log.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"
#include "platform/x11/KeyCodes.h"

#include <QPointer>

namespace quorvane {

// The reason text for the log when a registration fails. A value outside the enumerators gives an
// empty string.
QString hotkeyGrabStatusText(HotkeyGrabStatus status)
{
    switch (status) {
    case HotkeyGrabStatus::grabbed:
        return QStringLiteral("registered");
    case HotkeyGrabStatus::refused:
        return QStringLiteral("the combination is taken by another application");
    case HotkeyGrabStatus::noModifier:
        return QStringLiteral("a shortcut needs at least one modifier key");
    case HotkeyGrabStatus::unmappedKey:
        return QStringLiteral("the key does not exist on this keyboard");
    case HotkeyGrabStatus::noDisplay:
        return QStringLiteral("global shortcuts need an X11 display");
    case HotkeyGrabStatus::sharedAction:
        return QStringLiteral("another action already has the combination");
    }
    return {};
}

GlobalHotkeyManager::GlobalHotkeyManager(HotkeyGrabber* grabber, Defaults* defaults,
                                         Scheduler* scheduler, QObject* parent)
    : QObject(parent), m_grabber(grabber), m_defaults(defaults), m_scheduler(scheduler)
{
    // Both callbacks capture this, so the destructor has to clear them. A changed keyboard mapping
    // registers everything again, as key codes may then belong to other keys.
    m_grabber->onPressed = [this](quint32 id) { handlePress(id); };
    m_grabber->onMappingChanged = [this] { reloadFromDefaults(); };
}

GlobalHotkeyManager::~GlobalHotkeyManager()
{
    // Grabs are released while the grabber is still at hand; it is not owned and may live on after
    // this object.
    unregisterAll();
    m_grabber->onPressed = nullptr;
    m_grabber->onMappingChanged = nullptr;
}

Defaults& GlobalHotkeyManager::defaults() const
{
    return m_defaults ? *m_defaults : Defaults::standard();
}

Scheduler& GlobalHotkeyManager::scheduler() const
{
    return m_scheduler ? *m_scheduler : Scheduler::shared();
}

void GlobalHotkeyManager::start()
{
    unregisterAll();
    if (!m_paused)
        registerAllFromDefaults();
}

// Listeners can get registrationChanged twice here: once with no statuses after the release, and
// once with the new outcomes.
void GlobalHotkeyManager::reloadFromDefaults()
{
    unregisterAll();
    if (!m_paused)
        registerAllFromDefaults();
}

void GlobalHotkeyManager::pause()
{
    if (m_paused)
        return;
    // Set before releasing, so that listeners of registrationChanged already see isPaused() as
    // true.
    m_paused = true;
    unregisterAll();
}

void GlobalHotkeyManager::resume()
{
    if (!m_paused)
        return;
    // registerAllFromDefaults() does not look at m_paused itself; the flag is cleared first so
    // that presses and listeners find the manager running.
    m_paused = false;
    registerAllFromDefaults();
}

void GlobalHotkeyManager::unregisterAll()
{
    // With nothing recorded there is nothing to release, and no signal is sent.
    if (m_status.isEmpty())
        return;
    for (auto it = m_status.constBegin(); it != m_status.constEnd(); ++it) {
        // Failed attempts are in m_status as well, but they hold no grab to give back.
        if (it.value() == HotkeyGrabStatus::grabbed)
            m_grabber->ungrab(it.key());
    }
    m_status.clear();
    m_sharedWith.clear();
    emit registrationChanged();
}

void GlobalHotkeyManager::registerAllFromDefaults()
{
    const Defaults& settings = defaults();
    // Disabled actions are left out altogether, so registrationStatus() gives none for them rather
    // than a failure.
    QList<std::pair<quint32, GlobalShortcutValue>> wanted;
    for (GlobalShortcutAction action : allGlobalShortcutActions) {
        if (GlobalShortcutStorage::isEnabled(settings, action))
            wanted.append({static_cast<quint32>(action), GlobalShortcutStorage::shortcut(settings, action)});
    }
    // One combination runs one action, the first of the list that has it.
    const auto holderOf = [&settings](quint32 id) {
        const auto action = static_cast<GlobalShortcutAction>(id);
        return static_cast<quint32>(GlobalShortcutStorage::holder(settings, action).value_or(action));
    };
    for (const auto& [id, value] : wanted) {
        const GlobalShortcutAction action = static_cast<GlobalShortcutAction>(id);
        if (m_status.value(id) == HotkeyGrabStatus::grabbed)
            m_grabber->ungrab(id);
        const quint32 holder = holderOf(id);
        m_sharedWith.remove(id);
        HotkeyGrabStatus status = HotkeyGrabStatus::grabbed;
        // Sharing is decided before the modifiers are looked at. If two enabled actions both have
        // the bare key 8, the first in the list gets noModifier and the second sharedAction, with
        // the first one's id in m_sharedWith.
        if (holder != id) {
            status = HotkeyGrabStatus::sharedAction;
            m_sharedWith.insert(id, holder);
        } else if ((value.modifiers & KeyCodes::modifierMask) == 0) {
            // A plain key would be taken from every other application.
            status = HotkeyGrabStatus::noModifier;
        } else {
            status = m_grabber->grab(id, value);
        }
        m_status.insert(id, status);
        // A failure is logged and the loop goes on, so one refused combination does not keep the
        // others from being registered.
        if (status != HotkeyGrabStatus::grabbed) {
            logFailure(QStringLiteral("register the global shortcut %1 (%2)")
                           .arg(GlobalShortcutStorage::keyStem(action),
                                GlobalShortcutFormatter::displayString(value)),
                       hotkeyGrabStatusText(status));
        }
    }
    emit registrationChanged();
}

bool GlobalHotkeyManager::isRegistered(GlobalShortcutAction action) const
{
    // The explicit fallback makes an action without an entry count as not registered, instead of
    // relying on a default-constructed status.
    return m_status.value(static_cast<quint32>(action), HotkeyGrabStatus::noDisplay)
        == HotkeyGrabStatus::grabbed;
}

std::optional<HotkeyGrabStatus> GlobalHotkeyManager::registrationStatus(GlobalShortcutAction action) const
{
    const auto it = m_status.constFind(static_cast<quint32>(action));
    if (it == m_status.constEnd())
        return std::nullopt;
    return *it;
}

// Filled only for actions with the status sharedAction, and emptied together with m_status.
std::optional<GlobalShortcutAction> GlobalHotkeyManager::sharedWith(GlobalShortcutAction action) const
{
    const auto it = m_sharedWith.constFind(static_cast<quint32>(action));
    if (it == m_sharedWith.constEnd())
        return std::nullopt;
    return static_cast<GlobalShortcutAction>(*it);
}

void GlobalHotkeyManager::perform(GlobalShortcutAction action)
{
    emit triggered(action);
}

void GlobalHotkeyManager::handlePress(quint32 id)
{
    const auto action = globalShortcutActionFromRaw(id);
    // Ignores ids that match no action, and presses that arrive after the grab was released or
    // during a pause.
    if (!action || m_paused || !isRegistered(*action))
        return;
    // The manager may be destroyed before the task runs; the QPointer is null then and the press
    // is dropped.
    QPointer<GlobalHotkeyManager> self(this);
    scheduler().scheduleOnce(0, [self, a = *action] {
        // A pause in between means a shortcut is being recorded.
        if (self && !self->m_paused)
            self->perform(a);
    });
}

} // namespace quorvane
