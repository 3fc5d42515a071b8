/*
 * Checks that text built up by appending keeps one style per character, and that its list of runs
 * stays minimal. Runs must cover the text from index 0 without gaps or overlaps, and neighbours of
 * equal style become one run.
 */
#include "media/textpreview/StyledText.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

const TextStyle kPlain{TextFont{}, QColor(Qt::gray), std::nullopt};

} // namespace

TEST(StyledText, EachCharacterHasTheStyleItWasAppendedWith)
{
    const TextStyle red{TextFont{}, QColor(Qt::red), std::nullopt};
    const TextStyle redBold{TextFont{}.bold(), QColor(Qt::red), std::nullopt};
    const TextStyle blue{TextFont{}, QColor(Qt::blue), std::nullopt};
    StyledText text("ab", kPlain);
    text.append("c", red);
    text.append("d", redBold);
    text.append("ef", blue);
    StyledText tail("g", red);
    tail.append("hij", kPlain);
    text.append(tail);
    ASSERT_EQ(text.text(), QStringLiteral("abcdefghij"));
    // One letter per character: g is gray, r red, b blue. The groups gg, r, R, bb, r and ggg make
    // the six runs expected below.
    const QString expected = "ggrRbbrggg"; // R: red and bold
    for (qsizetype i = 0; i < text.text().size(); ++i) {
        const TextStyle style = *text.styleAt(i);
        const QChar c = expected[i];
        const QColor color = c == u'g' ? QColor(Qt::gray) : (c == u'b' ? QColor(Qt::blue) : QColor(Qt::red));
        EXPECT_EQ(style.color, color) << i;
        EXPECT_EQ(style.font.weight == TextFontWeight::Bold, c == u'R') << i;
    }
    qsizetype covered = 0;
    for (const StyledRun& run : text.runs()) {
        EXPECT_EQ(run.start, covered);
        covered += run.length;
    }
    EXPECT_EQ(covered, text.text().size());
    EXPECT_EQ(text.runs().size(), 6u);
}

TEST(StyledText, EqualNeighboursMerge)
{
    StyledText appended;
    appended.append("ab", kPlain);
    // An empty append must leave no run behind, or the red style would keep "ab" and "cd" from
    // merging.
    appended.append("", TextStyle{TextFont{}, Qt::red, std::nullopt});
    appended.append("cd", kPlain);
    EXPECT_EQ(appended.runs().size(), 1u);
    EXPECT_FALSE(StyledText().styleAt(0).has_value());
}
