/*
 * Colours source code by painting a colour and a weight for each character and then joining equal
 * neighbours into style runs. The file name gives a language key, the key selects a set of
 * compiled patterns, and the patterns run over the whole text one after another. The passes do not
 * know of each other, so their order decides which colour stays. A key without keywords skips all
 * this and gives the text as one plain run.
 */
#include "media/textpreview/TextPreviewCache.h"

#include <QRegularExpression>
#include <QSet>

#include <map>

namespace quorvane {

namespace {

// Default must stay 0 and ColorCount last: the values index the colour array, whose size is
// ColorCount.
enum TokenColor : quint8 { Default, Comment, String, Number, Keyword, Type, Function, ColorCount };

QColor tokenColor(TokenColor token)
{
    switch (token) {
    case Comment: return QColor::fromRgbF(0.45f, 0.5f, 0.55f);
    case String: return QColor::fromRgbF(0.9f, 0.56f, 0.4f);
    case Number: return QColor::fromRgbF(0.82f, 0.75f, 0.45f);
    case Keyword: return QColor::fromRgbF(0.78f, 0.46f, 0.85f);
    case Type: return QColor::fromRgbF(0.35f, 0.78f, 0.85f);
    case Function: return QColor::fromRgbF(0.4f, 0.72f, 0.95f);
    case Default:
    case ColorCount: break;
    }
    return QColor::fromRgbF(0.85f, 0.85f, 0.87f);
}

QRegularExpression compile(const QString& pattern)
{
    // Word boundaries, digits and white space in the Unicode sense.
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// `\b` next to a character that is not part of a word would only match where
// a word touches it; for entries such as "@State", "#include" or "<div" the
// boundary there is "no word character on that side" instead.
QRegularExpression wordPattern(const QString& word)
{
    const QString left = isWordCharacter(word.front()) ? QStringLiteral("\\b") : QStringLiteral("(?<!\\w)");
    const QString right = isWordCharacter(word.back()) ? QStringLiteral("\\b") : QStringLiteral("(?!\\w)");
    return compile(left + QRegularExpression::escape(word) + right);
}

// The compiled passes of one language. Compiled once per worker thread:
// a QRegularExpression object is not meant to be matched from several threads.
struct LanguagePatterns {
    std::optional<QRegularExpression> lineComment;
    std::optional<QRegularExpression> blockComment;
    // A backslash consumes the character after it, so in `"a\"b"` the inner quote does not end the
    // match. Line breaks are accepted between the quotes.
    QRegularExpression doubleQuoted = compile(QStringLiteral(R"("(?:[^"\\]|\\.)*")"));
    std::optional<QRegularExpression> singleQuoted;
    // Matches 42 and 3.14 whole, but not the digit in x2, where no word boundary precedes it.
    QRegularExpression number = compile(QStringLiteral(R"(\b\d+(\.\d+)?\b)"));
    std::vector<QRegularExpression> keywords;
    std::vector<QRegularExpression> types;
    // Only group 1, the name, is coloured; the parenthesis is a look-ahead and stays outside the
    // match, as in `print (x)`.
    QRegularExpression functionCall = compile(QStringLiteral(R"(\b([a-zA-Z_][a-zA-Z0-9_]*)\s*(?=\())"));
    // Keywords and type words together; the call pass skips them, so `if (` or `Int(` keeps the
    // colour of its own pass.
    QSet<QString> reservedWords;
};

// The reference stays valid for the life of the calling thread: entries are never removed from the
// map. It must not be handed to another thread.
const LanguagePatterns& patternsFor(const QString& key)
{
    thread_local std::map<QString, std::unique_ptr<LanguagePatterns>> compiled;
    auto& slot = compiled[key];
    if (slot)
        return *slot;
    auto patterns = std::make_unique<LanguagePatterns>();
    // The dot stops at a line break, which ends the comment with its line.
    if (const auto token = TextPreviewCache::singleLineComment(key))
        patterns->lineComment = compile(QRegularExpression::escape(*token) + QStringLiteral(".*"));
    const auto open = TextPreviewCache::multiLineCommentStart(key);
    const auto close = TextPreviewCache::multiLineCommentEnd(key);
    if (open && close) {
        // The lazy middle part spans lines and stops at the first closing token; a block that is
        // never closed is not matched.
        patterns->blockComment = compile(QRegularExpression::escape(*open) + QStringLiteral(R"([\s\S]*?)") +
                                         QRegularExpression::escape(*close));
    }
    if (TextPreviewCache::colorsSingleQuotedStrings(key))
        patterns->singleQuoted = compile(QStringLiteral(R"('(?:[^'\\]|\\.)*')"));
    for (const QString& word : TextPreviewCache::keywords(key)) {
        patterns->keywords.push_back(wordPattern(word));
        patterns->reservedWords.insert(word);
    }
    for (const QString& word : TextPreviewCache::typeKeywords(key)) {
        patterns->types.push_back(wordPattern(word));
        patterns->reservedWords.insert(word);
    }
    slot = std::move(patterns);
    return *slot;
}

// Per-character colour and weight; later passes overwrite earlier ones.
struct Paint {
    std::vector<quint8> color;
    std::vector<quint8> bold;

    // The range must lie inside the text, as nothing is checked here. Without a boldFont value the
    // weight set by an earlier pass is kept; false clears it.
    void set(qsizetype start, qsizetype length, TokenColor token, std::optional<bool> boldFont)
    {
        for (qsizetype i = start; i < start + length; ++i) {
            color[static_cast<std::size_t>(i)] = token;
            if (boldFont)
                bold[static_cast<std::size_t>(i)] = *boldFont ? 1 : 0;
        }
    }
};

// A pattern that failed to compile skips its pass.
void runPass(const QRegularExpression& pattern, const QString& text, Paint& paint, TokenColor token,
             std::optional<bool> boldFont)
{
    if (!pattern.isValid())
        return;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        paint.set(match.capturedStart(), match.capturedLength(), token, boldFont);
    }
}

} // namespace

StyledText TextPreviewCache::buildSyntaxHighlightedString(const QString& text, double f,
                                                          const std::optional<QString>& sourceFileName)
{
    const TextFont regular{TextFontFamily::Monospaced, f, TextFontWeight::Regular};
    const TextFont boldFont = regular.bold();
    // A quarter of the font size between lines: 3.25 pixels at size 13.
    const ParagraphStyle paragraph{0.25 * f, 0.0};
    const QString key = languageKey(sourceFileName);

    if (keywords(key).isEmpty())
        return StyledText(text, TextStyle{regular, tokenColor(Default), paragraph});

    const LanguagePatterns& patterns = patternsFor(key);
    const auto size = static_cast<std::size_t>(text.size());
    // One entry per UTF-16 unit, the same unit in which the matches report their positions.
    Paint paint{std::vector<quint8>(size, Default), std::vector<quint8>(size, 0)};

    // Comments come first and calls last. A number matched inside a string therefore ends in the
    // number colour, because its pass runs later.
    if (patterns.lineComment)
        runPass(*patterns.lineComment, text, paint, Comment, false);
    if (patterns.blockComment)
        runPass(*patterns.blockComment, text, paint, Comment, false);
    runPass(patterns.doubleQuoted, text, paint, String, std::nullopt);
    if (patterns.singleQuoted)
        runPass(*patterns.singleQuoted, text, paint, String, std::nullopt);
    runPass(patterns.number, text, paint, Number, std::nullopt);
    for (const QRegularExpression& pattern : patterns.keywords)
        runPass(pattern, text, paint, Keyword, true);
    for (const QRegularExpression& pattern : patterns.types)
        runPass(pattern, text, paint, Type, false);
    if (patterns.functionCall.isValid()) {
        auto calls = patterns.functionCall.globalMatch(text);
        while (calls.hasNext()) {
            const QRegularExpressionMatch call = calls.next();
            if (!patterns.reservedWords.contains(call.captured(1)))
                paint.set(call.capturedStart(1), call.capturedLength(1), Function, std::nullopt);
        }
    }

    std::array<QColor, ColorCount> colors;
    for (int token = 0; token < ColorCount; ++token)
        colors[static_cast<std::size_t>(token)] = tokenColor(static_cast<TokenColor>(token));

    StyledText styled;
    std::size_t start = 0;
    // The loop goes one past the end so that the last run is written too; `i < size` is tested
    // first and keeps the index in range. For "int x" in C++ the first three characters are bold
    // keywords, giving the runs "int" and " x". An empty text never enters the loop.
    for (std::size_t i = 1; i <= size; ++i) {
        if (i < size && paint.color[i] == paint.color[start] && paint.bold[i] == paint.bold[start])
            continue;
        styled.append(text.mid(static_cast<qsizetype>(start), static_cast<qsizetype>(i - start)),
                      TextStyle{paint.bold[start] ? boldFont : regular, colors[paint.color[start]], paragraph});
        start = i;
    }
    return styled;
}

} // namespace quorvane
