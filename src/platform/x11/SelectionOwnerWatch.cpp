#include "platform/x11/SelectionOwnerWatch.h"

#include "platform/Log.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QSocketNotifier>

#include <cstdlib>

namespace quorvane {

SelectionOwnerWatch::SelectionOwnerWatch(const QByteArray& display, const QByteArray& selectionPrefix,
                                         const QString& purpose, QObject* parent)
    : QObject(parent), m_x(display)
{
    if (!m_x.isValid()) {
        logFailure(purpose, QStringLiteral("no X display"));
        return;
    }
    xcb_connection_t* c = m_x.get();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!extension || !extension->present) {
        logFailure(purpose, QStringLiteral("the X server lacks XFixes"));
        return;
    }
    // XFixes answers nothing before its version is asked.
    std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    m_firstEvent = extension->first_event;
    const QByteArray name = selectionPrefix + QByteArray::number(m_x.screenNumber());
    m_selection = m_x.atom(name.constData());
    xcb_xfixes_select_selection_input(c, m_x.root(), m_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Asked after the selection: a change in between is both seen and reported.
    m_owned = readOwner();
    m_notifier = new QSocketNotifier(m_x.fileDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SelectionOwnerWatch::readEvents);
    // What arrived while the owner was asked waits in the queue already.
    QMetaObject::invokeMethod(this, &SelectionOwnerWatch::readEvents, Qt::QueuedConnection);
}

bool SelectionOwnerWatch::readOwner() const
{
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(m_x.get(), xcb_get_selection_owner(m_x.get(), m_selection), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

void SelectionOwnerWatch::readEvents()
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
        // An owner replacing another reports twice: the state now is what counts.
        const bool owned = readOwner();
        if (owned != m_owned) {
            m_owned = owned;
            emit ownerChanged(owned);
        }
    }
}

} // namespace quorvane
