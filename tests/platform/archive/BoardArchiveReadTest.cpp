/*
 * Checks how board files are unpacked into a staging folder and how single entry names are
 * classified. A table of damaged or forbidden archives runs through one test, which expects a
 * telling error and an untouched data folder. The ReadArchiveTest cases unpack boards made by the
 * zip tool or by the shared Python script, then compare contents, media order and progress
 * reports. The last table feeds raw names straight to ArchiveEntryRules::classify(). The tests
 * need python3 and zip on the machine.
 */
#include "ArchiveTestSupport.h"

#include "platform/archive/ArchiveEntryRules.h"
#include "platform/archive/BoardArchive.h"
#include "support/CaseNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

// One row of the refusal table. Rows are filled by position, so a new field belongs at the end
// with a default, as rawBytes has.
struct HostileCase {
    std::string name;
    // Objects with the keys the Python script reads: name, text, method, and optionally mode or
    // repeat.
    QJsonArray entries;
    // Changes made to the finished ZIP bytes, for damage that zipfile itself would not write.
    QJsonArray patches;
    bool truncate = false;
    // Compared without regard to case. It has to be specific enough to show that the file was
    // refused for the reason the row is about.
    const char* expected; // a piece of the error text
    QByteArray rawBytes = {}; // used instead of the script when set
};

// The defaults give a one-byte stored entry, enough where only the name matters.
QJsonObject zipEntry(const QString& name, const QString& text = QStringLiteral("x"), const QString& method = QStringLiteral("store"))
{
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("text"), text}, {QStringLiteral("method"), method}};
}

// The value may be left out for crc and encrypt, which take none; size needs a number and
// localname a string.
QJsonObject patch(const QString& entry, const QString& op, const QJsonValue& value = {})
{
    return QJsonObject{{QStringLiteral("entry"), entry}, {QStringLiteral("op"), op}, {QStringLiteral("value"), value}};
}

// Its text is no SQLite file, but that is not what gets a board refused: a test below unpacks a
// store holding just "s" without error.
const QJsonObject kStoreEntry = zipEntry(QStringLiteral("Quorvane.store"), QStringLiteral("not really a store"));

class HostileArchiveTest : public TempDirTest, public ::testing::WithParamInterface<HostileCase> {};

// Each file is refused as a whole: an error that says why, no staging folder
// left behind, and the live board beside it unchanged to the byte.
TEST_P(HostileArchiveTest, IsRefusedAndChangesNothing)
{
    const HostileCase& c = GetParam();
    const QString data = path(QStringLiteral("data"));
    // The connection stays open until the folder has been compared. Closing it earlier would fold
    // the -wal file into the store and change the hashes.
    sqlite3* live = makeSqliteStore(data + QStringLiteral("/Quorvane.store"), 20, QStringLiteral("live"));
    ASSERT_TRUE(writeBytes(data + QStringLiteral("/.Quorvane_SUPPORT/A.png"), "old media"));
    // Taken after the store and the media exist, and it covers the -wal and -shm files too.
    const auto before = hashTree(data);

    const QString board = path(QStringLiteral("hostile.qor"));
    // Only the garbage row brings its own bytes; the other rows are built by the script.
    if (!c.rawBytes.isEmpty()) {
        ASSERT_TRUE(writeBytes(board, c.rawBytes));
    } else {
        QJsonObject plan{{QStringLiteral("entries"), c.entries}, {QStringLiteral("patches"), c.patches},
                         {QStringLiteral("truncate"), c.truncate}};
        QByteArray output;
        // A script that fails stops the test here, so a missing or half-made board is not mistaken
        // for a refused one.
        ASSERT_EQ(runProgram(QStringLiteral("python3"),
                             {QStringLiteral("-c"), kHostileZipScript(),
                              QString::fromUtf8(QJsonDocument(plan).toJson(QJsonDocument::Compact)), board},
                             &output),
                  0)
            << output.toStdString();
    }

    auto staged = BoardArchive::extractBoardFile(board, data);
    ASSERT_FALSE(staged.ok());
    EXPECT_TRUE(staged.errorString().contains(QLatin1String(c.expected), Qt::CaseInsensitive))
        << staged.errorString().toStdString();
    // A leftover staging folder would show up as an extra key in the map, so this one comparison
    // covers both leftovers and changed files.
    EXPECT_EQ(hashTree(data), before);
    sqlite3_close_v2(live);
}

// Gives the same bytes on each run. Every byte is 17 less than the one before, modulo 256: 13,
// 252, 235 and so on. A "P" (80) is therefore followed by 63 and not by "K" (75), so no ZIP
// signature can appear by chance.
QByteArray garbageBytes()
{
    QByteArray bytes(4096, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919 + 13) & 0xff);
    return bytes;
}

// Rows come in groups: bad names, special file types, clashing entries, damaged data, and
// misplaced stores. Limits are tested one step past the edge: 256 letters against 255, and 16
// nested "d/" below DATA. Modes are octal Unix modes, 120777 for a symbolic link and 020666 for a
// character device. Several rows have no store entry, yet must still fail with their own text. The
// renamed local entry keeps its length, "DATA/aaa" to "DATA/bbb", as the script requires.
INSTANTIATE_TEST_SUITE_P(
    Archives, HostileArchiveTest,
    ::testing::Values(
        HostileCase{"parent_component", {kStoreEntry, zipEntry(QStringLiteral("DATA/../x"))}, {}, false, "\"..\""},
        HostileCase{"deep_parent", {zipEntry(QStringLiteral("DATA/a/../../../etc/x"))}, {}, false, "\"..\""},
        HostileCase{"empty_component", {zipEntry(QStringLiteral("DATA//etc/x"))}, {}, false, "empty"},
        HostileCase{"absolute", {zipEntry(QStringLiteral("/etc/x"))}, {}, false, "absolute"},
        HostileCase{"backslash", {zipEntry(QStringLiteral("DATA/..\\..\\x"))}, {}, false, "backslash"},
        HostileCase{"control_character", {zipEntry(QStringLiteral("DATA/a\u0001b"))}, {}, false, "control"},
        HostileCase{"long_component", {zipEntry(QStringLiteral("DATA/") + QString(256, u'a'))}, {}, false, "255"},
        HostileCase{"too_deep",
                    {zipEntry(QStringLiteral("DATA/") + QStringLiteral("d/").repeated(16) + QStringLiteral("f"))},
                    {}, false, "16 folders"},
        HostileCase{"symlink",
                    {kStoreEntry, QJsonObject{{QStringLiteral("name"), QStringLiteral("DATA/link")},
                                              {QStringLiteral("text"), QStringLiteral("/etc/passwd")},
                                              {QStringLiteral("mode"), QStringLiteral("120777")}}},
                    {}, false, "link"},
        HostileCase{"device",
                    {QJsonObject{{QStringLiteral("name"), QStringLiteral("DATA/dev")},
                                 {QStringLiteral("mode"), QStringLiteral("020666")}}},
                    {}, false, "special"},
        HostileCase{"duplicate", {kStoreEntry, zipEntry(QStringLiteral("DATA/a")), zipEntry(QStringLiteral("DATA/a"))},
                    {}, false, "archive"},
        HostileCase{"local_central_mismatch", {kStoreEntry, zipEntry(QStringLiteral("DATA/aaa"))},
                    {patch(QStringLiteral("DATA/aaa"), QStringLiteral("localname"), QStringLiteral("DATA/bbb"))},
                    false, "archive"},
        HostileCase{"under_declared_size",
                    {kStoreEntry, [] {
                         // A lambda is used because repeat is not among the arguments of
                         // zipEntry().
                         auto bomb = zipEntry(QStringLiteral("DATA/bomb"), QStringLiteral("z"), QStringLiteral("deflate"));
                         // The script writes "z" two million times, then the size patch states
                         // 1000 in both headers. The headers agree with each other, and only the
                         // data contradicts them.
                         bomb.insert(QStringLiteral("repeat"), 2000000);
                         return bomb;
                     }()},
                    {patch(QStringLiteral("DATA/bomb"), QStringLiteral("size"), 1000)}, false, "declares"},
        HostileCase{"flipped_crc", {kStoreEntry, zipEntry(QStringLiteral("DATA/a"), QStringLiteral("payload"))},
                    {patch(QStringLiteral("DATA/a"), QStringLiteral("crc"))}, false, "CRC"},
        HostileCase{"encrypted", {kStoreEntry, zipEntry(QStringLiteral("DATA/a"))},
                    {patch(QStringLiteral("DATA/a"), QStringLiteral("encrypt"))}, false, "encrypt"},
        HostileCase{"bzip2", {kStoreEntry, zipEntry(QStringLiteral("DATA/a"), QStringLiteral("abc"), QStringLiteral("bzip2"))},
                    {}, false, "compression"},
        HostileCase{"truncated", {kStoreEntry, zipEntry(QStringLiteral("DATA/a"), QString(5000, u'q'))}, {}, true,
                    "Failed to open archive"},
        HostileCase{"garbage", {}, {}, false, "Failed to open archive", garbageBytes()},
        HostileCase{"folder_file_clash", {zipEntry(QStringLiteral("DATA/a")), zipEntry(QStringLiteral("DATA/a/b"))},
                    {}, false, "inside a file"},
        HostileCase{"store_folder", {zipEntry(QStringLiteral("Quorvane.store/"), QString())}, {}, false, "folder"},
        HostileCase{"wal_without_store", {zipEntry(QStringLiteral("Quorvane.store-wal"))}, {}, false, "without its store"},
        HostileCase{"media_folder_as_file", {zipEntry(QStringLiteral("DATA"))}, {}, false, "DATA"}),
    CaseName{});

// The data folder mostly does not exist before the call, so unpacking has to create what it needs.
class ReadArchiveTest : public TempDirTest {};

TEST_F(ReadArchiveTest, DeclaredSizesBeyondTheExpansionLimitAreRefusedBeforeAnythingIsWritten)
{
    // A stored entry is as large as it says, so only a tight limit refuses it.
    const QString board = path(QStringLiteral("big.qor"));
    // 4000 equal letters deflate to a few dozen bytes, so the honest declared size is far more
    // than twice the packed size.
    ASSERT_EQ(runProgram(QStringLiteral("python3"),
                         {QStringLiteral("-c"), kHostileZipScript(),
                          QString::fromUtf8(QJsonDocument(QJsonObject{
                                                              {QStringLiteral("entries"),
                                                               QJsonArray{zipEntry(QStringLiteral("DATA/a"), QString(4000, u'a'), QStringLiteral("deflate"))}}})
                                                .toJson(QJsonDocument::Compact)),
                          board}),
              0);
    BoardArchive::ReadLimits limits;
    // Both values are tightened together, so that an entry this small already counts as expanding
    // too much.
    limits.maxExpansion = 2;
    limits.expansionSlack = 0;
    auto staged = BoardArchive::extractBoardFile(board, path(QStringLiteral("data")), {}, limits);
    ASSERT_FALSE(staged.ok());
    EXPECT_TRUE(staged.errorString().contains(QLatin1String("declares far more")));
    // Also holds when the data folder was not created at all, since listing a missing folder gives
    // an empty list.
    EXPECT_TRUE(QDir(path(QStringLiteral("data"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    limits = {};
    limits.maxEntries = 0;
    EXPECT_FALSE(BoardArchive::extractBoardFile(board, path(QStringLiteral("data")), {}, limits).ok());
}

TEST_F(ReadArchiveTest, ReadsArchivesOfTheZipToolStoredAndDeflated)
{
    const QString source = path(QStringLiteral("source"));
    sqlite3* db = makeSqliteStore(source + QStringLiteral("/Quorvane.store"), 50, QStringLiteral("zip"));
    // Moves the rows from the -wal into the main file. The board is zipped without a -wal, so rows
    // left there would be lost and the count of 50 below would fail.
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    // Makes sure no side file ends up in the board, because walFile is expected to be empty.
    QFile::remove(source + QStringLiteral("/Quorvane.store-wal"));
    QFile::remove(source + QStringLiteral("/Quorvane.store-shm"));
    ASSERT_TRUE(writeBytes(source + QStringLiteral("/DATA/A.png"), QByteArray(100000, 'p')));
    ASSERT_TRUE(writeBytes(source + QStringLiteral("/DATA/folder/.hidden"), "h"));
    ASSERT_TRUE(writeBytes(source + QStringLiteral("/palettes.json"), "[]"));

    // Level 0 stores the entries and level 6 deflates them, so both ways of reading are covered
    // with the same content.
    for (const QString& level : {QStringLiteral("-0"), QStringLiteral("-6")}) {
        const QString board = path(QStringLiteral("zip%1.qor").arg(level));
        // Runs inside the source folder so that the entry names start at Quorvane.store and DATA/,
        // not at the temp path.
        ASSERT_EQ(runProgram(QStringLiteral("zip"), {QStringLiteral("-q"), level, QStringLiteral("-r"), board, QStringLiteral(".")},
                             nullptr, source),
                  0);
        auto staged = BoardArchive::extractBoardFile(board, path(QStringLiteral("data")));
        ASSERT_TRUE(staged.ok()) << staged.errorString().toStdString();
        EXPECT_TRUE(staged->hasExternalData);
        EXPECT_TRUE(staged->containsLegacyPalettes);
        EXPECT_TRUE(staged->walFile.isEmpty());
        EXPECT_EQ(readFileBytes(staged->mediaFolder + QStringLiteral("/A.png")), QByteArray(100000, 'p'));
        EXPECT_EQ(readFileBytes(staged->mediaFolder + QStringLiteral("/folder/.hidden")), QByteArray("h"));
        EXPECT_EQ(sqliteColumn(staged->storeFile, QStringLiteral("SELECT COUNT(*) FROM t")), QStringList{QStringLiteral("50")});
        // The palettes entry is noticed and flagged above, but not written to the staging folder.
        EXPECT_FALSE(QFileInfo::exists(staged->folder + QStringLiteral("/palettes.json")));
        // Removing the staging folder is the caller's task after a success. It also clears the way
        // for the second round.
        staged->remove();
        EXPECT_FALSE(QFileInfo::exists(staged->folder));
    }
}

TEST_F(ReadArchiveTest, ReportsExtractionPerEntryAndSkipsIgnoredNames)
{
    const QString board = path(QStringLiteral("b.qor"));
    // Five entries, of which only the first and the last are reported: two names are ignored, and
    // "DATA/" merely marks the media folder.
    const QJsonArray entries{zipEntry(QStringLiteral("Quorvane.store"), QStringLiteral("s")),
                             zipEntry(QStringLiteral("other.txt")),
                             zipEntry(QStringLiteral("sub/Quorvane.store")),
                             zipEntry(QStringLiteral("DATA/"), QString()),
                             zipEntry(QStringLiteral("DATA/x"))};
    ASSERT_EQ(runProgram(QStringLiteral("python3"),
                         {QStringLiteral("-c"), kHostileZipScript(),
                          QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("entries"), entries}}).toJson(QJsonDocument::Compact)),
                          board}),
              0);
    std::vector<std::pair<double, QString>> reports;
    // Appends without a lock, so it relies on progress being reported by one thread at a time.
    auto staged = BoardArchive::extractBoardFile(board, path(QStringLiteral("data")),
                                                 [&](double f, const QString& label) { reports.emplace_back(f, label); });
    ASSERT_TRUE(staged.ok()) << staged.errorString().toStdString();
    ASSERT_EQ(reports.size(), 3u);
    // The fraction is the entry's position over the count of entries, skipped ones included: 1 of
    // 5 for the store.
    EXPECT_DOUBLE_EQ(reports[0].first, 0.2);
    EXPECT_EQ(reports[0].second, QStringLiteral("Extracting data..."));
    EXPECT_DOUBLE_EQ(reports[1].first, 1.0); // DATA/x, the fifth entry
    EXPECT_EQ(reports[2].second, QStringLiteral("Complete"));
    EXPECT_FALSE(QFileInfo::exists(staged->folder + QStringLiteral("/other.txt")));
    EXPECT_FALSE(QFileInfo::exists(staged->folder + QStringLiteral("/sub")));
    // Media names are relative to the media folder, without the "DATA/" prefix.
    EXPECT_EQ(staged->mediaFiles, QStringList{QStringLiteral("x")});
}

// A board of many media files, written with Python's zipfile; `patches` as
// in the hostile table.
bool writeManyEntryBoard(const QString& board, int files, const QJsonArray& patches = {})
{
    // The store comes first, so media file i is entry i + 2 when counting from one.
    QJsonArray entries{zipEntry(QStringLiteral("Quorvane.store"), QStringLiteral("s"))};
    // Each file has its own length, so two files sharing a letter, such as 0 and 26, still differ.
    // File 20, for example, is DATA/sub2/f20 with 1740 times "u", stored because 20 is even; odd
    // ones are deflated.
    for (int i = 0; i < files; ++i)
        entries.append(zipEntry(QStringLiteral("DATA/sub%1/f%2").arg(i % 3).arg(i),
                                QString(1000 + 37 * i, QChar(u'a' + i % 26)), i % 2 ? QStringLiteral("deflate") : QStringLiteral("store")));
    const QJsonObject plan{{QStringLiteral("entries"), entries}, {QStringLiteral("patches"), patches}};
    return runProgram(QStringLiteral("python3"),
                      {QStringLiteral("-c"), kHostileZipScript(),
                       QString::fromUtf8(QJsonDocument(plan).toJson(QJsonDocument::Compact)), board})
        == 0;
}

// Entries are extracted several at a time: every file still gets exactly its
// own bytes, and the media list and the progress keep the archive's order.
TEST_F(ReadArchiveTest, ManyEntriesArriveWholeAndAreReportedInArchiveOrder)
{
    const QString board = path(QStringLiteral("many.qor"));
    constexpr int kFiles = 40;
    ASSERT_TRUE(writeManyEntryBoard(board, kFiles));
    std::vector<double> fractions;
    auto staged = BoardArchive::extractBoardFile(board, path(QStringLiteral("data")), [&](double f, const QString& label) {
        // Leaves out the final "Complete" report, so that only the reports for single entries are
        // counted.
        if (label == QStringLiteral("Extracting data..."))
            fractions.push_back(f);
    });
    ASSERT_TRUE(staged.ok()) << staged.errorString().toStdString();
    // One for the store and one for each of the 40 files, as none of these entries is skipped.
    ASSERT_EQ(fractions.size(), std::size_t(kFiles + 1));
    // Steps of 1/41 in rising order. An entry reported when its reader happens to finish would
    // break this.
    for (std::size_t k = 0; k < fractions.size(); ++k)
        EXPECT_DOUBLE_EQ(fractions[k], double(k + 1) / (kFiles + 1));
    QStringList expected;
    for (int i = 0; i < kFiles; ++i) {
        const QString relative = QStringLiteral("sub%1/f%2").arg(i % 3).arg(i);
        // The folders alternate as sub0/f0, sub1/f1, sub2/f2, sub0/f3, so a list sorted by name
        // would not match.
        expected << relative;
        EXPECT_EQ(readFileBytes(staged->mediaFolder + QLatin1Char('/') + relative),
                  QByteArray(1000 + 37 * i, char('a' + i % 26)))
            << relative.toStdString();
    }
    EXPECT_EQ(staged->mediaFiles, expected);
    EXPECT_EQ(readFileBytes(staged->storeFile), QByteArray("s"));
}

// One damaged entry among many refuses the whole file, whichever reader
// meets it, and leaves nothing behind.
TEST_F(ReadArchiveTest, ADamagedEntryAmongManyRefusesTheWholeFile)
{
    const QString data = path(QStringLiteral("data"));
    // Plain bytes are enough for the live store here, since it is only compared and not opened.
    ASSERT_TRUE(writeBytes(data + QStringLiteral("/Quorvane.store"), "live store"));
    const auto before = hashTree(data);
    const QString board = path(QStringLiteral("damaged.qor"));
    // File 20 sits in the middle, with good entries before and after it, so files already written
    // must be taken away again. Its data is intact; only the recorded checksum is wrong in both
    // headers.
    ASSERT_TRUE(writeManyEntryBoard(board, 40, {patch(QStringLiteral("DATA/sub2/f20"), QStringLiteral("crc"))}));
    auto staged = BoardArchive::extractBoardFile(board, data);
    ASSERT_FALSE(staged.ok());
    EXPECT_TRUE(staged.errorString().contains(QLatin1String("CRC"))) << staged.errorString().toStdString();
    EXPECT_EQ(hashTree(data), before);
}

// One row of the name table. The raw name is bytes, as an archive holds it, while the expected
// path is decoded text.
struct NameCase {
    std::string name;
    QByteArray raw;
    ArchiveEntryRules::EntryRole role;
    // Left empty for roles that carry no path; a null and an empty QString compare as equal.
    QString relative;
};

class EntryNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(EntryNameTest, GivesTheRoleAndPath)
{
    const auto classified = ArchiveEntryRules::classify(GetParam().raw);
    // Must come before the reads below, which need an entry; on a refusal it prints the reason.
    ASSERT_TRUE(classified.entry) << classified.error.toStdString();
    EXPECT_EQ(classified.entry->role, GetParam().role);
    EXPECT_EQ(classified.entry->relativePath, GetParam().relative);
}

using ArchiveEntryRules::EntryRole;
// Media paths lose the "DATA/" prefix and a closing slash, so "DATA/f/g/" becomes "f/g" with the
// same role as a file. A store in a subfolder is ignored and not refused. "a..b" is a valid name,
// because only a whole component of ".." is forbidden.
INSTANTIATE_TEST_SUITE_P(
    Names, EntryNameTest,
    ::testing::Values(NameCase{"store", "Quorvane.store", EntryRole::store, {}},
                      NameCase{"wal", "Quorvane.store-wal", EntryRole::storeWal, {}},
                      NameCase{"media_mark", "DATA/", EntryRole::mediaFolderMark, {}},
                      NameCase{"media_file", "DATA/ABC.png", EntryRole::media, QStringLiteral("ABC.png")},
                      NameCase{"media_folder", "DATA/f/g/", EntryRole::media, QStringLiteral("f/g")},
                      NameCase{"unicode", "DATA/caf\xc3\xa9.png", EntryRole::media, QString::fromUtf8("caf\xc3\xa9.png")},
                      NameCase{"nested_store_ignored", "x/Quorvane.store", EntryRole::ignored, {}},
                      NameCase{"palettes", "palettes.json", EntryRole::legacyPalettes, {}},
                      NameCase{"dots_inside_name", "DATA/a..b", EntryRole::media, QStringLiteral("a..b")}),
    CaseName{});

} // namespace
} // namespace quorvane::test
