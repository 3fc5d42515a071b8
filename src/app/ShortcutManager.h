#pragma once

#include <QHash>

#include <functional>

namespace quorvane {

// The in-app shortcut table: a key code with an exact set of modifiers to an
// action. The key router asks it after its own rules have let a key pass;
// it stands back while text is typed or the canvas is shown (the router
// checks that before asking).
class ShortcutManager {
public:
    struct Shortcut {
        quint16 keyCode = 0;
        quint32 modifiers = 0; // KeyCodes' flags
        bool operator==(const Shortcut&) const = default;
    };

    // Replaces an action stored under the same key.
    void registerShortcut(quint16 keyCode, quint32 modifiers, std::function<void()> action);
    // Runs the action of this key code and these modifiers (masked to the
    // four modifier bits); false when none is registered.
    bool perform(quint16 keyCode, quint32 modifiers) const;
    bool contains(quint16 keyCode, quint32 modifiers) const;
    int count() const { return int(m_shortcuts.size()); }

private:
    QHash<quint64, std::function<void()>> m_shortcuts;
};

} // namespace quorvane
