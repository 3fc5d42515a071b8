/*
 * Parses a note into a cmark-gfm tree and keeps the parser alive beside it, because the extension
 * list given to renderers belongs to the parser.
 */
#include "media/markdown/MarkdownDocument.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <mutex>

namespace quorvane {

int MarkdownDocument::options()
{
    return CMARK_OPT_DEFAULT | CMARK_OPT_GITHUB_PRE_LANG;
}

MarkdownDocument::MarkdownDocument(const QString& markdown)
{
    static std::once_flag registered;
    // Registration fills a process-wide table, so it must run once and finish before any thread
    // looks up an extension.
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

    m_parser = cmark_parser_new(options());
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(m_parser, extension);
    }
    const QByteArray bytes = markdown.toUtf8();
    cmark_parser_feed(m_parser, bytes.constData(), size_t(bytes.size()));
    m_root = cmark_parser_finish(m_parser);
}

MarkdownDocument::~MarkdownDocument()
{
    // The finished tree is no longer the parser's, so each is freed on its own.
    if (m_root)
        cmark_node_free(m_root);
    cmark_parser_free(m_parser);
}

_cmark_llist* MarkdownDocument::extensions() const
{
    return cmark_parser_get_syntax_extensions(m_parser);
}

} // namespace quorvane
