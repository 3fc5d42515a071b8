/*
 * Checks what a copy of cards offers to the clipboard. CardCopy::mimeData returns at once with the
 * card references and the files that already exist, while cards without a file are exported to
 * temporary files on the thread pool. The addresses of those exports join the same QMimeData once
 * the event loop has delivered them, so tests look at it before and after settling. Image bytes
 * are the exception: they must be right whenever they are asked for, even if no worker was free to
 * read them.
 */
#include "import/CardCopy.h"
#include "import/PasteboardSnapshot.h"
#include "platform/files/AppPaths.h"
#include "viewmodels/model/ViewModelFixture.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QSemaphore>
#include <QThreadPool>
#include <QUrl>

namespace quorvane::test {
namespace {

// Every test here may leave exports running, so the fixture waits for them itself.
class CardCopyTest : public ViewModelTest {
protected:
    // Settles before the base tears down, also when a failed ASSERT ended the test early, so that
    // no worker is still using the test's files or objects.
    void TearDown() override
    {
        settleCopies();
        ViewModelTest::TearDown();
    }
    // Lets the workers finish and their results arrive.
    static void settleCopies()
    {
        // Wait first, then process events: results are only delivered from the queue that the
        // finished workers have filled.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    QString writeSource(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }
    // Gives an empty string when there is no private temporary folder; the expected export path
    // then cannot match and the test fails instead of crashing.
    static QString exportFolder()
    {
        const auto temp = AppPaths::privateTempFolder();
        return temp.ok() ? *temp + QStringLiteral("/export/") : QString();
    }
};

// The photo has its own file and is offered directly; the note and the palette have none and need
// an export. The list of addresses thus grows from one to three, with the photo moving from first
// to second place to keep the card order.
TEST_F(CardCopyTest, CardsWithoutFilesAreOfferedAsTemporaryExportsInCardOrder)
{
    auto text = makeCard(QStringLiteral("Note"), CardType::text);
    text->setContent("note text");
    // Only the last part of this name may be used: the export has to end up as escape.txt in the
    // card's own folder, not two folders further up.
    text->setSourceFileName(QStringLiteral("../../escape.txt"));
    auto image = makeCard(QStringLiteral("Photo"), CardType::image);
    // The length is 8 signature bytes plus 10 of text, so 18.
    const QByteArray png("\x89PNG\r\n\x1a\nnot really", 18);
    image->setSourceFilePath(writeSource(QStringLiteral("photo.png"), png));
    auto palette = makeCard(QStringLiteral("Colours"), CardType::palette);
    palette->setContent("[\"#FF0000\"]");
    // A text card has its text only inside a store.
    storeCard(text);

    auto data = CardCopy::mimeData({text, image, palette});
    ASSERT_TRUE(data);
    // At once: the references and the file that already exists.
    EXPECT_EQ(PasteboardSnapshot::decodeCardRefs(data->data(PasteboardSnapshot::cardRefsType)),
              (QList<QUuid>{text->id(), image->id(), palette->id()}));
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(path(QStringLiteral("photo.png")))});

    settleCopies();
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 3);
    const QString textFile = urls[0].toLocalFile();
    const QString paletteFile = urls[2].toLocalFile();
    EXPECT_EQ(urls[1], QUrl::fromLocalFile(path(QStringLiteral("photo.png"))));
    // Each export sits in a folder named after its card's id, so cards with equal file names do
    // not overwrite each other.
    EXPECT_EQ(textFile, exportFolder() + text->id().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("/escape.txt"));
    EXPECT_EQ(readFileBytes(textFile), QByteArray("note text"));
    EXPECT_TRUE(paletteFile.endsWith(QStringLiteral(".palette"))) << paletteFile.toStdString();
    EXPECT_EQ(readFileBytes(paletteFile), QByteArray("[\"#FF0000\"]"));
    // File managers read this format as the word copy followed by one encoded address per line, in
    // the same order as the urls.
    QByteArray nautilus = "copy";
    for (const QUrl& url : urls)
        nautilus += '\n' + url.toEncoded();
    EXPECT_EQ(data->data(QStringLiteral("x-special/gnome-copied-files")), nautilus);
    // Three cards: neither text nor image.
    EXPECT_FALSE(data->formats().contains(QStringLiteral("text/plain")));
    EXPECT_FALSE(data->hasFormat(QStringLiteral("image/png")));
}

// Too many exports are not made at all, rather than only some of them, while the references still
// cover all 17 cards.
TEST_F(CardCopyTest, SeventeenCardsWithoutFilesOfferReferencesOnly)
{
    std::vector<std::shared_ptr<QorCard>> cards;
    for (int i = 0; i < 17; ++i) {
        auto card = makeCard(QStringLiteral("Note %1").arg(i), CardType::text);
        card->setContent("x");
        cards.push_back(card);
    }
    auto data = CardCopy::mimeData(cards);
    ASSERT_TRUE(data);
    // Settled first, so the missing addresses are not merely late.
    settleCopies();
    EXPECT_FALSE(data->hasUrls());
    EXPECT_EQ(PasteboardSnapshot::decodeCardRefs(data->data(PasteboardSnapshot::cardRefsType))->size(), 17);
}

TEST_F(CardCopyTest, AnImageFileIsReadOnAWorkerAndAReplacedCopyGetsNothing)
{
    const QByteArray png("\x89PNG\r\n\x1a\nimage body", 18);
    auto image = makeCard(QStringLiteral("Photo"), CardType::image);
    image->setSourceFilePath(writeSource(QStringLiteral("a.png"), png));
    auto data = CardCopy::mimeData({image});
    ASSERT_TRUE(data);
    // The format is offered before the file has been read, so that a paste straight after the copy
    // finds it.
    EXPECT_TRUE(data->formats().contains(QStringLiteral("image/png")));
    // Asked for at once or later, the bytes are the file's.
    EXPECT_EQ(data->data(QStringLiteral("image/png")), png);
    settleCopies();
    EXPECT_EQ(data->data(QStringLiteral("image/png")), png);

    // A copy dropped before its export lands (another copy replaced it):
    // the export's result finds no receiver and touches nothing.
    auto note = makeCard(QStringLiteral("Gone"), CardType::text);
    note->setContent("gone");
    auto dropped = CardCopy::mimeData({note});
    // Destroyed while its export may still be running; settling afterwards delivers the result
    // with the receiver gone.
    dropped.reset();
    settleCopies();
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(path(QStringLiteral("a.png")))});
}

TEST_F(CardCopyTest, APasteWhileEveryWorkerIsBusyReadsTheImageItself)
{
    const QByteArray png("\x89PNG\r\n\x1a\nbusy pool", 17);
    auto image = makeCard(QStringLiteral("Photo"), CardType::image);
    image->setSourceFilePath(writeSource(QStringLiteral("busy.png"), png));
    // Every thread of the shared pool waits until the paste has its bytes.
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore release;
    // One blocked task per thread, so a read queued by mimeData cannot start. If data() waited for
    // that read instead of reading the file itself, this test would hang.
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([&release] { release.acquire(); });
    auto data = CardCopy::mimeData({image});
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data(QStringLiteral("image/png")), png);
    // One permit for each blocked task, given before settling, since waitForDone would otherwise
    // never return.
    release.release(pool->maxThreadCount());
    settleCopies();
    EXPECT_EQ(data->data(QStringLiteral("image/png")), png);
}

// The path is set but no file was written there. The stored bytes are offered at once and, after
// settling, also as an exported file that keeps the .gif ending.
TEST_F(CardCopyTest, AnImageWhoseFileIsGoneIsExportedFromItsStoredBytes)
{
    const QByteArray gif("GIF89a-stored-bytes");
    auto image = makeCard(QStringLiteral("Pasted"), CardType::image);
    image->setContent(gif);
    image->setSourceFilePath(path(QStringLiteral("missing.gif")));
    auto data = CardCopy::mimeData({image});
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data(QStringLiteral("image/gif")), gif);
    settleCopies();
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_TRUE(data->urls()[0].toLocalFile().endsWith(QStringLiteral(".gif")));
    EXPECT_EQ(readFileBytes(data->urls()[0].toLocalFile()), gif);
}

} // namespace
} // namespace quorvane::test
