/*
 * These tests cover how a card interprets its content bytes as text or as a palette, which of its
 * addresses count as web addresses, and whether reading a saved card leaves the bytes in memory.
 * Reads and writes are guarded by the card's type, and a refused write must leave both the content
 * and the updated date alone. Text access also needs the card to be inserted into a context,
 * whereas palette access works on a loose card. The tests backdate a card before writing to it, so
 * that a moved date can be told from an untouched one.
 */
#include "ModelsTestSupport.h"
#include "models/QorCard.h"


#include <functional>

namespace quorvane::test {
namespace {

using QorCardContent = BoardStoreTest;

TEST_F(QorCardContent, TextNeedsAContextAndATextKind)
{
    auto loose = QorCard::create(CardType::text, "hello");
    // Before insertion, reading gives nothing and writing is silently ignored, even though the
    // bytes themselves are there.
    EXPECT_EQ(loose->stringContent(), std::nullopt);
    loose->setStringContent(QStringLiteral("changed"));
    EXPECT_EQ(loose->content(), QByteArray("hello"));

    auto comment = QorCard::create(CardType::comment, "note");
    const QDateTime old = QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC);
    comment->setUpdatedAt(old);
    context->insert(comment);
    EXPECT_EQ(comment->stringContent(), QStringLiteral("note"));
    // Writing no value is not a way to clear the text: the bytes and the updated date both stay.
    comment->setStringContent(std::nullopt);
    EXPECT_EQ(comment->content(), QByteArray("note"));
    EXPECT_EQ(comment->updatedAt(), old);
    comment->setStringContent(QStringLiteral("Grüße ✓"));
    EXPECT_EQ(comment->content(), QStringLiteral("Grüße ✓").toUtf8());
    // The text is stored as plain UTF-8 with no byte order mark in front.
    EXPECT_FALSE(comment->content().startsWith("\xEF\xBB\xBF"));
    EXPECT_GT(comment->updatedAt(), old);

    auto image = QorCard::create(CardType::image, "abc");
    context->insert(image);
    // An image card has bytes and a context, but its kind is not text, so both directions are
    // refused.
    EXPECT_EQ(image->stringContent(), std::nullopt);
    image->setStringContent(QStringLiteral("x"));
    EXPECT_EQ(image->content(), QByteArray("abc"));

    // The byte C3 opens a two-byte UTF-8 sequence, and 28 cannot continue it. Invalid text is
    // reported as no value, not as a string with replacement characters.
    auto broken = QorCard::create(CardType::text, QByteArray("\xC3\x28 invalid"));
    context->insert(broken);
    EXPECT_EQ(broken->stringContent(), std::nullopt);
}

TEST_F(QorCardContent, TextIsReadAfterAReload)
{
    context->insert(QorCard::create(CardType::text, "stored text"));
    saveAndReopen();
    // Reopening replaces both the container and the context, so the card has to be fetched again
    // through the new context.
    auto cards = context->fetch<QorCard>();
    ASSERT_EQ(cards->size(), 1u);
    EXPECT_EQ(cards->front()->stringContent(), QStringLiteral("stored text"));
}

TEST(QorCardPalette, ReadsOnlyArraysOfStringsOfPaletteCards)
{
    // The whole array is rejected if one element is not a string: the 5 discards the valid colour
    // before it as well. A bare string, an object, empty bytes and broken JSON all read as an
    // empty palette.
    const std::pair<QByteArray, QStringList> cases[] = {
        {"[\"#EF4444\",\"#00FF00\"]", {"#EF4444", "#00FF00"}},
        {"[\"#EF4444\",5]", {}},
        {"[]", {}},
        {"", {}},
        {"{\"a\":1}", {}},
        {"\"#EF4444\"", {}},
        {"not json", {}},
    };
    for (const auto& [bytes, colors] : cases) {
        auto card = QorCard::create(CardType::palette, bytes);
        EXPECT_EQ(card->paletteColors(), colors) << bytes.constData();
        EXPECT_EQ(card->content(), bytes); // reading never changes the card
    }
    auto image = QorCard::create(CardType::image, "[\"#EF4444\"]");
    EXPECT_TRUE(image->paletteColors().isEmpty());
    auto unknown = QorCard::create(CardType::palette, "[\"#EF4444\"]");
    // The type string is matched with its case, so the capital P makes the card something other
    // than a palette card and its valid JSON is not read.
    unknown->setTypeString(QStringLiteral("Palette"));
    EXPECT_TRUE(unknown->paletteColors().isEmpty());
}

TEST(QorCardPalette, WritesCompactJsonAndMovesUpdatedAt)
{
    const QDateTime old = QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC);
    auto card = QorCard::create(CardType::palette, "[]");
    card->setUpdatedAt(old);
    card->setPaletteColors({"#EF4444"});
    EXPECT_EQ(card->content(), QByteArray("[\"#EF4444\"]"));
    // Two brackets, two quotes and the seven characters of the colour make 11 bytes, which leaves
    // no room for spaces or a line break.
    EXPECT_EQ(card->content().size(), 11);
    EXPECT_GT(card->updatedAt(), old);
    // Order and duplicates survive the round trip, entries are not checked for being colours, and
    // quotes inside an entry are escaped.
    card->setPaletteColors({"#EF4444", "#EF4444", "odd \"text\""});
    EXPECT_EQ(card->paletteColors(), (QStringList{"#EF4444", "#EF4444", "odd \"text\""}));
    // The date is set back again because the earlier write has already moved it; emptying the
    // palette must count as an edit of its own.
    card->setUpdatedAt(old);
    card->setPaletteColors({});
    EXPECT_EQ(card->content(), QByteArray("[]"));
    EXPECT_GT(card->updatedAt(), old);

    auto image = QorCard::create(CardType::image, "pixels");
    image->setUpdatedAt(old);
    image->setPaletteColors({"#EF4444"});
    EXPECT_EQ(image->content(), QByteArray("pixels"));
    EXPECT_EQ(image->updatedAt(), old);
}

TEST(QorCardWebAddresses, OnlyHttpAndHttpsCount)
{
    // The scheme is compared without regard to case. Text without a scheme is refused rather than
    // completed, so example.com/page does not count.
    const std::pair<std::optional<QString>, bool> cases[] = {
        {QStringLiteral("https://example.com/a.png"), true},
        {QStringLiteral("HTTPS://example.com/a.png"), true},
        {QStringLiteral("http://example.com"), true},
        {QStringLiteral("ftp://example.com/file"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("data:image/png;base64,AAAA"), false},
        {QStringLiteral("example.com/page"), false},
        {QStringLiteral(""), false},
        {std::nullopt, false},
    };
    for (const auto& [text, valid] : cases) {
        auto card = QorCard::create(CardType::image, {});
        card->setSourceURLString(text);
        EXPECT_EQ(card->sourceURL().has_value(), valid) << text.value_or(QStringLiteral("<none>")).toStdString();
        // The source address is cleared before the page address is set, so each getter is tested
        // on its own field.
        card->setSourceURLString(std::nullopt);
        card->setCapturedPageURLString(text);
        EXPECT_EQ(card->capturedPageURL().has_value(), valid);
    }
    auto both = QorCard::create(CardType::image, {});
    both->setSourceURLString(QStringLiteral("https://source.example/img.jpg"));
    both->setCapturedPageURLString(QStringLiteral("https://page.example/"));
    EXPECT_EQ(both->infoPanelSourceURLString(), QStringLiteral("https://source.example/img.jpg"));
    // The source address comes first, but only when it is a web address; an ftp one is skipped in
    // favour of the page. With neither usable the result is no value, not the raw ftp text.
    both->setSourceURLString(QStringLiteral("ftp://source.example/img.jpg"));
    EXPECT_EQ(both->infoPanelSourceURLString(), QStringLiteral("https://page.example/"));
    both->setCapturedPageURLString(std::nullopt);
    EXPECT_EQ(both->infoPanelSourceURLString(), std::nullopt);
}

using QorCardPayload = TempDirTest;

TEST_F(QorCardPayload, PayloadReadsOfSavedCardsKeepNoBytes)
{
    // Each payload reader, on a card whose bytes are only in the store: the
    // value comes back and the card still holds nothing.
    struct Case {
        const char* name;
        CardType type;
        QByteArray bytes;
        std::function<bool(const QorCard&)> readsRight;
    };
    const Case cases[] = {
        {"text", CardType::text, "some text",
         [](const QorCard& c) { return c.stringContent() == QStringLiteral("some text"); }},
        {"palette", CardType::palette, R"(["#EF4444"])",
         [](const QorCard& c) { return c.paletteColors() == QStringList{"#EF4444"}; }},
    };
    auto opened = ModelContainer::open(path(QStringLiteral("payload/Quorvane.store")));
    ASSERT_TRUE(opened.ok());
    ModelContext* context = opened.value()->mainContext();
    for (const Case& c : cases) {
        auto card = QorCard::create(c.type, c.bytes);
        context->insert(card);
        ASSERT_TRUE(context->save().ok());
        // This is the precondition of the check below: if the bytes were still held after the
        // save, a correct read would prove nothing about fetching them from the store.
        ASSERT_FALSE(card->values().contentLoaded) << c.name;
        EXPECT_TRUE(c.readsRight(*card)) << c.name;
        EXPECT_FALSE(card->values().contentLoaded) << c.name << ": the read kept the bytes";
    }
}

} // namespace
} // namespace quorvane::test
