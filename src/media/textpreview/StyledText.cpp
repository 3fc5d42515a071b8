#include "media/textpreview/StyledText.h"

#include <QFontDatabase>

#include <algorithm>

namespace quorvane {

namespace {

const QString& proportionalFamily()
{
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
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    switch (weight) {
    case TextFontWeight::Regular: font.setWeight(QFont::Normal); break;
    case TextFontWeight::Semibold: font.setWeight(QFont::DemiBold); break;
    case TextFontWeight::Bold: font.setWeight(QFont::Bold); break;
    }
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
    if (!m_runs.empty() && m_runs.back().style == style) {
        m_runs.back().length += text.size();
    } else {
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
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), index,
                               [](qsizetype value, const StyledRun& run) { return value < run.start; });
    if (it == m_runs.begin())
        return m_runs.front().style;
    return std::prev(it)->style;
}

std::size_t StyledText::splitAt(qsizetype position)
{
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), position,
                               [](qsizetype value, const StyledRun& run) { return value < run.start; });
    if (it == m_runs.begin())
        return 0;
    const std::size_t index = static_cast<std::size_t>(std::prev(it) - m_runs.begin());
    StyledRun& run = m_runs[index];
    if (run.start == position)
        return index;
    if (position >= run.start + run.length)
        return index + 1;
    StyledRun tail{position, run.start + run.length - position, run.style};
    run.length = position - run.start;
    m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(index) + 1, tail);
    return index + 1;
}

template <typename Change>
void StyledText::modify(qsizetype start, qsizetype length, Change change)
{
    const qsizetype begin = std::clamp<qsizetype>(start, 0, m_text.size());
    const qsizetype end = std::clamp<qsizetype>(start + std::max<qsizetype>(length, 0), begin, m_text.size());
    if (begin == end)
        return;
    const std::size_t first = splitAt(begin);
    const std::size_t last = splitAt(end);
    for (std::size_t i = first; i < last; ++i)
        change(m_runs[i].style);
    mergeNeighbours();
}

void StyledText::mergeNeighbours()
{
    if (m_runs.size() < 2)
        return;
    std::vector<StyledRun> merged;
    merged.reserve(m_runs.size());
    for (StyledRun& run : m_runs) {
        if (!merged.empty() && merged.back().style == run.style)
            merged.back().length += run.length;
        else
            merged.push_back(std::move(run));
    }
    m_runs = std::move(merged);
}

void StyledText::setColor(qsizetype start, qsizetype length, const QColor& color)
{
    modify(start, length, [&](TextStyle& style) { style.color = color; });
}

void StyledText::setFont(qsizetype start, qsizetype length, const TextFont& font)
{
    modify(start, length, [&](TextStyle& style) { style.font = font; });
}

} // namespace quorvane
