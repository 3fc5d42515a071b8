#pragma once

#include <QKeySequence>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

namespace quorvane {

class Defaults;

// The five actions that run from anywhere; the raw value is the hot-key id.
enum class GlobalShortcutAction : quint32 {
    toggleCanvas = 1,
    toggleGhost = 2,
    addFiles = 4,
    screenCapture = 5,
    pickColor = 6,
};

// In registration order.
inline constexpr std::array<GlobalShortcutAction, 5> allGlobalShortcutActions{
    GlobalShortcutAction::toggleCanvas, GlobalShortcutAction::toggleGhost,
    GlobalShortcutAction::addFiles, GlobalShortcutAction::screenCapture,
    GlobalShortcutAction::pickColor,
};

// None for 0, 3 and everything above 6.
std::optional<GlobalShortcutAction> globalShortcutActionFromRaw(quint32 raw);

// A key combination: virtual key code and modifier bits (KeyCodes' flags).
struct GlobalShortcutValue {
    quint16 keyCode = 0;
    quint32 modifiers = 0;
    bool operator==(const GlobalShortcutValue&) const = default;
};

// The shortcuts and switches kept in the settings, three keys per action.
namespace GlobalShortcutStorage {

QString keyStem(GlobalShortcutAction action);
QString enabledKey(GlobalShortcutAction action);
QString keyCodeKey(GlobalShortcutAction action);
QString modifiersKey(GlobalShortcutAction action);
GlobalShortcutValue defaultShortcut(GlobalShortcutAction action);

// A stored value that is not a whole number, a key code outside 0..65535 or
// negative modifiers reads as the action's default.
GlobalShortcutValue shortcut(const Defaults& defaults, GlobalShortcutAction action);
// Only a stored false switches an action off; anything else counts as on.
bool isEnabled(const Defaults& defaults, GlobalShortcutAction action);
void setEnabled(Defaults& defaults, bool enabled, GlobalShortcutAction action);
void setShortcut(Defaults& defaults, const GlobalShortcutValue& value, GlobalShortcutAction action);
// Both combinations press the same keys (modifier bits beyond the four count not).
bool sameKeys(const GlobalShortcutValue& a, const GlobalShortcutValue& b);
// The action that runs this action's combination: the first switched-on
// action in registration order that has it, which may be the action itself.
// None when the action is switched off.
std::optional<GlobalShortcutAction> holder(const Defaults& defaults, GlobalShortcutAction action);

} // namespace GlobalShortcutStorage

// The texts the settings window shows for a combination.
namespace GlobalShortcutFormatter {
QString keyName(int keyCode);
// "Ctrl", "Alt", "Shift", "Super" (those held, in this order), then the key, joined by "+":
// the keys as this keyboard names them.
QString displayString(const GlobalShortcutValue& value);
// The same combination as Qt names it (Super is Qt's Meta); empty for an
// unmapped key. Menus that offer the action show it.
QKeySequence keySequence(const GlobalShortcutValue& value);
} // namespace GlobalShortcutFormatter

} // namespace quorvane
