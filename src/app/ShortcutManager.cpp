/*
 * Keeps in-app shortcuts in a hash from a packed key code and modifier set to an action, for
 * storing, testing and running them.
 */
#include "app/ShortcutManager.h"

#include "platform/x11/KeyCodes.h"

namespace quorvane {

namespace {
quint64 shortcutKey(quint16 keyCode, quint32 modifiers)
{
    // The key code fills the bits from 32 up and the masked modifiers those below, so they cannot
    // overlap: code 1 without modifiers gives 0x100000000. The cast comes first because a 16-bit
    // value promotes to int, too narrow for this shift.
    return (quint64(keyCode) << 32) | (modifiers & KeyCodes::modifierMask);
}
} // namespace

void ShortcutManager::registerShortcut(quint16 keyCode, quint32 modifiers, std::function<void()> action)
{
    m_shortcuts.insert(shortcutKey(keyCode, modifiers), std::move(action));
}

bool ShortcutManager::contains(quint16 keyCode, quint32 modifiers) const
{
    return m_shortcuts.contains(shortcutKey(keyCode, modifiers));
}

bool ShortcutManager::perform(quint16 keyCode, quint32 modifiers) const
{
    const auto it = m_shortcuts.constFind(shortcutKey(keyCode, modifiers));
    if (it == m_shortcuts.constEnd())
        return false;
    // A copy: the action may register shortcuts.
    const std::function<void()> action = it.value();
    if (action)
        action();
    return true;
}

} // namespace quorvane
