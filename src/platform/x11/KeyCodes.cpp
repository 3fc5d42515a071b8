/*
 * Translates between virtual key codes, evdev codes, X keycodes and Qt keys by scanning one
 * constant table from front to back. Virtual and evdev codes occur once each in it, so those
 * lookups have a single answer; a Qt key can occur twice, as a main-block key and as a keypad key,
 * and needs the keypad flag to settle it. X keycodes have no column: they are evdev codes shifted
 * by a fixed offset. Modifier bits take a separate path that does not touch the table. There is no
 * mutable state, so calls can come in any order.
 */
#include "platform/x11/KeyCodes.h"

#include <array>

namespace quorvane::KeyCodes {

namespace {

// Virtual key code, evdev code (linux/input-event-codes.h), Qt key, keypad.
constexpr std::array kTable{
    KeyEntry{0, 30, Qt::Key_A, false},
    KeyEntry{1, 31, Qt::Key_S, false},
    KeyEntry{2, 32, Qt::Key_D, false},
    KeyEntry{3, 33, Qt::Key_F, false},
    KeyEntry{4, 35, Qt::Key_H, false},
    KeyEntry{5, 34, Qt::Key_G, false},
    KeyEntry{6, 44, Qt::Key_Z, false},
    KeyEntry{7, 45, Qt::Key_X, false},
    KeyEntry{8, 46, Qt::Key_C, false},
    KeyEntry{9, 47, Qt::Key_V, false},
    KeyEntry{10, 86, Qt::Key_Less, false}, // the ISO key beside left Shift
    KeyEntry{11, 48, Qt::Key_B, false},
    KeyEntry{12, 16, Qt::Key_Q, false},
    KeyEntry{13, 17, Qt::Key_W, false},
    KeyEntry{14, 18, Qt::Key_E, false},
    KeyEntry{15, 19, Qt::Key_R, false},
    KeyEntry{16, 21, Qt::Key_Y, false},
    KeyEntry{17, 20, Qt::Key_T, false},
    KeyEntry{18, 2, Qt::Key_1, false},
    KeyEntry{19, 3, Qt::Key_2, false},
    KeyEntry{20, 4, Qt::Key_3, false},
    KeyEntry{21, 5, Qt::Key_4, false},
    KeyEntry{22, 7, Qt::Key_6, false},
    KeyEntry{23, 6, Qt::Key_5, false},
    KeyEntry{24, 13, Qt::Key_Equal, false},
    KeyEntry{25, 10, Qt::Key_9, false},
    KeyEntry{26, 8, Qt::Key_7, false},
    KeyEntry{27, 12, Qt::Key_Minus, false},
    KeyEntry{28, 9, Qt::Key_8, false},
    KeyEntry{29, 11, Qt::Key_0, false},
    KeyEntry{30, 27, Qt::Key_BracketRight, false},
    KeyEntry{31, 24, Qt::Key_O, false},
    KeyEntry{32, 22, Qt::Key_U, false},
    KeyEntry{33, 26, Qt::Key_BracketLeft, false},
    KeyEntry{34, 23, Qt::Key_I, false},
    KeyEntry{35, 25, Qt::Key_P, false},
    KeyEntry{36, 28, Qt::Key_Return, false},
    KeyEntry{37, 38, Qt::Key_L, false},
    KeyEntry{38, 36, Qt::Key_J, false},
    KeyEntry{39, 40, Qt::Key_Apostrophe, false},
    KeyEntry{40, 37, Qt::Key_K, false},
    KeyEntry{41, 39, Qt::Key_Semicolon, false},
    KeyEntry{42, 43, Qt::Key_Backslash, false},
    KeyEntry{43, 51, Qt::Key_Comma, false},
    KeyEntry{44, 53, Qt::Key_Slash, false},
    KeyEntry{45, 49, Qt::Key_N, false},
    KeyEntry{46, 50, Qt::Key_M, false},
    KeyEntry{47, 52, Qt::Key_Period, false},
    KeyEntry{48, 15, Qt::Key_Tab, false},
    KeyEntry{49, 57, Qt::Key_Space, false},
    KeyEntry{50, 41, Qt::Key_QuoteLeft, false},
    KeyEntry{51, 14, Qt::Key_Backspace, false},
    KeyEntry{53, 1, Qt::Key_Escape, false},
    KeyEntry{54, 126, Qt::Key_unknown, false}, // right Command: right Super
    KeyEntry{55, 125, Qt::Key_unknown, false}, // Command: Super
    KeyEntry{56, 42, Qt::Key_unknown, false},  // Shift
    KeyEntry{57, 58, Qt::Key_unknown, false},  // Caps Lock
    KeyEntry{58, 56, Qt::Key_unknown, false},  // Option: Alt
    KeyEntry{59, 29, Qt::Key_unknown, false},  // Control
    KeyEntry{60, 54, Qt::Key_unknown, false},  // right Shift
    KeyEntry{61, 100, Qt::Key_unknown, false}, // right Option
    KeyEntry{62, 97, Qt::Key_unknown, false},  // right Control
    KeyEntry{64, 187, Qt::Key_F17, false},
    KeyEntry{65, 83, Qt::Key_Period, true},
    KeyEntry{67, 55, Qt::Key_Asterisk, true},
    KeyEntry{69, 78, Qt::Key_Plus, true},
    KeyEntry{71, 69, Qt::Key_Clear, true}, // keypad Clear sits where Num Lock is
    KeyEntry{75, 98, Qt::Key_Slash, true},
    KeyEntry{76, 96, Qt::Key_Enter, true},
    KeyEntry{78, 74, Qt::Key_Minus, true},
    KeyEntry{81, 117, Qt::Key_Equal, true},
    KeyEntry{82, 82, Qt::Key_0, true},
    KeyEntry{83, 79, Qt::Key_1, true},
    KeyEntry{84, 80, Qt::Key_2, true},
    KeyEntry{85, 81, Qt::Key_3, true},
    KeyEntry{86, 75, Qt::Key_4, true},
    KeyEntry{87, 76, Qt::Key_5, true},
    KeyEntry{88, 77, Qt::Key_6, true},
    KeyEntry{89, 71, Qt::Key_7, true},
    KeyEntry{91, 72, Qt::Key_8, true},
    KeyEntry{92, 73, Qt::Key_9, true},
    KeyEntry{96, 63, Qt::Key_F5, false},
    KeyEntry{97, 64, Qt::Key_F6, false},
    KeyEntry{98, 65, Qt::Key_F7, false},
    KeyEntry{99, 61, Qt::Key_F3, false},
    KeyEntry{100, 66, Qt::Key_F8, false},
    KeyEntry{101, 67, Qt::Key_F9, false},
    KeyEntry{103, 87, Qt::Key_F11, false},
    KeyEntry{105, 183, Qt::Key_F13, false},
    KeyEntry{106, 186, Qt::Key_F16, false},
    KeyEntry{107, 184, Qt::Key_F14, false},
    KeyEntry{109, 68, Qt::Key_F10, false},
    KeyEntry{111, 88, Qt::Key_F12, false},
    KeyEntry{113, 185, Qt::Key_F15, false},
    KeyEntry{114, 110, Qt::Key_Insert, false}, // Help sits where Insert is
    KeyEntry{115, 102, Qt::Key_Home, false},
    KeyEntry{116, 104, Qt::Key_PageUp, false},
    KeyEntry{117, 111, Qt::Key_Delete, false},
    KeyEntry{118, 62, Qt::Key_F4, false},
    KeyEntry{119, 107, Qt::Key_End, false},
    KeyEntry{120, 60, Qt::Key_F2, false},
    KeyEntry{121, 109, Qt::Key_PageDown, false},
    KeyEntry{122, 59, Qt::Key_F1, false},
    KeyEntry{123, 105, Qt::Key_Left, false},
    KeyEntry{124, 106, Qt::Key_Right, false},
    KeyEntry{125, 108, Qt::Key_Down, false},
    KeyEntry{126, 103, Qt::Key_Up, false},
};

} // namespace

// Returns a copy of the row, so the caller holds nothing that points into the table. Gaps in the
// numbering, such as 52 or 63, give none, as do negative numbers.
std::optional<KeyEntry> entryForVirtualKey(int virtualKey)
{
    for (const KeyEntry& e : kTable) {
        if (e.virtualKey == virtualKey)
            return e;
    }
    // None has to be distinct from every number, because virtual key 0 is a real key (A); a caller
    // that tests the code itself for zero would lose it.
    return std::nullopt;
}

// Adds the offset to the row's evdev code: virtual key 0 has evdev code 30 and so X keycode 38.
// The result names a position on the keyboard, whatever letter the active layout puts there.
std::optional<int> xKeycodeForVirtualKey(int virtualKey)
{
    if (const auto e = entryForVirtualKey(virtualKey))
        return e->evdevCode + xKeycodeOffset;
    return std::nullopt;
}

// Searches the evdev column, the reverse of the lookup by virtual key: evdev code 30 gives virtual
// key 0. A key without a row, for instance evdev code 70, gives none.
std::optional<int> virtualKeyForEvdevCode(int evdevCode)
{
    for (const KeyEntry& e : kTable) {
        if (e.evdevCode == evdevCode)
            return e.virtualKey;
    }
    return std::nullopt;
}

// Undoes the shift of xKeycodeForVirtualKey: X keycode 38 becomes evdev code 30 and then virtual
// key 0. Keycodes below 8 turn negative, match no row and come out as none, so no range check is
// needed here.
std::optional<int> virtualKeyForXKeycode(int xKeycode)
{
    return virtualKeyForEvdevCode(xKeycode - xKeycodeOffset);
}

// Qt::Key_unknown has two causes here: the code has no row, or its row is a modifier key such as
// 56. A caller that must tell them apart has to ask entryForVirtualKey.
Qt::Key qtKeyForVirtualKey(int virtualKey)
{
    const auto e = entryForVirtualKey(virtualKey);
    return e ? e->qtKey : Qt::Key_unknown;
}

// Prefers the row whose keypad flag agrees and falls back to the first row with the same Qt key.
// Qt::Key_1 gives 18, or 83 with the keypad flag; Qt::Key_Asterisk has only a keypad row and gives
// 67 either way.
std::optional<int> virtualKeyForQtKey(int qtKey, bool keypad)
{
    // The modifier rows all carry Key_unknown, so without this test an unknown key would match the
    // first of them and come back as 54.
    if (qtKey == Qt::Key_unknown)
        return std::nullopt;
    // Letters arrive upper case; a keypad-only key also matches without the flag.
    std::optional<int> other;
    for (const KeyEntry& e : kTable) {
        if (e.qtKey != qtKey)
            continue;
        if (e.keypad == keypad)
            return e.virtualKey;
        // Remembered but not returned yet, since the row with the wanted flag may come later: for
        // keypad 5, row 23 is met before row 87.
        if (!other)
            other = e.virtualKey;
    }
    return other;
}

// Builds the stored bits one modifier at a time, so Ctrl+Shift becomes 0x100000 | 0x20000 =
// 0x120000. Other Qt modifiers, such as KeypadModifier, are dropped, which keeps the result within
// modifierMask.
quint32 flagsForQtModifiers(Qt::KeyboardModifiers modifiers)
{
    quint32 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= shiftFlag;
    if (modifiers & Qt::ControlModifier)
        flags |= commandFlag;
    if (modifiers & Qt::AltModifier)
        flags |= optionFlag;
    if (modifiers & Qt::MetaModifier)
        flags |= controlFlag;
    return flags;
}

} // namespace quorvane::KeyCodes
