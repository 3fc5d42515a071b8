#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>
#include <vector>

namespace quorvane {

enum class TextFontFamily { Proportional, Monospaced };
enum class TextFontWeight { Regular, Semibold, Bold };

// A font described by what the preview needs, resolved to a QFont only when
// the page is drawn (sizes are bitmap pixels).
struct TextFont {
    TextFontFamily family = TextFontFamily::Proportional;
    double pixelSize = 13.0;
    TextFontWeight weight = TextFontWeight::Regular;

    TextFont bold() const { return TextFont{family, pixelSize, TextFontWeight::Bold}; }
    QFont toQFont() const;
    bool operator==(const TextFont&) const = default;
};

// Extra space between the lines of a paragraph and above it, in pixels.
struct ParagraphStyle {
    double lineSpacing = 0.0;
    double spacingBefore = 0.0;
    bool operator==(const ParagraphStyle&) const = default;
};

struct TextStyle {
    TextFont font;
    QColor color;
    std::optional<ParagraphStyle> paragraph;
    bool operator==(const TextStyle&) const = default;
};

struct StyledRun {
    qsizetype start = 0;
    qsizetype length = 0;
    TextStyle style;
};

// Text with contiguous style runs; paragraphs end at line breaks. Later
// attribute changes override earlier ones on the characters they cover.
class StyledText {
public:
    StyledText() = default;
    StyledText(const QString& text, const TextStyle& style);

    void append(const QString& text, const TextStyle& style);
    void append(const StyledText& other);

    // Ranges outside the text are clipped.
    void setColor(qsizetype start, qsizetype length, const QColor& color);
    void setFont(qsizetype start, qsizetype length, const TextFont& font);

    const QString& text() const { return m_text; }
    const std::vector<StyledRun>& runs() const { return m_runs; }
    bool isEmpty() const { return m_text.isEmpty(); }
    // Style of the character at index (the last run's style past the end);
    // none for an empty text.
    std::optional<TextStyle> styleAt(qsizetype index) const;

private:
    // Splits runs so that one begins at position; gives that run's index.
    std::size_t splitAt(qsizetype position);
    template <typename Change>
    void modify(qsizetype start, qsizetype length, Change change);
    void mergeNeighbours();

    QString m_text;
    std::vector<StyledRun> m_runs;
};

} // namespace quorvane
