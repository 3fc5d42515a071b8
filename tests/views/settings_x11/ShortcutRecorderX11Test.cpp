/*
 * Runs the shortcut recorder against a real X server, with key presses made by xdotool and real
 * grabs by X11HotkeyGrabber. Each test shows a field in a window, starts a recording, waits for
 * the keyboard grab to settle, sends keys from the outside process and then runs the event loop
 * until a signal arrives. It covers what synthetic events cannot: the keys pass the window manager
 * and carry the server's own modifier and lock state.
 */
#include "platform/settings/AppDefaults.h"
#include "support/ManualScheduler.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"
#include "platform/x11/GlobalHotkeyManager.h"
#include "platform/x11/KeyCodes.h"
#include "platform/x11/X11HotkeyGrabber.h"
#include "support/TempDir.h"
#include "views/settings/ShortcutRecorder.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;

// Runs on an X server of its own with openbox (see tests/CMakeLists.txt),
// driven by xdotool.
namespace {

// The manager is declared last and so destroyed first, while the grabber, settings and scheduler
// it points to still exist.
class ShortcutRecorderX11Test : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so without a display no test
        // goes on to use a manager that was not made.
        ASSERT_FALSE(qgetenv("DISPLAY").isEmpty());
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        defaults->registerDefaults(AppDefaults::registered());
        grabber = std::make_unique<X11HotkeyGrabber>();
        ASSERT_TRUE(grabber->isAvailable());
        manager = std::make_unique<GlobalHotkeyManager>(grabber.get(), defaults.get(), &scheduler);
        manager->start();
    }

    // Blocks until xdotool exits; a program that cannot be started gives a negative code and fails
    // too. ASSERT needs a void function and leaves just this helper, so the calling test carries
    // on after a failure.
    static void xdotool(const QStringList& args)
    {
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
    }

    ManualScheduler scheduler;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<X11HotkeyGrabber> grabber;
    std::unique_ptr<GlobalHotkeyManager> manager;
};

} // namespace

TEST_F(ShortcutRecorderX11Test, SuperDReachesTheRecorderPastTheWindowManager)
{
    QWidget window;
    window.resize(300, 100);
    // Declared after its parent window, the field is destroyed first and removes itself from the
    // parent, which then does not delete it a second time.
    ShortcutCaptureField field(manager.get(), 140, &window);
    field.move(20, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy captured(&field, &ShortcutCaptureField::captured);
    // Stores the value during the signal, so that the resume after the recording already reads
    // Super+D from the settings.
    QObject::connect(&field, &ShortcutCaptureField::captured, [this](const GlobalShortcutValue& v) {
        GlobalShortcutStorage::setShortcut(*defaults, v, GlobalShortcutAction::toggleCanvas);
    });

    QTest::mouseClick(&field, Qt::LeftButton);
    ASSERT_TRUE(field.isRecording());
    EXPECT_FALSE(manager->isRegistered(GlobalShortcutAction::toggleCanvas)) << "paused while recording";
    // The keyboard grab has to be in place on the server before the keys come.
    QTest::qWait(100);
    xdotool({"key", "super+d"});
    // The key comes in through the event loop, which qWaitFor keeps running for up to five
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !captured.isEmpty(); }, 5000));
    EXPECT_EQ(captured.at(0).at(0).value<GlobalShortcutValue>(), (GlobalShortcutValue{2, KeyCodes::commandFlag}));
    EXPECT_FALSE(field.isRecording());
    // Resumed and registered anew from the settings. Whether openbox already
    // holds Super+D (then the passive grab is refused) depends on how far it
    // has started; the capture above came through the recorder's own grab.
    EXPECT_FALSE(manager->isPaused());
    // An empty status equals neither value, so the check also fails if no registration was tried
    // after the resume.
    const std::optional<HotkeyGrabStatus> status = manager->registrationStatus(GlobalShortcutAction::toggleCanvas);
    EXPECT_TRUE(status == HotkeyGrabStatus::refused || status == HotkeyGrabStatus::grabbed);
}

TEST_F(ShortcutRecorderX11Test, EscapeWithModifiersCancelsAndLockBitsAreDropped)
{
    QWidget window;
    window.resize(300, 100);
    ShortcutCaptureField field(manager.get(), 140, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy captured(&field, &ShortcutCaptureField::captured);
    QSignalSpy cancelled(&field, &ShortcutCaptureField::cancelled);

    field.startRecording();
    QTest::qWait(100);
    xdotool({"key", "ctrl+shift+Escape"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cancelled.isEmpty(); }, 5000));
    EXPECT_TRUE(captured.isEmpty());

    // The same field records again after a cancel.
    field.startRecording();
    QTest::qWait(100);
    // Both locks are switched on before Ctrl+Alt+K, so its state carries their bits, and pressed
    // again afterwards to leave the server as it was. The first captured value has to be K, code
    // 40, so the lock presses themselves must not be captured.
    xdotool({"key", "Caps_Lock", "Num_Lock", "ctrl+alt+k", "Caps_Lock", "Num_Lock"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !captured.isEmpty(); }, 5000));
    EXPECT_EQ(captured.at(0).at(0).value<GlobalShortcutValue>(),
              (GlobalShortcutValue{40, KeyCodes::controlFlag | KeyCodes::optionFlag}));
}
