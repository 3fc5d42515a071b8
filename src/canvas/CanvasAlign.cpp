/*
 * Computes where aligned cards go, from their frames alone and without touching a card. layout()
 * starts from the present corners, measures the box around all the frames, and lets the chosen
 * kind overwrite one or both coordinates. stackOrder() separately ranks the same frames for
 * drawing. Both speak in indices of the input, so a caller can match results to cards by position
 * in the list.
 */
#include "canvas/CanvasAlign.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace quorvane::CanvasAlign {

namespace {

QPointF centre(const QRectF& frame)
{
    return {frame.x() + frame.width() / 2, frame.y() + frame.height() / 2};
}

// Averages the centres with equal weight, whatever the card sizes. Needs at least one frame, as an
// empty list would divide zero by zero; layout() returns early for that case.
QPointF meanCentre(const std::vector<QRectF>& frames)
{
    double x = 0;
    double y = 0;
    for (const QRectF& frame : frames) {
        const QPointF c = centre(frame);
        x += c.x();
        y += c.y();
    }
    const double n = double(frames.size());
    return {x / n, y / n};
}

std::vector<std::size_t> indices(std::size_t n)
{
    std::vector<std::size_t> out(n);
    std::iota(out.begin(), out.end(), 0);
    return out;
}

} // namespace

std::vector<QPointF> layout(const std::vector<QRectF>& frames, Mode::Kind kind, std::optional<std::size_t> anchor,
                            double gap)
{
    // Seeded with the old corners so that the edge kinds can set one coordinate and leave the
    // other as it was.
    std::vector<QPointF> places;
    places.reserve(frames.size());
    for (const QRectF& frame : frames)
        places.push_back(frame.topLeft());
    if (frames.empty())
        return places;

    constexpr double far = std::numeric_limits<double>::max();
    double minX = far, minY = far, maxX = -far, maxY = -far;
    for (const QRectF& frame : frames) {
        minX = std::min(minX, frame.x());
        minY = std::min(minY, frame.y());
        maxX = std::max(maxX, frame.x() + frame.width());
        maxY = std::max(maxY, frame.y() + frame.height());
    }

    switch (kind) {
    case Mode::Kind::left:
        for (QPointF& place : places)
            place.setX(minX);
        break;
    case Mode::Kind::right:
        // Each card moves by its own width: x 0 with width 100 and x 50 with width 200 give maxX
        // 250, so the corners go to 150 and 50.
        for (std::size_t i = 0; i < frames.size(); ++i)
            places[i].setX(maxX - frames[i].width());
        break;
    case Mode::Kind::top:
        for (QPointF& place : places)
            place.setY(minY);
        break;
    case Mode::Kind::bottom:
        for (std::size_t i = 0; i < frames.size(); ++i)
            places[i].setY(maxY - frames[i].height());
        break;
    case Mode::Kind::stack: {
        // The range test keeps an anchor outside the list from being read and uses the mean centre
        // instead.
        const QPointF point = anchor && *anchor < frames.size() ? centre(frames[*anchor]) : meanCentre(frames);
        for (std::size_t i = 0; i < frames.size(); ++i)
            places[i] = QPointF(point.x() - frames[i].width() / 2, point.y() - frames[i].height() / 2);
        break;
    }
    case Mode::Kind::horizontal: {
        const double line = meanCentre(frames).y();
        auto order = indices(frames.size());
        std::stable_sort(order.begin(), order.end(), [&frames](std::size_t a, std::size_t b) {
            if (frames[a].y() != frames[b].y())
                return frames[a].y() < frames[b].y();
            return frames[a].x() < frames[b].x();
        });
        // The row starts at the old left edge and only the gap separates cards: from x 10 with
        // widths 100 and 50 and a gap of 20, the corners are 10 and 130.
        double x = minX;
        for (const std::size_t i : order) {
            places[i] = QPointF(x, line - frames[i].height() / 2);
            x += frames[i].width() + gap;
        }
        break;
    }
    case Mode::Kind::vertical: {
        const double line = meanCentre(frames).x();
        auto order = indices(frames.size());
        std::stable_sort(order.begin(), order.end(), [&frames](std::size_t a, std::size_t b) {
            if (frames[a].x() != frames[b].x())
                return frames[a].x() < frames[b].x();
            return frames[a].y() < frames[b].y();
        });
        double y = minY;
        // Walks in sorted order but writes to places[i], so results stay in input order.
        for (const std::size_t i : order) {
            places[i] = QPointF(line - frames[i].width() / 2, y);
            y += frames[i].height() + gap;
        }
        break;
    }
    }
    return places;
}

std::vector<std::size_t> stackOrder(const std::vector<QRectF>& frames)
{
    auto order = indices(frames.size());
    // Strict comparison with a stable sort is what keeps equal areas in input order; >= would
    // break the ordering std::stable_sort requires.
    std::stable_sort(order.begin(), order.end(), [&frames](std::size_t a, std::size_t b) {
        return frames[a].width() * frames[a].height() > frames[b].width() * frames[b].height();
    });
    return order;
}

} // namespace quorvane::CanvasAlign
