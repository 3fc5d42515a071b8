/*
 * These tests check that a store written by only the first schema migration is upgraded when it is
 * opened with the full schema, and that row keys are not handed out again afterwards. The test
 * builds the old store through the normal container and context, closes it, then opens the same
 * path again without naming a schema. Between those steps it looks at the file through a separate
 * SQLite connection, so the table definitions, version and keys are judged from disk rather than
 * from the model objects. Each save has to come before the query that inspects it.
 */
#include "models/BoardSchema.h"
#include "models/ExplorerFolder.h"
#include "models/QorCard.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "support/TempDir.h"

#include <QStringList>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace quorvane::test {
namespace {

class BoardSchemaTest : public TempDirTest {
protected:
    QString storePath() const { return path(QStringLiteral("Quorvane/Quorvane.store")); }

    // The first column of every row, read the way the sqlite3 tool would.
    QStringList column(const QString& sql) const
    {
        sqlite3* db = nullptr;
        QStringList out;
        if (sqlite3_open_v2(storePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr);
            // If the query can't be prepared, the statement stays null and the step returns an
            // error code instead of a row, so the caller gets an empty list.
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                // SQLite returns a null pointer for an SQL NULL, which is turned into a visible
                // marker so that the row still counts.
                out << (text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
            }
            sqlite3_finalize(statement);
        }
        // SQLite can hand back a handle even when opening fails, so the close sits outside the
        // success branch; closing a null handle does nothing.
        sqlite3_close_v2(db);
        return out;
    }
};

// A store left by the version that reused row keys: its rows, keys and
// content survive the upgrade, and from then on a deleted row's key is never
// given again.
TEST_F(BoardSchemaTest, AVersionOneStoreIsUpgradedToKeysThatAreNeverReused)
{
    // The schema is copied before it is cut down, because the reopening further on relies on the
    // full list of migrations.
    auto versionOne = std::make_shared<store::Schema>(*BoardSchema::schema());
    versionOne->migrations.resize(1);
    QUuid keptID;
    QUuid lastID;
    {
        // The inner scope releases the container before the file is inspected and upgraded. The
        // context pointer comes from that container, so it must not be used past the closing
        // brace.
        auto opened = ModelContainer::open(storePath(), versionOne);
        ASSERT_TRUE(opened.ok()) << opened.errorString().toStdString();
        ModelContext* context = opened.value()->mainContext();
        auto kept = QorCard::create(CardType::text, QByteArray("kept content"));
        auto last = QorCard::create(CardType::text, QByteArray("last"));
        keptID = kept->id();
        lastID = last->id();
        context->insert(kept);
        context->insert(last);
        context->insert(ExplorerFolder::create(3, QStringLiteral("Folder"), QStringLiteral("#3B82F6"),
                                               QStringLiteral("folder"), std::nullopt, 0));
        ASSERT_TRUE(context->save().ok());
    }
    ASSERT_EQ(column(QStringLiteral("PRAGMA user_version")), QStringList{"1"});
    ASSERT_FALSE(column(QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = 'QorCard'")).join(QString()).contains(
        QStringLiteral("AUTOINCREMENT")));

    auto opened = ModelContainer::open(storePath());
    ASSERT_TRUE(opened.ok()) << opened.errorString().toStdString();
    EXPECT_EQ(column(QStringLiteral("PRAGMA user_version")), QStringList{"2"});
    for (const char* table : {"QorCard", "CanvasMetadata", "BoardPreferences", "ExplorerFolder"}) {
        const QString sql =
            column(QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = '%1'").arg(QLatin1String(table))).join(QString());
        EXPECT_TRUE(sql.contains(QStringLiteral("AUTOINCREMENT"))) << table << ": " << sql.toStdString();
    }
    // The indexes and the cleanup trigger must be there after the upgrade as well as the tables.
    // ORDER BY compares bytes, so QorCard_content_cleanup comes before QorCard_id.
    EXPECT_EQ(column(QStringLiteral("SELECT name FROM sqlite_schema WHERE type IN ('index', 'trigger') ORDER BY name")),
              (QStringList{"BoardPreferences_id", "CanvasMetadata_id", "ExplorerFolder_id", "QorCard_content_cleanup",
                           "QorCard_id"}));
    EXPECT_EQ(column(QStringLiteral("SELECT pk FROM QorCard ORDER BY pk")), (QStringList{"1", "2"}));
    EXPECT_EQ(column(QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"});

    ModelContext* context = opened.value()->mainContext();
    auto cards = context->fetch<QorCard>();
    ASSERT_TRUE(cards.ok());
    ASSERT_EQ(cards->size(), 2u);
    EXPECT_EQ(cards->front()->id(), keptID);
    EXPECT_EQ(cards->front()->content(), QByteArray("kept content"));
    EXPECT_EQ(cards->back()->id(), lastID);
    EXPECT_EQ(context->fetch<ExplorerFolder>()->size(), 1u);

    // Deleting the newest row used to hand its key to the next insert.
    context->remove(cards->back());
    ASSERT_TRUE(context->save().ok());
    // Keys 1 and 2 existed and 2 has just been deleted. A key chosen as the highest present plus
    // one would be 2 again; AUTOINCREMENT remembers the highest ever used and gives 3.
    context->insert(QorCard::create(CardType::text, QByteArray("new")));
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(column(QStringLiteral("SELECT pk FROM QorCard ORDER BY pk")), (QStringList{"1", "3"}));
    // The content of a deleted row still leaves with it.
    context->remove(cards->front());
    ASSERT_TRUE(context->save().ok());
    // Card 1 is now gone too, so the one content row left belongs to the card inserted after the
    // upgrade.
    EXPECT_EQ(column(QStringLiteral("SELECT pk FROM QorCard_content")), QStringList{"3"});
}

} // namespace
} // namespace quorvane::test
