/*
 * Opens stores with ModelContainer and checks, through plain SQL on the same file, what ended up
 * on disk. One group of tests covers files that open must accept: a new store, one at an older
 * schema version, and one that two threads create and fill at once. The other covers what it must
 * refuse, where the tests also compare the file, its version or its columns with what was there
 * before. The schema from testSchema() stands at version 3, so the handmade files use 1 for an
 * older store and 4 for a newer one.
 */
#include "StoreTestSupport.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace quorvane::test {
namespace {

using ContainerTest = StoreTest;

TEST_F(ContainerTest, CreatesAWalStoreWithMarkedTablesInSchemaOrder)
{
    auto container = openStore();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->storePath(), QFileInfo(storePath()).absoluteFilePath());
    EXPECT_EQ(container->supportFolder(), path(QStringLiteral("board/.Quorvane_SUPPORT")));
    EXPECT_TRUE(QFileInfo(container->supportFolder()).isDir());

    auto note = Note::make(QStringLiteral("first"));
    container->mainContext()->insert(note);
    ASSERT_TRUE(container->mainContext()->save().ok());
    // SQLite keeps these two side files while a WAL database is in use and normally removes them
    // when the last connection closes, so they are looked for after a write and with the container
    // still open.
    EXPECT_TRUE(QFileInfo::exists(storePath() + QStringLiteral("-wal")));
    EXPECT_TRUE(QFileInfo::exists(storePath() + QStringLiteral("-shm")));

    RawDb raw(storePath());
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA application_id")).toLongLong(), qint64(kTestApplicationID));
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")), QStringLiteral("3"));
    // The names are compared as an ordered list, so a column that moved fails here just as a
    // missing one does.
    EXPECT_EQ(raw.column(QStringLiteral("SELECT name FROM pragma_table_info('Note')")),
              (QStringList{"pk", "id", "title", "body", "createdAt", "due", "rank", "score", "done", "parent",
                           "tag", "count"}));
    // SQLite reports a default as the text of its SQL expression, hence a string and not a number.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT dflt_value FROM pragma_table_info('Note') WHERE name = 'rank'")),
              QStringLiteral("7"));
    // Readable by a person: identifiers as upper-case text, the payload elsewhere.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT id FROM Note")), store::encodeUuid(note->id()));
    // The Note row holds only a number for the body, while the bytes lie in Note_body under the
    // same pk. The handmade row in the upgrade test shows the pair: body 3 beside the three bytes
    // x'010203'.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT typeof(body) FROM Note")), QStringLiteral("integer"));
}

// Files that are not ours, or are newer, are refused and left byte for byte.
struct RefusedCase {
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // letters, digits and underscores only.
    const char* label;
    // Writes the file to be refused at the given path. It runs inside the test, once the folder
    // exists.
    std::function<void(const QString& path)> make;
    // A piece of the expected error text. It tells the reasons for refusal apart, so a file
    // refused for the wrong reason still fails the test.
    const char* messagePart;
};

// StoreTest already brings the gtest base class, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class RefusedFileTest : public StoreTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFileTest, IsRefusedAndNeverModified)
{
    // Neither QFile nor SQLite creates missing folders, and the makers write straight to the path.
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    GetParam().make(storePath());
    const QByteArray before = fileDigest(storePath());
    // Without this check, a maker that wrote nothing could leave two empty digests, and the
    // comparison at the end would pass without proving anything.
    ASSERT_FALSE(before.isEmpty());

    auto opened = ModelContainer::open(storePath(), testSchema());
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(opened.errorString().contains(QLatin1String(GetParam().messagePart)))
        << opened.errorString().toStdString();
    EXPECT_TRUE(opened.errorString().contains(QStringLiteral("left unchanged")));
    EXPECT_EQ(fileDigest(storePath()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFileTest,
    ::testing::Values(
        RefusedCase{"TextFile",
                    [](const QString& p) {
                        QFile f(p);
                        f.open(QIODevice::WriteOnly);
                        // 32 bytes repeated 200 times give 6400, well over the 100 bytes of an
                        // SQLite header, so the file is refused for its content and not for being
                        // too short.
                        f.write(QByteArray("just some notes, not a database\n").repeated(200));
                    },
                    "not a Quorvane board store"},
        RefusedCase{"OtherApplication",
                    [](const QString& p) {
                        RawDb raw(p);
                        // A sound database in every respect but its mark, with a row in it that a
                        // mistaken open could harm.
                        raw.exec(QStringLiteral("PRAGMA application_id = 1234; CREATE TABLE t(x); INSERT INTO t VALUES (1)"));
                    },
                    "not a Quorvane board store"},
        RefusedCase{"UnmarkedDatabaseWithTables",
                    [](const QString& p) {
                        RawDb raw(p);
                        // The application_id stays at SQLite's default of 0. The table name
                        // matches one of ours, which must not be enough to adopt the file.
                        raw.exec(QStringLiteral("CREATE TABLE Note(x); INSERT INTO Note VALUES (1)"));
                    },
                    "not a Quorvane board store"},
        RefusedCase{"NewerVersion",
                    [](const QString& p) {
                        RawDb raw(p);
                        raw.exec(QStringLiteral("PRAGMA application_id = %1; PRAGMA user_version = 4; CREATE TABLE Note(x)")
                                     .arg(qint32(kTestApplicationID)));
                    },
                    "newer version"},
        // Ours, with its first page damaged: SQLite cannot read the schema,
        // but the header still carries our mark.
        RefusedCase{"DamagedStoreOfOurs",
                    [](const QString& p) {
                        {
                            // The inner block closes the store before the damage is done. Closing
                            // the last connection moves the WAL content into the main file, which
                            // is the one overwritten below.
                            auto opened = ModelContainer::open(p, testSchema());
                            ASSERT_TRUE(opened.ok());
                            opened.value()->mainContext()->insert(Note::make(QStringLiteral("n")));
                            ASSERT_TRUE(opened.value()->mainContext()->save().ok());
                        }
                        QFile f(p);
                        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                        // The SQLite header takes bytes 0 to 99, with the application_id at offset
                        // 68. Overwriting bytes 100 to 499 ruins the start of the schema page and
                        // leaves the mark readable.
                        ASSERT_TRUE(f.seek(100));
                        f.write(QByteArray(400, '\xA5'));
                    },
                    "is damaged"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ContainerTest, UpgradesAnOlderStoreKeepingItsRows)
{
    // A version-1 file made by hand, as an older program left it.
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    {
        RawDb raw(storePath());
        // Compared with version 3, this Note table lacks the count column and its key has no
        // AUTOINCREMENT. The upgrade has to supply both without losing the row or its payload.
        ASSERT_TRUE(raw.exec(QStringLiteral(
            "PRAGMA application_id = %1; PRAGMA user_version = 1;"
            "CREATE TABLE Note (pk INTEGER PRIMARY KEY, id TEXT, title TEXT DEFAULT '', body INTEGER, createdAt REAL,"
            " due REAL, rank INTEGER DEFAULT 7, score REAL DEFAULT 1.5, done INTEGER DEFAULT 0, parent TEXT, tag TEXT);"
            "CREATE TABLE Note_body (pk INTEGER PRIMARY KEY, bytes BLOB NOT NULL);"
            "CREATE TABLE Label (pk INTEGER PRIMARY KEY, id TEXT, text TEXT DEFAULT '');"
            "INSERT INTO Note (pk, id, title, body, createdAt, rank, score, done) VALUES"
            " (1, '6F9619FF-8B86-D011-B42D-00C04FC964FF', 'kept', 3, 1700000000.25, 4, 2.5, 1);"
            "INSERT INTO Note_body VALUES (1, x'010203')")
                                   .arg(qint32(kTestApplicationID))));
    }
    auto container = openStore();
    ASSERT_TRUE(container);
    auto notes = container->mainContext()->fetch<Note>();
    ASSERT_TRUE(notes.ok());
    ASSERT_EQ(notes->size(), 1u);
    const auto& note = notes->front();
    EXPECT_EQ(note->title(), QStringLiteral("kept"));
    EXPECT_EQ(note->id(), QUuid(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff")));
    // Dates are stored as seconds since 1970 in a REAL column, so 1700000000.25 reads back as
    // 1700000000250 milliseconds.
    EXPECT_EQ(note->createdAt().toMSecsSinceEpoch(), 1700000000250);
    EXPECT_EQ(note->body(), QByteArray("\x01\x02\x03"));
    // The old row never had this column, so it must read as no value and not as zero.
    EXPECT_FALSE(note->count().has_value());
    EXPECT_EQ(RawDb(storePath()).value(QStringLiteral("PRAGMA user_version")), QStringLiteral("3"));
    EXPECT_TRUE(RawDb(storePath()).value(QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = 'Note'"))
                    .contains(QStringLiteral("AUTOINCREMENT")));

    // The row kept its key and its bytes; the key of the newest row, once
    // deleted, is not given to the next one.
    auto added = Note::make(QStringLiteral("added"));
    container->mainContext()->insert(added);
    ASSERT_TRUE(container->mainContext()->save().ok());
    container->mainContext()->remove(added);
    ASSERT_TRUE(container->mainContext()->save().ok());
    container->mainContext()->insert(Note::make(QStringLiteral("after")));
    ASSERT_TRUE(container->mainContext()->save().ok());
    RawDb raw(storePath());
    // The kept row has key 1, "added" took 2 and was deleted, and "after" gets 3. With a plain
    // INTEGER PRIMARY KEY, SQLite would hand out the highest present key plus one, which is 2
    // again.
    EXPECT_EQ(raw.column(QStringLiteral("SELECT pk || ' ' || title FROM Note ORDER BY pk")),
              (QStringList{"1 kept", "3 after"}));
    // Key 2 is gone here too, so deleting a note takes its payload row along. Key 3 is present
    // although "after" was never given a body.
    EXPECT_EQ(raw.column(QStringLiteral("SELECT pk FROM Note_body ORDER BY pk")), (QStringList{"1", "3"}));
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST_F(ContainerTest, AFailingUpgradeChangesNothing)
{
    auto schema = testSchema();
    // The step adds a column before it fails, so there is a real change to undo. Failing at once
    // would pass even if nothing were rolled back.
    schema->migrations.push_back({4, [](store::Database& db) -> Result<void> {
                                      if (auto done = db.exec(QStringLiteral("ALTER TABLE Note ADD COLUMN extra TEXT"));
                                          !done.ok())
                                          return done;
                                      return failure(QStringLiteral("disk on fire"));
                                  }});
    {
        auto container = openStore(); // version 3
        ASSERT_TRUE(container);
    }
    auto opened = ModelContainer::open(storePath(), schema);
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(opened.errorString().contains(QStringLiteral("disk on fire")));
    RawDb raw(storePath());
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")), QStringLiteral("3"));
    // The version alone would not show a half-done upgrade; the added column must be gone as well.
    EXPECT_FALSE(raw.column(QStringLiteral("SELECT name FROM pragma_table_info('Note')")).contains(QStringLiteral("extra")));
}

TEST_F(ContainerTest, RefusesATableThatLacksAColumn)
{
    {
        auto container = openStore();
        ASSERT_TRUE(container);
    }
    // The version stays at 3, so no migration runs on the next open. The fault can only be found
    // by comparing the table's columns with the schema.
    RawDb(storePath()).exec(QStringLiteral("ALTER TABLE Label DROP COLUMN text"));
    auto opened = ModelContainer::open(storePath(), testSchema());
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(opened.errorString().contains(QStringLiteral("Label")));
}

TEST_F(ContainerTest, RefusesAFolderAndAnEmptyPath)
{
    // This makes a folder at the store path itself, where the file should be.
    QDir().mkpath(storePath());
    EXPECT_FALSE(ModelContainer::open(storePath(), testSchema()).ok());
    EXPECT_FALSE(ModelContainer::open(QString(), testSchema()).ok());
}

// Two programs opening and writing the same new store at once: both succeed
// (the second waits for the first) and every row lands.
TEST_F(ContainerTest, TwoWritersAtOnceBothSucceed)
{
    constexpr int kRows = 150;
    // Returns the error text, or an empty string on success, so the outcome of each thread is
    // judged on the main thread after the join.
    auto writer = [this](const QString& prefix) -> QString {
        // Each writer opens its own container on its own thread; the two share nothing but the
        // file.
        auto opened = ModelContainer::open(storePath(), testSchema());
        if (!opened.ok())
            return opened.errorString();
        ModelContext* context = opened.value()->mainContext();
        for (int i = 0; i < kRows; ++i) {
            context->insert(Note::make(prefix + QString::number(i), i));
            // Saves follow i = 9, 19, ... 149, which makes 15 transactions for each writer to
            // interleave with the other's. As 150 is a multiple of 10, no row is left unsaved
            // after the loop.
            if (i % 10 == 9) {
                if (auto saved = context->save(); !saved.ok())
                    return saved.errorString();
            }
        }
        return {};
    };
    // Each string is written by one thread and read only after both joins, so no lock is needed.
    QString errorA;
    QString errorB;
    std::thread a([&] { errorA = writer(QStringLiteral("a")); });
    std::thread b([&] { errorB = writer(QStringLiteral("b")); });
    a.join();
    b.join();
    EXPECT_TRUE(errorA.isEmpty()) << errorA.toStdString();
    EXPECT_TRUE(errorB.isEmpty()) << errorB.toStdString();
    EXPECT_EQ(RawDb(storePath()).value(QStringLiteral("SELECT COUNT(*) FROM Note")).toInt(), 2 * kRows);
    EXPECT_EQ(RawDb(storePath()).value(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

} // namespace
} // namespace quorvane::test
