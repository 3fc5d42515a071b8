/*
 * Turns a key press into a stored shortcut and runs the field that records it. A click enters
 * startRecording(), which pauses the hot keys and grabs the keyboard. Key presses then pass
 * through handleKey() to decide(), whose outcome either ends the recording or leaves it running.
 * Every ending except destruction goes through stopRecording(), so the flag, the grab and the
 * pause are undone together. The painted text follows from m_recording, m_refusedLast and
 * m_shortcut.
 */
#include "views/settings/ShortcutRecorder.h"

#include "platform/x11/GlobalHotkeyManager.h"
#include "platform/x11/KeyCodes.h"
#include "views/settings/SettingsControls.h"
#include "views/settings/SettingsTheme.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace quorvane {

namespace ShortcutRecorderKeys {

namespace {
// X core state bits.
constexpr quint32 kXShift = 0x1;
constexpr quint32 kXControl = 0x4;
constexpr quint32 kXMod1 = 0x8;
constexpr quint32 kXMod4 = 0x40;
// Escape's stored code.
constexpr int kEscapeVirtualKey = 53;
} // namespace

// Each bit is tested alone, so unlisted bits fall away: state 0x14, Control with bit 0x10, yields
// just controlFlag, and 0x5 yields shiftFlag with controlFlag.
quint32 flagsForXState(quint32 xState)
{
    quint32 flags = 0;
    if (xState & kXShift)
        flags |= KeyCodes::shiftFlag;
    if (xState & kXControl)
        flags |= KeyCodes::controlFlag;
    if (xState & kXMod1)
        flags |= KeyCodes::optionFlag;
    if (xState & kXMod4)
        flags |= KeyCodes::commandFlag;
    return flags;
}

Decision decide(int xKeycode, quint32 xState)
{
    Decision decision;
    const std::optional<int> virtualKey = KeyCodes::virtualKeyForXKeycode(xKeycode);
    if (!virtualKey)
        return decision;
    // Tested before the modifiers are looked at, so Escape cancels whatever is held with it and
    // can never be recorded.
    if (*virtualKey == kEscapeVirtualKey) {
        decision.outcome = Outcome::cancel;
        return decision;
    }
    const std::optional<KeyCodes::KeyEntry> entry = KeyCodes::entryForVirtualKey(*virtualKey);
    if (!entry || entry->qtKey == Qt::Key_unknown)
        return decision; // a modifier pressed on its own
    decision.value.keyCode = quint16(*virtualKey);
    decision.value.modifiers = flagsForXState(xState);
    // Shift is not in the mask: a letter with Shift (state 0x1) is refused, while Control and
    // Shift (0x5) are recorded with both flags kept.
    constexpr quint32 guarding = KeyCodes::controlFlag | KeyCodes::optionFlag | KeyCodes::commandFlag;
    decision.outcome = (decision.value.modifiers & guarding) ? Outcome::record : Outcome::refused;
    return decision;
}

} // namespace ShortcutRecorderKeys

HotkeyPauseGuard::HotkeyPauseGuard(GlobalHotkeyManager* manager)
    : m_manager(manager)
{
    if (m_manager && !m_manager->isPaused()) {
        m_manager->pause();
        // Stays false when the manager was already paused, so the destructor does not resume what
        // another holder paused.
        m_paused = true;
    }
}

HotkeyPauseGuard::~HotkeyPauseGuard()
{
    if (m_manager && m_paused)
        m_manager->resume();
}

ShortcutCaptureField::ShortcutCaptureField(GlobalHotkeyManager* hotkeys, double width, QWidget* parent)
    : QWidget(parent)
    , m_hotkeys(hotkeys)
{
    setFixedSize(int(std::lround(width)), 28);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(settingsFont(11, QFont::DemiBold));
}

ShortcutCaptureField::~ShortcutCaptureField()
{
    // No signal is sent here. The grab is released by hand, while the hot keys resume when m_pause
    // is destroyed with the other members after this body.
    if (m_recording)
        releaseKeyboard();
}

QSize ShortcutCaptureField::sizeHint() const
{
    return size();
}

void ShortcutCaptureField::setShortcut(const GlobalShortcutValue& value)
{
    m_shortcut = value;
    update();
}

QString ShortcutCaptureField::shownText() const
{
    if (!m_recording)
        return GlobalShortcutFormatter::displayString(m_shortcut);
    return m_refusedLast ? tr("Add Ctrl, Alt or Super") : tr("Press shortcut");
}

QFont ShortcutCaptureField::shownFont() const
{
    QFont shown = font();
    const QString text = shownText();
    // The 12 pixels match the 6 pixel margins paintEvent() leaves on each side: a field 140 wide
    // has 128 for its text.
    const int room = width() - 12;
    // Down to 8 pixels; past that the text is elided.
    while (shown.pixelSize() > 8 && QFontMetrics(shown).horizontalAdvance(text) > room)
        shown.setPixelSize(shown.pixelSize() - 1);
    return shown;
}

void ShortcutCaptureField::startRecording()
{
    if (!isEnabled() || m_recording)
        return;
    m_recording = true;
    m_refusedLast = false;
    m_pause = std::make_unique<HotkeyPauseGuard>(m_hotkeys);
    setFocus(Qt::MouseFocusReason);
    grabKeyboard();
    update();
    emit recordingChanged(true);
}

void ShortcutCaptureField::stopRecording()
{
    // Makes repeated calls harmless: a captured key, lost focus and hiding can each try to end the
    // same recording, yet recordingChanged(false) goes out once. The flag is cleared before the
    // teardown, so a call arriving from within it returns here.
    if (!m_recording)
        return;
    m_recording = false;
    m_refusedLast = false;
    releaseKeyboard();
    // Resumes the hot keys, which re-reads a combination stored just before.
    m_pause.reset();
    update();
    emit recordingChanged(false);
}

bool ShortcutCaptureField::event(QEvent* event)
{
    // While recording, menu and window shortcuts are keys to record.
    if (event->type() == QEvent::ShortcutOverride && m_recording) {
        // Accepting the override makes Qt deliver the press as an ordinary key event, which brings
        // it to keyPressEvent() instead of triggering the shortcut.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ShortcutCaptureField::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    startRecording();
}

void ShortcutCaptureField::keyPressEvent(QKeyEvent* event)
{
    if (!m_recording || !isEnabled()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    handleKey(event);
}

void ShortcutCaptureField::handleKey(QKeyEvent* event)
{
    using namespace ShortcutRecorderKeys;
    const Decision decision = decide(int(event->nativeScanCode()), event->nativeModifiers());
    switch (decision.outcome) {
    case Outcome::cancel:
        emit cancelled();
        stopRecording();
        break;
    case Outcome::record:
        // Sent before stopRecording(), so a directly connected owner has stored the value by the
        // time the hot keys resume. The field keeps its old m_shortcut until setShortcut() is
        // called.
        emit captured(decision.value);
        stopRecording();
        break;
    case Outcome::refused:
        // The recording goes on and only the prompt changes, so the next press can add the
        // modifier.
        m_refusedLast = true;
        update();
        break;
    case Outcome::ignore:
        break;
    }
}

void ShortcutCaptureField::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    stopRecording();
}

void ShortcutCaptureField::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stopRecording();
}

void ShortcutCaptureField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Qt also sends this event when a parent is disabled, so disabling a surrounding section ends
    // the recording too.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        stopRecording();
}

void ShortcutCaptureField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = SettingsTheme::fromPalette(palette()).dark;
    if (!isEnabled())
        painter.setOpacity(0.4);
    const QColor ink = dark ? QColor(Qt::white) : QColor(Qt::black);
    auto at = [&ink](double alpha) {
        QColor c = ink;
        c.setAlphaF(float(alpha));
        return c;
    };
    // Half a pixel inwards puts the 1 pixel border on whole pixels and keeps it from being cut at
    // the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(at(0.08));
    painter.drawRoundedRect(r, 12, 12);
    const double borderAlpha = m_recording ? (dark ? 0.35 : 0.45) : 0.12;
    painter.setPen(QPen(at(borderAlpha), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(r, 12, 12);
    painter.setPen(at(dark ? 0.85 : 0.7));
    // Set before elidedText(), because painter.fontMetrics() measures the painter's current font.
    painter.setFont(shownFont());
    painter.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignCenter,
                     painter.fontMetrics().elidedText(shownText(), Qt::ElideRight, width() - 12));
}

} // namespace quorvane
