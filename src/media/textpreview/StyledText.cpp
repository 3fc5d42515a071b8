/*
 * Builds text as one string plus runs that record which style covers which stretch, and turns a
 * font description into a QFont. Both append overloads keep the runs in order, without gaps and
 * non-empty, which styleAt relies on for its binary search.
 */
#include "media/textpreview/StyledText.h"

#include <QFontDatabase>

#include <algorithm>

namespace quorvane {

namespace {

const QString& proportionalFamily()
{
    // Looked up once per process, so a later change of the system font is not picked up.
    static const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return family;
}

const QString& monospacedFamily()
{
    static const QString family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return family;
}

} // namespace

QFont TextFont::toQFont() const
{
    QFont font;
    if (family == TextFontFamily::Monospaced) {
        font.setFamily(monospacedFamily());
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
    } else {
        font.setFamily(proportionalFamily());
        font.setStyleHint(QFont::SansSerif);
    }
    // Qt rejects pixel sizes of 0 or less; 0.3 would round to 0, so it becomes 1.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    switch (weight) {
    case TextFontWeight::Regular: font.setWeight(QFont::Normal); break;
    case TextFontWeight::Semibold: font.setWeight(QFont::DemiBold); break;
    case TextFontWeight::Bold: font.setWeight(QFont::Bold); break;
    }
    font.setItalic(italic);
    font.setStrikeOut(strikeOut);
    return font;
}

StyledText::StyledText(const QString& text, const TextStyle& style)
{
    append(text, style);
}

void StyledText::append(const QString& text, const TextStyle& style)
{
    if (text.isEmpty())
        return;
    // Text in the same style as the last run extends it, so neighbouring runs always differ in
    // style.
    if (!m_runs.empty() && m_runs.back().style == style) {
        m_runs.back().length += text.size();
    } else {
        // The run starts at the old text length, so this must come before the text is added.
        m_runs.push_back(StyledRun{m_text.size(), text.size(), style});
    }
    m_text += text;
}

void StyledText::append(const StyledText& other)
{
    for (const StyledRun& run : other.m_runs)
        append(other.m_text.mid(run.start, run.length), run.style);
}

std::optional<TextStyle> StyledText::styleAt(qsizetype index) const
{
    if (m_runs.empty())
        return std::nullopt;
    // Finds the first run starting after index; the one before it holds the index. With runs at 0
    // and 5, index 4 gives the first and 5 the second. An index past the end gets the last style,
    // a negative one the first.
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), index,
                               [](qsizetype value, const StyledRun& run) { return value < run.start; });
    if (it == m_runs.begin())
        return m_runs.front().style;
    return std::prev(it)->style;
}

} // namespace quorvane
