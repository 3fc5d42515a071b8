/*
 * Watches the root window's properties over its own X connection and signals when the current
 * desktop property is touched. The constructor selects the events and hooks the connection's
 * socket into the Qt event loop; readEvents() then runs when data arrives. The signal carries no
 * value: listeners ask currentDesktop(), which makes a round trip to the server.
 */
#include "platform/x11/DesktopWatcher.h"

#include "platform/Log.h"

#include <xcb/xcb.h>

#include <QSocketNotifier>

#include <cstdlib>

namespace quorvane {

DesktopWatcher::DesktopWatcher(const QByteArray& display, QObject* parent) : QObject(parent), m_x(display)
{
    if (!m_x.isValid()) {
        logFailure(QStringLiteral("watch the current desktop"), QStringLiteral("no X display"));
        return;
    }
    m_currentDesktopAtom = m_x.atom("_NET_CURRENT_DESKTOP");
    // Event masks are kept per client: this selection disturbs no one else's.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_x.get(), m_x.root(), XCB_CW_EVENT_MASK, &mask);
    // xcb buffers requests; without the flush the event selection could sit unsent.
    xcb_flush(m_x.get());
    m_notifier = new QSocketNotifier(m_x.fileDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DesktopWatcher::readEvents);
}

std::optional<quint32> DesktopWatcher::currentDesktop() const
{
    if (!m_x.isValid())
        return std::nullopt;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        m_x.get(), xcb_get_property(m_x.get(), 0, m_x.root(), m_currentDesktopAtom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    std::optional<quint32> desktop;
    // One CARDINAL of 32 bits is 4 bytes. A missing property or one of another type yields no
    // value bytes, so the result stays empty.
    if (reply && xcb_get_property_value_length(reply) == 4)
        desktop = *static_cast<const quint32*>(xcb_get_property_value(reply));
    std::free(reply);
    return desktop;
}

void DesktopWatcher::readEvents()
{
    // Several changes read in one go give a single signal.
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_x.get())) {
        // The top bit marks events sent by another client with SendEvent; masking it off leaves
        // the event type.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            changed = changed || notify->atom == m_currentDesktopAtom;
        }
        std::free(event);
    }
    if (changed)
        emit currentDesktopChanged();
}

} // namespace quorvane
