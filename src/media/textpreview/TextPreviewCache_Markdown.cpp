#include "media/textpreview/TextPreviewCache.h"

#include <QRegularExpression>

namespace quorvane {

namespace {

QColor bodyColor() { return QColor::fromRgbF(0.85f, 0.85f, 0.87f); }
QColor headingColor() { return QColor::fromRgbF(1.0f, 1.0f, 1.0f); }
QColor codeColor() { return QColor::fromRgbF(0.6f, 0.8f, 0.6f); }
QColor linkColor() { return QColor::fromRgbF(0.45f, 0.7f, 1.0f); }

// An inline link, [text](address); a picture's ![text](address) is not one.
const QRegularExpression& inlineLink()
{
    static const QRegularExpression pattern(QStringLiteral(R"((?<!!)\[([^\[\]]+)\]\(([^()\s]*)(?:\s+"[^"]*")?\))"));
    return pattern;
}

// Appends `text` in `style`, each link in it as its text only, in the link colour.
void appendLinked(StyledText& out, const QString& text, const TextStyle& style)
{
    qsizetype position = 0;
    auto matches = inlineLink().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch link = matches.next();
        out.append(text.mid(position, link.capturedStart() - position), style);
        out.append(link.captured(1), TextStyle{style.font, linkColor(), style.paragraph});
        position = link.capturedEnd();
    }
    out.append(text.mid(position), style);
}

bool isNewline(QChar c)
{
    switch (c.unicode()) {
    case u'\n': case u'\r': case 0x000B: case 0x000C: case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// Every newline character ends a line, so "\r\n" leaves an empty line between.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text[i])) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

bool isBlankOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimBlanksAndTabs(const QString& line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isBlankOrTab(line[begin]))
        ++begin;
    while (end > begin && isBlankOrTab(line[end - 1]))
        --end;
    return line.mid(begin, end - begin);
}

} // namespace

StyledText TextPreviewCache::processInlineStyles(const QString& line, const TextFont& bodyFont,
                                                 const QColor& bodyColor, const ParagraphStyle& paragraphStyle)
{
    const TextStyle body{bodyFont, bodyColor, paragraphStyle};
    const TextStyle bold{bodyFont.bold(), headingColor(), paragraphStyle};
    const QString marker = QStringLiteral("**");

    StyledText result;
    qsizetype position = 0;
    while (true) {
        const qsizetype open = line.indexOf(marker, position);
        if (open < 0)
            break;
        appendLinked(result, line.mid(position, open - position), body);
        const qsizetype close = line.indexOf(marker, open + 2);
        if (close >= 0) {
            appendLinked(result, line.mid(open + 2, close - open - 2), bold);
            position = close + 2;
        } else {
            // An unpaired marker stays visible as typed.
            result.append(marker, body);
            position = open + 2;
        }
    }
    appendLinked(result, line.mid(position), body);
    return result;
}

StyledText TextPreviewCache::buildMarkdownAttributedString(const QString& text, double f)
{
    const TextFont bodyFont{TextFontFamily::Proportional, f, TextFontWeight::Regular};
    const ParagraphStyle bodyParagraph{0.25 * f, 0.15 * f};
    const TextStyle body{bodyFont, bodyColor(), bodyParagraph};
    const TextStyle heading1{{TextFontFamily::Proportional, 1.6 * f, TextFontWeight::Bold},
                             headingColor(), ParagraphStyle{0.2 * f, 0.4 * f}};
    const TextStyle heading2{{TextFontFamily::Proportional, 1.3 * f, TextFontWeight::Bold},
                             headingColor(), ParagraphStyle{0.2 * f, 0.35 * f}};
    const TextStyle heading3{{TextFontFamily::Proportional, 1.1 * f, TextFontWeight::Semibold},
                             headingColor(), ParagraphStyle{0.2 * f, 0.3 * f}};
    const TextStyle code{{TextFontFamily::Monospaced, 0.9 * f, TextFontWeight::Regular},
                         codeColor(), ParagraphStyle{0.25 * f, 0.15 * f}};
    const TextStyle lineBreak{bodyFont, bodyColor(), std::nullopt};
    const QString newline = QStringLiteral("\n");

    StyledText result;
    for (const QString& line : splitLines(text)) {
        const QString trimmed = trimBlanksAndTabs(line);
        const auto appendLine = [&](const QString& content, const TextStyle& style) {
            appendLinked(result, content, style);
            result.append(newline, style);
        };
        if (trimmed.startsWith(QStringLiteral("# "))) {
            appendLine(trimmed.mid(2), heading1);
        } else if (trimmed.startsWith(QStringLiteral("## "))) {
            appendLine(trimmed.mid(3), heading2);
        } else if (trimmed.startsWith(QStringLiteral("### "))) {
            appendLine(trimmed.mid(4), heading3);
        } else if (trimmed.startsWith(QStringLiteral("```"))) {
            continue; // fences open and close nothing
        } else if (trimmed.startsWith(QStringLiteral("- ")) || trimmed.startsWith(QStringLiteral("* "))) {
            appendLine(QStringLiteral("  \u2022  ") + trimmed.mid(2), body);
        } else if (trimmed.size() > 2 && trimmed.startsWith(u'`') && trimmed.endsWith(u'`')) {
            result.append(trimmed.mid(1, trimmed.size() - 2) + newline, code);
        } else {
            result.append(processInlineStyles(line, bodyFont, bodyColor(), bodyParagraph));
            result.append(newline, lineBreak);
        }
    }
    return result;
}

} // namespace quorvane
