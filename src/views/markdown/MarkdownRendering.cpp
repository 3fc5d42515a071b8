#include "views/markdown/MarkdownRendering.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <mutex>

namespace quorvane::MarkdownRendering {

QString toHTML(const QString& markdown)
{
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

    // Safe is cmark-gfm's default (no CMARK_OPT_UNSAFE): raw HTML is
    // omitted and dangerous link targets are emptied.
    const int options = CMARK_OPT_DEFAULT | CMARK_OPT_GITHUB_PRE_LANG;
    cmark_parser* parser = cmark_parser_new(options);
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    const QByteArray bytes = markdown.toUtf8();
    cmark_parser_feed(parser, bytes.constData(), size_t(bytes.size()));
    cmark_node* document = cmark_parser_finish(parser);
    char* html = cmark_render_html(document, options, cmark_parser_get_syntax_extensions(parser));
    const QString result = QString::fromUtf8(html);
    free(html);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return result;
}

PreparedMarkdown prepare(const QString& markdown)
{
    return std::make_shared<const PreparedMarkdownContent>(PreparedMarkdownContent{toHTML(markdown)});
}

} // namespace quorvane::MarkdownRendering
