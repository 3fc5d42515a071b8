#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/x11/GlobalHotkeyManager.h"
#include "support/FakeHotkeyGrabber.h"
#include "support/ManualScheduler.h"
#include "support/TempDir.h"
#include "views/settings/ShortcutRecorder.h"
#include "windows/PanelWindows.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvane;

namespace {

// The X keycode of Escape in an evdev keymap.
constexpr int kXEscape = 9;

class SettingsWindowTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        defaults->registerDefaults(AppDefaults::registered());
        manager = std::make_unique<GlobalHotkeyManager>(&grabber, defaults.get(), &scheduler);
        manager->start();
    }

    ManualScheduler scheduler;
    FakeHotkeyGrabber grabber;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<GlobalHotkeyManager> manager;
};

} // namespace

TEST_F(SettingsWindowTest, EscapeInTheSettingsWindowEndsARecordingFirstAndClosesTheWindowAfter)
{
    SettingsWindow window;
    auto* field = new ShortcutCaptureField(manager.get(), 140);
    window.setContent(field);
    window.show();
    QSignalSpy cancelled(field, &ShortcutCaptureField::cancelled);
    field->startRecording();
    auto escape = [field] {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, quint32(kXEscape), 0, 0);
        QApplication::sendEvent(field, &event);
    };
    escape();
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_FALSE(field->isRecording());
    EXPECT_TRUE(window.isVisible()) << "the first Escape belongs to the recording";
    escape();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(cancelled.size(), 1);
}
