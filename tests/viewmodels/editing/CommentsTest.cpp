/*
 * Exercises comment cards from creation through placement to width fitting. A comment is made
 * either at a point or for a target card; the second kind stays pending, with the target's id
 * stored, until alignCommentOnceIfNeeded() places it one last time. The width is fitted by a
 * separate call, which measures the text with the card's own font settings. Expected positions
 * follow from the comment's size, which in turn depends on the viewport width passed at creation,
 * so the numbers in the placement tests build on the size table in the first test.
 */
#include "EditingFixture.h"

#include "viewmodels/comments/CommentMetrics.h"

#include <QFontDatabase>

#include <cmath>
#include <numbers>

namespace quorvane::test {
namespace {

class CommentsTest : public EditingTest {
protected:
    CardPtr withText(const CardPtr& comment, const QString& text)
    {
        comment->setContent(text.toUtf8());
        return comment;
    }
};

TEST_F(CommentsTest, NewCommentSizesFollowTheViewportWidth)
{
    struct Case {
        std::optional<double> viewport;
        double width;
        double height;
        double fontSize;
    };
    // The widths fit a tenth of the viewport with a floor of 180: 1440 gives 144, raised to 180,
    // and 2560 gives 256. Height is a quarter of the width, and the font size is (height - 16) /
    // 1.2, so 64 gives 40. A viewport of 0 still counts as a number and lands on the floor, while
    // a missing, NaN or infinite one falls back to 240.
    const Case cases[] = {{1440.0, 180, 45, (45 - 16) / 1.2},
                          {2560.0, 256, 64, 40},
                          {0.0, 180, 45, (45 - 16) / 1.2},
                          {std::nullopt, 240, 60, (60 - 16) / 1.2},
                          {std::nan(""), 240, 60, (60 - 16) / 1.2},
                          {INFINITY, 240, 60, (60 - 16) / 1.2}};
    for (const auto& c : cases) {
        const auto card = vm->createCommentCard(std::optional<QPointF>(), c.viewport);
        EXPECT_DOUBLE_EQ(card->width(), c.width);
        EXPECT_DOUBLE_EQ(card->height(), c.height);
        EXPECT_DOUBLE_EQ(card->commentFontSize(), c.fontSize);
        EXPECT_EQ(card->commentTextColorHex(), QStringLiteral("#FFFFFF"));
        EXPECT_EQ(card->typeString(), QStringLiteral("comment"));
    }
}

TEST_F(CommentsTest, ACommentAtAPointIsCentredOnItAndInsertedOnce)
{
    const auto card = vm->createCommentCard(QPointF(500, 300), std::nullopt);
    // Without a viewport the comment is 240 x 60, so centring it on (500, 300) puts its corner at
    // 500 - 120 = 380 and 300 - 30 = 270.
    EXPECT_EQ(card->positionX(), 380);
    EXPECT_EQ(card->positionY(), 270);
    EXPECT_TRUE(vm->localThumbnailCardIDs().contains(card->id()));
    EXPECT_EQ(sounds.played, (std::vector<SoundEffect>{SoundEffect::cardCreated}));
    const auto added = usageSink->signalsNamed(QStringLiteral("card_added"));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_TRUE(vm->hasUnsavedChanges());
    // A comment made at a point has no target to align with, so nothing is left pending. Its
    // creation is not an undo step either.
    EXPECT_FALSE(card->commentAutoAlignPending());
    EXPECT_EQ(vm->canvasHistory().undoCount(), 0);

    // One unusable coordinate discards the whole point: y falls back to 0 as well, although 3 is a
    // valid number.
    const auto nowhere = vm->createCommentCard(QPointF(std::nan(""), 3), std::nullopt);
    EXPECT_EQ(nowhere->positionX(), 0);
    EXPECT_EQ(nowhere->positionY(), 0);
}

TEST_F(CommentsTest, ANewCommentStacksAboveEveryCardOnTheBoard)
{
    auto back = canvasCard(QStringLiteral("back"), CardType::image, {0, 0, 300, 300});
    auto front = canvasCard(QStringLiteral("front"), CardType::image, {0, 0, 300, 300});
    back->setOrderIndex(4);
    front->setOrderIndex(9);
    load();
    // A card brought forward in this session stands above the stored order.
    vm->bringToFront({back});
    const auto note = vm->createCommentCard(QPointF(150, 150), std::nullopt);
    // The stored order is one above the highest on the board, 9 + 1. The display order is a
    // separate value, so the comment must also pass the card just brought forward.
    EXPECT_EQ(note->orderIndex(), 10);
    EXPECT_GT(vm->displayOrder(*note), vm->displayOrder(*back));
    // The next one goes above the first.
    const auto aligned = vm->createCommentCard(front, std::nullopt);
    EXPECT_EQ(aligned->orderIndex(), 11);
    EXPECT_GT(vm->displayOrder(*aligned), vm->displayOrder(*note));
}

TEST_F(CommentsTest, AnAlignedCommentSitsOnTheTargetsRotatedBoundsAndAlignsOnce)
{
    auto upright = canvasCard(QStringLiteral("t"), CardType::image, {100, 200, 300, 100});
    auto turned = canvasCard(QStringLiteral("r"), CardType::image, {100, 200, 300, 100});
    turned->setRotation(std::numbers::pi / 2);
    load();
    const auto comment = vm->createCommentCard(upright, 1440.0);
    // The 180 x 45 comment is centred over the target and its bottom edge rests on the target's
    // top: x = 250 - 90 = 160, y = 200 - 45 = 155.
    EXPECT_EQ(comment->positionX(), 160);
    EXPECT_EQ(comment->positionY(), 155);
    EXPECT_EQ(comment->commentTargetID(), upright->id());
    EXPECT_TRUE(comment->commentAutoAlignPending());

    const auto onTurned = vm->createCommentCard(turned, 1440.0);
    EXPECT_NEAR(onTurned->positionY(), 100 - 45, 1e-9); // rotated bounds start at y = 100

    // A changed width shows that the alignment is worked out again: x becomes 250 - 150 = 100. The
    // call then clears both the pending flag and the target.
    comment->setWidth(300);
    vm->alignCommentOnceIfNeeded(comment);
    EXPECT_EQ(comment->positionX(), 100);
    EXPECT_EQ(comment->positionY(), 155);
    EXPECT_FALSE(comment->commentAutoAlignPending());
    EXPECT_FALSE(comment->commentTargetID());
    // If the comment were aligned a second time, a width of 100 would move it to x = 200. Staying
    // at 100 proves that later resizes leave it in place.
    comment->setWidth(100);
    vm->alignCommentOnceIfNeeded(comment);
    EXPECT_EQ(comment->positionX(), 100);
}

TEST_F(CommentsTest, AMissingTargetLeavesTheCommentPending)
{
    auto target = canvasCard(QStringLiteral("t"), CardType::image, {100, 200, 300, 100});
    load();
    const auto comment = vm->createCommentCard(target, std::nullopt);
    vm->moveCardsToTrash({target}, std::nullopt, clock.now());
    const double x = comment->positionX();
    // With the target in the trash there is nothing to align to. The comment keeps its position,
    // and also its flag and target id, so the alignment is not used up.
    vm->alignCommentOnceIfNeeded(comment);
    EXPECT_EQ(comment->positionX(), x);
    EXPECT_TRUE(comment->commentAutoAlignPending());
    EXPECT_EQ(comment->commentTargetID(), target->id());
}

TEST_F(CommentsTest, WidthFitsTheWidestLine)
{
    ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")));
    const auto comment = vm->createCommentCard(QPointF(0, 0), std::nullopt);
    comment->setCommentFontSize(16);
    vm->fitCommentCardWidth(comment); // empty text measures one space
    // The comment starts 240 wide, so the fit can shrink it too, but not below 60.
    EXPECT_EQ(comment->width(), 60);

    comment->setCommentFontName(QStringLiteral("DejaVu Sans"));
    comment->setCommentIsBold(true);
    // The longest line is in the middle, so measuring just the first or last line would give too
    // small a width.
    const QString text = QStringLiteral("short\na much longer second line of text\nmid");
    withText(comment, text);
    vm->fitCommentCardWidth(comment);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(16);
    font.setBold(true);
    const double widest = CommentMetrics::textWidth(QStringLiteral("a much longer second line of text"), font);
    // The text width is rounded up to a whole number before the fixed 16 + 8 is added. The
    // expected font repeats the card's family, size and bold, since each of them changes the
    // measured width.
    EXPECT_EQ(comment->width(), std::ceil(widest) + 16 + 8);
    EXPECT_GT(widest, CommentMetrics::textWidth(QStringLiteral("short"), font));
}

TEST_F(CommentsTest, AnUnknownFontMeasuresLikeTheSystemFontAndSizesStayPositive)
{
    const QString text = QStringLiteral("some words to measure");
    const QFont unknown = CommentMetrics::font(QStringLiteral("No Such Font 123"), 20, false, false);
    QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    system.setPointSizeF(20);
    EXPECT_EQ(CommentMetrics::textWidth(text, unknown), CommentMetrics::textWidth(text, system));
    // Sizes that are negative or NaN become 1.0, because QFont does not accept a point size of
    // zero or less.
    EXPECT_EQ(CommentMetrics::font(QString(), -5, false, false).pointSizeF(), 1.0);
    EXPECT_EQ(CommentMetrics::font(QString(), std::nan(""), false, false).pointSizeF(), 1.0);

    const auto comment = vm->createCommentCard(QPointF(0, 0), std::nullopt);
    withText(comment, text);
    // A font size of 0 can be stored on the card, so the fit has to cope with it and still give a
    // finite width of at least 60.
    comment->setCommentFontSize(0);
    vm->fitCommentCardWidth(comment);
    EXPECT_GE(comment->width(), 60);
    EXPECT_TRUE(std::isfinite(comment->width()));
}

TEST_F(CommentsTest, OtherKindsAreNeitherFittedNorAligned)
{
    auto image = canvasCard(QStringLiteral("i"), CardType::image, {0, 0, 123, 50});
    load();
    vm->fitCommentCardWidth(image);
    vm->alignCommentOnceIfNeeded(image);
    EXPECT_EQ(image->width(), 123);
}

} // namespace
} // namespace quorvane::test
