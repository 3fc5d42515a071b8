/*
 * Watches for mouse presses outside the application's windows while a panel is presented, and then
 * dismisses it. setPresented opens or drops a private X connection; its socket wakes readEvents,
 * which sorts each raw press through pressIsOurs. An outside press, or a lost activation under
 * Wayland, queues the dismissal. Both routes recheck m_presented and clear it before calling the
 * handler, so one presentation is dismissed at most once.
 */
#include "views/panels/ExternalClickMonitor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <unordered_set>

namespace quorvane {

struct ExternalClickMonitor::Connection {
    xcb_connection_t* xcb = nullptr;
    xcb_window_t root = 0;
    uint8_t xinputOpcode = 0;

    // xcb_connect returns an object even when connecting failed, and that object must be
    // disconnected too. Doing it here covers every early return in install.
    ~Connection()
    {
        if (xcb)
            xcb_disconnect(xcb);
    }
};

namespace {

std::vector<quint32> visibleTopLevelWindowIDs()
{
    std::vector<quint32> ids;
    // On other platforms winId is not an X window id and cannot be compared with the server's
    // answers.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return ids;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            ids.push_back(quint32(widget->winId()));
    }
    return ids;
}

// The child of the root that holds `window`: the window itself, or the
// frame the window manager put around it.
xcb_window_t rootLevelAncestor(xcb_connection_t* xcb, xcb_window_t window, xcb_window_t root)
{
    // Deep nesting only comes from a hostile server; stop rather than loop.
    for (int depth = 0; depth < 64 && window; ++depth) {
        auto* reply = xcb_query_tree_reply(xcb, xcb_query_tree(xcb, window), nullptr);
        if (!reply)
            return 0;
        const xcb_window_t parent = reply->parent;
        std::free(reply);
        if (parent == root)
            return window;
        window = parent;
    }
    return 0;
}

} // namespace

ExternalClickMonitor::ExternalClickMonitor(std::function<void()> dismiss, WindowList ourWindows, QObject* parent)
    : QObject(parent), m_dismiss(std::move(dismiss)),
      m_ourWindows(ourWindows ? std::move(ourWindows) : WindowList(visibleTopLevelWindowIDs))
{
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) {
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive && m_presented)
                QTimer::singleShot(0, this, [this] {
                    // The panel may have been closed, or the dismissal done, while this call was
                    // queued.
                    if (!m_presented)
                        return;
                    setPresented(false);
                    if (m_dismiss)
                        m_dismiss();
                });
        });
    }
}

ExternalClickMonitor::~ExternalClickMonitor()
{
    remove();
}

// When install fails m_notifier stays null: the panel counts as presented but not monitored, and
// the next setPresented(true) tries again.
void ExternalClickMonitor::setPresented(bool presented)
{
    m_presented = presented;
    if (presented && !m_notifier)
        install();
    else if (!presented)
        remove();
}

// Works on a local connection and stores it only when every step has succeeded, so a failure
// leaves the members untouched and closes the connection on return.
bool ExternalClickMonitor::install()
{
    auto connection = std::make_unique<Connection>();
    connection->xcb = xcb_connect(nullptr, nullptr);
    if (!connection->xcb || xcb_connection_has_error(connection->xcb))
        return false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection->xcb, &xcb_input_id);
    if (!extension || !extension->present)
        return false;
    connection->xinputOpcode = extension->major_opcode;
    auto* version = xcb_input_xi_query_version_reply(connection->xcb,
                                                     xcb_input_xi_query_version(connection->xcb, 2, 2), nullptr);
    // Accepts 2.2 and later: 2.1 fails on the minor number, 3.0 passes on the major one. A missing
    // reply counts as too old.
    const bool recentEnough = version && (version->major_version > 2
                                          || (version->major_version == 2 && version->minor_version >= 2));
    std::free(version);
    if (!recentEnough)
        return false;
    connection->root = xcb_setup_roots_iterator(xcb_get_setup(connection->xcb)).data->root;

    // The request expects the mask words directly behind the header, so the two sit together in
    // one struct; the 1 is the number of mask words.
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    auto cookie = xcb_input_xi_select_events_checked(connection->xcb, connection->root, 1, &selection.head);
    if (auto* error = xcb_request_check(connection->xcb, cookie)) {
        std::free(error);
        return false;
    }
    m_connection = std::move(connection);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection->xcb), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ExternalClickMonitor::readEvents);
    return true;
}

void ExternalClickMonitor::remove()
{
    // The notifier goes first, because resetting the connection closes the descriptor it watches.
    delete m_notifier;
    m_notifier = nullptr;
    m_connection.reset();
}

bool ExternalClickMonitor::pressIsOurs()
{
    xcb_connection_t* xcb = m_connection->xcb;
    // Raw events name no window, so the server is asked where the pointer is now. `child` is the
    // root's direct child there, the level that rootLevelAncestor climbs to.
    auto* pointer = xcb_query_pointer_reply(xcb, xcb_query_pointer(xcb, m_connection->root), nullptr);
    if (!pointer)
        return false;
    const xcb_window_t under = pointer->child;
    std::free(pointer);
    if (!under)
        return false; // the desktop itself
    for (quint32 window : m_ourWindows()) {
        // The direct comparison settles unframed windows such as popups without asking the server.
        if (window == under || rootLevelAncestor(xcb, window, m_connection->root) == under)
            return true;
    }
    return false;
}

void ExternalClickMonitor::readEvents()
{
    if (!m_connection)
        return;
    bool outside = false;
    // Drains the queue completely. The queries in pressIsOurs can pull further events off the
    // socket into xcb's own queue, where the notifier would not report them.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection->xcb)) {
        const bool press = (event->response_type & 0x7f) == XCB_GE_GENERIC
                           && reinterpret_cast<xcb_ge_generic_event_t*>(event)->extension
                                  == m_connection->xinputOpcode
                           && reinterpret_cast<xcb_ge_generic_event_t*>(event)->event_type
                                  == XCB_INPUT_RAW_BUTTON_PRESS;
        std::free(event);
        if (!press)
            continue;
        const bool ours = pressIsOurs();
        // One outside press in the batch is enough, even when presses on our windows come before
        // or after it.
        outside = outside || !ours;
        emit pressSeen(ours);
    }
    if (!outside)
        return;
    // Queued; later presses find the panel already closed.
    QTimer::singleShot(0, this, [this] {
        if (!m_presented)
            return;
        setPresented(false);
        if (m_dismiss)
            m_dismiss();
    });
}

} // namespace quorvane
