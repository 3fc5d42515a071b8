#pragma once

#include <QPointF>

#include <functional>
#include <memory>

namespace quorvane {

class Defaults;
class PointerWatcher;
class ImageCache;
class QorCard;
class SidebarGridView;
class VideoThumbnailCache;

// Ctrl+Shift held over an image or video card of the sidebar grid peeks at the
// card's full image through the window manager's hover preview.
namespace HoverMagnifierWiring {

struct Services {
    Defaults* defaults = nullptr;
    ImageCache* images = nullptr;
    VideoThumbnailCache* posters = nullptr;
    std::function<void(const std::shared_ptr<QorCard>&, QPointF)> show;
    std::function<void()> hide;
    // Ghost mode: the window lets clicks through.
    std::function<bool()> windowIgnoresPointer;
    // The modifier keys held anywhere, also while another application has
    // the keyboard; none: only pointer movement over the grid peeks.
    PointerWatcher* pointer = nullptr;
};

void attach(SidebarGridView& grid, Services services);

} // namespace HoverMagnifierWiring

} // namespace quorvane
