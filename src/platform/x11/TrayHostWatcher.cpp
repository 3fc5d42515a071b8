#include "platform/x11/TrayHostWatcher.h"

#include "platform/Log.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QSocketNotifier>

#include <cstdlib>

namespace quorvane {

TrayHostWatcher::TrayHostWatcher(const QByteArray& display, QObject* parent) : TrayHost(parent), m_x(display)
{
    if (!m_x.isValid()) {
        logFailure(QStringLiteral("watch for a tray host"), QStringLiteral("no X display"));
        return;
    }
    xcb_connection_t* c = m_x.get();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!extension || !extension->present) {
        logFailure(QStringLiteral("watch for a tray host"), QStringLiteral("the X server lacks XFixes"));
        return;
    }
    // XFixes answers nothing before its version is asked.
    std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    m_firstEvent = extension->first_event;
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(m_x.screenNumber());
    m_selection = m_x.atom(name.constData());
    xcb_xfixes_select_selection_input(c, m_x.root(), m_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Asked after the selection: a change in between is both seen and reported.
    m_present = readOwner();
    m_notifier = new QSocketNotifier(m_x.fileDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TrayHostWatcher::readEvents);
    // What arrived while the owner was asked waits in the queue already.
    QMetaObject::invokeMethod(this, &TrayHostWatcher::readEvents, Qt::QueuedConnection);
}

bool TrayHostWatcher::readOwner() const
{
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(m_x.get(), xcb_get_selection_owner(m_x.get(), m_selection), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

void TrayHostWatcher::readEvents()
{
    // Events that came in while a reply was awaited wait in the connection's
    // queue, where the socket's notifier never sees them: read until none is left.
    for (;;) {
        bool seen = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_x.get())) {
            if ((event->response_type & 0x7f) == m_firstEvent + XCB_XFIXES_SELECTION_NOTIFY)
                seen = seen
                    || reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event)->selection == m_selection;
            std::free(event);
        }
        if (!seen)
            return;
        // A host replacing another reports twice: the state now is what counts.
        // The one round trip is on this connection, never behind Qt's requests.
        const bool present = readOwner();
        if (present != m_present) {
            m_present = present;
            emit hostChanged(present);
        }
    }
}

} // namespace quorvane
