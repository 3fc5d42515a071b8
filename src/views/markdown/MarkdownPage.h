#pragma once

#include <QString>

namespace quorvane {

// The fixed page a Markdown note is shown in: a strict content security
// policy (no scripts, connections, frames or objects), light and dark colour
// sets and a centred reading layout, around the rendered fragment.
namespace MarkdownPage {
const QString& head(); // 2890 characters, ending in "<body><main>"
const QString& tail();
QString page(const QString& fragment);
// The page faded to `opacity` from its first paint (1: the plain page).
QString page(const QString& fragment, double opacity);
// The rule that fades the page; the view replaces it in place while shown.
QString fadeRule(double opacity);
inline constexpr const char* fadeStyleID = "quorvane-fade";
} // namespace MarkdownPage

} // namespace quorvane
