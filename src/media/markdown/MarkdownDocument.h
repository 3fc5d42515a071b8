#pragma once

#include <QString>

#include <memory>

struct cmark_node;
struct cmark_parser;
struct _cmark_llist; // cmark_llist, which is a typedef of this tag

namespace quorvane {

// One cmark-gfm parse of a note, with the extensions that the preview and
// the tile both honour (tables, strikethrough, autolinks, task lists). Safe
// mode is the default: renderers drop raw HTML and empty dangerous links.
// Each document owns its parser, so parses on several threads do not meet.
class MarkdownDocument {
public:
    explicit MarkdownDocument(const QString& markdown);
    ~MarkdownDocument();
    MarkdownDocument(const MarkdownDocument&) = delete;
    MarkdownDocument& operator=(const MarkdownDocument&) = delete;

    cmark_node* root() const { return m_root; }
    // The parser's extensions, which the HTML renderer needs.
    _cmark_llist* extensions() const;
    // The options the note was parsed with, to render with the same.
    static int options();

private:
    cmark_parser* m_parser = nullptr;
    cmark_node* m_root = nullptr;
};

} // namespace quorvane
