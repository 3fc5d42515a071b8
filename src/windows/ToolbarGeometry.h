#pragma once

#include "viewmodels/WindowManagerTypes.h"

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace quorvane {

// Where the toolbar family goes beside the main window M, in y-up space.
namespace ToolbarGeometry {

// Vertical in dock mode on the left and right edges; when floating, vertical
// unless M is wider than high (a square window is vertical).
Qt::Orientation toolbarOrientation(SidebarMode mode, WindowAnchor anchor, const QRectF& main);
QRectF toolbarFrame(SidebarMode mode, WindowAnchor anchor, const QRectF& main, const QSizeF& size);
QRectF controlsFrame(SidebarMode mode, WindowAnchor anchor, const QRectF& main, const QRectF& toolbar,
                     const QSizeF& size);
// The controls island `c` (from controlsFrame) kept whole on the visible
// frame V: a floating window near an edge, or too small for the island
// beside its toolbar, puts it on the toolbar's other side, else inside V.
QRectF controlsOnScreen(SidebarMode mode, const QRectF& main, const QRectF& toolbar, const QRectF& c,
                        const QRectF& visible);
// `frame` moved (not resized) as little as needed to lie inside `area`.
QRectF movedInside(const QRectF& frame, const QRectF& area);
QRectF sidePanelFrame(SidebarMode mode, WindowAnchor anchor, bool mainWiderThanHigh, const QRectF& controls,
                      const QSizeF& size);
// The bridge over the gap between M and the toolbar; none when they touch.
std::optional<QRectF> bridgeFrame(SidebarMode mode, WindowAnchor anchor, const QRectF& main, const QRectF& toolbar);
QRectF badgeFrame(WindowAnchor anchor, DockRevealMode reveal, const QRectF& visible);

} // namespace ToolbarGeometry

} // namespace quorvane
