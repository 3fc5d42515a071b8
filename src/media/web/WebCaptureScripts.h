#pragma once

#include <QString>

namespace quorvane::WebCaptureScripts {

// Stops animations, transitions and smooth scrolling, hides horizontal
// overflow, rewinds videos and scrolls to the top.
extern const QString style;
// True once the document, its images and its fonts have loaded.
extern const QString readiness;
// Resolves after two animation frames.
extern const QString animationFrame;

} // namespace quorvane::WebCaptureScripts
