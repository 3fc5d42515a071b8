/*
 * Carries out window hints, shapes, focus and drag queries on its own X connection, apart from
 * Qt's. Setters check the connection and the window id, send their request and mostly end in
 * sync(), so the server has handled it before they return. State and desktop changes take two
 * routes: a property edit for an unmapped window, and a message to the root for one the window
 * manager holds; a window hidden on another desktop gets both. Queries treat a missing reply as an
 * ordinary answer. Drag types come from the source's property or, failing that, from a short
 * blocking selection request whose answer is cached.
 */
#include "platform/x11/X11WindowSystem.h"

#include "platform/Log.h"
#include "platform/x11/CompositorWatcher.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QList>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quorvane {

namespace {

constexpr quint32 kAllDesktops = 0xFFFFFFFF;
constexpr quint32 kStateRemove = 0;
constexpr quint32 kStateAdd = 1;
constexpr quint32 kSourceApplication = 1;

} // namespace

// m_hasShape stays false without a connection or the Shape extension, and the three shape setters
// then do nothing. The extension data belongs to xcb and must not be freed.
X11WindowSystem::X11WindowSystem(const QByteArray& display) : m_x(display), m_display(display)
{
    if (!m_x.isValid()) {
        logFailure(QStringLiteral("connect to the X server for window hints"), QStringLiteral("no X display"));
        return;
    }
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(m_x.get(), &xcb_shape_id);
    m_hasShape = shape && shape->present;
}

// The server handles one connection's requests in order, so the reply to this small query proves
// that the earlier ones are done. It says nothing about the window manager, which may act on a
// message later.
void X11WindowSystem::sync()
{
    // A round trip, so that what follows (on Qt's connection or another
    // client's) sees the change made.
    std::free(xcb_get_input_focus_reply(m_x.get(), xcb_get_input_focus(m_x.get()), nullptr));
}

// A window that is mapped under an unmapped ancestor counts as mapped too. A missing reply, as for
// a destroyed window, gives false.
bool X11WindowSystem::isMapped(quint32 window) const
{
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        m_x.get(), xcb_get_window_attributes(m_x.get(), window), nullptr);
    const bool mapped = reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(reply);
    return mapped;
}

bool X11WindowSystem::isManaged(quint32 window) const
{
    if (isMapped(window))
        return true;
    // A window the manager hides on another desktop (or iconified) is
    // unmapped but still its own: WM_STATE stays until it is withdrawn, and
    // only a message reaches it.
    const quint32 wmState = m_x.atom("WM_STATE");
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(m_x.get(), xcb_get_property(m_x.get(), 0, window, wmState, wmState, 0, 1), nullptr);
    constexpr quint32 withdrawn = 0;
    // A window without WM_STATE yields no value and counts as unmanaged. Of the usual values, 1
    // (normal) and 3 (iconic) count as managed, 0 does not.
    const bool managed = reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4 &&
                         *static_cast<const quint32*>(xcb_get_property_value(reply)) != withdrawn;
    std::free(reply);
    return managed;
}

// The event names the window concerned but is sent to the root, where the window manager listens
// through the two substructure masks. It is just queued here; the callers' sync() sends it out.
void X11WindowSystem::sendToRoot(quint32 window, quint32 type, const quint32 (&data)[5])
{
    xcb_client_message_event_t event;
    // Clears the whole event first, so no stray stack bytes go to the server.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof data);
    xcb_send_event(m_x.get(), 0, m_x.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// Adds or removes one or two _NET_WM_STATE atoms; two is what a single message can carry, and 0 as
// second means none. Waits for several replies, so it is not a call for a hot path.
void X11WindowSystem::changeState(quint32 window, bool add, quint32 first, quint32 second)
{
    if (!m_x.isValid() || !window)
        return;
    const quint32 netWmState = m_x.atom("_NET_WM_STATE");
    const bool mapped = isMapped(window);
    if (!mapped) {
        // Not mapped: edit the property, keeping the other states; a manager
        // that maps the window reads it then.
        QList<quint32> states;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_x.get(), xcb_get_property(m_x.get(), 0, window, netWmState, XCB_ATOM_ATOM, 0, 1024), nullptr);
        if (reply && reply->format == 32) {
            const auto* atoms = static_cast<const quint32*>(xcb_get_property_value(reply));
            const int n = xcb_get_property_value_length(reply) / 4;
            for (int i = 0; i < n; ++i)
                states << atoms[i];
        }
        std::free(reply);
        for (quint32 atom : {first, second}) {
            if (!atom)
                continue;
            // Removing before adding keeps an atom from appearing twice. Adding both skip states
            // to a list of just "above" gives above, skip taskbar, skip pager; removing them again
            // leaves above.
            states.removeAll(atom);
            if (add)
                states << atom;
        }
        xcb_change_property(m_x.get(), XCB_PROP_MODE_REPLACE, window, netWmState, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(states.size()), states.constData());
    }
    // One the manager holds (mapped, or hidden on another desktop) keeps its
    // own record and hears only the message.
    if (mapped || isManaged(window))
        sendToRoot(window, netWmState, {add ? kStateAdd : kStateRemove, first, second, kSourceApplication, 0});
    sync();
}

void X11WindowSystem::setSkipTaskbarAndPager(quint32 window, bool skip)
{
    changeState(window, skip, m_x.atom("_NET_WM_STATE_SKIP_TASKBAR"), m_x.atom("_NET_WM_STATE_SKIP_PAGER"));
}

void X11WindowSystem::activate(quint32 window)
{
    if (!m_x.isValid() || !window)
        return;
    constexpr quint32 sourcePager = 2;
    sendToRoot(window, m_x.atom("_NET_ACTIVE_WINDOW"), {sourcePager, XCB_CURRENT_TIME, 0, 0, 0});
    sync();
}

// The caller has to check the connection first. A failed query reads as XCB_NONE, which
// keysGoNowhere() takes for "no focus" and hasKeysNow() for "not this window".
quint32 X11WindowSystem::focusedWindow() const
{
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(m_x.get(), xcb_get_input_focus(m_x.get()), nullptr);
    const quint32 focus = reply ? reply->focus : XCB_NONE;
    std::free(reply);
    return focus;
}

bool X11WindowSystem::keysGoNowhere() const
{
    if (!m_x.isValid())
        return false;
    const quint32 focus = focusedWindow();
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == m_x.root())
        return true;
    // The root property names a window the manager created for itself. Focus on exactly that
    // window means the keys are parked there; any other focus means a window is receiving them.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        m_x.get(),
        xcb_get_property(m_x.get(), 0, m_x.root(), m_x.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    const bool managers = reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4 &&
                          *static_cast<const quint32*>(xcb_get_property_value(reply)) == focus;
    std::free(reply);
    return managers;
}

bool X11WindowSystem::hasKeysNow(quint32 window) const
{
    return m_x.isValid() && window && focusedWindow() == window;
}

void X11WindowSystem::setKeepAbove(quint32 window, bool above)
{
    changeState(window, above, m_x.atom("_NET_WM_STATE_ABOVE"), 0);
}

// Leaving "all desktops" means naming a single one, so the current desktop is read from the root,
// with 0 when it is not published. On desktop 2 the message data becomes {2, 1, 0, 0, 0}.
void X11WindowSystem::setOnAllDesktops(quint32 window, bool all)
{
    if (!m_x.isValid() || !window)
        return;
    quint32 desktop = kAllDesktops;
    if (!all) {
        desktop = 0;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_x.get(),
            xcb_get_property(m_x.get(), 0, m_x.root(), m_x.atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        if (reply && xcb_get_property_value_length(reply) == 4)
            desktop = *static_cast<const quint32*>(xcb_get_property_value(reply));
        std::free(reply);
    }
    const quint32 netWmDesktop = m_x.atom("_NET_WM_DESKTOP");
    const bool mapped = isMapped(window);
    // An unmapped window gets the property itself, for a manager to read when it maps the window;
    // for a mapped one the manager keeps the property.
    if (!mapped)
        xcb_change_property(m_x.get(), XCB_PROP_MODE_REPLACE, window, netWmDesktop, XCB_ATOM_CARDINAL, 32, 1, &desktop);
    // Openbox does not offer the sticky state; the desktop message works
    // everywhere, also for a window hidden on another desktop.
    if (mapped || isManaged(window))
        sendToRoot(window, netWmDesktop, {desktop, kSourceApplication, 0, 0, 0});
    sync();
}

// A window on all desktops passes the isOnCurrentDesktop() test and is left alone, so this does
// not tie it to a single desktop.
void X11WindowSystem::bringToCurrentDesktop(quint32 window)
{
    if (!m_x.isValid() || !window || isOnCurrentDesktop(window))
        return;
    setOnAllDesktops(window, false);
}

// Setting zero rectangles makes the input region empty, while a mask of XCB_NONE removes the shape
// and restores the default. setInputRegion() writes the same region, so whichever of the two was
// called last decides.
void X11WindowSystem::setClickThrough(quint32 window, bool clickThrough)
{
    if (!m_x.isValid() || !window || !m_hasShape)
        return;
    if (clickThrough)
        xcb_shape_rectangles(m_x.get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, 0, nullptr);
    else
        xcb_shape_mask(m_x.get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0, XCB_NONE);
    sync();
}

void X11WindowSystem::setInputRegion(quint32 window, const QRegion& region)
{
    if (!m_x.isValid() || !window || !m_hasShape)
        return;
    // An empty QRegion must not reach the rectangle request, where zero rectangles would block
    // clicks on the whole window instead of giving it back.
    if (region.isEmpty()) {
        xcb_shape_mask(m_x.get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0, XCB_NONE);
    } else {
        std::vector<xcb_rectangle_t> rectangles;
        // The protocol holds positions in signed and sizes in unsigned 16-bit fields, so the
        // region has to fit those ranges; the casts do not clamp.
        for (const QRect& r : region)
            rectangles.push_back({static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                                  static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height())});
        xcb_shape_rectangles(m_x.get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0,
                             0, static_cast<uint32_t>(rectangles.size()), rectangles.data());
    }
    sync();
}

// Works on the bounding region, separate from the input region, so showing the window again does
// not undo a click-through or input region set before. The window stays mapped throughout.
void X11WindowSystem::setInvisible(quint32 window, bool invisible)
{
    if (!m_x.isValid() || !window || !m_hasShape)
        return;
    if (invisible)
        xcb_shape_rectangles(m_x.get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, 0, nullptr);
    else
        xcb_shape_mask(m_x.get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
    sync();
}

void X11WindowSystem::warpPointer(QPoint globalPosition)
{
    if (!m_x.isValid())
        return;
    // No source window means the move is unconditional, and the root as destination makes the
    // coordinates absolute, not relative to the present position.
    xcb_warp_pointer(m_x.get(), XCB_NONE, m_x.root(), 0, 0, 0, 0, static_cast<int16_t>(globalPosition.x()),
                     static_cast<int16_t>(globalPosition.y()));
    sync();
}

bool X11WindowSystem::hasCompositor() const
{
    if (!m_x.isValid())
        return false;
    // Asked on every canvas paint: a round trip there waits until the server
    // has taken in all that came before, the last frame's pixels included.
    // The watcher's answer is also the one the windows follow when it changes.
    if (const CompositorWatcher* watcher = CompositorWatcher::watching(m_display))
        return watcher->hasCompositor();
    // Reached when no watcher serves this display. The compositor announces itself by owning a
    // selection named after the screen, _NET_WM_CM_S0 for screen 0.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_x.screenNumber());
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        m_x.get(), xcb_get_selection_owner(m_x.get(), m_x.atom(name.constData())), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

bool X11WindowSystem::isXWayland() const
{
    if (!m_x.isValid())
        return false;
    // XWayland announces itself with an extension of that name.
    static const char kName[] = "XWAYLAND";
    // Asked by name, with the length given without the closing NUL: 8 bytes.
    xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
        m_x.get(), xcb_query_extension(m_x.get(), sizeof kName - 1, kName), nullptr);
    const bool present = reply && reply->present;
    std::free(reply);
    return present;
}

// Tries the real operation on the top left pixel rather than inferring an answer from the session;
// a refusal comes back through error.
bool X11WindowSystem::canReadScreen() const
{
    if (!m_x.isValid())
        return false;
    xcb_generic_error_t* error = nullptr;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        m_x.get(), xcb_get_image(m_x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, m_x.root(), 0, 0, 1, 1, ~0u), &error);
    const bool ok = reply && !error;
    std::free(reply);
    std::free(error);
    return ok;
}

void X11WindowSystem::setMoveResizeAllowed(quint32 window, bool allowed)
{
    if (!m_x.isValid() || !window)
        return;
    // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
    constexpr quint32 kHintsFunctions = 1u << 0;
    constexpr quint32 kHintsDecorations = 1u << 1;
    constexpr quint32 kFunctionAll = 1u << 0;
    constexpr quint32 kFunctionMinimize = 1u << 3;
    constexpr quint32 kFunctionClose = 1u << 5;
    // Window managers read "all" differently (openbox grants nothing to a
    // frameless window that names its functions), so an allowed window names
    // none and a locked one lists only what it keeps, without "all".
    const quint32 hints[5] = {allowed ? kHintsDecorations : (kHintsFunctions | kHintsDecorations),
                              allowed ? kFunctionAll : (kFunctionMinimize | kFunctionClose), 0, 0, 0};
    const quint32 atom = m_x.atom("_MOTIF_WM_HINTS");
    xcb_change_property(m_x.get(), XCB_PROP_MODE_REPLACE, window, atom, atom, 32, 5, hints);
    sync();
}

// Ends in a flush, not a sync(), so on return the new geometry may not be in effect yet. An empty
// rectangle is ignored, since X refuses windows of zero width or height.
void X11WindowSystem::requestGeometry(quint32 window, const QRect& nativeRect)
{
    if (!m_x.isValid() || !window || nativeRect.isEmpty())
        return;
    // Whatever Qt still holds for the window goes first, so this request is
    // the last word.
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        xcb_flush(x11->connection());
    // The values must follow the order of the mask bits: x, y, width, height. A negative position
    // survives the cast: -10 becomes 0xFFFFFFF6, which the server reads as signed again.
    const quint32 values[4] = {quint32(nativeRect.x()), quint32(nativeRect.y()), quint32(nativeRect.width()),
                               quint32(nativeRect.height())};
    xcb_configure_window(m_x.get(), window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(m_x.get());
}

// Without a parent the property is deleted rather than set to 0, so no link to window 0 is left
// for the manager to interpret.
void X11WindowSystem::setTransientFor(quint32 window, quint32 parent)
{
    if (!m_x.isValid() || !window)
        return;
    if (parent)
        xcb_change_property(m_x.get(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                            &parent);
    else
        xcb_delete_property(m_x.get(), window, XCB_ATOM_WM_TRANSIENT_FOR);
    sync();
}

// Empty when the property is missing, has another type or the query fails, so callers can tell
// "not set" from a real 0, which is a valid desktop number.
std::optional<quint32> X11WindowSystem::cardinal(quint32 window, const char* property) const
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        m_x.get(), xcb_get_property(m_x.get(), 0, window, m_x.atom(property), XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<quint32> value;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
        value = *static_cast<const quint32*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

bool X11WindowSystem::isOnCurrentDesktop(quint32 window) const
{
    if (!m_x.isValid() || !window)
        return true;
    const std::optional<quint32> desktop = cardinal(window, "_NET_WM_DESKTOP");
    const std::optional<quint32> current = cardinal(m_x.root(), "_NET_CURRENT_DESKTOP");
    // No desktops, or a window the manager has not placed on one: shown.
    if (!desktop || !current)
        return true;
    // A window on desktop 1 while 0 is shown gives false; one marked 0xFFFFFFFF gives true
    // whatever is shown.
    return *desktop == kAllDesktops || *desktop == *current;
}

// Costs one round trip per atom. Zero atoms and those without a reply are skipped, so the list can
// be shorter than count.
QStringList X11WindowSystem::atomNames(const quint32* atoms, int count) const
{
    QStringList names;
    for (int i = 0; i < count; ++i) {
        if (!atoms[i])
            continue;
        xcb_get_atom_name_reply_t* name =
            xcb_get_atom_name_reply(m_x.get(), xcb_get_atom_name(m_x.get(), atoms[i]), nullptr);
        if (name) {
            // The name in the reply is not NUL-terminated, so its length has to be passed.
            names << QString::fromLatin1(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
            std::free(name);
        }
    }
    return names;
}

// Asks the selection owner for its types and blocks the calling thread for at most about 150 ms.
// An empty list, from a refusal or from silence, is cached like any other answer.
QStringList X11WindowSystem::askDragTypes(quint32 owner) const
{
    // A source that offers three types or fewer names them only in its
    // XdndEnter message, which reaches the window under the pointer alone;
    // the toolkits' sources also answer TARGETS on the drag's selection.
    // The same source window starts later drags too: an answer holds while
    // the drag goes on being asked about.
    const auto now = std::chrono::steady_clock::now();
    // Measured from the previous question, not the previous answer: questions at 0, 0.5 and 1.2 s
    // keep one answer alive, as the last gap is 0.7 s, while a pause of a second or more leads to
    // a new request.
    const bool fresh = now - m_askedAt < std::chrono::seconds(1);
    m_askedAt = now;
    if (owner == m_askedOwner && fresh)
        return m_askedTypes;
    xcb_connection_t* c = m_x.get();
    // The answer is delivered as a property on a window of ours. One input-only window is created
    // on first use, left unmapped and reused for later requests.
    if (!m_requestor) {
        m_requestor = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_requestor, m_x.root(), -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    const quint32 property = m_x.atom("QUORVANE_DRAG_TYPES");
    xcb_convert_selection(c, m_requestor, m_x.atom("XdndSelection"), m_x.atom("TARGETS"), property, XCB_CURRENT_TIME);
    xcb_flush(c);
    QStringList types;
    bool answered = false;
    // A source that never answers costs one short wait per drag, not one per pointer move.
    const auto deadline = now + std::chrono::milliseconds(150);
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        // xcb's queue is tried before poll(), because an event xcb has already read no longer
        // makes the socket readable. The 10 ms limit on poll() lets the loop check its deadline.
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&fd, 1, 10);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            if (notify->requestor == m_requestor) {
                answered = true;
                // XCB_NONE here is the source's refusal; it ends the wait with an empty list.
                if (notify->property != XCB_NONE) {
                    // The 1 asks the server to delete the property once it is read, so this answer
                    // does not linger for the next request.
                    xcb_get_property_reply_t* reply = xcb_get_property_reply(
                        c, xcb_get_property(c, 1, m_requestor, property, XCB_ATOM_ATOM, 0, 256), nullptr);
                    if (reply && reply->format == 32)
                        types = atomNames(static_cast<const quint32*>(xcb_get_property_value(reply)),
                                          xcb_get_property_value_length(reply) / 4);
                    std::free(reply);
                }
            }
        }
        std::free(event);
    }
    m_askedOwner = owner;
    m_askedTypes = types;
    return types;
}

// An owner of the drag selection is taken as a drag under way. The types come from its
// XdndTypeList, and only when that yields nothing is the slower askDragTypes() used; the offer is
// returned even if both stay empty.
std::optional<WindowSystem::DragOffer> X11WindowSystem::currentDragOffer() const
{
    if (!m_x.isValid())
        return std::nullopt;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        m_x.get(), xcb_get_selection_owner(m_x.get(), m_x.atom("XdndSelection")), nullptr);
    const quint32 window = owner ? owner->owner : XCB_NONE;
    std::free(owner);
    if (window == XCB_NONE)
        return std::nullopt;
    DragOffer offer;
    offer.owner = window;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        m_x.get(), xcb_get_property(m_x.get(), 0, window, m_x.atom("XdndTypeList"), XCB_ATOM_ATOM, 0, 256), nullptr);
    if (reply && reply->format == 32)
        offer.types = atomNames(static_cast<const quint32*>(xcb_get_property_value(reply)),
                                xcb_get_property_value_length(reply) / 4);
    std::free(reply);
    if (offer.types.isEmpty())
        offer.types = askDragTypes(window);
    return offer;
}

} // namespace quorvane
