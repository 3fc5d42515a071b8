/*
 * Turns global shortcuts into key grabs on the root window and reports their presses through
 * onPressed. grab() translates the stored key and modifiers, asks the server for the combination
 * once per lock-key state and records it in m_grabs; processEvents() matches presses against that
 * map, passes them through the repeat filter and calls back once the queue is empty. grab() waits
 * for replies, which can pull events into xcb's own queue, so it also schedules a drain. A
 * keyboard or modifier remap drops the recorded grabs, which rest on the old keycodes and Num Lock
 * mask, and onMappingChanged lets the owner grab anew.
 */
#include "platform/x11/X11HotkeyGrabber.h"

#include "platform/Log.h"
#include "platform/x11/KeyCodes.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>

namespace quorvane {

namespace {

constexpr xcb_keysym_t kNumLockKeysym = 0xff7f;
// The state of a key event also carries lock keys, pointer buttons and the keyboard group; masking
// with this leaves what a Grab stores. Ctrl+Super with Num Lock on Mod2 arrives as 0x54 and
// compares as 0x44.
constexpr quint16 kRelevantModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

} // namespace

X11HotkeyGrabber::X11HotkeyGrabber(const QByteArray& display, QObject* parent)
    : QObject(parent), m_x(display)
{
    // Without a display the object can still be called: grab() answers noDisplay and
    // processEvents() returns at once.
    if (!m_x.isValid()) {
        logFailure(QStringLiteral("connect to the X server for global shortcuts"),
                   QStringLiteral("no X display"));
        return;
    }
    readNumLockMask();
    m_notifier = new QSocketNotifier(m_x.fileDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11HotkeyGrabber::processEvents);
}

X11HotkeyGrabber::~X11HotkeyGrabber()
{
    // keys() returns a copy, which the loop needs because ungrab() erases from m_grabs.
    const auto ids = m_grabs.keys();
    for (quint32 id : ids)
        ungrab(id);
}

quint16 X11HotkeyGrabber::xModifiersForFlags(quint32 flags)
{
    quint16 m = 0;
    if (flags & KeyCodes::shiftFlag)
        m |= XCB_MOD_MASK_SHIFT;
    if (flags & KeyCodes::controlFlag)
        m |= XCB_MOD_MASK_CONTROL;
    if (flags & KeyCodes::optionFlag)
        m |= XCB_MOD_MASK_1;
    // Super, so that Ctrl+Shift+C and friends stay with the other applications.
    if (flags & KeyCodes::commandFlag)
        m |= XCB_MOD_MASK_4;
    return m;
}

// With Num Lock on Mod2 (0x10) the result is 0, 0x02, 0x10 and 0x12; with no Num Lock modifier it
// is 0 and 0x02. The server matches a grab's modifiers exactly, so a missing entry would leave the
// shortcut dead in that lock state.
QList<quint16> X11HotkeyGrabber::lockVariants() const
{
    QList<quint16> variants{0, XCB_MOD_MASK_LOCK};
    if (m_numLockMask && m_numLockMask != XCB_MOD_MASK_LOCK) {
        variants << m_numLockMask << quint16(m_numLockMask | XCB_MOD_MASK_LOCK);
    }
    return variants;
}

// Joins two server tables: the modifier map tells which keycodes drive each of the eight
// modifiers, the keyboard map which of those codes carry the Num Lock keysym. The mask stays 0
// when nothing matches or a reply is missing.
void X11HotkeyGrabber::readNumLockMask()
{
    m_numLockMask = 0;
    xcb_connection_t* c = m_x.get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* keymap = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
    xcb_get_modifier_mapping_reply_t* modmap =
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (keymap && modmap) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keymap);
        const int perCode = keymap->keysyms_per_keycode;
        const int symCount = xcb_get_keyboard_mapping_keysyms_length(keymap);
        auto isNumLock = [&](xcb_keycode_t code) {
            // The keysyms lie in one flat array, perCode entries per keycode from min_keycode up.
            // With min_keycode 8 and 7 entries per code, keycode 77 starts at (77 - 8) * 7 = 483.
            const int base = (code - setup->min_keycode) * perCode;
            for (int i = 0; i < perCode && base + i < symCount; ++i) {
                if (syms[base + i] == kNumLockKeysym)
                    return true;
            }
            return false;
        };
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modmap);
        const int perModifier = modmap->keycodes_per_modifier;
        for (int mod = 0; mod < 8 && !m_numLockMask; ++mod) {
            for (int k = 0; k < perModifier; ++k) {
                const xcb_keycode_t code = codes[mod * perModifier + k];
                // Unused slots of the modifier map hold keycode 0, and a code below min_keycode
                // would give a negative index.
                if (code && code >= setup->min_keycode && isNumLock(code)) {
                    // The row number is the bit number: rows run Shift, Lock, Control, Mod1 to
                    // Mod5, so row 4 gives 1 << 4 = 0x10, which is Mod2.
                    m_numLockMask = quint16(1u << mod);
                    break;
                }
            }
        }
    } else {
        logFailure(QStringLiteral("read the keyboard's Num Lock modifier"), QStringLiteral("no reply"));
    }
    std::free(keymap);
    std::free(modmap);
}

HotkeyGrabStatus X11HotkeyGrabber::grab(quint32 id, const GlobalShortcutValue& value)
{
    // The old grab goes before any check, so a failed call leaves this id without a shortcut, not
    // with its earlier one.
    if (m_grabs.contains(id))
        ungrab(id);
    if (!m_x.isValid())
        return HotkeyGrabStatus::noDisplay;
    const quint16 modifiers = xModifiersForFlags(value.modifiers);
    if (!modifiers)
        return HotkeyGrabStatus::noModifier;
    const std::optional<int> keycode = KeyCodes::xKeycodeForVirtualKey(value.keyCode);
    const xcb_setup_t* setup = xcb_get_setup(m_x.get());
    if (!keycode || *keycode < setup->min_keycode || *keycode > setup->max_keycode)
        return HotkeyGrabStatus::unmappedKey;

    const Grab grab{static_cast<quint8>(*keycode), modifiers};
    QList<xcb_void_cookie_t> cookies;
    // The requests are sent together and checked afterwards, so the variants do not cost a round
    // trip apiece.
    for (quint16 lock : lockVariants()) {
        cookies << xcb_grab_key_checked(m_x.get(), 1, m_x.root(), modifiers | lock, grab.keycode,
                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    bool refused = false;
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_x.get(), cookie)) {
            refused = true;
            std::free(error);
        }
    }
    drainLater();
    if (refused) {
        // Half a combination would fire only with some lock keys on.
        ungrabVariants(grab);
        return HotkeyGrabStatus::refused;
    }
    m_grabs.insert(id, grab);
    return HotkeyGrabStatus::grabbed;
}

void X11HotkeyGrabber::ungrab(quint32 id)
{
    const auto it = m_grabs.constFind(id);
    if (it == m_grabs.constEnd())
        return;
    // Copied out, since erasing the entry ends the iterator's value.
    const Grab grab = *it;
    m_grabs.erase(it);
    ungrabVariants(grab);
}

// Has to run with the Num Lock mask the grab was made with: the variants are computed afresh here,
// and another mask would leave some of them grabbed.
void X11HotkeyGrabber::ungrabVariants(const Grab& grab)
{
    if (!m_x.isValid())
        return;
    for (quint16 lock : lockVariants())
        xcb_ungrab_key(m_x.get(), grab.keycode, m_x.root(), grab.modifiers | lock);
    xcb_flush(m_x.get());
}

void X11HotkeyGrabber::drainLater()
{
    // Round trips may have queued events the socket notifier will not report.
    if (m_drainQueued)
        return;
    // Folds several grabs made in one turn into a single drain. The flag is cleared before
    // processEvents() runs, so a grab made from a callback can queue the next one.
    m_drainQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_drainQueued = false;
        processEvents();
    }, Qt::QueuedConnection);
}

void X11HotkeyGrabber::processEvents()
{
    if (!m_x.isValid())
        return;
    bool mappingChanged = false;
    // Presses are gathered here and reported after the loop, so a callback that grabs or ungrabs
    // cannot change m_grabs while it is being searched.
    QList<quint32> pressed;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_x.get())) {
        // The top bit marks an event sent by a client through SendEvent; without it the plain
        // event type remains.
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS: {
            const auto* e = reinterpret_cast<xcb_key_press_event_t*>(event);
            const quint16 state = e->state & kRelevantModifiers;
            for (auto it = m_grabs.constBegin(); it != m_grabs.constEnd(); ++it) {
                if (it->keycode == e->detail && it->modifiers == state) {
                    ++m_rawPresses;
                    if (m_repeats.acceptPress(e->detail, e->time))
                        pressed << it.key();
                    break;
                }
            }
            break;
        }
        case XCB_KEY_RELEASE: {
            const auto* e = reinterpret_cast<xcb_key_release_event_t*>(event);
            m_repeats.noteRelease(e->detail, e->time);
            break;
        }
        case XCB_MAPPING_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
            if (e->request == XCB_MAPPING_MODIFIER || e->request == XCB_MAPPING_KEYBOARD)
                mappingChanged = true;
            break;
        }
        default:
            break;
        }
        std::free(event);
    }
    // A broken connection's socket can stay readable, which would wake the notifier over and over.
    if (xcb_connection_has_error(m_x.get()) && m_notifier) {
        logFailure(QStringLiteral("read global shortcut events"), QStringLiteral("the X connection broke"));
        m_notifier->setEnabled(false);
    }
    if (mappingChanged) {
        // Release with the old Num Lock mask; the owner grabs again.
        const auto ids = m_grabs.keys();
        for (quint32 id : ids)
            ungrab(id);
        readNumLockMask();
        m_repeats.clear();
        if (onMappingChanged)
            onMappingChanged();
    }
    for (quint32 id : pressed) {
        if (onPressed)
            onPressed(id);
    }
}

} // namespace quorvane
