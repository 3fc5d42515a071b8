#pragma once

#include "platform/x11/GlobalShortcuts.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace quorvane {

class GlobalHotkeyManager;

// What one key press means to a recording, from its X keycode and X state.
namespace ShortcutRecorderKeys {

enum class Outcome {
    cancel,  // Escape, with or without modifiers
    record,  // a combination to store
    refused, // no Ctrl, Alt or Super: it would take the key from every application
    ignore,  // a modifier alone or a key with no stored code
};

struct Decision {
    Outcome outcome = Outcome::ignore;
    GlobalShortcutValue value;
};

// Shift, Control, Mod1 and Mod4 become the stored flags; Lock, Mod2 (NumLock)
// and the rest are dropped.
quint32 flagsForXState(quint32 xState);
Decision decide(int xKeycode, quint32 xState);

} // namespace ShortcutRecorderKeys

// Pauses the global hot keys for as long as it lives, unless something else
// had already paused them.
class HotkeyPauseGuard {
public:
    explicit HotkeyPauseGuard(GlobalHotkeyManager* manager);
    ~HotkeyPauseGuard();
    HotkeyPauseGuard(const HotkeyPauseGuard&) = delete;
    HotkeyPauseGuard& operator=(const HotkeyPauseGuard&) = delete;

private:
    QPointer<GlobalHotkeyManager> m_manager;
    bool m_paused = false;
};

// A field that shows a global shortcut and records a new one: a click starts
// the recording, which grabs the keyboard (so window-manager bindings reach
// it too) and pauses the hot keys; a key, Escape, losing focus, hiding or
// destruction ends it. It never writes the settings: the owner stores what
// `captured` reports.
class ShortcutCaptureField : public QWidget {
    Q_OBJECT
public:
    ShortcutCaptureField(GlobalHotkeyManager* hotkeys, double width, QWidget* parent = nullptr);
    ~ShortcutCaptureField() override;

    void setShortcut(const GlobalShortcutValue& value);
    GlobalShortcutValue shortcut() const { return m_shortcut; }
    bool isRecording() const { return m_recording; }
    // The text the field shows now.
    QString shownText() const;
    // The font the text is drawn in: the field's, smaller where the text
    // would not fit (the refusal is longer than any combination).
    QFont shownFont() const;

    void startRecording();
    void stopRecording();

    QSize sizeHint() const override;

signals:
    void captured(const quorvane::GlobalShortcutValue& value);
    void cancelled();
    void recordingChanged(bool recording);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void handleKey(QKeyEvent* event);

    GlobalHotkeyManager* m_hotkeys;
    GlobalShortcutValue m_shortcut;
    bool m_recording = false;
    bool m_refusedLast = false;
    std::unique_ptr<HotkeyPauseGuard> m_pause;
};

} // namespace quorvane
