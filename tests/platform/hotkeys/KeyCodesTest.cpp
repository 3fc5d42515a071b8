/*
 * Checks the translation between virtual key numbers, X keycodes, evdev codes and Qt keys, and
 * from Qt modifiers to stored flags. Known keys pin the numbers in both directions, a sweep over
 * the table shows that it can be reversed, and the other tests cover keypad twins and codes
 * without a partner.
 */
#include "platform/x11/KeyCodes.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace quorvane;

TEST(KeyCodesTest, DefaultShortcutKeysSitOnTheirAnsiPositions)
{
    struct Case {
        int virtualKey;
        int xKeycode;
        Qt::Key qtKey;
    };
    // X keycodes of an evdev keymap (us layout: C is 54, G 42, O 32, X 53, Z 52).
    const Case cases[] = {
        {8, 54, Qt::Key_C}, {5, 42, Qt::Key_G}, {31, 32, Qt::Key_O}, {7, 53, Qt::Key_X},
        {6, 52, Qt::Key_Z}, {0, 38, Qt::Key_A}, {36, 36, Qt::Key_Return}, {53, 9, Qt::Key_Escape},
        {123, 113, Qt::Key_Left}, {126, 111, Qt::Key_Up}, {49, 65, Qt::Key_Space},
        {51, 22, Qt::Key_Backspace}, {117, 119, Qt::Key_Delete}, {18, 10, Qt::Key_1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.virtualKey);
        // Each row goes both ways, so C has to lead from 8 to 54 and from 54 back to 8.
        EXPECT_EQ(KeyCodes::xKeycodeForVirtualKey(c.virtualKey), c.xKeycode);
        EXPECT_EQ(KeyCodes::virtualKeyForXKeycode(c.xKeycode), c.virtualKey);
        EXPECT_EQ(KeyCodes::qtKeyForVirtualKey(c.virtualKey), c.qtKey);
        EXPECT_EQ(KeyCodes::virtualKeyForQtKey(c.qtKey), c.virtualKey);
    }
}

TEST(KeyCodesTest, TableIsOneToOneBetweenVirtualKeysAndEvdevCodes)
{
    QSet<int> seenEvdev;
    for (int vk = 0; vk < 128; ++vk) {
        const auto entry = KeyCodes::entryForVirtualKey(vk);
        // The numbering has gaps, and a gap is not an error here.
        if (!entry)
            continue;
        // Two virtual keys with one evdev code would make the reverse lookup ambiguous.
        EXPECT_FALSE(seenEvdev.contains(entry->evdevCode)) << vk;
        seenEvdev.insert(entry->evdevCode);
        EXPECT_EQ(KeyCodes::virtualKeyForEvdevCode(entry->evdevCode), vk);
    }
    // Without this count an empty table would pass, since the loop would skip every number.
    EXPECT_GT(seenEvdev.size(), 100);
}

TEST(KeyCodesTest, KeypadKeysAreFoundOnlyWhenAskedFor)
{
    EXPECT_EQ(KeyCodes::virtualKeyForQtKey(Qt::Key_1), 18);
    // The flag picks the keypad twin: Key_1 is 18 in the main block and 83 on the keypad.
    EXPECT_EQ(KeyCodes::virtualKeyForQtKey(Qt::Key_1, true), 83);
    EXPECT_EQ(KeyCodes::virtualKeyForQtKey(Qt::Key_Enter), 76); // only on the keypad
    EXPECT_EQ(KeyCodes::virtualKeyForQtKey(Qt::Key_Minus), 27);
    EXPECT_EQ(KeyCodes::virtualKeyForQtKey(Qt::Key_Minus, true), 78);
}

TEST(KeyCodesTest, UnmappedCodesGiveNothing)
{
    // Besides gaps in the table, this tries numbers below and above it, which must give an empty
    // result and not index out of range.
    for (int vk : {52, 63, 66, 127, 200, -1, 65535})
        EXPECT_FALSE(KeyCodes::xKeycodeForVirtualKey(vk).has_value()) << vk;
    // X keycodes are evdev codes plus 8, so 0 would lead to a negative evdev code.
    EXPECT_FALSE(KeyCodes::virtualKeyForXKeycode(0).has_value());
    EXPECT_FALSE(KeyCodes::virtualKeyForXKeycode(255).has_value());
    EXPECT_FALSE(KeyCodes::virtualKeyForQtKey(Qt::Key_unknown).has_value());
    EXPECT_EQ(KeyCodes::qtKeyForVirtualKey(55), Qt::Key_unknown); // Command itself
}

TEST(KeyCodesTest, CommandIsCtrlOptionIsAltControlIsMeta)
{
    using namespace KeyCodes;
    const std::pair<Qt::KeyboardModifiers, quint32> cases[] = {
        {Qt::ControlModifier, commandFlag},
        {Qt::AltModifier, optionFlag},
        {Qt::MetaModifier, controlFlag},
        {Qt::ShiftModifier | Qt::ControlModifier, shiftFlag | commandFlag},
        {Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, modifierMask},
    };
    for (const auto& [modifiers, flags] : cases)
        EXPECT_EQ(flagsForQtModifiers(modifiers), flags);
    // Keypad and other Qt flags carry no stored bit.
    EXPECT_EQ(flagsForQtModifiers(Qt::KeypadModifier | Qt::GroupSwitchModifier), 0u);
}
