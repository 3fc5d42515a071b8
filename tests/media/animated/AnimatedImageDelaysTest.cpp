/*
 * Checks how frame delays are read straight from GIF and WebP bytes, and how they are then turned
 * into playing times. storedDelays reports what the file says, in seconds and with zeros left in,
 * or nothing when the data cannot be used. effectiveDelay is the separate step that replaces
 * unusable values. The file tests build their images with external tools and are skipped without
 * them.
 */
#include "media/animated/AnimatedImageDelays.h"

#include "AnimatedFixtures.h"
#include "support/TempDir.h"

#include <QFile>

#include <cmath>
#include <limits>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class AnimatedImageDelaysTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        if (!hasTool("convert") || !hasTool("img2webp"))
            GTEST_SKIP() << "ImageMagick or img2webp is not installed";
        // The frames are made afresh for each test, since the temporary folder belongs to one
        // test.
        ASSERT_TRUE(makeColourFrames(path(), {QStringLiteral("red"), QStringLiteral("lime"), QStringLiteral("blue")}));
    }
};

TEST_F(AnimatedImageDelaysTest, GifDelaysAreReadPerFrame)
{
    ASSERT_TRUE(makeGif(path(), QStringLiteral("d.gif"),
                        {{QStringLiteral("red"), 2}, {QStringLiteral("lime"), 5}, {QStringLiteral("blue"), 0},
                         {QStringLiteral("red"), 1}, {QStringLiteral("lime"), 150}}));
    const auto delays = AnimatedImageDelays::storedDelays(readFileBytes(path("d.gif")));
    ASSERT_TRUE(delays);
    // GIF counts in hundredths of a second, so 2 gives 0.02 and 150 gives 1.5. The 0 and the 1
    // come back unchanged, as replacing them is left to effectiveDelay.
    const std::vector<double> expected{0.02, 0.05, 0.0, 0.01, 1.5};
    ASSERT_EQ(delays->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR((*delays)[i], expected[i], 1e-9) << "frame " << i;
}

TEST_F(AnimatedImageDelaysTest, WebpDurationsAreReadPerFrame)
{
    ASSERT_TRUE(makeWebp(path(), QStringLiteral("d.webp"),
                         {{QStringLiteral("red"), 80}, {QStringLiteral("lime"), 250}, {QStringLiteral("blue"), 5}}));
    const auto delays = AnimatedImageDelays::storedDelays(readFileBytes(path("d.webp")));
    ASSERT_TRUE(delays);
    ASSERT_EQ(delays->size(), 3u);
    // WebP counts in milliseconds: 80 gives 0.08. The 5 ms of the last frame is reported as
    // stored, too.
    EXPECT_NEAR((*delays)[0], 0.08, 1e-9);
    EXPECT_NEAR((*delays)[1], 0.25, 1e-9);
    EXPECT_NEAR((*delays)[2], 0.005, 1e-9);
}

TEST_F(AnimatedImageDelaysTest, StillImagesHaveOneFrameWithoutDelay)
{
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {QStringLiteral("red.png"), QStringLiteral("still.gif")}, path()));
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {QStringLiteral("red.png"), QStringLiteral("still.webp")}, path()));
    for (const char* name : {"still.gif", "still.webp"}) {
        const auto delays = AnimatedImageDelays::storedDelays(readFileBytes(path(QString::fromLatin1(name))));
        ASSERT_TRUE(delays) << name;
        // A readable still image gives one zero, which keeps it apart from unreadable data, where
        // there is no result.
        EXPECT_EQ(*delays, std::vector<double>{0.0}) << name;
    }
}

TEST_F(AnimatedImageDelaysTest, DamagedOrForeignDataIsNotTrusted)
{
    ASSERT_TRUE(makeGif(path(), QStringLiteral("d.gif"), {{QStringLiteral("red"), 7}, {QStringLiteral("lime"), 9}}));
    const QByteArray gif = readFileBytes(path("d.gif"));
    EXPECT_FALSE(AnimatedImageDelays::storedDelays(readFileBytes(path("red.png"))));
    EXPECT_FALSE(AnimatedImageDelays::storedDelays(QByteArray()));
    // A GIF header takes 13 bytes (6 of signature, 7 of screen description), so 12 are one too
    // few.
    EXPECT_FALSE(AnimatedImageDelays::storedDelays(gif.left(12)));
    // The length is passed because the literal contains zero bytes. The size field claims 16
    // bytes, but only the 4 of "WEBP" follow.
    EXPECT_FALSE(AnimatedImageDelays::storedDelays(QByteArray("RIFF\x10\0\0\0WEBP", 12)));
    // Cut anywhere: never more frames than there are, never a read past the end.
    for (qsizetype cut = 13; cut < gif.size(); ++cut) {
        const auto delays = AnimatedImageDelays::storedDelays(gif.left(cut));
        if (delays) {
            EXPECT_LE(delays->size(), 2u);
        }
    }
    // A colour-table size byte that claims more than there is.
    QByteArray lying = gif;
    // Byte 10 holds the table flag and size. With all bits set it claims 256 colours, which is 768
    // bytes.
    lying[10] = char(0xFF);
    const auto delays = AnimatedImageDelays::storedDelays(lying);
    EXPECT_TRUE(!delays || delays->size() <= 2u);
}

TEST(AnimatedImageDelays, TinyOrMissingDelaysPlayAtTheDefault)
{
    struct Case {
        double stored;
        double plays;
    };
    // The border lies between 0.01, which plays at 0.1, and 0.02, which is kept. NaN needs its own
    // case because it fails ordinary comparisons such as "less than", and an infinite delay would
    // stop the animation for good.
    const Case cases[] = {
        {0.0, 0.1}, {0.005, 0.1}, {0.01, 0.1}, {0.02, 0.02}, {0.05, 0.05}, {0.08, 0.08}, {1.5, 1.5},
        {-1.0, 0.1}, {std::numeric_limits<double>::quiet_NaN(), 0.1}, {std::numeric_limits<double>::infinity(), 0.1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(AnimatedImageDelays::effectiveDelay(c.stored), c.plays) << c.stored;
}

} // namespace
