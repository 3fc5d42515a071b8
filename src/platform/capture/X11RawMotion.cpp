/*
 * Selects raw pointer motion on a connection of its own and turns it into moved() signals. The
 * constructor checks for XInput 2 and sets up a socket notifier, setListening() switches the
 * events on or off at the server, and readEvents() drains them when the socket has data. It needs
 * a running Qt event loop to deliver anything.
 */
#include "platform/capture/X11RawMotion.h"

#include "platform/Log.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace quorvane {

namespace {

// Signed whole part plus an unsigned fraction in units of 1/2^32: -1.5 arrives as -2 and
// 2147483648, giving -2 + 0.5.
double fp3232(const xcb_input_fp3232_t& value)
{
    return value.integral + value.frac / 4294967296.0;
}

} // namespace

X11RawMotion::X11RawMotion(const QByteArray& display, QObject* parent) : QObject(parent), m_x(display)
{
    // Each early return leaves m_opcode at -1, which makes setListening() do nothing.
    if (!m_x.isValid())
        return;
    xcb_connection_t* c = m_x.get();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    if (!extension || !extension->present)
        return;
    xcb_input_xi_query_version_reply_t* version =
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
    const bool usable = version && version->major_version >= 2;
    std::free(version);
    if (!usable)
        return;
    m_opcode = extension->major_opcode;
    // Declared after m_x, so it is destroyed before the connection whose socket it watches.
    m_notifier = std::make_unique<QSocketNotifier>(m_x.fileDescriptor(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11RawMotion::readEvents);
}

X11RawMotion::~X11RawMotion()
{
    setListening(false);
}

void X11RawMotion::setListening(bool on)
{
    if (m_opcode < 0 || on == m_listening)
        return;
    // The request reads the mask word directly behind the head, whose 1 is the mask's length in
    // words. A zero mask ends the selection.
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, on ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0u};
    xcb_connection_t* c = m_x.get();
    xcb_generic_error_t* error = xcb_request_check(c, xcb_input_xi_select_events_checked(c, m_x.root(), 1, &selection.head));
    if (error) {
        logFailure(QStringLiteral("listen to raw pointer motion"), QStringLiteral("X error %1").arg(error->error_code));
        std::free(error);
        return;
    }
    // Changed only once the server has agreed, so a refused call can be repeated.
    m_listening = on;
}

void X11RawMotion::readEvents()
{
    QPointF sum;
    bool any = false;
    // Read until empty: events already in xcb's queue would not wake the notifier again.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_x.get())) {
        // The top bit only marks events sent by another client.
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (generic->extension == m_opcode && generic->event_type == XCB_INPUT_RAW_MOTION) {
                const auto* raw = reinterpret_cast<const xcb_input_raw_motion_event_t*>(event);
                // Raw motion shares its layout, and so these accessors, with raw button presses.
                const uint32_t* mask = xcb_input_raw_button_press_valuator_mask(raw);
                const int maskWords = xcb_input_raw_button_press_valuator_mask_length(raw);
                const xcb_input_fp3232_t* values = xcb_input_raw_button_press_axisvalues(raw);
                // Values come only for the axes set in the mask, in order.
                int next = 0;
                for (int axis = 0; axis < maskWords * 32 && axis < 2; ++axis) {
                    if (!(mask[axis / 32] & (1u << (axis % 32))))
                        continue;
                    // With only axis 1 in the mask, values[0] is the vertical motion.
                    const double value = fp3232(values[next++]);
                    if (axis == 0)
                        sum.rx() += value;
                    else
                        sum.ry() += value;
                    any = true;
                }
            }
        }
        std::free(event);
    }
    // Motions that cancel out still send a zero delta; no signal goes out when neither axis was
    // reported.
    if (any)
        emit moved(sum);
}

} // namespace quorvane
