/*
 * Checks how global shortcuts are turned from raw numbers into actions, shown as text, and kept in
 * a settings store. The storage tests share a fixture that opens a settings file in a temporary
 * folder with the registered default table behind it. They write through GlobalShortcutStorage, or
 * put values straight under its keys to plant a wrong type, and then read back through
 * GlobalShortcutStorage. The last test gives two actions the same keys and follows which one holds
 * them.
 */
#include "platform/settings/AppDefaults.h"
#include "support/ManualScheduler.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"
#include "platform/x11/GlobalShortcuts.h"
#include "platform/x11/KeyCodes.h"
#include "support/TempDir.h"

#include <QVariantList>

using namespace quorvane;

namespace {

class GlobalShortcutStorageTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        defaults->registerDefaults(AppDefaults::registered());
    }
    // Declared before the store, which is given its address: members are destroyed in reverse
    // order, so the store goes first.
    ManualScheduler scheduler;
    std::unique_ptr<Defaults> defaults;
};

constexpr quint32 kShiftCmdModifiers = KeyCodes::shiftFlag | KeyCodes::commandFlag;

} // namespace

TEST(GlobalShortcutsTest, ActionsFromRawValues)
{
    // Numbers that belong to no action must give an empty optional, not an enum value made by a
    // bare cast.
    for (quint32 raw : {0u, 3u, 7u, 100u})
        EXPECT_FALSE(globalShortcutActionFromRaw(raw).has_value()) << raw;
    for (GlobalShortcutAction a : allGlobalShortcutActions)
        EXPECT_EQ(globalShortcutActionFromRaw(static_cast<quint32>(a)), a);
}

TEST(GlobalShortcutsTest, DisplayStrings)
{
    // The command bit is shown as Super. Names come in the fixed order Ctrl, Alt, Shift, Super,
    // whatever the order of the bits; 0x1E0000 below sets all four.
    EXPECT_EQ(GlobalShortcutFormatter::displayString({7, kShiftCmdModifiers}), QStringLiteral("Shift+Super+X"));
    EXPECT_EQ(GlobalShortcutFormatter::displayString({96, 0x1E0000}),
              QStringLiteral("Ctrl+Alt+Shift+Super+KeyCode 96"));
    EXPECT_EQ(GlobalShortcutFormatter::displayString({117, 0}), QStringLiteral("ForwardDelete"));
    // Codes 22 and 23 stand for 6 and 5, so a digit's name has to be looked up and cannot be
    // counted up from the code. A code without a name falls back to its number.
    EXPECT_EQ(GlobalShortcutFormatter::keyName(22), QStringLiteral("6"));
    EXPECT_EQ(GlobalShortcutFormatter::keyName(23), QStringLiteral("5"));
    EXPECT_EQ(GlobalShortcutFormatter::keyName(10), QStringLiteral("KeyCode 10"));
}

TEST_F(GlobalShortcutStorageTest, DefaultsAreShiftCommandWithTheTableKeys)
{
    const std::pair<GlobalShortcutAction, quint16> expected[] = {
        {GlobalShortcutAction::toggleCanvas, 8}, {GlobalShortcutAction::toggleGhost, 5},
        {GlobalShortcutAction::addFiles, 31}, {GlobalShortcutAction::screenCapture, 7},
        {GlobalShortcutAction::pickColor, 6},
    };
    for (const auto& [action, key] : expected) {
        EXPECT_EQ(GlobalShortcutStorage::shortcut(*defaults, action), (GlobalShortcutValue{key, kShiftCmdModifiers}));
        EXPECT_TRUE(GlobalShortcutStorage::isEnabled(*defaults, action));
    }
    // The key text says Capture, not screenCapture. Values are stored under these exact texts, so
    // a changed text would leave earlier settings unread.
    EXPECT_EQ(GlobalShortcutStorage::enabledKey(GlobalShortcutAction::screenCapture),
              QStringLiteral("GlobalShortcutCaptureEnabled"));
    EXPECT_EQ(GlobalShortcutStorage::modifiersKey(GlobalShortcutAction::pickColor),
              QStringLiteral("GlobalShortcutPickColorModifiers"));
}

TEST_F(GlobalShortcutStorageTest, WrittenShortcutReadsBackThroughTheFile)
{
    GlobalShortcutStorage::setShortcut(*defaults, {96, 0x1E0000}, GlobalShortcutAction::toggleGhost);
    GlobalShortcutStorage::setEnabled(*defaults, false, GlobalShortcutAction::addFiles);
    // The second store reads the file, so the changes have to be on disk before it is opened.
    ASSERT_TRUE(defaults->sync().ok());
    Defaults reread(path(QStringLiteral("settings.json")), &scheduler);
    // Both expected values differ from the defaults (key 5, switched on), so a fallback could not
    // pass for a value read from the file.
    EXPECT_EQ(GlobalShortcutStorage::shortcut(reread, GlobalShortcutAction::toggleGhost),
              (GlobalShortcutValue{96, 0x1E0000}));
    EXPECT_FALSE(GlobalShortcutStorage::isEnabled(reread, GlobalShortcutAction::addFiles));
}

TEST_F(GlobalShortcutStorageTest, StoredValuesOfTheWrongKindReadAsTheDefault)
{
    const GlobalShortcutAction a = GlobalShortcutAction::toggleCanvas;
    const GlobalShortcutValue fallback{8, kShiftCmdModifiers};
    // Texts, booleans, doubles and containers are refused even where they could be converted to
    // 12. The two integers lie just outside 16 bits: cut down, -1 would become 65535 and 65536
    // would become 0.
    const QVariant badKeyCodes[] = {
        QStringLiteral("12"), true, 12.0, QVariantList{12}, QVariantMap{{"k", 12}},
        qint64(-1), qint64(65536), QByteArray("12"),
    };
    for (const QVariant& bad : badKeyCodes) {
        defaults->set(GlobalShortcutStorage::keyCodeKey(a), bad);
        EXPECT_EQ(GlobalShortcutStorage::shortcut(*defaults, a), fallback) << bad.toString().toStdString();
    }
    // The largest 16-bit value is still accepted.
    defaults->set(GlobalShortcutStorage::keyCodeKey(a), qint64(65535));
    EXPECT_EQ(GlobalShortcutStorage::shortcut(*defaults, a).keyCode, 65535);

    // Key code 65535 is still stored from the step above; only the modifiers are replaced from
    // here on. A negative number must fall back instead of wrapping to a large unsigned one.
    defaults->set(GlobalShortcutStorage::modifiersKey(a), qint64(-0x20000));
    EXPECT_EQ(GlobalShortcutStorage::shortcut(*defaults, a).modifiers, kShiftCmdModifiers);
    defaults->set(GlobalShortcutStorage::modifiersKey(a), QStringLiteral("1179648"));
    EXPECT_EQ(GlobalShortcutStorage::shortcut(*defaults, a).modifiers, kShiftCmdModifiers);
    defaults->set(GlobalShortcutStorage::modifiersKey(a), qint64(0x80000));
    EXPECT_EQ(GlobalShortcutStorage::shortcut(*defaults, a).modifiers, 0x80000u);
}

TEST_F(GlobalShortcutStorageTest, OnlyAStoredFalseSwitchesAnActionOff)
{
    const GlobalShortcutAction a = GlobalShortcutAction::pickColor;
    // A stored number 0 or the text "false" does not count as false, and an invalid variant leaves
    // the action on.
    const std::pair<QVariant, bool> cases[] = {
        {false, false}, {true, true}, {qint64(0), true}, {QStringLiteral("false"), true}, {QVariant(), true},
    };
    for (const auto& [stored, enabled] : cases) {
        defaults->set(GlobalShortcutStorage::enabledKey(a), stored);
        EXPECT_EQ(GlobalShortcutStorage::isEnabled(*defaults, a), enabled) << stored.toString().toStdString();
    }
}

TEST_F(GlobalShortcutStorageTest, ACombinationTwoActionsShareBelongsToTheFirstSwitchedOnOneOfTheList)
{
    using A = GlobalShortcutAction;
    const GlobalShortcutValue captureKeys = GlobalShortcutStorage::defaultShortcut(A::screenCapture);
    // Ghost recorded with the capture's keys: Ghost comes first in the list.
    GlobalShortcutStorage::setShortcut(*defaults, captureKeys, A::toggleGhost);
    EXPECT_EQ(GlobalShortcutStorage::holder(*defaults, A::toggleGhost), A::toggleGhost);
    // Asked about the capture, holder() names the action that gets its combination, which need not
    // be the capture.
    EXPECT_EQ(GlobalShortcutStorage::holder(*defaults, A::screenCapture), A::toggleGhost);
    EXPECT_EQ(GlobalShortcutStorage::holder(*defaults, A::pickColor), A::pickColor) << "its own keys";
    // Other modifier bits than the four do not make another combination.
    GlobalShortcutStorage::setShortcut(*defaults, {captureKeys.keyCode, captureKeys.modifiers | 0x1}, A::toggleGhost);
    EXPECT_EQ(GlobalShortcutStorage::holder(*defaults, A::screenCapture), A::toggleGhost);
    // Switched off, Ghost holds nothing and leaves the keys to the capture.
    GlobalShortcutStorage::setEnabled(*defaults, false, A::toggleGhost);
    EXPECT_EQ(GlobalShortcutStorage::holder(*defaults, A::toggleGhost), std::nullopt);
    EXPECT_EQ(GlobalShortcutStorage::holder(*defaults, A::screenCapture), A::screenCapture);
}
