#pragma once

// The dock's anchor and the side panels are the window manager's own types.
#include "viewmodels/WindowManagerTypes.h"

namespace quorvane {

// How the toolbar and the controls island lay out their buttons: docked,
// vertical at the left and right edges; floating, horizontal when the main
// window is wider than tall.
enum class ToolbarOrientation { horizontal, vertical };

// What the toolbar, the island and their buttons ask of the window manager;
// it shows, hides and places them.
class ToolbarHost {
public:
    virtual ~ToolbarHost() = default;
    // Hides the toolbar, its satellite panels and any open side panel now;
    // a toolbar kept open by the setting stays, its side panel closed.
    virtual void dismissToolbarImmediately() = 0;
    virtual bool toolbarIsHovered() const = 0;
    virtual void setToolbarIsHovered(bool hovered) = 0;
    // True cancels a pending hide; false schedules one unless something
    // else holds the toolbar up.
    virtual void handleToolbarVisibilityChange(bool hovered) = 0;
};

// Hovering any part of the toolbar family counts as hovering the toolbar:
// the host hears only real changes.
inline void reportToolbarHover(ToolbarHost* host, bool hovered)
{
    if (!host || host->toolbarIsHovered() == hovered)
        return;
    host->setToolbarIsHovered(hovered);
    host->handleToolbarVisibilityChange(hovered);
}

} // namespace quorvane
