/*
 * Renders Markdown to HTML and wraps it in a new shared object on each prepare call, even for
 * equal text.
 */
#include "views/markdown/MarkdownRendering.h"

#include "media/markdown/MarkdownDocument.h"

#include <cmark-gfm.h>

namespace quorvane::MarkdownRendering {

QString toHTML(const QString& markdown)
{
    const MarkdownDocument document(markdown);
    char* html = cmark_render_html(document.root(), MarkdownDocument::options(), document.extensions());
    const QString result = QString::fromUtf8(html);
    // cmark leaves the buffer to its caller; QString has copied it by now.
    free(html);
    return result;
}

PreparedMarkdown prepare(const QString& markdown)
{
    return std::make_shared<const PreparedMarkdownContent>(PreparedMarkdownContent{toHTML(markdown)});
}

} // namespace quorvane::MarkdownRendering
