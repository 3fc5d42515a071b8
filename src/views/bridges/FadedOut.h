#pragma once

#include <QWidget>

namespace quorvane {

// A window faded to nothing stays mapped (a collapsed dock keeps its place
// and the keys it had) but shows nothing and takes no clicks.
inline constexpr double fadedOutOpacity = 0.001;

inline bool isFadedOut(const QWidget* window)
{
    return window && window->windowOpacity() <= fadedOutOpacity;
}

} // namespace quorvane
