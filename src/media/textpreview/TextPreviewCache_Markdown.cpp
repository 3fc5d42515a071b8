/*
 * Parses Markdown with cmark-gfm and flattens the tree into styled text, which the renderer lays
 * out paragraph by paragraph. A block visit first emits the blank source lines above it, then
 * writes its inlines, then ends the line and records the last source line it covered. Quotes and
 * list items recurse, changing the prefix that the next line start picks up. The same line counter
 * drives the spacing between blocks and the padding at the end, so the parsed text and the counted
 * text must be identical.
 */
#include "media/textpreview/TextPreviewCache.h"

#include "media/markdown/MarkdownDocument.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace quorvane {

namespace {

QColor bodyColor() { return QColor::fromRgbF(0.85f, 0.85f, 0.87f); }
QColor headingColor() { return QColor::fromRgbF(1.0f, 1.0f, 1.0f); }
QColor codeColor() { return QColor::fromRgbF(0.6f, 0.8f, 0.6f); }
QColor linkColor() { return QColor::fromRgbF(0.45f, 0.7f, 1.0f); }

const QString kBullet = QStringLiteral("  \u2022  ");
const QString kQuoteBar = QStringLiteral("\u2502  ");
const QString kCellGap = QStringLiteral("   ");

bool isNewline(QChar c)
{
    switch (c.unicode()) {
    case u'\n': case u'\r': case 0x000B: case 0x000C: case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// cmark ends lines only at line feeds and carriage returns; the tile has
// always ended them at every newline character, so the others become line feeds.
QString withPlainLineEnds(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        // Carriage returns stay, so "\r\n" remains one line end for both cmark and lineCount();
        // turned into a line feed, each pair would count as two lines. Characters are swapped one
        // for one, so the text keeps its length.
        if (isNewline(c) && c != u'\r')
            c = u'\n';
    }
    return result;
}

// Lines as cmark counts them: "\r\n" is one line end.
int lineCount(const QString& text)
{
    // Text without a line end is one line, and a trailing line end opens another: "a\r\nb" gives
    // 2, and so does "a\n".
    int lines = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        if (text[i] == u'\n' || text[i] == u'\r')
            ++lines;
    }
    return lines;
}

// Tables, task items and strikethrough come from cmark-gfm extensions whose node types are
// registered at run time. They cannot be case labels, so they are told apart by their type string.
bool hasType(cmark_node* node, const char* name)
{
    const char* type = cmark_node_get_type_string(node);
    return type && std::strcmp(type, name) == 0;
}

QString literal(cmark_node* node)
{
    const char* text = cmark_node_get_literal(node);
    return text ? QString::fromUtf8(text) : QString();
}

struct Styles {
    TextStyle body;
    // Carries no paragraph style in the tile, so an empty line made of this break alone gets no
    // extra spacing from the renderer.
    TextStyle lineBreak;
    TextStyle heading[4]; // levels 1, 2, 3 and deeper
    TextStyle code;
};

// Walks cmark's tree of a note into the tile's styled text: one line of
// text per source line of a block, with the blank lines between blocks kept
// as they were typed. Nested blocks indent their lines behind a marker.
class TileWriter {
public:
    explicit TileWriter(const Styles& styles) : m_styles(styles) {}

    // Moves the text out, so it is the last call on a writer.
    StyledText take() { return std::move(m_out); }

    void block(cmark_node* node)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_DOCUMENT:
            children(node);
            break;
        case CMARK_NODE_PARAGRAPH:
            keepBlankLinesBefore(node);
            inlineChildren(node, m_styles.body, m_styles.lineBreak);
            endLine(m_styles.lineBreak);
            m_lastLine = cmark_node_get_end_line(node);
            break;
        case CMARK_NODE_HEADING: {
            keepBlankLinesBefore(node);
            const int level = cmark_node_get_heading_level(node);
            // Levels 4 to 6 share the last style: level 6 clamps to 4 and picks index 3, level 2
            // picks index 1.
            const TextStyle& style = m_styles.heading[std::clamp(level, 1, 4) - 1];
            inlineChildren(node, style, style);
            endLine(style);
            m_lastLine = cmark_node_get_end_line(node);
            break;
        }
        case CMARK_NODE_CODE_BLOCK: {
            keepBlankLinesBefore(node);
            QString code = literal(node);
            // The literal ends with a line feed that split() would turn into an extra empty line.
            // "a\n\nb\n" becomes "a", "", "b", while an empty block still yields one empty line.
            if (code.endsWith(u'\n'))
                code.chop(1);
            for (const QString& line : code.split(u'\n')) {
                put(line, m_styles.code);
                endLine(m_styles.code);
            }
            m_lastLine = cmark_node_get_end_line(node);
            break;
        }
        case CMARK_NODE_THEMATIC_BREAK:
            keepBlankLinesBefore(node);
            // A rule is shown as an empty line; endLine() still writes the prefix, so a quote bar
            // runs through it.
            endLine(m_styles.lineBreak);
            m_lastLine = cmark_node_get_end_line(node);
            break;
        case CMARK_NODE_HTML_BLOCK:
            // Raw HTML is dropped, as the preview drops it. cmark may leave an
            // HTML block's end line unset, so its first line counts too.
            m_lastLine = std::max({m_lastLine, cmark_node_get_start_line(node), cmark_node_get_end_line(node)});
            break;
        case CMARK_NODE_BLOCK_QUOTE:
            nested(node, kQuoteBar, kQuoteBar);
            break;
        case CMARK_NODE_LIST: {
            // Numbering begins at the number typed for the first item: a list starting at 3 shows
            // 3, 4, 5, whatever the later items say in the source.
            int number = cmark_node_get_list_start(node);
            const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            const QString delimiter = cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM ? QStringLiteral(")")
                                                                                              : QStringLiteral(".");
            for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item)) {
                QString marker = kBullet;
                if (hasType(item, "tasklist"))
                    marker = cmark_gfm_extensions_get_tasklist_item_checked(item) ? QStringLiteral("  \u2611  ")
                                                                                  : QStringLiteral("  \u2610  ");
                else if (ordered)
                    marker = QStringLiteral("  %1%2  ").arg(number++).arg(delimiter);
                // The indent is as many spaces as the marker has characters, so "  10.  " puts
                // seven spaces before the item's further lines.
                nested(item, marker, QString(marker.size(), u' '));
            }
            break;
        }
        default:
            if (hasType(node, "table")) {
                // Only the table as a whole looks for blank lines above it. If its rows did too,
                // the delimiter row, which has no node of its own, would show up as an empty line
                // below the header.
                keepBlankLinesBefore(node);
                children(node);
            } else if (hasType(node, "table_row") || hasType(node, "table_header")) {
                // Rows follow each other, the delimiter row between head and body included.
                const bool header = hasType(node, "table_header");
                const TextStyle cellStyle = header ? strong(m_styles.body) : m_styles.body;
                for (cmark_node* cell = cmark_node_first_child(node); cell; cell = cmark_node_next(cell)) {
                    if (cell != cmark_node_first_child(node))
                        put(kCellGap, m_styles.body);
                    inlineChildren(cell, cellStyle, m_styles.lineBreak);
                }
                endLine(m_styles.lineBreak);
                m_lastLine = cmark_node_get_end_line(node);
            } else {
                children(node);
            }
            break;
        }
    }

    // The inline content of a line, without its line break.
    void inlineChildren(cmark_node* parent, const TextStyle& style, const TextStyle& lineBreak)
    {
        for (cmark_node* node = cmark_node_first_child(parent); node; node = cmark_node_next(node))
            inlineNode(node, style, lineBreak);
    }

    void inlineOnly(cmark_node* node)
    {
        // The first paragraph or heading carries the line's inlines.
        for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
            // Other containers are entered at their first child that has children, and the search
            // ends there. For "- a" it goes through list and item to the paragraph and writes "a"
            // without a bullet, since nested() is not involved.
            const cmark_node_type type = cmark_node_get_type(child);
            if (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING) {
                inlineChildren(child, m_styles.body, m_styles.body);
                return;
            }
            if (cmark_node_first_child(child) && type != CMARK_NODE_CODE_BLOCK) {
                inlineOnly(child);
                return;
            }
        }
    }

private:
    void children(cmark_node* node)
    {
        for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
            block(child);
    }

    // A container's lines: the first behind `marker`, the rest behind `indent`.
    void nested(cmark_node* node, const QString& marker, const QString& indent)
    {
        // Prefixes add up. For "> - a" the quote leaves its bar pending, the item appends its
        // bullet to it, and the first line gets both; later lines get the bar plus five spaces.
        const QString outerIndent = m_indent;
        m_pending = (m_pending ? *m_pending : outerIndent) + marker;
        m_indent = outerIndent + indent;
        if (cmark_node_first_child(node)) {
            children(node);
        } else {
            // An item without content still shows its marker, because endLine() forces the prefix
            // out.
            keepBlankLinesBefore(node);
            endLine(m_styles.body);
            m_lastLine = cmark_node_get_end_line(node);
        }
        m_indent = outerIndent;
        // If the children wrote nothing, as with dropped HTML, the marker is still pending here
        // and would otherwise land in front of the next block.
        m_pending.reset();
    }

    // The style is taken by value, so italic, strikeout or link colour reaches a node's children
    // but not its siblings.
    void inlineNode(cmark_node* node, TextStyle style, const TextStyle& lineBreak)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
            put(literal(node), style);
            break;
        case CMARK_NODE_CODE:
            // Inline code takes the code font whole, size included, even within a heading. It
            // keeps the paragraph style around it, so a line that starts with code is spaced like
            // its neighbours.
            put(literal(node), TextStyle{m_styles.code.font, m_inLink ? linkColor() : codeColor(), style.paragraph});
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            endLine(lineBreak);
            break;
        case CMARK_NODE_EMPH:
            style.font.italic = true;
            inlineChildren(node, style, lineBreak);
            break;
        case CMARK_NODE_STRONG:
            // Bold text normally takes the heading colour; within a link only the weight changes,
            // so the link colour survives.
            inlineChildren(node, m_inLink ? TextStyle{style.font.bold(), style.color, style.paragraph} : strong(style),
                           lineBreak);
            break;
        case CMARK_NODE_LINK: {
            const bool outer = m_inLink;
            m_inLink = true;
            style.color = linkColor();
            inlineChildren(node, style, lineBreak);
            m_inLink = outer;
            break;
        }
        case CMARK_NODE_HTML_INLINE:
            break;
        default:
            // Images also end up here, so their alternative text is written as ordinary text.
            if (hasType(node, "strikethrough"))
                style.font.strikeOut = true;
            inlineChildren(node, style, lineBreak);
            break;
        }
    }

    static TextStyle strong(const TextStyle& style)
    {
        return TextStyle{style.font.bold(), headingColor(), style.paragraph};
    }

    // Blank source lines before a block stay as empty lines.
    void keepBlankLinesBefore(cmark_node* node)
    {
        for (int line = m_lastLine + 1; line < cmark_node_get_start_line(node); ++line)
            m_out.append(QStringLiteral("\n"), m_styles.lineBreak);
        m_lastLine = std::max(m_lastLine, cmark_node_get_start_line(node) - 1);
    }

    void put(const QString& text, const TextStyle& style)
    {
        if (m_atLineStart) {
            m_atLineStart = false;
            // The prefix is written only once text arrives, and a pending marker is used for a
            // single line. It borrows the paragraph style of the text behind it because the
            // renderer reads a line's spacing from its first character.
            m_out.append(m_pending ? *m_pending : m_indent, TextStyle{m_styles.body.font, bodyColor(), style.paragraph});
            m_pending.reset();
        }
        m_out.append(text, style);
    }

    void endLine(const TextStyle& style)
    {
        // An empty put() writes the prefix of a line that had no text, so an empty code line
        // within a quote keeps its bar.
        if (m_atLineStart)
            put(QString(), style);
        m_out.append(QStringLiteral("\n"), style);
        m_atLineStart = true;
    }

public:
    void padTo(int lines)
    {
        for (int line = m_lastLine + 1; line <= lines; ++line)
            m_out.append(QStringLiteral("\n"), m_styles.lineBreak);
    }

private:
    // Held by reference: the styles must outlive the writer, so both callers declare them first.
    const Styles& m_styles;
    StyledText m_out;
    QString m_indent;
    std::optional<QString> m_pending;
    bool m_atLineStart = true;
    bool m_inLink = false;
    // Last source line already accounted for, counted from 1 as cmark does; 0 means nothing has
    // been written yet.
    int m_lastLine = 0;
};

} // namespace

StyledText TextPreviewCache::processInlineStyles(const QString& line, const TextFont& bodyFont,
                                                 const QColor& bodyColor, const ParagraphStyle& paragraphStyle)
{
    const TextStyle body{bodyFont, bodyColor, paragraphStyle};
    const double f = bodyFont.pixelSize;
    // Everything but code looks like the body text, so headings lose their size here; code is set
    // at nine tenths of the body size.
    Styles styles{body, body, {body, body, body, body},
                  TextStyle{{TextFontFamily::Monospaced, 0.9 * f, TextFontWeight::Regular}, codeColor(), paragraphStyle}};
    const MarkdownDocument document(line);
    TileWriter writer(styles);
    writer.inlineOnly(document.root());
    return writer.take();
}

StyledText TextPreviewCache::buildMarkdownAttributedString(const QString& text, double f)
{
    const TextFont bodyFont{TextFontFamily::Proportional, f, TextFontWeight::Regular};
    // Sizes and spacings are multiples of f, so the tile scales as a whole: at f = 20 a
    // first-level heading is 32 pixels and code is 18.
    const Styles styles{
        TextStyle{bodyFont, bodyColor(), ParagraphStyle{0.25 * f, 0.15 * f}},
        TextStyle{bodyFont, bodyColor(), std::nullopt},
        {
            TextStyle{{TextFontFamily::Proportional, 1.6 * f, TextFontWeight::Bold}, headingColor(),
                      ParagraphStyle{0.2 * f, 0.4 * f}},
            TextStyle{{TextFontFamily::Proportional, 1.3 * f, TextFontWeight::Bold}, headingColor(),
                      ParagraphStyle{0.2 * f, 0.35 * f}},
            TextStyle{{TextFontFamily::Proportional, 1.1 * f, TextFontWeight::Semibold}, headingColor(),
                      ParagraphStyle{0.2 * f, 0.3 * f}},
            TextStyle{{TextFontFamily::Proportional, f, TextFontWeight::Semibold}, headingColor(),
                      ParagraphStyle{0.2 * f, 0.3 * f}},
        },
        TextStyle{{TextFontFamily::Monospaced, 0.9 * f, TextFontWeight::Regular}, codeColor(),
                  ParagraphStyle{0.25 * f, 0.15 * f}},
    };
    const QString plain = withPlainLineEnds(text);
    const MarkdownDocument document(plain);
    TileWriter writer(styles);
    writer.block(document.root());
    // Must count the same string that was parsed, or the total would not match cmark's line
    // numbers.
    writer.padTo(lineCount(plain));
    return writer.take();
}

} // namespace quorvane
