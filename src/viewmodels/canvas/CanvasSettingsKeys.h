#pragma once

#include <QString>

// Per-user settings the canvas keeps outside the registered defaults.
namespace quorvane::CanvasSettingsKeys {

inline const QString canvasOffset = QStringLiteral("CanvasOffset");               // {"width", "height"}
inline const QString canvasScale = QStringLiteral("CanvasScale");                 // double
inline const QString canvasOpacity = QStringLiteral("CanvasOpacity");             // double
inline const QString canvasInterpolation = QStringLiteral("CanvasInterpolation"); // interpolation text
inline const QString canvasArrangeDirection = QStringLiteral("CanvasArrangeDirection");
inline const QString canvasNormalizeBasis = QStringLiteral("CanvasNormalizeBasis");

} // namespace quorvane::CanvasSettingsKeys
