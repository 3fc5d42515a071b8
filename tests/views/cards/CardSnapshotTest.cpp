/*
 * Checks what a snapshot derives from a card: whether an image counts as animated, whether a text
 * counts as markdown, and which size and ratios the views get. Each test builds a card, sets the
 * few stored values it is about, and reads the result of CardSnapshot::from. The markdown rule is
 * also compared with the one the text preview cache uses, because the two have to agree.
 */
#include "views/cards/CardSnapshot.h"

#include "media/textpreview/TextPreviewCache.h"
#include "models/QorCard.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// One row of the table. An empty name or path means that the card's own value is left as it was
// created.
struct AnimatedCase {
    const char* label;
    bool flagged;
    const char* name;
    const char* path;
    bool animated;
};

class SnapshotAnimatedTest : public ::testing::TestWithParam<AnimatedCase> {};

TEST_P(SnapshotAnimatedTest, NeedsFlagAndAnimatedExtension)
{
    const AnimatedCase& c = GetParam();
    auto card = QorCard::create(CardType::image, {});
    card->setIsAnimatedImage(c.flagged);
    // The setter is skipped for an empty string, so the row tests a card without a name and not
    // one whose name was set to nothing.
    if (*c.name)
        card->setSourceFileName(QString::fromLatin1(c.name));
    if (*c.path)
        card->setSourceFilePath(QString::fromLatin1(c.path));
    EXPECT_EQ(CardSnapshot::from(*card, false).isAnimatedImage, c.animated) << c.label;
}

// The flag and the extension are both needed, and letter case does not matter. In the last row the
// name "clip" has no extension, so the path's ".WEBP" decides.
INSTANTIATE_TEST_SUITE_P(Table, SnapshotAnimatedTest,
                         ::testing::Values(AnimatedCase{"upper-case gif flagged", true, "PHOTO.GIF", "", true},
                                           AnimatedCase{"gif not flagged", false, "photo.gif", "", false},
                                           AnimatedCase{"flagged png", true, "clip.png", "", false},
                                           AnimatedCase{"webp only in the path", true, "clip", "/m/A.WEBP", true}));

TEST(CardSnapshotTest, VideoTakesMediaSizePerSide)
{
    auto card = QorCard::create(CardType::video, {});
    card->setWidth(320);
    card->setHeight(180);
    // Each side falls back by itself. The media width of 0 is unusable, so the card's 320 is
    // taken, while the media height of 1080 replaces 180. The ratio of about 0.296 also comes
    // through the clamped field unchanged.
    card->setOriginalWidth(0);
    card->setOriginalHeight(1080);
    const CardSnapshot snap = CardSnapshot::from(*card, false);
    EXPECT_DOUBLE_EQ(snap.width, 320);
    EXPECT_DOUBLE_EQ(snap.height, 1080);
    EXPECT_DOUBLE_EQ(snap.aspectRatio, 320.0 / 1080.0);
    EXPECT_DOUBLE_EQ(snap.clampedRatio, 320.0 / 1080.0);
}

TEST(CardSnapshotTest, ZeroHeightGivesRatioOfWidth)
{
    auto card = QorCard::create(CardType::image, {});
    card->setWidth(240);
    // A height of 0 must not reach the division as it is. The expected ratio is what a height of 1
    // gives, 240 / 1.
    card->setHeight(0);
    EXPECT_DOUBLE_EQ(CardSnapshot::from(*card, false).aspectRatio, 240.0);
}

TEST(CardSnapshotTest, MarkdownByNameOnly)
{
    auto named = QorCard::create(CardType::text, QByteArray("# hi"));
    named->setSourceFileName(QStringLiteral("notes.MD"));
    EXPECT_TRUE(CardSnapshot::from(*named, false).isMarkdown);

    // The path ends in ".md", but the name "notes" is what counts. This differs from the animated
    // check, which does look at the path.
    auto pathOnly = QorCard::create(CardType::text, QByteArray("# hi"));
    pathOnly->setSourceFileName(QStringLiteral("notes"));
    pathOnly->setSourceFilePath(QStringLiteral("/tmp/notes.md"));
    EXPECT_FALSE(CardSnapshot::from(*pathOnly, false).isMarkdown);
}

TEST(CardSnapshotTest, ATextWithoutAFileNameIsMarkdownByTheRuleOfItsGridPicture)
{
    struct Row {
        const char* text;
        bool markdown;
    };
    // Blank lines and spaces before the heading are allowed. The "#" needs a space and then some
    // text after it, and it has to come first in the text.
    for (const Row& row : {Row{"# Heading\nbody", true}, Row{"\n  # Heading", true}, Row{"#Heading", false},
                           Row{"plain # text", false}, Row{"# ", false}, Row{"", false}}) {
        auto card = QorCard::create(CardType::text, QByteArray(row.text));
        // The result may hold no text, so it is tested before it is dereferenced below.
        const auto text = TextPreviewCache::previewText(card->content());
        // Both rules are held against the same expected value, so a change to just one of them
        // fails here.
        EXPECT_EQ(text && TextPreviewCache::isMarkdown(*text, std::nullopt), row.markdown) << row.text;
        EXPECT_EQ(CardSnapshot::from(*card, false).isMarkdown, row.markdown) << row.text;
    }
    // A file name decides alone.
    auto named = QorCard::create(CardType::text, QByteArray("# Heading"));
    named->setSourceFileName(QStringLiteral("notes.txt"));
    EXPECT_FALSE(CardSnapshot::from(*named, false).isMarkdown);
}

TEST(CardSnapshotTest, CompactFlagReachesTheGridRatio)
{
    auto card = QorCard::create(CardType::image, {});
    card->setWidth(300);
    card->setHeight(100);
    // The plain ratio is 300 / 100 = 3, which is cut to 1.5 in the normal grid and to 1.0 in the
    // compact one.
    EXPECT_DOUBLE_EQ(CardSnapshot::from(*card, false).clampedRatio, 1.5);
    EXPECT_DOUBLE_EQ(CardSnapshot::from(*card, true).clampedRatio, 1.0);
}

} // namespace
