#include "views/settings/ShortcutRecorder.h"
#include "windows/PanelWindows.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// The X keycode of Escape in an evdev keymap.
constexpr int kXEscape = 9;

} // namespace

// The field records without global hot keys to pause: the window's keys are what is looked at.
TEST(SettingsWindowTest, EscapeInTheSettingsWindowEndsARecordingFirstAndClosesTheWindowAfter)
{
    SettingsWindow window;
    auto* field = new ShortcutCaptureField(nullptr, 140);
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
