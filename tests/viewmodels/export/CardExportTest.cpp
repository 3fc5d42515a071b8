/*
 * Checks how a card snapshot is turned into a file: first the extension and name chosen for it,
 * then the bytes written to a given path, then the export into a temporary folder that belongs to
 * the card. The naming tests need no fixture, because they work on values in memory. The others
 * run on CardExportTest, which points the app's folders into a temporary directory and collects
 * log lines. Failures come back as results to be tested with ok(), and the temporary export also
 * logs them. The later tests export one card repeatedly, so the order of their steps matters.
 */
#include "viewmodels/export/CardExport.h"

#include "platform/Log.h"
#include "platform/files/AppPaths.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::test {

namespace {

const QUuid kExportId = QUuid::fromString(QStringLiteral("{abcd1234-0000-4000-8000-000000000001}"));
// Fixed so that generated names can be compared literally: this instant becomes 20240131_120005 in
// UTC. The single-digit second and the month below ten also show that the fields are zero-padded.
const QDateTime kExportCreated(QDate(2024, 1, 31), QTime(12, 0, 5), QTimeZone::utc());

// Builds a snapshot with a constant id and creation time. Text and source path stay unset here, so
// a test that needs them assigns stringContent or sourceFilePath afterwards.
CardExport::Snapshot exportCard(CardType type, QByteArray content = {}, std::optional<QString> name = {})
{
    CardExport::Snapshot card;
    card.id = kExportId;
    card.type = type;
    card.content = std::move(content);
    card.createdAt = kExportCreated;
    card.sourceFileName = std::move(name);
    return card;
}

// Keeps exports inside the test's own directory. The roots and the log sink are process-wide
// settings, so SetUp installs them and TearDown has to undo both, or they would leak into later
// tests.
class CardExportTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        AppPaths::Roots roots;
        roots.data = path(QStringLiteral("data"));
        roots.cache = path(QStringLiteral("cache"));
        roots.config = path(QStringLiteral("config"));
        roots.temp = path(QStringLiteral("tmp"));
        // The temp root is created up front, while the data, cache and config roots are merely
        // named.
        QDir().mkpath(roots.temp);
        AppPaths::setRootsForTesting(roots);
        // The lambda captures this fixture, so it must not stay installed once the fixture is
        // destroyed. TearDown replaces it with an empty sink.
        setLogSink([this](const QString& line) { logLines << line; });
    }
    void TearDown() override
    {
        setLogSink({});
        AppPaths::setRootsForTesting({});
    }

    // Creates the missing parent folders first, because QFile does not. The file is closed when
    // the local QFile goes out of scope, so the bytes are on disk for whoever reads them after the
    // call. A failed ASSERT leaves this helper, not the calling test.
    void put(const QString& filePath, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(filePath).absolutePath());
        QFile file(filePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QStringList logLines;
};

} // namespace

TEST(CardExportNames, ExtensionsAreSniffedFromTheBytesThenTheName)
{
    // content holds the stored bytes, name the source file name and text the card's string
    // content; an unset optional means that the card lacks it.
    struct Case {
        CardType type;
        QByteArray content;
        std::optional<QString> name;
        std::optional<QString> text;
        const char* expected;
    };
    // Recognised bytes win over the name: JPEG bytes named a.png give jpg. Signatures need a
    // minimum length: four PNG bytes are too few, so photo.JPG decides and is lowercased, and the
    // 12-byte ftyp header yields to clip.mov while 13 bytes give mp4. Explicit lengths keep
    // embedded zero bytes, and the literal is split after \x18 because the f of ftyp would
    // otherwise be read as another hex digit. For text, an opening brace after whitespace gives
    // json, but a bracket does not.
    const Case cases[] = {
        {CardType::image, QByteArray("\x89PNG\r", 5), {}, {}, "png"},
        {CardType::image, QByteArray("\xff\xd8\xff\xe0\x00", 5), QStringLiteral("a.png"), {}, "jpg"},
        {CardType::image, "GIF89a", {}, {}, "gif"},
        {CardType::image, "RIFF....WEBP", {}, {}, "webp"},
        {CardType::image, QByteArray("\x89PNG", 4), QStringLiteral("photo.JPG"), {}, "jpg"},
        {CardType::image, {}, {}, {}, "png"},
        {CardType::text, {}, {}, QStringLiteral("\n[1, 2]"), "md"},
        {CardType::text, {}, {}, QStringLiteral("  \t{\"a\": 1}"), "json"},
        {CardType::text, {}, {}, {}, "md"},
        {CardType::text, {}, QStringLiteral("notes.TXT"), QStringLiteral("["), "txt"},
        {CardType::comment, {}, QStringLiteral("x.md"), {}, "txt"},
        {CardType::video, QByteArray("\x1a\x45\xdf\xa3\x01", 5), {}, {}, "webm"},
        {CardType::video, QByteArray("\0\0\0\x18" "ftypisom", 12), QStringLiteral("clip.mov"), {}, "mov"},
        {CardType::video, QByteArray("\0\0\0\x18" "ftypisom\0", 13), QStringLiteral("clip.mov"), {}, "mp4"},
        {CardType::video, {}, {}, {}, "mp4"},
        {CardType::group, {}, QStringLiteral("g.txt"), {}, ""},
        {CardType::palette, "[\"#FF0000\"]", {}, {}, "palette"},
        {CardType::image, {}, QStringLiteral(".hidden"), {}, "png"},
    };
    for (const Case& c : cases) {
        auto card = exportCard(c.type, c.content, c.name);
        card.stringContent = c.text;
        // The type and the bytes in hex identify the failing row, since the table has no labels
        // and some contents are not printable.
        EXPECT_EQ(CardExport::fileExtension(card), QString::fromLatin1(c.expected))
            << toString(c.type).toStdString() << " " << c.content.toHex().toStdString();
    }
}

TEST(CardExportNames, GeneratedNamesUseTheCreationTimeAndFourIdCharacters)
{
    const QTimeZone utc = QTimeZone::utc();
    // ABCD is the start of the id in upper case, and the png ending comes from the bytes, as there
    // is no source name.
    EXPECT_EQ(CardExport::fileName(exportCard(CardType::image, QByteArray("\x89PNG\r", 5)), utc),
              QStringLiteral("quorvane_image_20240131_120005_ABCD.png"));
    // Groups carry no timestamp, and their name ends in .txt although fileExtension returns an
    // empty string for them.
    EXPECT_EQ(CardExport::fileName(exportCard(CardType::group), utc), QStringLiteral("quorvane_group_ABCD.txt"));
    // The zone argument decides the time shown: an offset of 3600 seconds turns 12:00:05 UTC into
    // 130005.
    EXPECT_EQ(CardExport::fileName(exportCard(CardType::palette), QTimeZone(3600)),
              QStringLiteral("quorvane_palette_20240131_130005_ABCD.palette"));
    EXPECT_EQ(CardExport::fileName(exportCard(CardType::comment), utc),
              QStringLiteral("quorvane_comment_20240131_120005_ABCD.txt"));
    // The type word is not simply the name of the card type: a text card is called a document.
    EXPECT_EQ(CardExport::fileName(exportCard(CardType::text), utc),
              QStringLiteral("quorvane_document_20240131_120005_ABCD.md"));
    EXPECT_EQ(CardExport::fileName(exportCard(CardType::video), utc),
              QStringLiteral("quorvane_video_20240131_120005_ABCD.mp4"));
    // A source name is kept as it is, spaces and extension included.
    EXPECT_EQ(CardExport::fileName(exportCard(CardType::image, {}, QStringLiteral(" My Photo.JPG ")), utc),
              QStringLiteral(" My Photo.JPG "));
}

TEST(CardExportNames, HostileNamesStayOneEntryOfTheFolder)
{
    // Returned when nothing usable is left of a name. It is unlike the other expected values, so a
    // row that expects it cannot pass by accident.
    const QString fallback = QStringLiteral("generated.png");
    const QString longStem(300, QLatin1Char('a'));
    struct Case {
        QString name;
        QString expected;
    };
    // What follows the last slash is kept, so dir/ leaves nothing and takes the fallback, as do
    // the two dot names. Control characters, including zero and 0x7f, become underscores. The
    // limit is 255 and the extension survives the cut: 300 letters plus .jpeg become 250 letters
    // plus 5 characters, while a stem without an extension keeps 255.
    const Case cases[] = {
        {QStringLiteral("../../x"), QStringLiteral("x")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("a/b"), QStringLiteral("b")},
        {QStringLiteral(".."), fallback},
        {QStringLiteral("."), fallback},
        {QStringLiteral(""), fallback},
        {QStringLiteral("dir/"), fallback},
        {QStringLiteral("line\nbreak.txt"), QStringLiteral("line_break.txt")},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral(".txt"), QStringLiteral("nul_.txt")},
        {QStringLiteral("tab\there\x7f"), QStringLiteral("tab_here_")},
        {longStem + QStringLiteral(".jpeg"), QString(250, QLatin1Char('a')) + QStringLiteral(".jpeg")},
        {longStem, QString(255, QLatin1Char('a'))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CardExport::sanitizedFileName(c.name, fallback), c.expected) << c.name.toStdString();

    // Multi-byte characters are never cut in half.
    const QString wide = QString(200, QChar(0x00e9)) + QStringLiteral(".png"); // 2 bytes each
    // The input takes 200 * 2 + 4 = 404 bytes. With 4 bytes reserved for .png, 251 remain for the
    // stem, which is room for 125 whole characters (250 bytes); the odd byte stays unused and the
    // result has 254.
    const QString cut = CardExport::sanitizedFileName(wide, fallback);
    EXPECT_LE(cut.toUtf8().size(), 255);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".png")));
    EXPECT_EQ(cut.size(), 125 + 4);
}

TEST_F(CardExportTest, WritesEachKind)
{
    auto text = exportCard(CardType::text);
    // The text of a card is taken from stringContent and written as UTF-8; the two-byte é would
    // show a wrong encoding.
    text.stringContent = QStringLiteral("héllo");
    ASSERT_TRUE(CardExport::writeFile(text, path(QStringLiteral("t.md"))).ok());
    EXPECT_EQ(readFileBytes(path(QStringLiteral("t.md"))), QStringLiteral("héllo").toUtf8());

    const auto palette = exportCard(CardType::palette, "[\"#FF0000\"]");
    // The old file is longer than the new content, so writing over it without truncating or
    // replacing it would leave a tail behind.
    put(path(QStringLiteral("p.palette")), "old bytes that are longer");
    ASSERT_TRUE(CardExport::writeFile(palette, path(QStringLiteral("p.palette"))).ok());
    EXPECT_EQ(readFileBytes(path(QStringLiteral("p.palette"))), QByteArray("[\"#FF0000\"]"));

    put(path(QStringLiteral("media/IMG.jpg")), "jpeg media bytes");
    // The card has no stored content, so the bytes found in the output can come from the source
    // file alone.
    auto image = exportCard(CardType::image, {}, QStringLiteral("IMG.jpg"));
    image.sourceFilePath = path(QStringLiteral("media/IMG.jpg"));
    ASSERT_TRUE(CardExport::writeFile(image, path(QStringLiteral("out.jpg"))).ok());
    EXPECT_EQ(readFileBytes(path(QStringLiteral("out.jpg"))), QByteArray("jpeg media bytes"));

    // A source path that names no file falls back to the stored bytes.
    auto pasted = exportCard(CardType::image, QByteArray("\x89PNG\r", 5));
    pasted.sourceFilePath = path(QStringLiteral("media/missing.png"));
    ASSERT_TRUE(CardExport::writeFile(pasted, path(QStringLiteral("pasted.png"))).ok());
    EXPECT_EQ(readFileBytes(path(QStringLiteral("pasted.png"))), QByteArray("\x89PNG\r", 5));
}

TEST_F(CardExportTest, ErrorsForGroupsAndCardsWithoutText)
{
    // Group cards are refused by writeFile even though they do get a file name, so a caller must
    // be ready for the error.
    const auto group = CardExport::writeFile(exportCard(CardType::group), path(QStringLiteral("g.txt")));
    ASSERT_FALSE(group.ok());
    EXPECT_EQ(group.errorString(), QStringLiteral("Group cards cannot be exported as files"));
    for (CardType type : {CardType::text, CardType::comment}) {
        const auto empty = CardExport::writeFile(exportCard(type), path(QStringLiteral("e.txt")));
        ASSERT_FALSE(empty.ok());
        EXPECT_EQ(empty.errorString(), QStringLiteral("Cannot extract text content"));
    }
    // A refused export must not leave an empty file at the destination.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("g.txt"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("e.txt"))));

    EXPECT_FALSE(CardExport::exportToTempFile(exportCard(CardType::group)).ok());
    // Exactly one line, although three direct writeFile calls failed before: writeFile just
    // returns its error, and exportToTempFile is what logs it, with a prefix.
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_EQ(logLines.front(),
              QStringLiteral("Failed to export card to temp file: Group cards cannot be exported as files"));
}

TEST_F(CardExportTest, SourceFileAsDestinationIsLeftInPlace)
{
    const QString media = path(QStringLiteral("media/IMG.jpg"));
    put(media, "the only copy");
    auto image = exportCard(CardType::video, {}, QStringLiteral("IMG.jpg"));
    image.sourceFilePath = media;
    // Source and destination are one file here. Opening the destination for writing before reading
    // the source would empty it, and the card holds no stored bytes to restore it from. The call
    // still reports success, because the wanted content is already in place.
    ASSERT_TRUE(CardExport::writeFile(image, media).ok());
    EXPECT_EQ(readFileBytes(media), QByteArray("the only copy"));
    // Also when reached through another spelling of the path.
    ASSERT_TRUE(CardExport::writeFile(image, path(QStringLiteral("media/../media/IMG.jpg"))).ok());
    EXPECT_EQ(readFileBytes(media), QByteArray("the only copy"));
}

TEST_F(CardExportTest, FailedWriteKeepsWhatWasAtTheDestination)
{
    // A folder at the destination makes the final rename fail, for root too.
    put(path(QStringLiteral("taken.png/inside")), "old file");
    put(path(QStringLiteral("media/x.png")), "new bytes");
    auto card = exportCard(CardType::image, {}, QStringLiteral("x.png"));
    card.sourceFilePath = path(QStringLiteral("media/x.png"));
    // The source can be read, so the failure comes at the destination: a file cannot be renamed
    // over a folder.
    EXPECT_FALSE(CardExport::writeFile(card, path(QStringLiteral("taken.png"))).ok());
    EXPECT_EQ(readFileBytes(path(QStringLiteral("taken.png/inside"))), QByteArray("old file"));
    // Both files made by the test lie in subfolders, so a file listed directly in the root would
    // be a leftover of the failed write. Hidden files are included because a temporary file may
    // have a dot name.
    EXPECT_EQ(QDir(path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(CardExportTest, TemporaryExportsGetAFolderPerCard)
{
    // The leading ../ must be dropped before the name is joined to the export folder, otherwise
    // the file would land one level higher.
    auto first = exportCard(CardType::text, {}, QStringLiteral("../notes.md"));
    first.stringContent = QStringLiteral("one");
    auto second = first;
    // The copy keeps the same file name, so the id is the one thing that can separate the two
    // paths.
    second.id = QUuid::createUuid();
    second.stringContent = QStringLiteral("two");

    const auto a = CardExport::exportToTempFile(first);
    const auto b = CardExport::exportToTempFile(second);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(*a, *b);
    EXPECT_EQ(QFileInfo(*a).fileName(), QStringLiteral("notes.md"));
    // The folder name contains the user id, and the card id appears in upper case without braces.
    // Card and user together determine the path, so a repeated export arrives at the same place.
    EXPECT_EQ(*a, path(QStringLiteral("tmp/quorvane-%1/export/ABCD1234-0000-4000-8000-000000000001/notes.md"))
                      .arg(::getuid()));
    EXPECT_EQ(readFileBytes(*a), QByteArray("one"));
    EXPECT_EQ(readFileBytes(*b), QByteArray("two"));

    // The same card again overwrites its own file.
    first.stringContent = QStringLiteral("again");
    const auto again = CardExport::exportToTempFile(first);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *a);
    EXPECT_EQ(readFileBytes(*a), QByteArray("again"));
}

TEST_F(CardExportTest, AMediaExportIsReusedOnlyWhileNeitherSideChanged)
{
    const QString source = path(QStringLiteral("media/VIDEO.mp4"));
    put(source, "first video bytes");
    auto card = exportCard(CardType::video, {}, QStringLiteral("clip.mp4"));
    card.sourceFilePath = source;
    // The inode number tells a file that was left alone from a new one renamed into its place,
    // which a comparison of path and content cannot do. lstat is used so that a link would be
    // reported as itself.
    const auto inodeOf = [](const QString& file) {
        struct stat info {};
        return ::lstat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };

    const auto first = CardExport::exportToTempFile(card);
    ASSERT_TRUE(first.ok());
    const ino_t written = inodeOf(*first);
    // Exported again unchanged: the very same file, not a new copy.
    const auto again = CardExport::exportToTempFile(card);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(inodeOf(*again), written);

    // A receiver that wrote into the export gets a fresh copy next time.
    {
        // Truncating in place keeps the path but changes the content and its length, from 17 bytes
        // to 14. The source stays untouched, so the next export has to notice a change on the
        // export's side.
        QFile edited(*first);
        ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
        edited.write("scribbled over");
    }
    ASSERT_TRUE(CardExport::exportToTempFile(card).ok());
    EXPECT_EQ(readFileBytes(*first), QByteArray("first video bytes"));

    // A source replaced by a save (a new file renamed over it) is copied again.
    put(path(QStringLiteral("media/VIDEO.new")), "second video bytes");
    // QFile::rename does not overwrite an existing file, so the old source has to go first. The
    // card still names the same path, and the next export has to notice that another file is there
    // now.
    ASSERT_TRUE(QFile::remove(source));
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("media/VIDEO.new")), source));
    ASSERT_TRUE(CardExport::exportToTempFile(card).ok());
    EXPECT_EQ(readFileBytes(*first), QByteArray("second video bytes"));
}

TEST_F(CardExportTest, PlantedLinkIsReplacedNotFollowed)
{
    auto card = exportCard(CardType::text, {}, QStringLiteral("notes.md"));
    card.stringContent = QStringLiteral("export");
    const auto first = CardExport::exportToTempFile(card);
    ASSERT_TRUE(first.ok());
    put(path(QStringLiteral("victim")), "precious");
    // A link cannot be created while the name is taken, so the first export serves to learn the
    // path and is then removed.
    QFile::remove(*first);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("victim")), *first));

    const auto second = CardExport::exportToTempFile(card);
    ASSERT_TRUE(second.ok());
    // Opening the path for writing would go through the link and overwrite victim. The link itself
    // has to be replaced by a regular file, which the next two checks confirm.
    EXPECT_EQ(readFileBytes(path(QStringLiteral("victim"))), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo(*second).isSymLink());
    EXPECT_EQ(readFileBytes(*second), QByteArray("export"));
}

TEST_F(CardExportTest, BackgroundExportDeliversOnTheReceiversThread)
{
    auto text = exportCard(CardType::text);
    text.stringContent = QStringLiteral("bg");
    // Holds one entry per card in the order passed in; a card that could not be exported has an
    // empty entry, so positions still match the input.
    std::vector<std::optional<QString>> got;
    bool delivered = false;
    QObject receiver;
    CardExport::exportToTempFilesInBackground({text, exportCard(CardType::group)}, &receiver,
                                              [&](std::vector<std::optional<QString>> paths) {
                                                  got = std::move(paths);
                                                  delivered = true;
                                              });
    // qWaitFor keeps processing events while it waits, so a callback posted to this thread can
    // run. A plain sleep would block it until the timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered; }, 5000));
    ASSERT_EQ(got.size(), 2u);
    ASSERT_TRUE(got[0].has_value());
    EXPECT_EQ(readFileBytes(*got[0]), QByteArray("bg"));
    EXPECT_FALSE(got[1].has_value());
}

} // namespace quorvane::test
