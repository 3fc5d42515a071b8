#pragma once

#include "viewmodels/WindowManagerTypes.h"

#include <QPointF>
#include <QList>
#include <QRectF>

#include <optional>

namespace quorvane {

// The frames of the docked and floating sidebar window, as pure functions in
// y-up space (origin bottom left, y upwards). V is a screen's visible frame.
namespace DockGeometry {

inline constexpr double minimumDockSize = 70;
inline constexpr double maximumDockSize = 600;
inline constexpr double defaultDockSize = 200;
inline constexpr double triggerStripSize = 15;

// The band's thickness: at least 70, never more than the screen allows.
double bandThickness(WindowAnchor anchor, const QRectF& visible, double dockSize);
// The band glued to the edge, across the whole visible frame.
QRectF bandFrame(WindowAnchor anchor, const QRectF& visible, double dockSize);
// A size asked for by the resize handle: finite and within 70...600, or none.
std::optional<double> clampedDockSize(double size);

// The strip along the edge whose hover reveals a collapsed band; the top
// strip reaches the top of the screen frame F.
QRectF triggerStrip(WindowAnchor anchor, const QRectF& visible, const QRectF& screenFrame);
// The hover area of a revealed band: its frame, for the top edge grown up
// to the top of the screen.
QRectF revealedArea(WindowAnchor anchor, const QRectF& windowFrame, const QRectF& screenFrame);

// The window moved to another screen keeping its offset from the current
// screen's visible frame (centred when it has none), pushed back inside T.
QRectF frameOnScreen(const QRectF& window, const std::optional<QRectF>& currentVisible, const QRectF& targetVisible);

// "Reset Position": the default frame of each mode and edge.
QRectF resetFrame(SidebarMode mode, WindowAnchor anchor, const QRectF& visible);
// A frame of the same size centred in V.
QRectF centredIn(const QRectF& visible, const QSizeF& size);
// `frame` moved into the part of `screen` that `band` (an always-on-top
// docked band, y up) leaves free, the largest one; a frame taller than that
// part keeps its top edge (title and close button) in it.
QRectF clearOfBand(const QRectF& frame, const QRectF& screen, const QRectF& band);
// The largest part of `screen` that `band` leaves free (all of it when the
// band lies elsewhere; empty when it covers everything).
QRectF largestFreePart(const QRectF& screen, const QRectF& band);
// A window of `size` (at least `minimum`) placed whole inside the work area:
// centred, clear of the docked band when the part it leaves free holds the
// window (shrunk towards `minimum` if need be), over the band otherwise.
QRectF windowFrameInWorkArea(const QSizeF& size, const QSizeF& minimum, const QRectF& workArea,
                             const std::optional<QRectF>& band);
// The same, clear of each of `obstacles` (the band with its islands, a panel
// hanging from it): whole, at its size, at the free place nearest the centre;
// where none holds it whole, as above with all of them taken as one band.
QRectF windowFrameClearOf(const QSizeF& size, const QSizeF& minimum, const QRectF& workArea,
                          const QList<QRectF>& obstacles);

// A stored frame is used only when finite, at least 53x100 and not empty.
bool isUsableFrame(const QRectF& frame);

} // namespace DockGeometry

} // namespace quorvane
