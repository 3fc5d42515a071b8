/*
 * Checks that moveStoreAside renames a store of ours, with its side files, to a time-stamped name,
 * and that it leaves other files untouched. The fixture fixes the path, time, application id and
 * latest version, so the new name is known beforehand. Stores to be moved are made by
 * ModelContainer; those to be left alone are written byte by byte. The moved database is then read
 * through SQLite directly.
 */
#include "app/CrashLoopGuard.h"
#include "models/BoardSchema.h"
#include "models/QorCard.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "support/CaseNames.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QtEndian>

#include <sqlite3.h>

namespace quorvane::test {
namespace {

// Gives the first column of the first row as text, or a null string when the query fails or has no
// row. Opening without the create flag keeps a wrong path from making a new database.
QString sqliteValue(const QString& file, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* statement = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    // Finalizing comes before closing, because sqlite3_close refuses while a statement is open. On
    // a null statement it does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out;
}

class CrashLoopGuardTest : public TempDirTest {
protected:
    QString store() const { return path(QStringLiteral("Quorvane/Quorvane.store")); }
    const QDateTime now = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    const quint32 ours = BoardSchema::kApplicationID;
    const int latest = BoardSchema::schema()->latestVersion();
};

TEST_F(CrashLoopGuardTest, MovesTheStoreWithItsLogAsideWhole)
{
    // The files as a process killed mid-session leaves them: the saved cards
    // are still in the -wal file.
    const QStringList suffixes{QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};
    {
        auto opened = ModelContainer::open(store(), BoardSchema::schema());
        ASSERT_TRUE(opened.ok());
        for (int i = 0; i < 3; ++i)
            opened.value()->mainContext()->insert(QorCard::create(CardType::text, QByteArray("note")));
        ASSERT_TRUE(opened.value()->mainContext()->save().ok());
        // Copied while the container is open: when the last connection closes, SQLite folds the
        // log into the main file and deletes it.
        for (const QString& suffix : suffixes)
            ASSERT_TRUE(QFile::copy(store() + suffix, path(QStringLiteral("killed")) + suffix));
    }
    for (const QString& suffix : suffixes) {
        // QFile::rename does not overwrite, so whatever the closed container left has to go first.
        QFile::remove(store() + suffix);
        ASSERT_TRUE(QFile::rename(path(QStringLiteral("killed")) + suffix, store() + suffix));
    }
    // With an empty log the test would pass without showing that the log moves too.
    ASSERT_GT(QFileInfo(store() + QStringLiteral("-wal")).size(), 0);

    auto moved = CrashLoopGuard::moveStoreAside(store(), now, ours, latest);
    ASSERT_TRUE(moved.ok()) << moved.errorString().toStdString();
    ASSERT_TRUE(moved->movedTo);
    EXPECT_EQ(*moved->movedTo, store() + QStringLiteral(".crashed-20260304T050607Z"));
    for (const QString& suffix : suffixes) {
        EXPECT_FALSE(QFileInfo::exists(store() + suffix)) << suffix.toStdString();
        EXPECT_TRUE(QFileInfo::exists(*moved->movedTo + suffix)) << suffix.toStdString();
    }
    EXPECT_EQ(sqliteValue(*moved->movedTo, "PRAGMA integrity_check"), QStringLiteral("ok"));
    // SQLite looks for the log under the database's own name plus -wal, so the three cards are
    // found only if both were renamed alike.
    EXPECT_EQ(sqliteValue(*moved->movedTo, "SELECT COUNT(*) FROM QorCard"), QStringLiteral("3"));
}

TEST_F(CrashLoopGuardTest, ASecondGuardInTheSameSecondKeepsTheFirstCopy)
{
    for (int round = 0; round < 2; ++round) {
        auto opened = ModelContainer::open(store(), BoardSchema::schema());
        ASSERT_TRUE(opened.ok());
    }
    ASSERT_TRUE(CrashLoopGuard::moveStoreAside(store(), now, ours, latest).ok());
    // The first store is gone from its path, so opening makes a new one there. The second move
    // then gets the same time and wants the same name.
    ASSERT_TRUE(ModelContainer::open(store(), BoardSchema::schema()).ok());
    auto second = CrashLoopGuard::moveStoreAside(store(), now, ours, latest);
    ASSERT_TRUE(second.ok() && second->movedTo);
    EXPECT_NE(*second->movedTo, CrashLoopGuard::quarantinePath(store(), now));
    EXPECT_TRUE(QFileInfo::exists(CrashLoopGuard::quarantinePath(store(), now)));
}

struct LeftAloneCase {
    const char* name;
    // A null result means that no file is written at all.
    QByteArray (*contents)(const QString& path);
};

class CrashLoopGuardLeavesAlone : public CrashLoopGuardTest, public ::testing::WithParamInterface<LeftAloneCase> {};

TEST_P(CrashLoopGuardLeavesAlone, StoresThatAreNotOursToMove)
{
    QDir().mkpath(QFileInfo(store()).absolutePath());
    const QByteArray bytes = GetParam().contents(store());
    if (!bytes.isNull()) {
        // The file closes at the end of this block, so its bytes are on disk before they are read
        // back as the state to compare with.
        QFile file(store());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const QByteArray before = readFileBytes(store());

    auto moved = CrashLoopGuard::moveStoreAside(store(), now, ours, latest);
    ASSERT_TRUE(moved.ok());
    // Leaving a store alone counts as success without a new path, not as an error.
    EXPECT_FALSE(moved->movedTo);
    EXPECT_EQ(readFileBytes(store()), before);
}

// Builds the start of an SQLite file: the 16-byte signature, the user version at offset 60 and the
// application id at 68, both big-endian. The explicit length keeps the signature's closing zero
// byte. Zeros fill it up to 100 + 3996 = 4096 bytes.
QByteArray sqliteFile(quint32 applicationID, int version)
{
    QByteArray header(100, '\0');
    header.replace(0, 16, QByteArray("SQLite format 3\0", 16));
    qToBigEndian<qint32>(version, header.data() + 60);
    qToBigEndian<quint32>(applicationID, header.data() + 68);
    return header + QByteArray(3996, '\0');
}

// The newer store carries our own id, so only its version 999 can keep it from being moved.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrashLoopGuardLeavesAlone,
    ::testing::Values(LeftAloneCase{"NoStoreAtAll", [](const QString&) { return QByteArray(); }},
                      LeftAloneCase{"AnotherProgramsDatabase",
                                    [](const QString&) { return sqliteFile(0x12345678, 1); }},
                      LeftAloneCase{"ANewerVersionsStore",
                                    [](const QString&) { return sqliteFile(BoardSchema::kApplicationID, 999); }},
                      LeftAloneCase{"NotADatabase", [](const QString&) { return QByteArray("hello, world"); }}),
    CaseName());

} // namespace
} // namespace quorvane::test
