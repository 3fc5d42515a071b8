#include "media/textpreview/StyledText.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

const TextStyle kPlain{TextFont{}, QColor(Qt::gray), std::nullopt};

} // namespace

TEST(StyledText, LaterChangesOverrideEarlierOnesOnlyWhereTheyApply)
{
    StyledText text("abcdefghij", kPlain);
    text.setColor(2, 5, Qt::red);      // c..g
    text.setColor(4, 2, Qt::blue);     // e..f
    text.setFont(3, 1, TextFont{}.bold());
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
}

TEST(StyledText, RangesAreClippedAndEqualNeighboursMerge)
{
    StyledText text("abc", kPlain);
    text.setColor(-5, 100, Qt::red);
    text.setColor(10, 3, Qt::blue);
    text.setColor(1, -2, Qt::blue);
    ASSERT_EQ(text.runs().size(), 1u);
    EXPECT_EQ(text.runs().front().style.color, QColor(Qt::red));

    StyledText appended;
    appended.append("ab", kPlain);
    appended.append("", TextStyle{TextFont{}, Qt::red, std::nullopt});
    appended.append("cd", kPlain);
    EXPECT_EQ(appended.runs().size(), 1u);
    EXPECT_FALSE(StyledText().styleAt(0).has_value());
}
