/*
 * Loads real files from a temporary folder through FileImportLoading and checks the
 * PendingCardData that comes out. Each path is first sorted into a kind: pictures and videos are
 * copied into the media folder and sized, valid UTF-8 text is kept inline without a copy, and
 * anything else is skipped and can be listed for the caller. Parameterized cases cover the choice
 * of kind, while single tests cover order, progress, special files, fallback sizes, rotation,
 * flushing and removal of copies. Some samples are made with command-line tools, which must be
 * installed for those tests to pass.
 */
#include "import/FileImportLoading.h"
#include "media/intake/StrictText.h"
#include "support/CaseNames.h"
#include "support/MediaFlushRecorder.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <numeric>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::test {
namespace {

// A short write counts as a failure too, so a test never goes on with a truncated sample.
bool writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// True only for a normal exit with code 0 within 60 seconds. A program that is not installed also
// gives false, because waitForFinished fails when nothing was started.
bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class FileLoadingTest : public TempDirTest {
protected:
    // Only builds the path. The special files test accepts that the folder is absent after a load
    // that copied nothing.
    QString mediaFolder() const { return path(QStringLiteral("media")); }
    std::vector<PendingCardData> load(const QStringList& files) { return FileImportLoading::loadCards(files, mediaFolder()); }
};

TEST_F(FileLoadingTest, ImagesAreCopiedAndSizedFromTheirHeaders)
{
    const QString png = path(QStringLiteral("Shot.PNG"));
    ASSERT_TRUE(QImage(40, 30, QImage::Format_RGB32).save(png, "PNG"));
    int reports = 0;
    // A single file gives exactly one report, 1 of 1. The counter checked at the end catches a
    // callback that never ran, which the expectations inside it could not.
    const auto pending = FileImportLoading::loadCards({png}, mediaFolder(), [&](int completed, int total) {
        ++reports;
        EXPECT_EQ(total, 1);
        EXPECT_EQ(completed, 1);
    });
    ASSERT_EQ(pending.size(), 1u);
    const auto& card = pending.front();
    EXPECT_EQ(card.type, CardType::image);
    EXPECT_EQ(card.width, 40);
    EXPECT_EQ(card.height, 30);
    ASSERT_TRUE(card.managedCopyPath);
    EXPECT_TRUE(card.managedCopyPath->endsWith(QStringLiteral(".PNG"))); // the extension as written
    EXPECT_EQ(QFileInfo(*card.managedCopyPath).absolutePath(), mediaFolder());
    // The copy is compared byte for byte, so the picture must not be encoded again on its way into
    // the media folder.
    EXPECT_EQ(readFileBytes(*card.managedCopyPath), readFileBytes(png));
    EXPECT_EQ(card.sourceFileName, QStringLiteral("Shot.PNG"));
    EXPECT_EQ(card.originalLocalFilePath, png);
    EXPECT_EQ(card.metadata.pixelWidth, 40);
    EXPECT_EQ(card.metadata.fileExtension, QStringLiteral("PNG"));
    EXPECT_EQ(reports, 1);
}

// Files are loaded several at a time: the cards still come in the order of
// the paths, skipped files leave no gap, each copy holds its own file's
// bytes, and progress counts up one file at a time.
TEST_F(FileLoadingTest, ManyFilesKeepTheirOrderAndEachCopyItsOwnBytes)
{
    constexpr int kFiles = 24;
    QStringList files;
    std::vector<int> loadedIndexes;
    for (int i = 0; i < kFiles; ++i) {
        // Indexes 5, 11, 17 and 23 name files that do not exist, which leaves 20 cards from 24
        // paths. The card at position 5 must then be img-6, and loadedIndexes holds that mapping.
        if (i % 6 == 5) {
            files << path(QStringLiteral("missing-%1.png").arg(i));
            continue;
        }
        const QString png = path(QStringLiteral("img-%1.png").arg(i));
        // Size and colour both depend on i, so a card that got another file's header or bytes is
        // noticed.
        QImage image(10 + i, 5 + i, QImage::Format_RGB32);
        image.fill(QColor(i * 10, 0, 255 - i));
        ASSERT_TRUE(image.save(png, "PNG"));
        files << png;
        loadedIndexes.push_back(i);
    }
    std::vector<int> completed;
    // The vector has no lock, so this relies on loadCards making its reports one at a time even
    // though files load in parallel.
    const auto pending = FileImportLoading::loadCards(files, mediaFolder(), [&](int done, int total) {
        EXPECT_EQ(total, kFiles);
        completed.push_back(done);
    });
    // The expected reports run from 1 to 24. Missing files count as completed as well, otherwise
    // the progress would stop at 20.
    std::vector<int> oneByOne(kFiles);
    std::iota(oneByOne.begin(), oneByOne.end(), 1);
    EXPECT_EQ(completed, oneByOne);
    ASSERT_EQ(pending.size(), loadedIndexes.size());
    QSet<QString> copies;
    for (std::size_t k = 0; k < pending.size(); ++k) {
        const int i = loadedIndexes[k];
        EXPECT_EQ(pending[k].sourceFileName, QStringLiteral("img-%1.png").arg(i));
        EXPECT_EQ(pending[k].width, 10 + i);
        EXPECT_EQ(pending[k].height, 5 + i);
        ASSERT_TRUE(pending[k].managedCopyPath);
        EXPECT_EQ(readFileBytes(*pending[k].managedCopyPath), readFileBytes(files[i]));
        copies.insert(*pending[k].managedCopyPath);
    }
    // A set drops duplicates, so equal sizes prove that no two files were given the same copy
    // path.
    EXPECT_EQ(copies.size(), qsizetype(pending.size()));
}

TEST_F(FileLoadingTest, SpecialFilesNeverHangAndAreSkipped)
{
    const QString fifo = path(QStringLiteral("pipe.txt"));
    // Opening a FIFO for reading blocks until somebody opens it for writing, and nobody does here.
    // One has a text name and one a picture name, so both ways of loading are tried.
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    const QString fifoImage = path(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(fifoImage.toUtf8().constData(), 0600), 0);
    const QString dangling = path(QStringLiteral("dangling.txt"));
    // The link itself exists but its target does not, so a check that does not follow links would
    // take it for a file.
    ASSERT_EQ(::symlink("/nonexistent/target", dangling.toUtf8().constData()), 0);
    QDir().mkpath(path(QStringLiteral("folder.txt")));
    // A blocking open would never return: the test's own time limit catches that.
    const auto pending = load({fifo, fifoImage, QStringLiteral("/dev/zero"), dangling, path(QStringLiteral("folder.txt")),
                               path(QStringLiteral("missing.png"))});
    EXPECT_TRUE(pending.empty());
    // The media folder may or may not have been created; what matters is that no partial copy was
    // left in it.
    EXPECT_FALSE(QFileInfo::exists(mediaFolder()) && !QDir(mediaFolder()).isEmpty());
}

// One file to write and whether its bytes should become a text card; name becomes the readable
// part of the test's name.
struct TextCase {
    std::string name;
    QString fileName;
    QByteArray bytes;
    bool accepted;
};

class TextFileTest : public FileLoadingTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextFileTest, BecomesATextCardOnlyWhenItIsUtf8)
{
    const QString file = path(GetParam().fileName);
    ASSERT_TRUE(writeFileBytes(file, GetParam().bytes));
    const auto pending = load({file});
    ASSERT_EQ(pending.size(), GetParam().accepted ? 1u : 0u);
    if (GetParam().accepted) {
        EXPECT_EQ(pending[0].type, CardType::text);
        EXPECT_EQ(pending[0].inlineContent, GetParam().bytes);
        EXPECT_EQ(pending[0].width, 150);
        // A text card points at the original file, since its bytes are held inline and there is no
        // managed copy to point at.
        EXPECT_EQ(pending[0].sourceFilePath, file);
        EXPECT_FALSE(pending[0].managedCopyPath);
    }
}

// The result is 65,536 bytes long and its last byte announces a second one that never comes. A
// decoder that carries an unfinished character over to the next chunk must still refuse it when
// the file ends.
QByteArray cutAtBoundary()
{
    // 65,535 ASCII bytes and the first byte of "é": the character is cut
    // exactly where a read chunk ends.
    return QByteArray(65535, 'a') + QByteArray("\xc3");
}

// The refused cases each break a different rule. In latin1 the byte 0xe9 announces a longer
// character but a newline follows; 0xc0 0xaf is a two-byte spelling of a slash, which UTF-8
// forbids. A NUL is valid UTF-8, yet data.bin is refused for it, so the rule is stricter than the
// encoding alone. The accepted log and README show that a known extension is not required.
INSTANTIATE_TEST_SUITE_P(
    Files, TextFileTest,
    ::testing::Values(TextCase{"markdown", QStringLiteral("a.md"), "# Title\n", true},
                      TextCase{"log_without_table_entry", QStringLiteral("server.log"), "line one\nline two\n", true},
                      TextCase{"no_extension", QStringLiteral("README"), "caf\xc3\xa9\n", true},
                      TextCase{"latin1", QStringLiteral("old.txt"), "caf\xe9\n", false},
                      TextCase{"binary_with_nul", QStringLiteral("data.bin"), QByteArray("ab\0cd", 5), false},
                      TextCase{"character_cut_at_end", QStringLiteral("cut.txt"), cutAtBoundary(), false},
                      TextCase{"overlong_encoding", QStringLiteral("bad.txt"), "\xc0\xaf", false}),
    CaseName{});

// Every file-name extension the system's MIME database gives an accepted
// picture or video type is taken, with the usual ones kept where the
// database lacks a type.
TEST(FileImportExtensions, EveryExtensionOfAnAcceptedTypeIsTaken)
{
    const QMimeDatabase database;
    const std::pair<QStringList, QStringList> kinds[] = {
        {FileImportLoading::acceptedImageMimeTypes(), FileImportLoading::supportedImageFileExtensions()},
        {FileImportLoading::acceptedVideoMimeTypes(), FileImportLoading::supportedVideoFileExtensions()},
    };
    for (const auto& [types, extensions] : kinds) {
        for (const QString& name : types) {
            // A type the database does not know gives an invalid QMimeType with no suffixes, so
            // this loop checks nothing for it. The fixed lists further down cover that case.
            for (const QString& suffix : database.mimeTypeForName(name).suffixes()) {
                // Suffixes with a dot inside them are left out of the requirement.
                if (!suffix.contains(QLatin1Char('.'))) {
                    EXPECT_TRUE(extensions.contains(suffix.toLower())) << name.toStdString() << " " << suffix.toStdString();
                }
            }
        }
        // The lists hold lower case only, so a caller has to lower the case of a file's extension
        // before looking it up.
        for (const QString& extension : extensions)
            EXPECT_EQ(extension, extension.toLower());
    }
    // These are required whatever the installed MIME database says, so a sparse system still takes
    // the usual formats.
    for (const char* extension : {"tif", "tiff", "jpg", "jpeg", "png", "webp", "gif", "svg", "heic", "bmp", "ico", "avif"})
        EXPECT_TRUE(FileImportLoading::supportedImageFileExtensions().contains(QLatin1String(extension))) << extension;
    for (const char* extension : {"mp4", "avi", "mov", "m4v", "webm"})
        EXPECT_TRUE(FileImportLoading::supportedVideoFileExtensions().contains(QLatin1String(extension))) << extension;
    // An extension in both lists would make the kind depend on which list is asked first, so they
    // must not overlap.
    const auto& images = FileImportLoading::supportedImageFileExtensions();
    for (const QString& extension : FileImportLoading::supportedVideoFileExtensions())
        EXPECT_FALSE(images.contains(extension)) << extension.toStdString();
}

// Gives a 40 by 30 picture as file bytes, which is why the readable picture cases below expect a
// card width of 40.
QByteArray encoded(const char* format)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// One file and the kind it must get. For refused files the width is 0 and is not looked at,
// because the test returns before the card checks.
struct KindCase {
    std::string name;
    QString fileName;
    QByteArray bytes;
    FileImportLoading::FileKind kind;
    double width; // of the card, when one is made
};

class FileKindTest : public FileLoadingTest, public ::testing::WithParamInterface<KindCase> {};

// The one rule every way in shares: the kind, the card that follows from it,
// and the refused file listed by name.
TEST_P(FileKindTest, TheKindDecidesTheCardAndARefusedFileIsListed)
{
    const KindCase& c = GetParam();
    const QString file = path(c.fileName);
    ASSERT_TRUE(writeFileBytes(file, c.bytes));
    // kindOf and loadCards are asked about the same file separately, so the two cannot drift apart
    // unnoticed.
    EXPECT_EQ(FileImportLoading::kindOf(file), c.kind);
    QStringList skipped;
    // skipped collects the full paths of refused files. It must stay empty for an accepted one, or
    // a user would be told that a file which did arrive was left out.
    const auto pending = FileImportLoading::loadCards({file}, mediaFolder(), {}, nullptr, &skipped);
    if (c.kind == FileImportLoading::FileKind::refused) {
        EXPECT_TRUE(pending.empty());
        EXPECT_EQ(skipped, QStringList{file});
        return;
    }
    EXPECT_TRUE(skipped.isEmpty());
    ASSERT_EQ(pending.size(), 1u);
    const CardType expected = c.kind == FileImportLoading::FileKind::image ? CardType::image
        : c.kind == FileImportLoading::FileKind::video                    ? CardType::video
                                                                          : CardType::text;
    EXPECT_EQ(pending[0].type, expected);
    EXPECT_EQ(pending[0].width, c.width);
    EXPECT_EQ(pending[0].sourceFileName, c.fileName);
    // Only pictures and videos have a copy to compare; text has none.
    if (expected != CardType::text) {
        ASSERT_TRUE(pending[0].managedCopyPath);
        EXPECT_EQ(readFileBytes(*pending[0].managedCopyPath), c.bytes);
    }
}

using Kind = FileImportLoading::FileKind;

// The file called photo has no extension and is recognised as a picture by its content, while
// NOTES and blob show the same check ending in text and in refusal. The cut TIFF stays an image
// although no size can be read from it, so its card falls back to a width of 150. Samples
// containing NUL bytes give their length explicitly, since a C string would stop at the first one.
INSTANTIATE_TEST_SUITE_P(
    Files, FileKindTest,
    ::testing::Values(KindCase{"tif", QStringLiteral("big.tif"), encoded("TIFF"), Kind::image, 40},
                      KindCase{"tif_in_capitals", QStringLiteral("SCAN.TIF"), encoded("TIFF"), Kind::image, 40},
                      KindCase{"tiff", QStringLiteral("big2.tiff"), encoded("TIFF"), Kind::image, 40},
                      KindCase{"broken_tif_keeps_the_fallback_size", QStringLiteral("cut.tif"),
                               QByteArray("II*\0\x08\0\0\0\xff\xfe", 10), Kind::image, 150},
                      KindCase{"jpeg_in_capitals", QStringLiteral("PHOTO.JPEG"), encoded("JPEG"), Kind::image, 40},
                      KindCase{"picture_without_extension", QStringLiteral("photo"), encoded("PNG"), Kind::image, 40},
                      KindCase{"text_without_extension", QStringLiteral("NOTES"), "plain words\n", Kind::text, 150},
                      KindCase{"python", QStringLiteral("tool.py"), "print(1)\n", Kind::text, 150},
                      KindCase{"json", QStringLiteral("data.json"), "{\"a\": 1}\n", Kind::text, 150},
                      KindCase{"zip", QStringLiteral("archive.zip"), QByteArray("PK\x03\x04\x14\0\0\0\xff\xfe", 10),
                               Kind::refused, 0},
                      KindCase{"binary_without_extension", QStringLiteral("blob"), QByteArray("\0\x01\xfe\xff", 4),
                               Kind::refused, 0}),
    CaseName{});

TEST_F(FileLoadingTest, BrokenAndAnimatedGifs)
{
    const QString broken = path(QStringLiteral("broken.gif"));
    // The signature is right but no picture follows, so the file is taken for a GIF while its size
    // and frames cannot be read.
    ASSERT_TRUE(writeFileBytes(broken, "GIF89a not really"));
    const QString frame1 = path(QStringLiteral("f1.png"));
    const QString frame2 = path(QStringLiteral("f2.png"));
    QImage red(8, 6, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(frame1));
    red.fill(Qt::blue);
    ASSERT_TRUE(red.save(frame2));
    const QString animated = path(QStringLiteral("anim.gif"));
    const QString single = path(QStringLiteral("single.gif"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {QStringLiteral("-delay"), QStringLiteral("10"), frame1, frame2, animated}));
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {frame1, single}));

    const auto pending = load({broken, animated, single});
    ASSERT_EQ(pending.size(), 3u);
    // The unreadable GIF still gets a card, with the fallback width of 150, and counts as
    // animated. Its metadata keeps a pixel width of 0, so the fallback is not recorded as a
    // measured size.
    EXPECT_EQ(pending[0].width, 150);
    EXPECT_TRUE(pending[0].isAnimatedImage);
    EXPECT_EQ(pending[0].metadata.pixelWidth, 0);
    EXPECT_EQ(pending[1].width, 8);
    EXPECT_TRUE(pending[1].isAnimatedImage);
    // A GIF with one frame is a still picture, so the format alone does not set the flag.
    EXPECT_FALSE(pending[2].isAnimatedImage);
}

TEST_F(FileLoadingTest, QuarterTurnedPhotosAndVideosSwapTheirSides)
{
    const QString plain = path(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(QImage(60, 20, QImage::Format_RGB32).save(plain, "JPEG"));
    const QString turned = path(QStringLiteral("turned.jpg"));
    ASSERT_TRUE(QFile::copy(plain, turned));
    // Orientation 6 means the picture is shown turned by a quarter. The stored pixels stay 60 by
    // 20, so the card must be 20 by 60.
    ASSERT_TRUE(runTool(QStringLiteral("exiv2"), {QStringLiteral("-M"), QStringLiteral("set Exif.Image.Orientation Short 6"), turned}));
    // The rotation goes in as a display matrix when the stream is copied.
    const QString upright = path(QStringLiteral("upright.mov"));
    // Makes a tiny 64 by 32 clip of two frames, 0.2 seconds at 10 per second, as the upright
    // source for the turned one.
    ASSERT_TRUE(runTool(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                         QStringLiteral("-i"), QStringLiteral("testsrc=size=64x32:duration=0.2:rate=10"),
                         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), upright}));
    const QString video = path(QStringLiteral("Clip.MOV"));
    ASSERT_TRUE(runTool(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), upright, QStringLiteral("-c"),
                         QStringLiteral("copy"), QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), video}));
    const QString notVideo = path(QStringLiteral("broken.mp4"));
    ASSERT_TRUE(writeFileBytes(notVideo, "not a movie"));

    const auto pending = load({turned, video, notVideo});
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(QSizeF(pending[0].width, pending[0].height), QSizeF(20, 60));
    EXPECT_EQ(pending[1].type, CardType::video);
    // The stream is still 64 by 32; only the rotation swaps the sides to 32 by 64. The size was
    // really read, so it is not marked as a fallback.
    EXPECT_EQ(QSizeF(pending[1].width, pending[1].height), QSizeF(32, 64));
    EXPECT_FALSE(pending[1].isFallbackSize);
    // A video that cannot be read keeps its card at 300 by 168, marked as a fallback. Here the
    // metadata repeats the fallback width, unlike the broken GIF, whose metadata stays at 0.
    EXPECT_EQ(QSizeF(pending[2].width, pending[2].height), QSizeF(300, 168));
    EXPECT_TRUE(pending[2].isFallbackSize);
    EXPECT_EQ(pending[2].metadata.pixelWidth, 300);
}

TEST_F(FileLoadingTest, DroppedResultsLoseTheirCopiesButNeverTheirSources)
{
    // A line break and an extra .png inside the name check that the copy's path is built and
    // removed correctly for awkward names.
    const QString odd = path(QStringLiteral("weird.png\nname.png"));
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(odd, "PNG"));
    const auto pending = load({odd});
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_TRUE(pending[0].managedCopyPath.has_value());
    // The list is const and keeps its paths after the removal, which is how the next line can
    // still ask for the deleted copy.
    FileImportLoading::removeManagedCopies(pending, mediaFolder());
    EXPECT_FALSE(QFileInfo::exists(*pending[0].managedCopyPath));
    EXPECT_TRUE(QFileInfo::exists(odd));
}

TEST_F(FileLoadingTest, TheCopiesOfABatchReachTheDiskInOneFlushBeforeItReturns)
{
    const QString a = path(QStringLiteral("a.png"));
    const QString b = path(QStringLiteral("b.png"));
    const QString note = path(QStringLiteral("note.txt"));
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(a, "PNG"));
    ASSERT_TRUE(QImage(5, 5, QImage::Format_RGB32).save(b, "PNG"));
    ASSERT_TRUE(writeFileBytes(note, "words"));
    {
        MediaFlushRecorder recorder;
        const auto pending = load({a, note, b});
        ASSERT_EQ(pending.size(), 3u);
        // Read right after load returns, with no waiting, so the flush must have happened inside
        // the call. The note adds no file: three cards, two copies.
        const auto flushes = recorder.flushes();
        ASSERT_EQ(flushes.size(), 1u);
        EXPECT_EQ(flushes[0].folder, mediaFolder());
        // Both copies were complete when the flush came.
        EXPECT_EQ(flushes[0].files.size(), 2);
    }
    // Nothing copied, nothing to flush.
    MediaFlushRecorder recorder;
    EXPECT_EQ(load({note}).size(), 1u);
    EXPECT_TRUE(recorder.flushes().empty());
}

TEST(StrictTextTest, DecodesBytesWithTheSameRules)
{
    // A leading byte order mark is accepted and removed from the text. The byte 0xff can never
    // occur in UTF-8. In the last case the second argument is a size limit: four bytes against a
    // limit of 3 give a failure, not the first three characters.
    EXPECT_EQ(StrictText::decode("\xef\xbb\xbfhi").valueOr(QString()), QStringLiteral("hi"));
    EXPECT_FALSE(StrictText::decode("\xff").ok());
    EXPECT_FALSE(StrictText::decode("abcd", 3).ok());
}

} // namespace
} // namespace quorvane::test
