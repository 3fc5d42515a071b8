/*
 * Hides windows from screen grabs by giving their frames an empty bounding shape through the X
 * Shape extension. leaveOut() records each frame's present shape in m_cut before emptying it, and
 * putBack() replays those records and clears the list. Both end in sync(), so the server has
 * applied the change by the time they return.
 */
#include "platform/capture/X11WindowExclusion.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace quorvane {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

} // namespace

X11WindowExclusion::X11WindowExclusion(const QByteArray& display) : m_x(display) {}

// Shapes belong to the windows and outlive this connection, so they are restored while m_x is
// still open.
X11WindowExclusion::~X11WindowExclusion()
{
    putBack();
}

void X11WindowExclusion::sync() const
{
    // A round trip: the server has handled every request before it, so a
    // grab on another connection sees the new shapes.
    xcb_connection_t* c = m_x.get();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // Errors of windows that went away meanwhile are of no interest.
    while (xcb_generic_event_t* event = xcb_poll_for_event(c))
        std::free(event);
}

void X11WindowExclusion::leaveOut(const QList<quint32>& windows)
{
    if (!m_x.isValid())
        return;
    xcb_connection_t* c = m_x.get();
    // A frame already in m_cut is skipped: reading it again would record the empty shape as its
    // own, and putBack() would then leave it invisible. This also covers two windows sharing one
    // frame.
    for (quint32 window : windows) {
        const quint32 frame = m_x.frameOf(window);
        if (!frame || std::any_of(m_cut.begin(), m_cut.end(), [frame](const Cut& cut) { return cut.frame == frame; }))
            continue;
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, frame), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        Cut cut;
        cut.frame = frame;
        Reply<xcb_shape_query_extents_reply_t> extents(
            xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, frame), nullptr));
        if (!extents)
            continue;
        cut.shaped = extents->bounding_shaped;
        if (cut.shaped) {
            Reply<xcb_shape_get_rectangles_reply_t> shape(xcb_shape_get_rectangles_reply(
                c, xcb_shape_get_rectangles(c, frame, XCB_SHAPE_SK_BOUNDING), nullptr));
            if (!shape)
                continue;
            cut.ordering = shape->ordering;
            const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(shape.get());
            for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(shape.get()); ++i)
                cut.rectangles.emplace_back(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        }
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, frame, 0, 0, 0,
                             nullptr);
        // Recorded only once the cut is requested, so frames skipped above are never touched by
        // putBack().
        m_cut.push_back(std::move(cut));
    }
    sync();
}

void X11WindowExclusion::putBack()
{
    if (!m_x.isValid() || m_cut.empty())
        return;
    xcb_connection_t* c = m_x.get();
    for (const Cut& cut : m_cut) {
        // A mask of None removes the shape altogether, so the frame follows its own size again; a
        // stored rectangle would stay fixed when the window is resized.
        if (!cut.shaped) {
            xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, cut.frame, 0, 0, XCB_NONE);
            continue;
        }
        std::vector<xcb_rectangle_t> rects;
        rects.reserve(cut.rectangles.size());
        for (const QRect& r : cut.rectangles)
            rects.push_back({qint16(r.x()), qint16(r.y()), quint16(r.width()), quint16(r.height())});
        // The rectangles go back in the order they were read, because the server is told to rely
        // on the ordering it reported for them.
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, cut.ordering, cut.frame, 0, 0,
                             quint32(rects.size()), rects.data());
    }
    m_cut.clear();
    sync();
}

} // namespace quorvane
