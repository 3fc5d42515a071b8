#include "platform/capture/X11ScreenGrabber.h"

#include <xcb/composite.h>
#include <xcb/render.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <QPainter>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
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

// The QImage format of Z-format pixels of `depth`: 24- or 32-bit true colour
// in the machine's byte order, which all X servers of this decade send;
// anything else is refused, not guessed.
Result<QImage::Format> pixelFormat(xcb_connection_t* c, int depth)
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
    return depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

// The server leaves the unused byte of a 24-bit pixel at 0, but Qt takes it
// as alpha where it copies such pixels into translucent images (the loupe's
// tile, a translucent window): they would come out transparent.
void makeOpaque(quint32* pixels, qsizetype count)
{
    qsizetype i = 0;
#ifdef __SSE2__
    // Four pixels a step: this pass is as long as the grab itself.
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    for (; i + 4 <= count; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(pixels + i);
        _mm_storeu_si128(at, _mm_or_si128(_mm_loadu_si128(at), alpha));
    }
#endif
    for (; i < count; ++i)
        pixels[i] |= 0xFF000000u;
}

// Z-format pixels of `rect` copied into an image of their own.
Result<QImage> imageFromPixels(xcb_connection_t* c, int depth, const uint8_t* data, qsizetype length, const QRect& rect)
{
    const Result<QImage::Format> format = pixelFormat(c, depth);
    if (!format.ok())
        return failure(format.errorString());
    const qsizetype stride = qsizetype(rect.width()) * 4;
    if (length < stride * rect.height())
        return failure(QStringLiteral("GetImage returned %1 bytes for %2x%3 pixels")
                           .arg(length)
                           .arg(rect.width())
                           .arg(rect.height()));
    QImage image(rect.size(), *format);
    if (image.isNull())
        return failure(QStringLiteral("no memory for a %1x%2 image").arg(rect.width()).arg(rect.height()));
    for (int y = 0; y < rect.height(); ++y) {
        std::memcpy(image.scanLine(y), data + y * stride, size_t(stride));
        if (*format == QImage::Format_RGB32)
            makeOpaque(reinterpret_cast<quint32*>(image.scanLine(y)), rect.width());
    }
    return image;
}

} // namespace

// A System V shared-memory segment attached to the server and to us.
struct ShmSegment {
    quint32 id = 0; // the server's name for it
    void* address = nullptr;
    qsizetype size = 0;
};

// The segments not in use. A grab takes one (or makes one), the server
// writes into it, and the image made over it gives it back when the image
// goes: a grab neither allocates nor copies pixels. Images may go on any
// thread, and after the grabber.
class ShmSegmentPool {
public:
    explicit ShmSegmentPool(xcb_connection_t* connection) : m_connection(connection) {}
    ~ShmSegmentPool() { close(); }
    ShmSegmentPool(const ShmSegmentPool&) = delete;
    ShmSegmentPool& operator=(const ShmSegmentPool&) = delete;

    // One of at least `size` bytes; none when the system or the server has
    // no shared memory for us.
    std::unique_ptr<ShmSegment> take(qsizetype size)
    {
        std::lock_guard lock(m_lock);
        auto best = m_idle.end();
        for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
            if ((*it)->size >= size && (best == m_idle.end() || (*it)->size < (*best)->size))
                best = it;
        }
        if (best != m_idle.end()) {
            std::unique_ptr<ShmSegment> segment = std::move(*best);
            m_idle.erase(best);
            return segment;
        }
        return make(size);
    }

    void giveBack(std::unique_ptr<ShmSegment> segment)
    {
        std::lock_guard lock(m_lock);
        if (!m_connection) {
            destroy(*segment);
            return;
        }
        m_idle.push_back(std::move(segment));
        // A screen's frozen picture and a capture of it: more would only
        // hold memory between captures.
        std::sort(m_idle.begin(), m_idle.end(), [](const auto& a, const auto& b) { return a->size > b->size; });
        while (m_idle.size() > 2) {
            destroy(*m_idle.back());
            m_idle.pop_back();
        }
        xcb_flush(m_connection);
    }

    // The grabber goes: segments still under images are only unmapped when
    // those go; the server lets go of them with the connection.
    void close()
    {
        std::lock_guard lock(m_lock);
        for (const auto& segment : m_idle)
            destroy(*segment);
        m_idle.clear();
        if (m_connection)
            xcb_flush(m_connection);
        m_connection = nullptr;
    }

private:
    std::unique_ptr<ShmSegment> make(qsizetype size)
    {
        if (!m_connection)
            return nullptr;
        const int shmId = shmget(IPC_PRIVATE, size_t(size), IPC_CREAT | 0600);
        if (shmId < 0)
            return nullptr;
        auto segment = std::make_unique<ShmSegment>();
        segment->address = shmat(shmId, nullptr, 0);
        if (segment->address == reinterpret_cast<void*>(-1)) {
            shmctl(shmId, IPC_RMID, nullptr);
            return nullptr;
        }
        segment->size = size;
        const quint32 id = xcb_generate_id(m_connection);
        xcb_generic_error_t* error =
            xcb_request_check(m_connection, xcb_shm_attach_checked(m_connection, id, quint32(shmId), 0));
        // Gone from the system once both sides have let go of it.
        shmctl(shmId, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            destroy(*segment);
            return nullptr;
        }
        segment->id = id;
        return segment;
    }

    void destroy(ShmSegment& segment)
    {
        if (segment.id && m_connection)
            xcb_shm_detach(m_connection, segment.id);
        shmdt(segment.address);
    }

    std::mutex m_lock;
    xcb_connection_t* m_connection;
    std::vector<std::unique_ptr<ShmSegment>> m_idle;
};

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
    m_pool = std::make_shared<ShmSegmentPool>(c);

    const quint32 structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, m_x.root(), XCB_CW_EVENT_MASK, &structure);
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, m_x.root()), nullptr));
    if (geometry)
        m_root = QRect(0, 0, geometry->width, geometry->height);
    if (m_shm && shm->shared_pixmaps && shm->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP)
        setUpRendering();
}

void X11ScreenGrabber::setUpRendering()
{
    xcb_connection_t* c = m_x.get();
    const xcb_screen_t* screen = nullptr;
    int number = m_x.screenNumber();
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), --number) {
        if (number == 0)
            screen = it.data;
    }
    // A root of depth 32 carries alpha of its own: it goes through GetImage.
    if (!screen || screen->root_depth != 24 || !pixelFormat(c, 32).ok())
        return;
    Reply<xcb_render_query_version_reply_t> version(
        xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr));
    if (!version)
        return;
    Reply<xcb_render_query_pict_formats_reply_t> formats(
        xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
    if (!formats)
        return;
    quint32 rootFormat = 0;
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats.get()); it.rem;
         xcb_render_pictforminfo_next(&it)) {
        const xcb_render_pictforminfo_t& f = *it.data;
        // Qt's ARGB32: alpha, red, green, blue from the top byte down.
        if (f.type == XCB_RENDER_PICT_TYPE_DIRECT && f.depth == 32 && f.direct.alpha_shift == 24
            && f.direct.alpha_mask == 0xFF && f.direct.red_shift == 16 && f.direct.red_mask == 0xFF
            && f.direct.green_shift == 8 && f.direct.green_mask == 0xFF && f.direct.blue_shift == 0
            && f.direct.blue_mask == 0xFF)
            m_argbFormat = f.id;
    }
    for (auto s = xcb_render_query_pict_formats_screens_iterator(formats.get()); s.rem; xcb_render_pictscreen_next(&s)) {
        for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem; xcb_render_pictdepth_next(&d)) {
            for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem; xcb_render_pictvisual_next(&v)) {
                if (v.data->visual == screen->root_visual)
                    rootFormat = v.data->format;
            }
        }
    }
    if (!m_argbFormat || !rootFormat)
        return;
    // The root with what its children show, as GetImage reads it.
    const quint32 picture = xcb_generate_id(c);
    const quint32 inferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
    if (xcb_generic_error_t* error = xcb_request_check(
            c, xcb_render_create_picture_checked(c, picture, m_x.root(), rootFormat, XCB_RENDER_CP_SUBWINDOW_MODE,
                                                 &inferiors))) {
        std::free(error);
        return;
    }
    m_rootPicture = picture;
}

X11ScreenGrabber::~X11ScreenGrabber()
{
    holdWindowContents(false);
    if (m_rootPicture)
        xcb_render_free_picture(m_x.get(), m_rootPicture);
    if (m_pool)
        m_pool->close();
}

QRect X11ScreenGrabber::rootRect() const
{
    if (!m_x.isValid())
        return {};
    std::lock_guard lock(m_rootLock);
    // The only events this connection asks for; errors of requests nobody
    // checks (a window gone meanwhile) are of no interest.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_x.get())) {
        if ((event->response_type & 0x7F) == XCB_CONFIGURE_NOTIFY) {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (configure->window == m_x.root())
                m_root = QRect(0, 0, configure->width, configure->height);
        }
        std::free(event);
    }
    return m_root;
}

namespace {

// Hands a segment back to its pool when the image made over it goes.
struct SegmentLease {
    std::shared_ptr<ShmSegmentPool> pool;
    std::unique_ptr<ShmSegment> segment;
    static void end(void* info)
    {
        std::unique_ptr<SegmentLease> lease(static_cast<SegmentLease*>(info));
        lease->pool->giveBack(std::move(lease->segment));
    }
};

} // namespace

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

namespace {

// An image over the pixels the server has written into `segment`; the
// segment goes back to `pool` with the image.
Result<QImage> imageOver(const std::shared_ptr<ShmSegmentPool>& pool, std::unique_ptr<ShmSegment> segment,
                         const QSize& size, QImage::Format format)
{
    auto* lease = new SegmentLease{pool, std::move(segment)};
    QImage image(static_cast<uchar*>(lease->segment->address), size.width(), size.height(),
                 qsizetype(size.width()) * 4, format, &SegmentLease::end, lease);
    if (image.isNull()) {
        SegmentLease::end(lease); // Qt calls it only for images it made
        return failure(QStringLiteral("no image of %1x%2 pixels").arg(size.width()).arg(size.height()));
    }
    return image;
}

} // namespace

Result<QImage> X11ScreenGrabber::shmImage(quint32 drawable, const QRect& rect) const
{
    xcb_connection_t* c = m_x.get();
    const qsizetype needed = qsizetype(rect.width()) * rect.height() * 4;
    std::unique_ptr<ShmSegment> segment = m_pool->take(needed);
    if (!segment)
        return failure(QStringLiteral("no shared memory"));
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, drawable, static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y()),
                          static_cast<uint16_t>(rect.width()), static_cast<uint16_t>(rect.height()), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id, 0),
        &error));
    if (!reply) {
        m_pool->giveBack(std::move(segment));
        const QString message = xError("ShmGetImage", error);
        std::free(error);
        return failure(message);
    }
    const Result<QImage::Format> format = pixelFormat(c, reply->depth);
    if (!format.ok() || qsizetype(reply->size) < needed) {
        m_pool->giveBack(std::move(segment));
        return failure(format.ok() ? QStringLiteral("ShmGetImage returned %1 bytes for %2x%3 pixels")
                                         .arg(reply->size)
                                         .arg(rect.width())
                                         .arg(rect.height())
                                   : format.errorString());
    }
    if (*format == QImage::Format_RGB32)
        makeOpaque(static_cast<quint32*>(segment->address), qsizetype(rect.width()) * rect.height());
    return imageOver(m_pool, std::move(segment), rect.size(), *format);
}

Result<QImage> X11ScreenGrabber::renderedImage(const QRect& rect) const
{
    // The server copies the screen straight into our memory as opaque
    // 32-bit pixels: nothing is left to convert or copy on this side.
    xcb_connection_t* c = m_x.get();
    std::unique_ptr<ShmSegment> segment = m_pool->take(qsizetype(rect.width()) * rect.height() * 4);
    if (!segment)
        return failure(QStringLiteral("no shared memory"));
    const quint32 pixmap = xcb_generate_id(c);
    const quint32 picture = xcb_generate_id(c);
    const xcb_void_cookie_t steps[] = {
        xcb_shm_create_pixmap_checked(c, pixmap, m_x.root(), uint16_t(rect.width()), uint16_t(rect.height()), 32,
                                      segment->id, 0),
        xcb_render_create_picture_checked(c, picture, pixmap, m_argbFormat, 0, nullptr),
        xcb_render_composite_checked(c, XCB_RENDER_PICT_OP_SRC, m_rootPicture, XCB_NONE, picture,
                                     int16_t(rect.x()), int16_t(rect.y()), 0, 0, 0, 0, uint16_t(rect.width()),
                                     uint16_t(rect.height())),
    };
    xcb_render_free_picture(c, picture);
    xcb_free_pixmap(c, pixmap);
    // One round trip: once the server answers, it has written every pixel.
    QString message;
    for (const xcb_void_cookie_t step : steps) {
        if (xcb_generic_error_t* error = xcb_request_check(c, step)) {
            if (message.isEmpty())
                message = xError("Composite into shared memory", error);
            std::free(error);
        }
    }
    if (!message.isEmpty()) {
        m_pool->giveBack(std::move(segment));
        return failure(message);
    }
    return imageOver(m_pool, std::move(segment), rect.size(), QImage::Format_RGB32);
}

Result<QImage> X11ScreenGrabber::screenImage(const QRect& rect) const
{
    if (m_rootPicture) {
        Result<QImage> rendered = renderedImage(rect);
        if (rendered.ok())
            return rendered;
    }
    return getImage(m_x.root(), rect);
}

Result<QImage> X11ScreenGrabber::grab(const QRect& rect) const
{
    if (!m_x.isValid())
        return failure(QStringLiteral("no connection to the X server"));
    // GetImage beyond the root window fails as a whole (BadMatch).
    const QRect clamped = rect.intersected(rootRect());
    if (clamped.isEmpty())
        return failure(QStringLiteral("the rectangle lies outside the screen"));
    std::vector<quint32> leftOut;
    {
        std::lock_guard lock(m_leftOutLock);
        leftOut = m_leftOut;
    }
    return leftOut.empty() ? screenImage(clamped) : composedImage(clamped, leftOut);
}

bool X11ScreenGrabber::compositingManagerRuns() const
{
    if (!m_x.isValid())
        return false;
    xcb_connection_t* c = m_x.get();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_x.screenNumber());
    const quint32 selection = m_x.atom(name.constData());
    if (!selection)
        return false;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

void X11ScreenGrabber::leaveOut(const QList<quint32>& windows)
{
    std::vector<quint32> frames;
    for (quint32 window : windows) {
        const quint32 frame = m_x.frameOf(window);
        if (frame && std::find(frames.begin(), frames.end(), frame) == frames.end())
            frames.push_back(frame);
    }
    std::lock_guard lock(m_leftOutLock);
    m_leftOut = std::move(frames);
}

namespace {

// A shown top-level window: what the screen shows of it, in root coordinates.
struct ShownWindow {
    quint32 id = 0;
    QPoint corner; // its outer corner, where its pixmap starts
    QRegion area;
};

// The root's mapped InputOutput children, bottom to top, each with its
// bounding shape. Requests go out at once and are answered together.
std::vector<ShownWindow> shownWindows(xcb_connection_t* c, quint32 root)
{
    std::vector<ShownWindow> shown;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return shown;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributes(static_cast<size_t>(count));
    std::vector<xcb_get_geometry_cookie_t> geometries(static_cast<size_t>(count));
    std::vector<xcb_shape_get_rectangles_cookie_t> shapes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        attributes[size_t(i)] = xcb_get_window_attributes(c, children[i]);
        geometries[size_t(i)] = xcb_get_geometry(c, children[i]);
        shapes[size_t(i)] = xcb_shape_get_rectangles(c, children[i], XCB_SHAPE_SK_BOUNDING);
    }
    for (int i = 0; i < count; ++i) {
        Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, attributes[size_t(i)], nullptr));
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, geometries[size_t(i)], nullptr));
        Reply<xcb_shape_get_rectangles_reply_t> s(xcb_shape_get_rectangles_reply(c, shapes[size_t(i)], nullptr));
        if (!a || !g || !s || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        // Shape rectangles start at the window's inside corner; the border
        // lies around it.
        const QPoint inside(g->x + g->border_width, g->y + g->border_width);
        ShownWindow window;
        window.id = children[i];
        window.corner = QPoint(g->x, g->y);
        const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(s.get());
        for (int r = 0; r < xcb_shape_get_rectangles_rectangles_length(s.get()); ++r)
            window.area += QRect(inside.x() + rects[r].x, inside.y() + rects[r].y, rects[r].width, rects[r].height);
        if (!window.area.isEmpty())
            shown.push_back(std::move(window));
    }
    return shown;
}

} // namespace

Result<QImage> X11ScreenGrabber::composedImage(const QRect& rect, const std::vector<quint32>& leftOut) const
{
    xcb_connection_t* c = m_x.get();
    const std::vector<ShownWindow> shown = shownWindows(c, m_x.root());
    const auto isLeftOut = [&leftOut](const ShownWindow& window) {
        return std::find(leftOut.begin(), leftOut.end(), window.id) != leftOut.end();
    };
    QRegion ours;
    QRegion covered;
    for (const ShownWindow& window : shown) {
        covered += window.area;
        if (isLeftOut(window))
            ours += window.area;
    }
    if (ours.isEmpty())
        return screenImage(rect);
    // Not from the screen: a compositing manager may still show ours there,
    // cut or not, and draws their shadows beyond them.
    QImage picture(rect.size(), QImage::Format_RGB32);
    if (picture.isNull())
        return failure(QStringLiteral("no memory for a %1x%2 image").arg(rect.width()).arg(rect.height()));
    paintRootBackground(picture, rect, covered);
    QPainter painter(&picture);
    painter.translate(-rect.topLeft());
    // The others bottom to top, each from its own pixmap, which holds its
    // pixels however it is covered.
    for (const ShownWindow& window : shown) {
        if (isLeftOut(window))
            continue;
        QRegion part = window.area & rect;
        if (part.isEmpty())
            continue;
        const quint32 pixmap = xcb_generate_id(c);
        Result<QImage> pixels = failure(QString());
        if (xcb_generic_error_t* error =
                xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window.id, pixmap))) {
            // Not redirected (a full-screen game, say): its pixels are only
            // on the screen, where ours may cover them.
            std::free(error);
            part -= ours;
            if (!part.isEmpty())
                pixels = screenImage(part.boundingRect());
        } else {
            pixels = getImage(pixmap, part.boundingRect().translated(-window.corner));
            xcb_free_pixmap(c, pixmap);
        }
        if (!pixels.ok())
            continue;
        painter.setClipRegion(part);
        painter.drawImage(part.boundingRect().topLeft(), *pixels);
    }
    xcb_flush(c);
    return picture;
}

void X11ScreenGrabber::paintRootBackground(QImage& picture, const QRect& rect, const QRegion& covered) const
{
    xcb_connection_t* c = m_x.get();
    QPainter painter(&picture);
    painter.translate(-rect.topLeft());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The background pixmap desktop programs publish (a 1x1 bitmap only
    // stands for colours xsetroot allocated: not the background itself).
    for (const char* name : {"_XROOTPMAP_ID", "_XSETROOT_ID"}) {
        const std::vector<quint32> ids = cardinals(c, m_x.root(), m_x.atom(name), XCB_ATOM_PIXMAP);
        if (ids.empty() || !ids.front())
            continue;
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, ids.front()), nullptr));
        if (!g || g->depth < 24 || g->width == 0 || g->height == 0)
            continue;
        const QRect whole(0, 0, g->width, g->height);
        if (whole.contains(rect)) {
            Result<QImage> part = getImage(ids.front(), rect);
            if (part.ok()) {
                painter.drawImage(rect.topLeft(), *part);
                return;
            }
        } else if (Result<QImage> tile = getImage(ids.front(), whole); tile.ok()) {
            painter.fillRect(rect, QBrush(*tile));
            return;
        }
    }
    // Else the root's own colour, as the screen shows it where no window is.
    QColor colour(Qt::black);
    const QRegion bare = QRegion(rootRect()) - covered;
    if (!bare.isEmpty()) {
        if (Result<QImage> pixel = screenImage(QRect(bare.begin()->topLeft(), QSize(1, 1))); pixel.ok())
            colour = pixel->pixelColor(0, 0);
    }
    painter.fillRect(rect, colour);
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

Result<QImage> X11ScreenGrabber::compositeImage(quint32 window, const QRect& rect) const
{
    xcb_connection_t* c = m_x.get();
    const quint32 frame = m_x.frameOf(window);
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
