/*
 * Builds clipboard contents by hand, pastes them through ClipboardPaste and checks the cards,
 * alerts and usage signals that come of it. The fixture joins card cloning, file import and remote
 * import to a single view model and hands all three to the paste object. A test fills a QMimeData,
 * has it turned into a PasteboardSnapshot and then looks at the view model's card cache. Clones,
 * imported files and web addresses may finish after the paste call has returned, so those tests
 * drain the thread pool or process events first; plain text and picture data are checked straight
 * away.
 */
#include "import/CardCloning.h"
#include "import/CardCopy.h"
#include "import/ClipboardPaste.h"
#include "import/FileImporter.h"
#include "import/RemoteImport.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "viewmodels/model/ViewModelFixture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QThreadPool>
#include <QUrl>

namespace quorvane::test {
namespace {

// Where a test offers several pictures their sizes differ, so a card's width tells which one it
// was made from; the colour is the same for all of them.
QByteArray encodedImage(int w, int h, const char* format)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The parts are kept as members so that a test can spy on the importer or the remote import, or
// give the importer its alerts. The paste object has to be built last, because its constructor
// takes the other three by dereferencing their pointers.
class PasteTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        // The callbacks below hand out this folder as it stands when they are called, so it is
        // made before any of them can run.
        QDir().mkpath(media.folder);
        runner = std::make_unique<ModalAlertRunner>(alerts);
        cloning = std::make_unique<CardCloning>(*vm, *runner, &sounds, [this] { return media.folder; });
        importer = std::make_unique<FileImporter>(*vm, [] { return quint64(1); }, [this] { return media.folder; });
        // The page capture answers at once with no picture, so a remote paste cannot get its card
        // from there and has to end another way.
        remote = std::make_unique<RemoteImport>(
            *vm, *runner, [] { return quint64(1); }, [this] { return media.folder; },
            [](const QUrl&, std::function<void(std::optional<RemoteImport::ImagePayload>)> done) { done(std::nullopt); },
            &scheduler);
        paste = std::make_unique<ClipboardPaste>(*vm, *cloning, *importer, *remote);
    }
    void TearDown() override
    {
        // Workers are drained and their queued results delivered while the objects that receive
        // them are still alive. The paste object then goes before the two importers it was given,
        // and the base class, which set up the view model, comes last.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        paste.reset();
        remote.reset();
        importer.reset();
        ViewModelTest::TearDown();
    }

    // True means that some route took the data, not that its card exists yet. Without a point the
    // paste gets no position on the canvas.
    bool pasteData(const QMimeData& data, std::optional<QPointF> point = std::nullopt)
    {
        return paste->addCardFromClipboard(PasteboardSnapshot::take(data), point);
    }
    void waitForImport()
    {
        // The spy sees only signals sent from here on, so call this right after the paste, before
        // any events are processed. Running out of the 30 seconds is not reported here; the
        // caller's checks on the cards show it.
        QSignalSpy finished(importer.get(), &FileImporter::importFinished);
        QDeadlineTimer deadline(30000);
        while (finished.isEmpty() && !deadline.hasExpired()) {
            // Each turn gives the workers up to 10 ms and then delivers what they posted to this
            // thread. Waiting for the pool alone would leave those results in the event queue.
            QThreadPool::globalInstance()->waitForDone(10);
            QCoreApplication::processEvents();
        }
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        // The file is closed when this goes out of scope, so its bytes are on disk before the
        // caller uses the returned path.
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

    std::unique_ptr<ModalAlertRunner> runner;
    std::unique_ptr<CardCloning> cloning;
    std::unique_ptr<FileImporter> importer;
    std::unique_ptr<RemoteImport> remote;
    std::unique_ptr<ClipboardPaste> paste;
};

TEST_F(PasteTest, CopiedCardsComeBackAsClonesRatherThanFiles)
{
    auto card = makeCard(QStringLiteral("Note"), CardType::text);
    card->setContent("some text");
    storeCard(card);
    vm->refreshAllCards(false);
    auto data = CardCopy::mimeData({card});
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), QStringLiteral("some text"));
    const auto refs = PasteboardSnapshot::decodeCardRefs(data->data(PasteboardSnapshot::cardRefsType));
    ASSERT_TRUE(refs);
    EXPECT_EQ(*refs, QList<QUuid>{card->id()});
    // Upper-case canonical identifiers, compact JSON.
    EXPECT_EQ(data->data(PasteboardSnapshot::cardRefsType),
              "{\"cardIDs\":[\"" + card->id().toString(QUuid::WithoutBraces).toUpper().toUtf8() + "\"]}");

    ASSERT_TRUE(pasteData(*data));
    // The clone is made once its content is read on a worker.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // One card was stored, so the second entry is the clone.
    ASSERT_EQ(vm->allCardsCache().size(), 2u);
    EXPECT_EQ(vm->allCardsCache()[1]->content(), QByteArray("some text"));
}

TEST_F(PasteTest, CopyOffersFilesToFileManagersAndTheImageBytesUnchanged)
{
    const QByteArray png = encodedImage(20, 10, "PNG");
    auto image = makeCard(QStringLiteral("Picture"), CardType::image);
    image->setSourceFilePath(writeFile(QStringLiteral("pic.png"), png));
    storeCard(image);
    auto group = storeCard(makeCard(QStringLiteral("Group"), CardType::group));
    // A group has nothing to put on the clipboard, so copying it alone gives no data at all.
    // Copied beside a picture, it is passed over and the list below holds one URL.
    EXPECT_EQ(CardCopy::mimeData({group}), nullptr);

    auto data = CardCopy::mimeData({group, image});
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(path(QStringLiteral("pic.png")))});
    // File managers of the GNOME family read this format: the operation on the first line, then
    // one encoded URL per line, here without a closing newline.
    EXPECT_EQ(data->data(QStringLiteral("x-special/gnome-copied-files")),
              "copy\n" + QUrl::fromLocalFile(path(QStringLiteral("pic.png"))).toEncoded());
    EXPECT_TRUE(data->formats().contains(QStringLiteral("image/png")));
    // Equal bytes, not just equal pixels: decoding and saving the picture again could change the
    // file while it still looks the same.
    EXPECT_EQ(data->data(QStringLiteral("image/png")), png);
}

TEST_F(PasteTest, ReferencesThatCloneNothingFallThroughToTheFiles)
{
    const QString file = writeFile(QStringLiteral("a.png"), encodedImage(7, 5, "PNG"));
    QMimeData data;
    // The fresh identifier belongs to no card, so the references decode well but clone nothing,
    // and the paste has to go on to the URLs.
    data.setData(PasteboardSnapshot::cardRefsType, PasteboardSnapshot::encodeCardRefs({QUuid::createUuid()}));
    // Just the local file becomes a card; the web address beside it adds none. Width 7 below shows
    // that the card holds the written picture.
    data.setUrls({QUrl::fromLocalFile(file), QUrl(QStringLiteral("https://example.test/b.png"))});
    ASSERT_TRUE(pasteData(data));
    waitForImport();
    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    EXPECT_EQ(vm->allCardsCache().front()->width(), 7);
    EXPECT_EQ(usageSink->signalsNamed(QStringLiteral("card_added")).front().parameters.value(QStringLiteral("method")),
              QStringLiteral("clipboard"));
}

TEST_F(PasteTest, ImageDataBecomesACardWithTheBytesAsGiven)
{
    const QByteArray jpeg = encodedImage(30, 20, "JPEG");
    QMimeData data;
    // The PNG entry cannot be decoded, so being offered is not enough: the paste has to pass it
    // over and take the JPEG entry.
    data.setData(QStringLiteral("image/png"), "not an image at all");
    data.setData(QStringLiteral("image/jpeg"), jpeg);
    ASSERT_TRUE(pasteData(data, QPointF(100, 100)));
    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    const auto card = vm->allCardsCache().front();
    EXPECT_EQ(card->content(), jpeg);
    EXPECT_EQ(card->width(), 30);
    // The card is centred on the point: 100 less half the width of 30 gives 85.
    EXPECT_EQ(card->positionX(), 85);
    EXPECT_TRUE(vm->localThumbnailCardIDs().contains(card->id()));
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct TextCase {
    std::string name;
    QString text;
    bool remote;
};

class PasteTextTest : public PasteTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(PasteTextTest, WebAddressesGoRemoteAndEverythingElseBecomesText)
{
    QMimeData data;
    data.setText(GetParam().text);
    // The spy is set up before the paste so that a signal sent during the call is counted too.
    QSignalSpy remoteDone(remote.get(), &RemoteImport::pasteFinished);
    ASSERT_TRUE(pasteData(data));
    if (GetParam().remote) {
        // The address cannot be reached here: its paste ends in a text card
        // of the trimmed text.
        QDeadlineTimer deadline(30000);
        while (remoteDone.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(remoteDone.size(), 1);
        ASSERT_EQ(vm->allCardsCache().size(), 1u);
        EXPECT_EQ(vm->allCardsCache().front()->content(), GetParam().text.trimmed().toUtf8());
    } else {
        // Text that is no web address becomes a card before the call returns, and it is stored
        // untrimmed: three blanks stay three blanks.
        EXPECT_TRUE(remoteDone.isEmpty());
        ASSERT_EQ(vm->allCardsCache().size(), 1u);
        EXPECT_EQ(vm->allCardsCache().front()->content(), GetParam().text.toUtf8());
    }
}

// The scheme is matched without regard to case and after trimming, while a scheme other than HTTP
// or HTTPS stays text. A leading slash does not turn text into a file path.
INSTANTIATE_TEST_SUITE_P(
    Texts, PasteTextTest,
    ::testing::Values(TextCase{"https_with_blanks", QStringLiteral("  https://127.0.0.1:9/x\n"), true},
                      TextCase{"capital_scheme", QStringLiteral("HTTP://127.0.0.1:9/y"), true},
                      TextCase{"other_scheme", QStringLiteral("ftp://example.test/z"), false},
                      TextCase{"not_a_file_path", QStringLiteral("/not a file"), false},
                      TextCase{"blank", QStringLiteral("   "), false}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST_F(PasteTest, OnlyLocalFilesFromFileManagersArePasted)
{
    const QString file = writeFile(QStringLiteral("c.png"), encodedImage(3, 3, "PNG"));
    QMimeData data;
    // The path starts with a slash, so putting it after the host makes a full file URL. The entry
    // on another host is dropped, the one on localhost counts as local, and a leading "cut" is
    // read like a copy.
    data.setData(QStringLiteral("x-special/gnome-copied-files"),
                 "cut\nfile://otherhost" + file.toUtf8() + "\nfile://localhost" + file.toUtf8());
    const auto snapshot = PasteboardSnapshot::take(data);
    EXPECT_EQ(snapshot.localFilePaths(), QStringList{file});
    // An entry that is no identifier, or a value that is no array, makes the whole decoding fail.
    // An unknown key beside the array is ignored, and lower-case identifiers are accepted.
    const QByteArray refs = "{\"cardIDs\":[\"not-a-uuid\"]}";
    EXPECT_FALSE(PasteboardSnapshot::decodeCardRefs(refs));
    EXPECT_FALSE(PasteboardSnapshot::decodeCardRefs("{\"cardIDs\":\"x\"}"));
    EXPECT_TRUE(PasteboardSnapshot::decodeCardRefs("{\"cardIDs\":[\"0f8fad5b-d9cb-469f-a165-70867728950e\"],\"x\":1}"));
}

// Pasted files are taken as the add-files dialog takes them: pictures of
// every extension of their type and text files too, in the order pasted;
// what cannot be taken is named.
TEST_F(PasteTest, PastedFilesAreTakenLikeChosenOnesAndTheRestNamed)
{
    // The fixture leaves the importer without alerts; the check on the refused archive needs them.
    importer->setAlerts(runner.get());
    QImage tiff(6, 4, QImage::Format_RGB32);
    tiff.fill(Qt::red);
    ASSERT_TRUE(tiff.save(path(QStringLiteral("big.tif")), "TIFF"));
    // The clipboard's order is the grid's, whatever spelling an extension has.
    const QStringList files{writeFile(QStringLiteral("C.JFIF"), encodedImage(3, 3, "JPEG")),
                            writeFile(QStringLiteral("big.png"), encodedImage(5, 5, "PNG")),
                            path(QStringLiteral("big.tif")),
                            writeFile(QStringLiteral("note.txt"), "a note"),
                            writeFile(QStringLiteral("readme.md"), "# read me"),
                            writeFile(QStringLiteral("tool.py"), "print(1)"),
                            writeFile(QStringLiteral("data.json"), "{}"),
                            writeFile(QStringLiteral("bundle.zip"), QByteArray("PK\x03\x04\0\xff", 6))};
    QList<QUrl> urls;
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(file);
    QMimeData data;
    data.setUrls(urls);
    ASSERT_TRUE(pasteData(data));
    waitForImport();
    QStringList names;
    for (const auto& card : vm->sidebarCards())
        names << card->sourceFileName().value_or(QString());
    // Seven of the eight files are here in pasted order. The archive is missing from the cards and
    // shows up in the alert instead.
    EXPECT_EQ(names, (QStringList{"C.JFIF", "big.png", "big.tif", "note.txt", "readme.md", "tool.py", "data.json"}));
    EXPECT_EQ(vm->allCardsCache()[0]->type(), CardType::image);
    EXPECT_EQ(vm->allCardsCache()[2]->type(), CardType::image);
    // Width 6 belongs to the TIFF alone; the JPEG is 3 wide and the PNG 5.
    EXPECT_EQ(vm->allCardsCache()[2]->width(), 6);
    EXPECT_EQ(vm->allCardsCache()[3]->content(), QByteArray("a note"));
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown().front().alert.messageText, QStringLiteral("\"bundle.zip\" could not be added"));
}

// A missing file or a folder in a pasted list is named with the other files
// the import cannot take; a list naming no readable file at all gives way to
// the picture data beside it.
TEST_F(PasteTest, PastedEntriesThatAreNoFilesAreNamedUnlessNothingInTheListReads)
{
    importer->setAlerts(runner.get());
    const QString dangling = path(QStringLiteral("dangling.png"));
    // The link's target is never created, so the name is present in the folder but opening it
    // fails.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("gone.png")), dangling));
    const QString folder = path(QStringLiteral("folder.png"));
    // A folder with a picture's extension: going by the name alone would take it for an image.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString readable = writeFile(QStringLiteral("pic.png"), encodedImage(4, 3, "PNG"));
    const QByteArray offered = encodedImage(7, 5, "PNG");

    struct Case {
        bool withReadable;
        QString card;  // the source name of the one card made; empty: the picture data
        QString alert; // empty: none
    };
    for (const Case& one : {Case{true, QStringLiteral("pic.png"), QStringLiteral("2 files could not be added")},
                            Case{false, QString(), QString()}}) {
        SCOPED_TRACE(one.withReadable);
        // Both cases run in one fixture and the second finds the first one's card and alert, so
        // the checks compare with these counts.
        const size_t cardsBefore = vm->allCardsCache().size();
        const size_t alertsBefore = alerts.shown().size();
        QList<QUrl> urls{QUrl::fromLocalFile(dangling), QUrl::fromLocalFile(folder)};
        if (one.withReadable)
            urls.prepend(QUrl::fromLocalFile(readable));
        QMimeData data;
        data.setUrls(urls);
        data.setData(QStringLiteral("image/png"), offered);
        ASSERT_TRUE(pasteData(data));
        // With no readable file the picture data is used, and its card is there when the call
        // returns, so there is no import to wait for.
        if (one.withReadable)
            waitForImport();
        ASSERT_EQ(vm->allCardsCache().size(), cardsBefore + 1);
        const auto& card = vm->allCardsCache().back();
        EXPECT_EQ(card->sourceFileName().value_or(QString()), one.card);
        if (one.card.isEmpty()) {
            EXPECT_EQ(card->content(), offered);
        }
        if (one.alert.isEmpty()) {
            EXPECT_EQ(alerts.shown().size(), alertsBefore);
        } else {
            ASSERT_EQ(alerts.shown().size(), alertsBefore + 1);
            // The two are the dangling link and the folder; the readable picture is not counted.
            EXPECT_EQ(alerts.shown().back().alert.messageText, one.alert);
            const QString names = alerts.shown().back().alert.informativeText;
            EXPECT_TRUE(names.contains(QStringLiteral("dangling.png"))) << names.toStdString();
            EXPECT_TRUE(names.contains(QStringLiteral("folder.png"))) << names.toStdString();
        }
    }
}

TEST_F(PasteTest, NothingUsableIsNoPaste)
{
    QMimeData data;
    data.setData(QStringLiteral("application/octet-stream"), "x");
    // There are bytes on the clipboard, but in a format that no route takes, so the caller is told
    // that nothing was pasted.
    EXPECT_FALSE(pasteData(data));
    EXPECT_TRUE(sounds.played.empty());
}

} // namespace
} // namespace quorvane::test
