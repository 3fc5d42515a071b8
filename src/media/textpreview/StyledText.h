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
    bool italic = false;
    bool strikeOut = false;

    TextFont bold() const { return TextFont{family, pixelSize, TextFontWeight::Bold, italic, strikeOut}; }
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

// Text with contiguous style runs; paragraphs end at line breaks. Appended
// text of the last run's style extends that run.
class StyledText {
public:
    StyledText() = default;
    StyledText(const QString& text, const TextStyle& style);

    void append(const QString& text, const TextStyle& style);
    void append(const StyledText& other);

    const QString& text() const { return m_text; }
    const std::vector<StyledRun>& runs() const { return m_runs; }
    bool isEmpty() const { return m_text.isEmpty(); }
    // Style of the character at index (the last run's style past the end);
    // none for an empty text.
    std::optional<TextStyle> styleAt(qsizetype index) const;

private:
    QString m_text;
    std::vector<StyledRun> m_runs;
};

} // namespace quorvane
