#pragma once

#include <Qt>

namespace quorvane {

// A window type the window manager lists and may give the keys to: not a
// menu, a tooltip or the desktop. The taskbar rule and the keys given back
// ask the same question of Qt's widgets and windows.
constexpr bool isListedWindowType(Qt::WindowType type)
{
    switch (type) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
        return false;
    default:
        return true;
    }
}

} // namespace quorvane
