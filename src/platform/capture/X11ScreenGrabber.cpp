#include "platform/capture/X11ScreenGrabber.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace quorvane {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

QString xError(const char* what, const xcb_generic_error_t* error)
{
    return QStringLiteral("%1 failed (X error %2)").arg(QLatin1String(what)).arg(error ? error->error_code : 0);
}

// The 32-bit values of a window property; empty when it is absent.
std::vector<quint32> cardinals(xcb_connection_t* c, quint32 window, quint32 property, quint32 type)
{
    if (!property)
        return {};
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    return std::vector<quint32>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

QByteArray bytesProperty(xcb_connection_t* c, quint32 window, quint32 property, quint32 type)
{
    if (!property)
        return {};
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

bool containsAtom(const std::vector<quint32>& values, quint32 value)
{
    return value && std::find(values.begin(), values.end(), value) != values.end();
}

} // namespace

X11ScreenGrabber::X11ScreenGrabber(const QByteArray& display) : m_x(display) {}

QRect X11ScreenGrabber::rootRect() const
{
    if (!m_x.isValid())
        return {};
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_x.get(), xcb_get_geometry(m_x.get(), m_x.root()), nullptr));
    return geometry ? QRect(0, 0, geometry->width, geometry->height) : QRect();
}

Result<QImage> X11ScreenGrabber::getImage(quint32 drawable, const QRect& rect) const
{
    xcb_connection_t* c = m_x.get();
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<int16_t>(rect.x()),
                      static_cast<int16_t>(rect.y()), static_cast<uint16_t>(rect.width()),
                      static_cast<uint16_t>(rect.height()), ~0u),
        &error));
    if (!reply) {
        const QString message = xError("GetImage", error);
        std::free(error);
        return failure(message);
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    int bitsPerPixel = 0;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == reply->depth)
            bitsPerPixel = it.data->bits_per_pixel;
    }
    // True-colour pixels of 32 bits in the machine's byte order are all that
    // X servers of this decade send; anything else is refused, not guessed.
    if ((reply->depth != 24 && reply->depth != 32) || bitsPerPixel != 32
        || setup->image_byte_order != (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? XCB_IMAGE_ORDER_LSB_FIRST
                                                                                      : XCB_IMAGE_ORDER_MSB_FIRST)) {
        return failure(QStringLiteral("the screen's pixel format (depth %1, %2 bits) is not supported")
                           .arg(reply->depth)
                           .arg(bitsPerPixel));
    }
    const qsizetype stride = qsizetype(rect.width()) * 4;
    const int length = xcb_get_image_data_length(reply.get());
    if (length < stride * rect.height())
        return failure(QStringLiteral("GetImage returned %1 bytes for %2x%3 pixels")
                           .arg(length)
                           .arg(rect.width())
                           .arg(rect.height()));
    QImage image(rect.size(), reply->depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        return failure(QStringLiteral("no memory for a %1x%2 image").arg(rect.width()).arg(rect.height()));
    const uint8_t* data = xcb_get_image_data(reply.get());
    const bool opaque = image.format() == QImage::Format_RGB32;
    for (int y = 0; y < rect.height(); ++y) {
        std::memcpy(image.scanLine(y), data + y * stride, size_t(stride));
        if (!opaque)
            continue;
        // The server leaves the unused byte of a 24-bit pixel at 0, but Qt
        // takes it as alpha where it copies such pixels into translucent
        // images (the loupe's tile): they would come out transparent.
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < rect.width(); ++x)
            line[x] |= 0xFF000000u;
    }
    return image;
}

Result<QImage> X11ScreenGrabber::grab(const QRect& rect) const
{
    if (!m_x.isValid())
        return failure(QStringLiteral("no connection to the X server"));
    // GetImage beyond the root window fails as a whole (BadMatch).
    const QRect clamped = rect.intersected(rootRect());
    if (clamped.isEmpty())
        return failure(QStringLiteral("the rectangle lies outside the screen"));
    return getImage(m_x.root(), clamped);
}

Result<QImage> X11ScreenGrabber::grabWindow(quint32 window) const
{
    if (!m_x.isValid())
        return failure(QStringLiteral("no connection to the X server"));
    xcb_connection_t* c = m_x.get();
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes)
        return failure(QStringLiteral("the window is gone"));
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return failure(QStringLiteral("the window is not shown"));
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry || geometry->width == 0 || geometry->height == 0)
        return failure(QStringLiteral("the window has no size"));
    return getImage(window, QRect(0, 0, geometry->width, geometry->height));
}

QList<CapturableWindow> X11ScreenGrabber::windows(qint64 excludedPid) const
{
    QList<CapturableWindow> result;
    if (!m_x.isValid())
        return result;
    xcb_connection_t* c = m_x.get();
    const quint32 root = m_x.root();

    // Bottom to top, as the window manager stacks its clients; without one,
    // the root's children in the server's stacking order.
    std::vector<quint32> stack = cardinals(c, root, m_x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    if (stack.empty()) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            stack.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
    }

    const quint32 netWmState = m_x.atom("_NET_WM_STATE");
    const quint32 hidden = m_x.atom("_NET_WM_STATE_HIDDEN");
    const quint32 windowType = m_x.atom("_NET_WM_WINDOW_TYPE");
    const quint32 desktopType = m_x.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    const quint32 dockType = m_x.atom("_NET_WM_WINDOW_TYPE_DOCK");
    const quint32 pidAtom = m_x.atom("_NET_WM_PID");
    const quint32 netWmName = m_x.atom("_NET_WM_NAME");
    const quint32 utf8 = m_x.atom("UTF8_STRING");
    const quint32 gtkExtents = m_x.atom("_GTK_FRAME_EXTENTS");

    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        const quint32 window = *it;
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->override_redirect
            || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        if (containsAtom(cardinals(c, window, netWmState, XCB_ATOM_ATOM), hidden))
            continue;
        const std::vector<quint32> types = cardinals(c, window, windowType, XCB_ATOM_ATOM);
        if (containsAtom(types, desktopType) || containsAtom(types, dockType))
            continue;
        const std::vector<quint32> pid = cardinals(c, window, pidAtom, XCB_ATOM_CARDINAL);
        CapturableWindow entry;
        entry.id = window;
        entry.pid = pid.empty() ? 0 : pid.front();
        if (excludedPid > 0 && entry.pid == excludedPid)
            continue;

        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr));
        if (!geometry || !origin)
            continue;
        QRect frame(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        // Client-side decorations draw their shadow inside the window.
        const std::vector<quint32> margins = cardinals(c, window, gtkExtents, XCB_ATOM_CARDINAL);
        if (margins.size() == 4)
            frame = frame.adjusted(int(margins[0]), int(margins[2]), -int(margins[1]), -int(margins[3]));
        if (frame.isEmpty())
            continue;
        entry.frame = frame;
        QByteArray title = bytesProperty(c, window, netWmName, utf8);
        if (title.isEmpty())
            title = bytesProperty(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        entry.title = QString::fromUtf8(title);
        result.push_back(entry);
    }
    return result;
}

} // namespace quorvane
