/*
 * Checks the background colour a preview gets for a card, the editor settings worked out from a
 * board's settings and a zoom, and the preparer that turns text bytes into a string and an
 * optional markdown page. The first two are plain calls on a card. The preparer reports later
 * through a signal, so its test has to run the event loop before it can look at a result.
 */
#include "views/cards/CardContentVariants.h"

#include "models/QorCard.h"
#include "views/cards/CardSnapshot.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::CardContentVariants;

namespace {

TEST(PreviewBackgroundTest, PaletteFaintWhiteTextClear)
{
    // An alpha of 10 out of 255 is about 4 percent white. For text the alpha alone is compared,
    // since a fully clear colour shows nothing whatever its other parts are.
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
    // The board's font size is multiplied by the zoom, 14 * 1.5 = 21, and the language follows the
    // ".json" in the card's file name.
    const EditorConfig config = previewEditorConfig(board, true, 1.5, *json, false);
    EXPECT_EQ(config.language, CodeLanguage::json);
    EXPECT_DOUBLE_EQ(config.fontSize, 21);
    EXPECT_TRUE(config.isEditable);
    EXPECT_DOUBLE_EQ(config.textInsetHorizontal, 70);
    EXPECT_DOUBLE_EQ(config.textInsetVertical, 30);

    // Without a file name the last argument alone decides between plain text and markdown.
    auto unnamed = QorCard::create(CardType::text, {});
    EXPECT_EQ(previewEditorConfig(board, false, 1, *unnamed, false).language, CodeLanguage::plainText);
    EXPECT_EQ(previewEditorConfig(board, false, 1, *unnamed, true).language, CodeLanguage::markdown);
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
    // Both requests go out before the event loop runs again, so the second one replaces the first
    // before anything can be delivered.
    preparer.prepare(QByteArray("# old"), true);
    preparer.prepare(QByteArray("# new"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !texts.empty(); }, 10000));
    // Waiting a little longer gives a stale report of "# old" the time to arrive; otherwise the
    // size check below could pass too early.
    QTest::qWait(50);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], QStringLiteral("# new"));
    ASSERT_TRUE(pages[0]);
    EXPECT_TRUE(pages[0]->html.contains(QStringLiteral("<h1>new</h1>")));

    // The bytes 0xFF and 0xFE never occur in valid UTF-8. The request still reports, with an empty
    // text, so a listener is not left waiting.
    preparer.prepare(QByteArray("\xff\xfe broken"), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() == 2; }, 10000));
    EXPECT_TRUE(texts[1].isEmpty());
    EXPECT_FALSE(pages[1]);
}

} // namespace
