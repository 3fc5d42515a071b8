#pragma once

#include <Qt>

#include <optional>

namespace quorvane {

// Keys are stored and compared as the original's virtual key codes (ANSI
// positions) and modifier bits. This is the one table between those, Qt keys
// and X keycodes. X keycodes are positional: keycode - 8 is the evdev code.
namespace KeyCodes {

// Modifier bits of stored key combinations.
inline constexpr quint32 shiftFlag = 0x20000;
inline constexpr quint32 controlFlag = 0x40000;
inline constexpr quint32 optionFlag = 0x80000;
inline constexpr quint32 commandFlag = 0x100000;
inline constexpr quint32 modifierMask = shiftFlag | controlFlag | optionFlag | commandFlag;

// Offset between evdev codes and the X keycodes of evdev keymaps.
inline constexpr int xKeycodeOffset = 8;

struct KeyEntry {
    int virtualKey;
    int evdevCode;
    Qt::Key qtKey;  // Qt::Key_unknown for modifier keys
    bool keypad;    // Qt reports it with Qt::KeypadModifier
};

// The entry of a virtual key code, or none for an unmapped one.
std::optional<KeyEntry> entryForVirtualKey(int virtualKey);

std::optional<int> xKeycodeForVirtualKey(int virtualKey);
std::optional<int> virtualKeyForXKeycode(int xKeycode);
std::optional<int> virtualKeyForEvdevCode(int evdevCode);

Qt::Key qtKeyForVirtualKey(int virtualKey); // Qt::Key_unknown when unmapped
// The main-block key unless `keypad` asks for the keypad's one.
std::optional<int> virtualKeyForQtKey(int qtKey, bool keypad = false);

// In the application Command is Ctrl, Option is Alt and Control is Meta.
quint32 flagsForQtModifiers(Qt::KeyboardModifiers modifiers);

} // namespace KeyCodes

} // namespace quorvane
