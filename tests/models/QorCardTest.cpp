/*
 * Pins down what a card record holds, from its defaults in memory to its columns in the SQLite
 * file. The first tests work on cards without a store and cover default values, the reading of the
 * kind text and the fields that are kept in memory. The store tests then insert cards through the
 * context, save, and compare what a fetch, a rollback or a plain SQLite connection shows. Two
 * rules run through them: the kind is worked out from the stored text, and media bytes stay unread
 * until content is asked for.
 */
#include "ModelsTestSupport.h"
#include "models/QorCard.h"


#include <sqlite3.h>

#include <tuple>

namespace quorvane::test {
namespace {

TEST(QorCardRecord, ANewCardHasTheDeclaredDefaults)
{
    // Read before the card is made, so that a creation time taken during create can't be earlier
    // than it.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    auto card = QorCard::create(CardType::video, QByteArray());
    EXPECT_EQ(card->typeString(), QStringLiteral("video"));
    EXPECT_EQ(card->type(), CardType::video);
    EXPECT_TRUE(card->content().isEmpty());
    EXPECT_TRUE(card->name().isEmpty());
    // The default is -1 because 0 is a valid folder number; a default of 0 would put new cards in
    // a real folder.
    EXPECT_EQ(card->folderID(), -1);
    EXPECT_EQ(card->positionX(), 0);
    EXPECT_EQ(card->positionY(), 0);
    EXPECT_EQ(card->width(), 150);
    EXPECT_EQ(card->height(), 150);
    EXPECT_EQ(card->rotation(), 0);
    EXPECT_EQ(card->cropX(), 0);
    EXPECT_EQ(card->cropY(), 0);
    EXPECT_EQ(card->cropWidth(), 1);
    EXPECT_EQ(card->cropHeight(), 1);
    EXPECT_EQ(card->commentFontSize(), 16);
    EXPECT_EQ(card->commentTextColorHex(), QStringLiteral("#000000"));
    EXPECT_EQ(card->commentAlignment(), QStringLiteral("leading"));
    EXPECT_EQ(card->commentCornerStyle(), 0);
    EXPECT_EQ(card->sourceDimensionsText(), QStringLiteral("-"));
    EXPECT_EQ(card->sourceFileSizeText(), QStringLiteral("0 bytes"));
    EXPECT_TRUE(card->sourceFileExtension().isEmpty());
    EXPECT_FALSE(card->lastAccessedAt() || card->trashedAt() || card->sourceCreatedAt() || card->sourceModifiedAt());
    EXPECT_FALSE(card->parentID() || card->commentTargetID() || card->sourceFileName() || card->sourceFilePath());
    EXPECT_GE(card->createdAt(), before);
    // A new card must not look as if it was modified after its creation; equal times pass.
    EXPECT_GE(card->createdAt(), card->updatedAt());
    EXPECT_EQ(card->createdAt().timeSpec(), Qt::UTC);
    EXPECT_FALSE(card->isPlaceholder() || card->isLoading() || card->originalIsFallback());
    EXPECT_EQ(card->totalItems() + card->loadedItems(), 0);
    EXPECT_EQ(card->fallbackWidth() + card->fallbackHeight(), 0);
    EXPECT_EQ(card->modelContext(), nullptr);
    // Two cards made with the same arguments must still get different ids.
    EXPECT_NE(QorCard::create(CardType::video, {})->id(), card->id());
    EXPECT_FALSE(card->id().isNull());
}

// No trimming and no case folding: "Image" and " image" are unknown texts, and type() answers text
// for them. The original text is kept, so an unknown kind survives in the record.
TEST(QorCardRecord, TheKindIsReadExactly)
{
    const std::pair<const char*, CardType> cases[] = {
        {"image", CardType::image}, {"text", CardType::text},       {"comment", CardType::comment},
        {"video", CardType::video}, {"group", CardType::group},     {"palette", CardType::palette},
        {"", CardType::text},       {"sticker", CardType::text},    {"Image", CardType::text},
        {" image", CardType::text}, {"PALETTE", CardType::text},
    };
    auto card = std::make_shared<QorCard>();
    for (const auto& [text, kind] : cases) {
        card->setTypeString(QString::fromUtf8(text));
        EXPECT_EQ(card->type(), kind) << text;
        EXPECT_EQ(card->typeString(), QString::fromUtf8(text)); // never rewritten
    }
    // Catches a kind that was added to the enum list but whose text can't be read back.
    for (CardType kind : allCardTypes)
        EXPECT_EQ(cardTypeFromString(toString(kind)), kind);
    // The parser reports an unknown text as nullopt; falling back to the text kind is left to
    // type().
    EXPECT_FALSE(cardTypeFromString(QStringLiteral("Video")).has_value());
}

TEST(QorCardRecord, InMemoryValuesReadBackWhatWasWrittenEachApart)
{
    // Each written alone, then back to its default, then again beside the
    // others: no value takes or loses another's.
    auto card = QorCard::create(CardType::image, QByteArray());
    // Reads the six values together, so that one comparison also notices a setter that disturbs a
    // neighbouring value.
    const auto all = [&card] {
        return std::make_tuple(card->isLoading(), card->totalItems(), card->loadedItems(), card->originalIsFallback(),
                               card->fallbackWidth(), card->fallbackHeight());
    };
    EXPECT_EQ(all(), std::make_tuple(false, qint64(0), qint64(0), false, 0.0, 0.0));
    // Writing a default to an untouched card must leave the whole set at its defaults.
    card->setFallbackHeight(0);
    card->setIsLoading(false);
    EXPECT_EQ(all(), std::make_tuple(false, qint64(0), qint64(0), false, 0.0, 0.0));
    card->setLoadedItems(3);
    EXPECT_EQ(all(), std::make_tuple(false, qint64(0), qint64(3), false, 0.0, 0.0));
    card->setLoadedItems(0);
    // A negative fraction has to come back unchanged, so the value is neither clamped at zero nor
    // rounded.
    card->setFallbackHeight(-2.5);
    EXPECT_EQ(all(), std::make_tuple(false, qint64(0), qint64(0), false, 0.0, -2.5));
    card->setIsLoading(true);
    card->setTotalItems(12);
    card->setLoadedItems(5);
    card->setOriginalIsFallback(true);
    card->setFallbackWidth(640);
    card->setFallbackHeight(480);
    EXPECT_EQ(all(), std::make_tuple(true, qint64(12), qint64(5), true, 640.0, 480.0));
    // Clearing the two flags must leave the counts and sizes in place.
    card->setIsLoading(false);
    card->setOriginalIsFallback(false);
    EXPECT_EQ(all(), std::make_tuple(false, qint64(12), qint64(5), false, 640.0, 480.0));
}

TEST(QorCardRecord, SchemaListsTheFiftyFiveFieldsInOrder)
{
    const QStringList expected = {
        "id", "typeString", "content", "createdAt", "updatedAt", "lastAccessedAt", "positionX", "positionY", "width",
        "height", "isGrayscale", "isLocked", "isFlippedHorizontal", "isFlippedVertical", "rotation", "originalWidth",
        "originalHeight", "parentID", "groupColorHex", "commentTargetID", "commentAutoAlignPending", "commentFontSize",
        "commentFontName", "commentIsBold", "commentIsItalic", "commentIsUnderline", "commentTextColorHex",
        "commentBackgroundColorHex", "commentCornerStyle", "commentAlignment", "orderIndex", "folderID", "trashedAt",
        "cropX", "cropY", "cropWidth", "cropHeight", "backgroundColorHex", "isAnimatedImage", "isPinned",
        "sourceFileName", "sourceFilePath", "originalLocalFilePath", "sourceFileExtension", "sourceDimensionsText",
        "sourcePixelWidth", "sourcePixelHeight", "sourceFileSizeBytes", "sourceFileSizeText", "sourceCreatedAt",
        "sourceModifiedAt", "sourceURLString", "capturedPageURLString", "name", "note"};
    QStringList names;
    int external = 0;
    // Adding up the flags gives the number of fields marked external. A total of 1, together with
    // the flag on index 2, shows that content is the sole one: id is 0, typeString 1, content 2.
    for (const auto& field : QorCard::entityInfo().fields) {
        names << field.name;
        external += field.external ? 1 : 0;
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(external, 1);
    EXPECT_TRUE(QorCard::entityInfo().fields[2].external);
}

using QorCardStore = BoardStoreTest;

TEST_F(QorCardStore, AFetchedCardShowsItsStoredValuesAndFreshTransientFields)
{
    auto card = QorCard::create(CardType::palette, QByteArray("[\"#EF4444\"]"));
    card->setWidth(320);
    // Zero differs from the default of -1, so a write that got lost on the way to the store would
    // show.
    card->setFolderID(0);
    card->setName(QStringLiteral("Sunset"));
    // The odd 123 milliseconds reveal a store that rounds times to whole seconds.
    card->setTrashedAt(QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC));
    card->setCommentTargetID(QUuid::createUuid());
    card->setIsPinned(true);
    card->setIsPlaceholder(true);
    card->setTotalItems(12);
    card->setFallbackWidth(99);
    context->insert(card);
    // The snapshot is taken first, because the test gives up its own card before reopening the
    // store and needs something to compare with.
    const QorCard::Values saved = card->valuesWithContent();
    card.reset();
    saveAndReopen();

    auto cards = context->fetch<QorCard>();
    ASSERT_TRUE(cards.ok());
    ASSERT_EQ(cards->size(), 1u);
    const auto& fetched = cards->front();
    const QorCard::Values read = fetched->valuesWithContent();
    EXPECT_EQ(read.id, saved.id);
    EXPECT_EQ(read.width, 320);
    EXPECT_EQ(read.folderID, 0);
    EXPECT_EQ(read.name, QStringLiteral("Sunset"));
    EXPECT_EQ(read.trashedAt, saved.trashedAt);
    EXPECT_EQ(read.commentTargetID, saved.commentTargetID);
    EXPECT_EQ(read.createdAt, saved.createdAt);
    EXPECT_EQ(read.updatedAt, saved.updatedAt);
    EXPECT_TRUE(read.isPinned);
    EXPECT_EQ(read.content, saved.content);
    EXPECT_EQ(fetched->type(), CardType::palette);
    // The three values set before the insert are back at their defaults: they are not among the
    // schema fields, so they end with the object.
    EXPECT_FALSE(fetched->isPlaceholder());
    EXPECT_EQ(fetched->totalItems(), 0);
    EXPECT_EQ(fetched->fallbackWidth(), 0);
}

TEST_F(QorCardStore, TheKindFollowsTheStoredTextWhenAWriteIsRolledBack)
{
    auto card = QorCard::create(CardType::image, {});
    context->insert(card);
    // The save gives the rollback a state to return to, with "image" as the stored text.
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(card->type(), CardType::image);
    card->setTypeString(QStringLiteral("group"));
    EXPECT_EQ(card->type(), CardType::group);
    // The rollback restores the text without going through setTypeString. A kind remembered by
    // that setter would still say group here.
    context->rollback();
    EXPECT_EQ(card->typeString(), QStringLiteral("image"));
    EXPECT_EQ(card->type(), CardType::image);
}

// A caller that wants a rename to count as an update has to set updatedAt itself.
TEST_F(QorCardStore, WritingANameLeavesUpdatedAtAlone)
{
    auto card = QorCard::create(CardType::image, {});
    context->insert(card);
    const QDateTime updated = QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC);
    card->setUpdatedAt(updated);
    card->setName(QStringLiteral("Renamed"));
    EXPECT_EQ(card->updatedAt(), updated);
}

TEST_F(QorCardStore, LoadingABoardDoesNotReadMediaBytes)
{
    // Each card is filled with its own byte value, so that mixed-up contents can be told apart
    // later.
    for (int i = 0; i < 20; ++i)
        context->insert(QorCard::create(CardType::image, QByteArray(50000, char(i))));
    saveAndReopen();
    auto cards = context->fetch<QorCard>();
    ASSERT_TRUE(cards.ok());
    ASSERT_EQ(cards->size(), 20u);
    for (const auto& card : *cards) {
        // The size must be known while the bytes are still unloaded, so a board can report sizes
        // without reading its media.
        EXPECT_FALSE(card->values().contentLoaded);
        EXPECT_EQ(card->contentByteCount(), 50000);
    }
    // Asking for content brings in the bytes. Finding value 7 at index 7 also shows that the cards
    // came back in the order they were inserted.
    EXPECT_EQ(cards->at(7)->content(), QByteArray(50000, char(7)));
}

TEST_F(QorCardStore, BoardTablesAreReadableWithTheSqliteTool)
{
    context->insert(QorCard::create(CardType::text, "hello"));
    ASSERT_TRUE(context->save().ok());
    sqlite3* db = nullptr;
    // A second connection sees just what was committed, and read-only mode keeps it from creating
    // or changing the file.
    ASSERT_EQ(sqlite3_open_v2(storePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Returns the first column of each row as text. SQL that can't be prepared leaves the
    // statement null, the loop ends at once and the empty list fails the comparison.
    auto column = [db](const char* sql) {
        QStringList out;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // The pointer is valid only until the next step, so the text is copied into a QString
            // right away. SQL NULL arrives as a null pointer and gets a marker of its own, apart
            // from empty text.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            out << (text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
        }
        sqlite3_finalize(statement);
        return out;
    };
    const QStringList tables = column("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid");
    // The record tables in schema order (their companions may sit between).
    const QStringList records{"QorCard", "CanvasMetadata", "BoardPreferences", "ExplorerFolder"};
    QStringList listed = tables;
    // Dropping the other tables keeps the order of the rest, so one comparison checks both
    // presence and order.
    listed.removeIf([&records](const QString& table) { return !records.contains(table); });
    EXPECT_EQ(listed, records);
    // One column more than the 55 fields in the schema list.
    EXPECT_EQ(column("SELECT COUNT(*) FROM pragma_table_info('QorCard')"), QStringList{"56"});
    // Rows come in column order, not in the order of the IN list, so commentAlignment precedes
    // folderID. The defaults are SQL text, which is why 'leading' keeps its quotes.
    EXPECT_EQ(column("SELECT dflt_value FROM pragma_table_info('QorCard') WHERE name IN ('width', 'folderID', "
                     "'commentAlignment') ORDER BY cid"),
              (QStringList{"150", "'leading'", "-1"}));
    // The content column gives 5, the byte count of "hello", in place of the bytes. Joining with a
    // NULL would make the whole result NULL, so this also shows that the three columns are filled.
    EXPECT_EQ(column("SELECT typeString || ' ' || folderID || ' ' || content FROM QorCard"), QStringList{"text -1 5"});
    // SQLite reports this number as a signed 32-bit value, so the constant is cast the same way
    // before the texts are compared.
    EXPECT_EQ(column("PRAGMA application_id"), QStringList{QString::number(qint32(BoardSchema::kApplicationID))});
    EXPECT_EQ(column("PRAGMA user_version"), QStringList{"2"});
    sqlite3_close_v2(db);
}

} // namespace
} // namespace quorvane::test
