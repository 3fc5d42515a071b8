#include "platform/capture/X11ScreenGrabber.h"

#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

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

X11ScreenGrabber::X11ScreenGrabber(const QByteArray& display) : m_x(display)
{
    if (!m_x.isValid())
        return;
    xcb_connection_t* c = m_x.get();
    Reply<xcb_shm_query_version_reply_t> shm(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    m_shm = bool(shm);
    // Naming window pixmaps needs Composite 0.2.
    Reply<xcb_composite_query_version_reply_t> composite(
        xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
    m_composite = composite && (composite->major_version > 0 || composite->minor_version >= 2);
}

QRect X11ScreenGrabber::rootRect() const
{
    if (!m_x.isValid())
        return {};
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_x.get(), xcb_get_geometry(m_x.get(), m_x.root()), nullptr));
    return geometry ? QRect(0, 0, geometry->width, geometry->height) : QRect();
}

namespace {

// Z-format pixels of `rect` as an image: 24- or 32-bit true colour in the
// machine's byte order, all X servers of this decade send; anything else is
// refused, not guessed.
Result<QImage> imageFromPixels(xcb_connection_t* c, int depth, const uint8_t* data, qsizetype length, const QRect& rect)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    int bitsPerPixel = 0;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            bitsPerPixel = it.data->bits_per_pixel;
    }
    if ((depth != 24 && depth != 32) || bitsPerPixel != 32
        || setup->image_byte_order != (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? XCB_IMAGE_ORDER_LSB_FIRST
                                                                                      : XCB_IMAGE_ORDER_MSB_FIRST)) {
        return failure(QStringLiteral("the screen's pixel format (depth %1, %2 bits) is not supported")
                           .arg(depth)
                           .arg(bitsPerPixel));
    }
    const qsizetype stride = qsizetype(rect.width()) * 4;
    if (length < stride * rect.height())
        return failure(QStringLiteral("GetImage returned %1 bytes for %2x%3 pixels")
                           .arg(length)
                           .arg(rect.width())
                           .arg(rect.height()));
    QImage image(rect.size(), depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        return failure(QStringLiteral("no memory for a %1x%2 image").arg(rect.width()).arg(rect.height()));
    const bool opaque = image.format() == QImage::Format_RGB32;
    for (int y = 0; y < rect.height(); ++y) {
        if (!opaque) {
            std::memcpy(image.scanLine(y), data + y * stride, size_t(stride));
            continue;
        }
        // The server leaves the unused byte of a 24-bit pixel at 0, but Qt
        // takes it as alpha where it copies such pixels into translucent
        // images (the loupe's tile): they would come out transparent.
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        const auto* in = reinterpret_cast<const quint32*>(data + y * stride);
        for (int x = 0; x < rect.width(); ++x)
            line[x] = in[x] | 0xFF000000u;
    }
    return image;
}

} // namespace

// A System V shared-memory segment attached to the server and to us.
struct X11ScreenGrabber::Segment {
    xcb_connection_t* connection = nullptr;
    quint32 id = 0;
    void* address = nullptr;
    qsizetype size = 0;
    ~Segment()
    {
        if (id)
            xcb_shm_detach(connection, id);
        if (connection)
            xcb_flush(connection);
        if (address)
            shmdt(address);
    }
};

X11ScreenGrabber::~X11ScreenGrabber()
{
    holdWindowContents(false);
    m_segment.reset();
}

Result<QImage> X11ScreenGrabber::getImage(quint32 drawable, const QRect& rect) const
{
    if (m_shm) {
        Result<QImage> shared = shmImage(drawable, rect);
        if (shared.ok())
            return shared;
    }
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
    return imageFromPixels(c, reply->depth, xcb_get_image_data(reply.get()), xcb_get_image_data_length(reply.get()),
                           rect);
}

Result<QImage> X11ScreenGrabber::shmImage(quint32 drawable, const QRect& rect) const
{
    xcb_connection_t* c = m_x.get();
    const qsizetype needed = qsizetype(rect.width()) * rect.height() * 4;
    std::lock_guard lock(m_shmLock);
    if (!m_segment || m_segment->size < needed) {
        m_segment.reset();
        auto segment = std::make_unique<Segment>();
        const int shmId = shmget(IPC_PRIVATE, size_t(needed), IPC_CREAT | 0600);
        if (shmId < 0)
            return failure(QStringLiteral("no shared memory"));
        segment->address = shmat(shmId, nullptr, 0);
        if (segment->address == reinterpret_cast<void*>(-1)) {
            segment->address = nullptr;
            shmctl(shmId, IPC_RMID, nullptr);
            return failure(QStringLiteral("no shared memory"));
        }
        segment->connection = c;
        segment->size = needed;
        const quint32 id = xcb_generate_id(c);
        xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, id, quint32(shmId), 0));
        // Gone from the system once both sides have let go of it.
        shmctl(shmId, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            return failure(QStringLiteral("the X server cannot share memory with us"));
        }
        segment->id = id;
        m_segment = std::move(segment);
    }
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, drawable, static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y()),
                          static_cast<uint16_t>(rect.width()), static_cast<uint16_t>(rect.height()), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment->id, 0),
        &error));
    if (!reply) {
        const QString message = xError("ShmGetImage", error);
        std::free(error);
        return failure(message);
    }
    return imageFromPixels(c, reply->depth, static_cast<const uint8_t*>(m_segment->address), qsizetype(reply->size),
                           rect);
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
    const QRect own(0, 0, geometry->width, geometry->height);
    if (m_holding) {
        Result<QImage> whole = compositeImage(window, own);
        if (whole.ok())
            return whole;
    }
    // Covered parts show whatever covers them.
    return getImage(window, own);
}

quint32 X11ScreenGrabber::frameOf(quint32 window) const
{
    // The window manager's frame: the ancestor that is a child of the root.
    xcb_connection_t* c = m_x.get();
    quint32 current = window;
    for (int depth = 0; depth < 32; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
        if (!tree)
            return 0;
        if (tree->parent == m_x.root() || tree->parent == XCB_WINDOW_NONE)
            return current;
        current = tree->parent;
    }
    return 0;
}

Result<QImage> X11ScreenGrabber::compositeImage(quint32 window, const QRect& rect) const
{
    xcb_connection_t* c = m_x.get();
    const quint32 frame = frameOf(window);
    if (!frame)
        return failure(QStringLiteral("the window is gone"));
    Reply<xcb_translate_coordinates_reply_t> offset(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, frame, 0, 0), nullptr));
    if (!offset)
        return failure(QStringLiteral("the window is gone"));
    // The frame's off-screen pixmap holds the client's pixels, covered or not.
    const quint32 pixmap = xcb_generate_id(c);
    if (xcb_generic_error_t* error = xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, frame, pixmap))) {
        const QString message = xError("NameWindowPixmap", error);
        std::free(error);
        return failure(message);
    }
    Result<QImage> image = getImage(pixmap, rect.translated(offset->dst_x, offset->dst_y));
    xcb_free_pixmap(c, pixmap);
    xcb_flush(c);
    return image;
}

void X11ScreenGrabber::holdWindowContents(bool hold)
{
    if (!m_composite || hold == m_holding)
        return;
    xcb_connection_t* c = m_x.get();
    // Automatic: the server still shows every window as before.
    if (hold)
        xcb_composite_redirect_subwindows(c, m_x.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    else
        xcb_composite_unredirect_subwindows(c, m_x.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_flush(c);
    m_holding = hold;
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
