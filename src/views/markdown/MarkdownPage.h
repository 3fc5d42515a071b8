#pragma once

#include <QColor>
#include <QString>

namespace quorvane {

// The fixed page a Markdown note is shown in: a strict content security
// policy (no scripts, connections, frames or objects), light and dark colour
// sets and a centred reading layout, around the rendered fragment.
namespace MarkdownPage {
const QString& head(); // 2890 characters, ending in "<body><main>"
const QString& tail();
QString page(const QString& fragment);
// The page with `rule` (see fadeRule) from its first paint (empty: the plain
// page).
QString page(const QString& fragment, const QString& rule);
// The rule that fades the page, text and `page` colour alike, to `opacity`
// over `backdrop` (opaque colours). The view replaces it in place while shown.
QString fadeRule(double opacity, const QColor& page, const QColor& backdrop);
inline constexpr const char* fadeStyleID = "quorvane-fade";
} // namespace MarkdownPage

} // namespace quorvane
