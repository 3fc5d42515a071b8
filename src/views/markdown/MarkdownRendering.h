#pragma once

#include <QString>

#include <memory>

namespace quorvane {

// One rendered note. The preview reloads only when handed a different object.
struct PreparedMarkdownContent {
    QString html;
};
using PreparedMarkdown = std::shared_ptr<const PreparedMarkdownContent>;

// Markdown to an HTML fragment with cmark-gfm and its extensions (tables,
// strikethrough, autolinks, task lists), in safe mode: raw HTML is dropped
// and javascript:, vbscript: and file: links are emptied. Thread-safe; run
// it on a worker.
namespace MarkdownRendering {
QString toHTML(const QString& markdown);
PreparedMarkdown prepare(const QString& markdown);
} // namespace MarkdownRendering

} // namespace quorvane
