#pragma once

#include "windows/WindowManagerTypes.h"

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
QRectF sidePanelFrame(SidebarMode mode, WindowAnchor anchor, bool mainWiderThanHigh, const QRectF& controls,
                      const QSizeF& size);
// The bridge over the gap between M and the toolbar; none when they touch.
std::optional<QRectF> bridgeFrame(SidebarMode mode, WindowAnchor anchor, const QRectF& main, const QRectF& toolbar);
QRectF badgeFrame(WindowAnchor anchor, DockRevealMode reveal, const QRectF& visible);

} // namespace ToolbarGeometry

} // namespace quorvane
