/*
 * Reports where the pointer is and which buttons and modifiers are held, using raw input events
 * merely as a sign that something changed. takeEvents() counts and discards the events and arms
 * one zero-delay timer; deliver() then queries the server and hands the same PointerState to the
 * subscribers. The query itself can move further events into xcb's queue, so current() looks there
 * afterwards and may schedule another delivery. buttonsHeldNow() stands apart from this: it shares
 * the query helper but uses Qt's own connection and needs no watcher.
 */
#include "platform/x11/X11PointerWatcher.h"

#include "platform/Log.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <cmath>
#include <cstdlib>

namespace quorvane {

namespace {

// The server counts native pixels, Qt's windows and screens points. Qt
// scales each screen around its own origin, which stays where the server
// has it; a point is rounded down so the last pixel stays on its screen.
QPoint pointsFromNative(QPoint native)
{
    if (!qGuiApp)
        return native;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const double ratio = screen->devicePixelRatio();
        const QRect frame = screen->geometry();
        // The origin is kept and only the size is scaled. A screen at (1920, 0) of 1280x720 points
        // with ratio 2 covers 2560x1440 native pixels, so native (1925, 7) lies on it and becomes
        // (1920 + floor(2.5), floor(3.5)) = (1922, 3).
        const QRect nativeFrame(frame.topLeft(), QSize(int(std::lround(frame.width() * ratio)),
                                                       int(std::lround(frame.height() * ratio))));
        if (!nativeFrame.contains(native))
            continue;
        if (ratio == 1.0 || ratio <= 0)
            return native;
        return frame.topLeft() + QPoint(int(std::floor((native.x() - frame.x()) / ratio)),
                                        int(std::floor((native.y() - frame.y()) / ratio)));
    }
    // A point on none of the screens passes through unscaled.
    return native;
}

// Makes one round trip. The state's valid flag is set only after a reply has come, so callers can
// tell "nothing held" from "no answer".
PointerState pointerStateFrom(xcb_connection_t* connection, quint32 root)
{
    PointerState state;
    if (!connection)
        return state;
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    if (!reply)
        return state;
    state.valid = true;
    state.position = pointsFromNative(QPoint(reply->root_x, reply->root_y));
    const quint16 mask = reply->mask;
    if (mask & XCB_KEY_BUT_MASK_BUTTON_1)
        state.buttons |= Qt::LeftButton;
    if (mask & XCB_KEY_BUT_MASK_BUTTON_2)
        state.buttons |= Qt::MiddleButton;
    if (mask & XCB_KEY_BUT_MASK_BUTTON_3)
        state.buttons |= Qt::RightButton;
    if (mask & XCB_KEY_BUT_MASK_SHIFT)
        state.modifiers |= Qt::ShiftModifier;
    if (mask & XCB_KEY_BUT_MASK_CONTROL)
        state.modifiers |= Qt::ControlModifier;
    if (mask & XCB_KEY_BUT_MASK_MOD_1)
        state.modifiers |= Qt::AltModifier;
    if (mask & XCB_KEY_BUT_MASK_MOD_4)
        state.modifiers |= Qt::MetaModifier;
    std::free(reply);
    return state;
}

} // namespace

std::optional<Qt::MouseButtons> X11PointerWatcher::buttonsHeldNow()
{
    const auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    // The root of the first screen in the server's setup data serves for the query; the setup
    // belongs to the connection and is not freed.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return std::nullopt;
    const PointerState state = pointerStateFrom(connection, screen->root);
    if (!state.valid)
        return std::nullopt;
    return state.buttons;
}

// Sets up in steps, each of which logs and returns on failure. m_selected and the notifier come
// last, so isAvailable() is true only when the event selection was accepted.
X11PointerWatcher::X11PointerWatcher(Scheduler* scheduler, const QByteArray& display, QObject* parent)
    : QObject(parent), m_x(display), m_pending(scheduler)
{
    if (!m_x.isValid()) {
        logFailure(QStringLiteral("connect to the X server for pointer events"), QStringLiteral("no X display"));
        return;
    }
    xcb_connection_t* c = m_x.get();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    if (!extension || !extension->present) {
        logFailure(QStringLiteral("watch the pointer"), QStringLiteral("the X server has no XInput extension"));
        return;
    }
    // An XInput 2 client has to announce the version it speaks before it selects events; the
    // server answers with the version it will use. 2.2 and 3.0 pass, 2.1 does not.
    xcb_input_xi_query_version_reply_t* version =
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
    const bool recent = version && (version->major_version > 2 ||
                                    (version->major_version == 2 && version->minor_version >= 2));
    std::free(version);
    if (!recent) {
        logFailure(QStringLiteral("watch the pointer"), QStringLiteral("the X server lacks XInput 2.2"));
        return;
    }
    // The request wants the mask words directly behind their header, hence one struct for both.
    // mask_len counts 32-bit words, so 1 matches the single bits field.
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask;
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    // Keys too: releasing a modifier outside our windows changes the state.
    mask.bits = XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS |
                XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_input_xi_select_events_checked(c, m_x.root(), 1, &mask.head));
    if (error) {
        logFailure(QStringLiteral("watch the pointer"), QStringLiteral("XInput error %1").arg(error->error_code));
        std::free(error);
        return;
    }
    m_selected = true;
    m_notifier = new QSocketNotifier(m_x.fileDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { takeEvents(true); });
}

X11PointerWatcher::~X11PointerWatcher() = default;

PointerState X11PointerWatcher::current() const
{
    const PointerState state = pointerStateFrom(m_x.get(), m_x.root());
    // Waiting for the reply reads the socket, and raw events that came before
    // it land in xcb's queue, where the socket notifier never sees them:
    // without another delivery a position the handlers never saw would be lost.
    const_cast<X11PointerWatcher*>(this)->takeEvents(false);
    return state;
}

// Ids count upward and are not reused after unsubscribe(), so an id that deliver() has noted
// cannot come to mean a later handler. Subscribing does not call the handler; its first call comes
// with the next delivery.
PointerWatcher::Subscription X11PointerWatcher::subscribe(Handler handler)
{
    const Subscription id = m_nextSubscription++;
    m_handlers.emplace(id, std::move(handler));
    return id;
}

void X11PointerWatcher::unsubscribe(Subscription subscription)
{
    m_handlers.erase(subscription);
}

// Empties the queue even when nobody subscribes, so events do not pile up. With readSocket false
// it takes just what xcb has already read, which suits current(), called right after a reply.
void X11PointerWatcher::takeEvents(bool readSocket)
{
    xcb_connection_t* c = m_x.get();
    bool any = false;
    while (xcb_generic_event_t* event = readSocket ? xcb_poll_for_event(c) : xcb_poll_for_queued_event(c)) {
        // XInput 2 events arrive as generic events, and the raw ones are the kind this connection
        // selects, so the type is not looked at further.
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            ++m_rawEvents;
            any = true;
        }
        std::free(event);
    }
    // One query per turn: the handlers want where the pointer is, not its path.
    if (any && !m_pending.isActive() && !m_handlers.empty())
        m_pending.startOnce(0, [this] { deliver(); });
}

void X11PointerWatcher::deliver()
{
    const PointerState state = current();
    ++m_deliveries;
    // A handler may unsubscribe itself or another one.
    std::vector<Subscription> ids;
    // The ids are noted first and looked up again before each call: a handler removed meanwhile is
    // skipped, and one added meanwhile waits for the next delivery.
    for (const auto& [id, handler] : m_handlers)
        ids.push_back(id);
    for (Subscription id : ids) {
        auto it = m_handlers.find(id);
        if (it != m_handlers.end()) {
            // Called through a copy, because a handler that unsubscribes itself would otherwise
            // destroy the function object it is running in.
            Handler handler = it->second;
            handler(state);
        }
    }
}

} // namespace quorvane
