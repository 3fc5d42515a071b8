#include "views/cards/CardContentVariants.h"

#include "models/QorCard.h"
#include "views/cards/CardSnapshot.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::CardContentVariants;

namespace {

struct DetailCase {
    double width;
    bool full;
    int maxPixel;
};

class CanvasDetailTest : public ::testing::TestWithParam<DetailCase> {};

TEST_P(CanvasDetailTest, ShareOfTheMainWindow)
{
    const auto request = canvasImageRequest(GetParam().width, 1920.0, 2.0);
    EXPECT_EQ(request.croppedFullImage, GetParam().full) << GetParam().width;
    EXPECT_EQ(request.maxPixel, GetParam().maxPixel) << GetParam().width;
}

INSTANTIATE_TEST_SUITE_P(Table, CanvasDetailTest,
                         ::testing::Values(DetailCase{800, true, 0}, DetailCase{768, false, 1024},
                                           DetailCase{288.001, false, 1024}, DetailCase{288, false, 512},
                                           DetailCase{96, false, 128}, DetailCase{10, false, 128}));

TEST(CanvasDetailTest, NoMainWindowMeans1920)
{
    EXPECT_TRUE(canvasImageRequest(800, std::nullopt, 1).croppedFullImage);
    EXPECT_EQ(canvasImageRequest(300, std::nullopt, 1).maxPixel, 512);
}

TEST(TextNoteTest, CornersFontsAndAlignment)
{
    EXPECT_DOUBLE_EQ(noteCornerRadius(2, QSizeF(200, 100)), 50);
    EXPECT_DOUBLE_EQ(noteCornerRadius(3, QSizeF(200, 100)), 0);
    EXPECT_DOUBLE_EQ(noteCornerRadius(0, QSizeF(200, 100)), 10);
    EXPECT_DOUBLE_EQ(noteCornerRadius(1, QSizeF(200, 100)), 25);
    EXPECT_DOUBLE_EQ(noteCornerRadius(9, QSizeF(200, 100)), 10);

    QorCard card;
    card.setCommentFontSize(14);
    EXPECT_DOUBLE_EQ(noteFont(card, 0.5).pointSizeF(), 7);
    card.setCommentIsBold(true);
    card.setCommentFontName(QStringLiteral("No Such Family"));
    EXPECT_TRUE(noteFont(card, 1).bold());

    EXPECT_EQ(noteAlignment(QStringLiteral("center")), Qt::AlignHCenter | Qt::AlignTop);
    EXPECT_EQ(noteAlignment(QStringLiteral("trailing")), Qt::AlignRight | Qt::AlignTop);
    EXPECT_EQ(noteAlignment(QString()), Qt::AlignLeft | Qt::AlignTop);
}

TEST(PreviewTransformTest, FlipThenRotateThenScaleThenOffset)
{
    const QRectF area(0, 0, 200, 100);
    // A point right of the centre: flipped to the left, turned a quarter clockwise
    // (to above the centre), doubled, then moved by the offset.
    const QTransform t = previewTransform(area, true, false, M_PI / 2, 2.0, QPointF(5, 0));
    const QPointF mapped = t.map(QPointF(110, 50));
    EXPECT_NEAR(mapped.x(), 105, 1e-9);
    EXPECT_NEAR(mapped.y(), 30, 1e-9);
}

TEST(PreviewImageTest, PixelPerfectAndGrey)
{
    QImage checker(2, 1, QImage::Format_ARGB32_Premultiplied);
    checker.setPixelColor(0, 0, Qt::red);
    checker.setPixelColor(1, 0, Qt::blue);
    QorCard card;
    QImage out(40, 20, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter painter(&out);
        paintPreviewImage(painter, QRectF(0, 0, 40, 20), checker, card, PreviewFitMode::fit, 1.0, {}, true);
    }
    EXPECT_EQ(out.pixelColor(19, 10), QColor(Qt::red)); // no blending at the seam
    EXPECT_EQ(out.pixelColor(20, 10), QColor(Qt::blue));

    card.setIsGrayscale(true);
    out.fill(Qt::transparent);
    {
        QPainter painter(&out);
        paintPreviewImage(painter, QRectF(0, 0, 40, 20), checker, card, PreviewFitMode::fit, 1.0, {}, true);
    }
    const QColor grey = out.pixelColor(5, 10);
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
}

TEST(PreviewBackgroundTest, PaletteFaintWhiteTextClear)
{
    auto palette = QorCard::create(CardType::palette, QByteArray("[]"));
    EXPECT_EQ(previewBackground(*palette, CardSnapshot::from(*palette, false)), QColor(255, 255, 255, 10));
    auto text = QorCard::create(CardType::text, QByteArray("x"));
    EXPECT_EQ(previewBackground(*text, CardSnapshot::from(*text, false)).alpha(), 0);
}

TEST(PreviewEditorConfigTest, LanguageZoomAndInsets)
{
    EditorConfig board;
    board.fontSize = 14;
    auto json = QorCard::create(CardType::text, {});
    json->setSourceFileName(QStringLiteral("data.json"));
    const EditorConfig config = previewEditorConfig(board, true, 1.5, *json, false);
    EXPECT_EQ(config.language, CodeLanguage::json);
    EXPECT_DOUBLE_EQ(config.fontSize, 21);
    EXPECT_TRUE(config.isEditable);
    EXPECT_DOUBLE_EQ(config.textInsetHorizontal, 70);
    EXPECT_DOUBLE_EQ(config.textInsetVertical, 30);

    auto unnamed = QorCard::create(CardType::text, {});
    EXPECT_EQ(previewEditorConfig(board, false, 1, *unnamed, false).language, CodeLanguage::plainText);
    EXPECT_EQ(previewEditorConfig(board, false, 1, *unnamed, true).language, CodeLanguage::markdown);
}

TEST(PreviewEditorSeedingTest, NeverOverUnsavedEditsOfTheSameVersion)
{
    EXPECT_TRUE(shouldSeedEditor(true, true));
    EXPECT_TRUE(shouldSeedEditor(false, false));
    EXPECT_FALSE(shouldSeedEditor(false, true));
}

TEST(PreviewTextPreparerTest, DecodesOffThreadAndDropsOlderRequests)
{
    PreviewTextPreparer preparer;
    std::vector<QString> texts;
    std::vector<PreparedMarkdown> pages;
    QObject::connect(&preparer, &PreviewTextPreparer::prepared, [&](const QString& text, PreparedMarkdown markdown) {
        texts.push_back(text);
        pages.push_back(markdown);
    });
    preparer.prepare(QByteArray("# old"), true);
    preparer.prepare(QByteArray("# new"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !texts.empty(); }, 10000));
    QTest::qWait(50);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], QStringLiteral("# new"));
    ASSERT_TRUE(pages[0]);
    EXPECT_TRUE(pages[0]->html.contains(QStringLiteral("<h1>new</h1>")));

    preparer.prepare(QByteArray("\xff\xfe broken"), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() == 2; }, 10000));
    EXPECT_TRUE(texts[1].isEmpty());
    EXPECT_FALSE(pages[1]);
}

} // namespace
