/*
 * Checks how a key press turns into a stored shortcut. A table first drives
 * ShortcutRecorderKeys::decide with raw X keycodes and state bits. The remaining tests send native
 * key events to a ShortcutCaptureField tied to a GlobalHotkeyManager, which works on a fake
 * grabber and a settings file in a temporary directory. Starting a recording pauses the manager,
 * and ending it by capture, Escape, hiding or destruction has to resume it, unless the pause came
 * from elsewhere.
 */
#include "platform/settings/AppDefaults.h"
#include "support/ManualScheduler.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"
#include "platform/x11/GlobalHotkeyManager.h"
#include "platform/x11/KeyCodes.h"
#include "support/FakeHotkeyGrabber.h"
#include "support/TempDir.h"
#include "views/settings/ShortcutRecorder.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;
using ShortcutRecorderKeys::Outcome;

namespace {

// X keycodes of an evdev keymap.
constexpr int kXEscape = 9;
// X adds 8 to the kernel's evdev code: D is 32 there and 40 here. The keyCode values expected
// below use another numbering, so 40 appears there for K, while D is 2.
constexpr int kXKeyD = 40;
constexpr int kXKeyK = 45;
constexpr int kXKeyC = 54;
constexpr int kXShiftL = 50;
constexpr int kXReturn = 36;
// X state bits.
constexpr quint32 kShift = 0x1, kLock = 0x2, kControl = 0x4, kMod1 = 0x8, kMod2 = 0x10, kMod4 = 0x40;

// One row of the decision table. keyCode and modifiers are compared for record and refused; the
// zeros in cancel and ignore rows are not looked at.
struct KeyCase {
    const char* name;
    int xKeycode;
    quint32 xState;
    Outcome outcome;
    quint16 keyCode;
    quint32 modifiers;
};

class RecorderKeyTest : public ::testing::TestWithParam<KeyCase> {};

// The Qt key is unknown and the Qt modifiers are empty, so a field can recognise the press only by
// its native scan code and native state, as decide does.
QKeyEvent nativePress(int xKeycode, quint32 xState)
{
    return QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, quint32(xKeycode), 0, xState);
}

// Members are destroyed in reverse order, so the manager goes before the settings, grabber and
// scheduler whose plain pointers it was given. Keep it declared last.
class ShortcutCaptureFieldTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The defaults are registered before the manager starts, because the shortcuts it grabs
        // come from these settings.
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        defaults->registerDefaults(AppDefaults::registered());
        manager = std::make_unique<GlobalHotkeyManager>(&grabber, defaults.get(), &scheduler);
        manager->start();
    }
    void press(QWidget* field, int xKeycode, quint32 xState)
    {
        // sendEvent delivers at once and needs no keyboard focus, so a test can check the field on
        // the next line.
        QKeyEvent event = nativePress(xKeycode, xState);
        QApplication::sendEvent(field, &event);
    }

    ManualScheduler scheduler;
    FakeHotkeyGrabber grabber;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<GlobalHotkeyManager> manager;
};

} // namespace

TEST_P(RecorderKeyTest, DecidesFromTheXKeycodeAndState)
{
    const KeyCase c = GetParam();
    const auto decision = ShortcutRecorderKeys::decide(c.xKeycode, c.xState);
    EXPECT_EQ(decision.outcome, c.outcome) << c.name;
    // A refused press still carries its value: plain K gives key code 40 with no modifiers.
    if (c.outcome == Outcome::record || c.outcome == Outcome::refused) {
        EXPECT_EQ(decision.value.keyCode, c.keyCode) << c.name;
        EXPECT_EQ(decision.value.modifiers, c.modifiers) << c.name;
    }
}

// Shift alone is not enough to record, while Control, Alt or Super is. Lock bits are masked out:
// Control, Lock and NumLock together are 0x16, and just the control flag remains. Escape cancels
// whatever modifiers are held, and a modifier key by itself or an unmapped keycode is ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, RecorderKeyTest,
    ::testing::Values(
        KeyCase{"Super+D", kXKeyD, kMod4, Outcome::record, 2, KeyCodes::commandFlag},
        KeyCase{"Shift+Super+C", kXKeyC, kShift | kMod4, Outcome::record, 8,
                KeyCodes::shiftFlag | KeyCodes::commandFlag},
        KeyCase{"Ctrl+Alt+K", kXKeyK, kControl | kMod1, Outcome::record, 40,
                KeyCodes::controlFlag | KeyCodes::optionFlag},
        KeyCase{"Lock and NumLock dropped", kXKeyK, kControl | kLock | kMod2, Outcome::record, 40,
                KeyCodes::controlFlag},
        KeyCase{"Ctrl+Return", kXReturn, kControl, Outcome::record, 36, KeyCodes::controlFlag},
        KeyCase{"plain K refused", kXKeyK, 0, Outcome::refused, 40, 0},
        KeyCase{"Shift+K refused", kXKeyK, kShift | kLock, Outcome::refused, 40, KeyCodes::shiftFlag},
        KeyCase{"Escape", kXEscape, 0, Outcome::cancel, 0, 0},
        KeyCase{"Ctrl+Shift+Escape", kXEscape, kControl | kShift, Outcome::cancel, 0, 0},
        KeyCase{"Shift alone", kXShiftL, kShift, Outcome::ignore, 0, 0},
        KeyCase{"unknown keycode", 0, kControl, Outcome::ignore, 0, 0}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in these names, so "Ctrl+Alt+K"
        // becomes "Ctrl_Alt_K". Two names that differ just in punctuation would collide.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(ShortcutCaptureFieldTest, RecordsOneCombinationWhilePausingTheHotKeys)
{
    ShortcutCaptureField field(manager.get(), 140);
    field.setShortcut({8, KeyCodes::shiftFlag | KeyCodes::commandFlag});
    field.show();
    EXPECT_EQ(field.shownText(), QStringLiteral("Shift+Super+C"));
    QSignalSpy captured(&field, &ShortcutCaptureField::captured);

    QTest::mouseClick(&field, Qt::LeftButton);
    ASSERT_TRUE(field.isRecording());
    EXPECT_EQ(field.shownText(), QStringLiteral("Press shortcut"));
    EXPECT_TRUE(manager->isPaused());
    // Pausing gives the grabs back; a combination still grabbed would go to the hot key and not to
    // the field.
    EXPECT_TRUE(grabber.grabs.isEmpty());

    // The owner stores in its handler, before the recording ends.
    QObject::connect(&field, &ShortcutCaptureField::captured, [this](const GlobalShortcutValue& v) {
        GlobalShortcutStorage::setShortcut(*defaults, v, GlobalShortcutAction::toggleCanvas);
    });
    // The order within this one call matters: captured is emitted, the handler stores Super+D,
    // then the recording ends and the manager grabs what the settings now hold.
    press(&field, kXKeyD, kMod4);
    ASSERT_EQ(captured.size(), 1);
    EXPECT_EQ(captured.at(0).at(0).value<GlobalShortcutValue>(), (GlobalShortcutValue{2, KeyCodes::commandFlag}));
    EXPECT_FALSE(field.isRecording());
    EXPECT_FALSE(manager->isPaused());
    EXPECT_EQ(grabber.grabs.value(1), (GlobalShortcutValue{2, KeyCodes::commandFlag}))
        << "resuming registers the value stored just before";

    // Ctrl+K is a recordable combination in the table above, so the count stays at 1 just because
    // the recording is over.
    press(&field, kXKeyK, kControl);
    EXPECT_EQ(captured.size(), 1) << "keys after the recording are not recorded";
}

TEST_F(ShortcutCaptureFieldTest, EscapeCancelsAndAPlainKeyIsRefusedWhileRecordingGoesOn)
{
    ShortcutCaptureField field(manager.get(), 140);
    field.show();
    QSignalSpy captured(&field, &ShortcutCaptureField::captured);
    QSignalSpy cancelled(&field, &ShortcutCaptureField::cancelled);
    field.startRecording();
    press(&field, kXKeyK, 0);
    EXPECT_TRUE(field.isRecording());
    EXPECT_EQ(field.shownText(), QStringLiteral("Add Ctrl, Alt or Super"));
    // The field is 140 wide and 12 of that is kept free, so the hint has to fit in 128.
    EXPECT_LE(QFontMetrics(field.shownFont()).horizontalAdvance(field.shownText()), 140 - 12) << "whole, not cut";
    press(&field, kXEscape, kControl | kShift);
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_TRUE(captured.isEmpty());
    EXPECT_FALSE(field.isRecording());
    EXPECT_FALSE(manager->isPaused());
}

TEST_F(ShortcutCaptureFieldTest, EndsWithoutRecordingOnHideDisableAndDestruction)
{
    {
        auto field = std::make_unique<ShortcutCaptureField>(manager.get(), 140);
        field->show();
        field->startRecording();
        ASSERT_TRUE(manager->isPaused());
        field.reset();
        EXPECT_FALSE(manager->isPaused()) << "a field gone while recording resumes the hot keys";
        // Resuming brings back the five grabs that the registered defaults lead to.
        EXPECT_EQ(grabber.grabs.size(), 5);
    }
    ShortcutCaptureField field(manager.get(), 140);
    field.show();
    QSignalSpy cancelled(&field, &ShortcutCaptureField::cancelled);
    field.startRecording();
    // Hiding ends the recording silently: the cancelled signal is kept for Escape, so the spy
    // stays empty here and after disabling.
    field.hide();
    EXPECT_FALSE(field.isRecording());
    EXPECT_FALSE(manager->isPaused());
    field.show();
    field.startRecording();
    field.setEnabled(false);
    EXPECT_FALSE(field.isRecording());
    EXPECT_TRUE(cancelled.isEmpty());
    field.startRecording();
    EXPECT_FALSE(field.isRecording()) << "a disabled field ignores clicks";
}

TEST_F(ShortcutCaptureFieldTest, DoesNotResumeHotKeysItDidNotPause)
{
    // Paused by someone else beforehand. Neither stopRecording nor the field's destructor, which
    // runs at the end of the inner block, may lift that pause.
    manager->pause();
    {
        ShortcutCaptureField field(manager.get(), 140);
        field.show();
        field.startRecording();
        field.stopRecording();
    }
    EXPECT_TRUE(manager->isPaused());
}
