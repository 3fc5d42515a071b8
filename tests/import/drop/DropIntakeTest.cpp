/*
 * Follows dropped data on its way to a card. A QMimeData is frozen into a PasteboardSnapshot,
 * DropIntake::items splits that into items, and DropIntake::build turns each item into an outcome
 * that holds either a card or a web address still to be fetched. Pictures and videos from files
 * are copied into a media folder, while text files stay where they are. The later tests call the
 * steps below this directly: building a card from a file, reading an image's density and decoding
 * data addresses.
 */
#include "import/CardBuilders.h"
#include "import/DropIntake.h"
#include "import/ImageDensity.h"
#include "models/QorCard.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

// Encodes a red image of the given size. With dotsPerMetre at 0 a PNG ends up with no stored
// density at all, which the density test relies on; for the other formats Qt's default is left in.
QByteArray imageBytes(int w, int h, const char* format, int dotsPerMetre = 0)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    if (dotsPerMetre > 0) {
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    // Qt stores 96 dpi unless told otherwise; most images on the web store none.
    const qsizetype phys = bytes.indexOf("pHYs");
    // A PNG chunk is a 4 byte length, a 4 byte type, the data and a 4 byte checksum. The search
    // finds the type, so the chunk starts 4 bytes earlier, and with its 9 data bytes it is 21
    // long. The test for more than 4 also covers the -1 of a missing chunk.
    if (dotsPerMetre == 0 && qstrcmp(format, "PNG") == 0 && phys > 4)
        bytes.remove(phys - 4, 21);
    return bytes;
}

class DropTest : public TempDirTest {
protected:
    // Takes the whole path for data that should give exactly one item, with the media folder
    // inside the test's temporary folder.
    DropIntake::Outcome dropOne(const QMimeData& data)
    {
        const auto items = DropIntake::items(PasteboardSnapshot::take(data));
        EXPECT_EQ(items.size(), 1u);
        return DropIntake::build(items.front(), path(QStringLiteral("media")), now);
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }
    // A fixed time, because generated file names contain it: here 20250314_093005.
    const QDateTime now = QDateTime(QDate(2025, 3, 14), QTime(9, 30, 5));
};

// Covers which files are copied. The picture and the WebM video must name a file inside the media
// folder, but the Markdown card keeps the path of the dropped file itself.
TEST_F(DropTest, EveryDroppedFileIsItsOwnItem)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(writeFile(QStringLiteral("a.png"), imageBytes(4, 3, "PNG"))),
                  QUrl::fromLocalFile(writeFile(QStringLiteral("b.md"), "# b")),
                  QUrl::fromLocalFile(writeFile(QStringLiteral("c.mov"), "not really a movie")),
                  QUrl::fromLocalFile(writeFile(QStringLiteral("d.WebM"), "\x1a\x45\xdf\xa3 not really a movie")),
                  QUrl::fromLocalFile(writeFile(QStringLiteral("e.kts"), "val e = 1"))});
    const auto items = DropIntake::items(PasteboardSnapshot::take(data));
    ASSERT_EQ(items.size(), 5u);
    std::vector<std::shared_ptr<QorCard>> cards;
    for (const auto& item : items)
        cards.push_back(DropIntake::build(item, path(QStringLiteral("media")), now).card);
    // Stops here if a card is missing, as the checks below dereference all five.
    ASSERT_TRUE(cards[0] && cards[1] && cards[2] && cards[3] && cards[4]);
    EXPECT_EQ(cards[0]->type(), CardType::image);
    EXPECT_EQ(cards[0]->width(), 4);
    EXPECT_TRUE(cards[0]->sourceFilePath()->startsWith(path(QStringLiteral("media"))));
    EXPECT_EQ(cards[1]->type(), CardType::text);
    EXPECT_EQ(cards[1]->width(), 250);
    EXPECT_EQ(cards[1]->sourceFilePath(), path(QStringLiteral("b.md")));
    EXPECT_EQ(cards[2]->type(), CardType::video);
    // The file holds no movie to take a size from. It still becomes a video card, 300 wide and
    // marked as a fallback.
    EXPECT_EQ(cards[2]->width(), 300);
    EXPECT_TRUE(cards[2]->originalIsFallback());
    EXPECT_EQ(cards[3]->type(), CardType::video);
    EXPECT_TRUE(cards[3]->sourceFilePath()->startsWith(path(QStringLiteral("media"))));
    // The ending keeps its mixed case in the copy, although it is matched as a video all the same.
    EXPECT_TRUE(cards[3]->sourceFilePath()->endsWith(QStringLiteral(".WebM")));
    EXPECT_EQ(cards[4]->type(), CardType::text);
    EXPECT_EQ(cards[4]->content(), QByteArray("val e = 1"));
}

// The leading slash alone decides nothing. Without such a file the text itself is the content,
// under a name made from the time; with one, the file is read and gives its own name.
TEST_F(DropTest, TextStartingWithASlashIsAPathOnlyWhenItNamesAFile)
{
    QMimeData notAFile;
    notAFile.setText(QStringLiteral("/not a file"));
    auto outcome = dropOne(notAFile);
    ASSERT_TRUE(outcome.card);
    EXPECT_EQ(outcome.card->type(), CardType::text);
    EXPECT_EQ(outcome.card->content(), QByteArray("/not a file"));
    EXPECT_EQ(outcome.card->sourceFileName(), QStringLiteral("quorvane_document_20250314_093005.txt"));

    QMimeData aFile;
    aFile.setText(writeFile(QStringLiteral("notes.txt"), "hello"));
    outcome = dropOne(aFile);
    ASSERT_TRUE(outcome.card);
    EXPECT_EQ(outcome.card->content(), QByteArray("hello"));
    EXPECT_EQ(outcome.card->sourceFileName(), QStringLiteral("notes.txt"));
}

TEST_F(DropTest, GifBytesAreKeptAndOtherFormatsBecomePng)
{
    const QByteArray gif = QByteArray::fromBase64(
        "R0lGODlhAgACAPAAAP8AAAAAACH/C05FVFNDQVBFMi4wAwEAAAAh+QQACgAAACwAAAAAAgACAAACAoRRADs=");
    // The same picture may be offered in several formats. The BMP is set first, yet the GIF has to
    // win, with its bytes unchanged, since re-encoding would lose an animation.
    QMimeData both;
    both.setData(QStringLiteral("image/bmp"), imageBytes(5, 5, "BMP"));
    both.setData(QStringLiteral("image/gif"), gif);
    auto outcome = dropOne(both);
    ASSERT_TRUE(outcome.card);
    EXPECT_EQ(outcome.card->content(), gif);
    EXPECT_EQ(outcome.card->sourceFileName(), QStringLiteral("quorvane_image_20250314_093005.gif"));

    QMimeData bmp;
    bmp.setData(QStringLiteral("image/bmp"), imageBytes(5, 4, "BMP"));
    outcome = dropOne(bmp);
    ASSERT_TRUE(outcome.card);
    // The BMP is stored as PNG, and the card's extension follows the new bytes rather than the
    // offered format.
    EXPECT_TRUE(outcome.card->content().startsWith("\x89PNG"));
    EXPECT_EQ(outcome.card->width(), 5);
    EXPECT_EQ(outcome.card->sourceFileExtension(), QStringLiteral("PNG"));
}

// Building never goes to the network: for a web address it returns no card, only the address for
// the caller to load. A data address carries its own bytes and so becomes a card at once.
TEST_F(DropTest, WebAddressesAreLeftToTheNetworkAndDataAddressesDecoded)
{
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.test/pic.jpg"))});
    auto outcome = dropOne(web);
    EXPECT_FALSE(outcome.card);
    EXPECT_EQ(outcome.webAddress, QUrl(QStringLiteral("https://example.test/pic.jpg")));

    QMimeData mozilla;
    const QString mozText = QStringLiteral("https://example.test/page\nA page");
    // This type is UTF-16, the address on the first line and the title on the second, so the byte
    // count is twice the length. Only the first line may end up in the address.
    mozilla.setData(QStringLiteral("text/x-moz-url"),
                    QByteArray(reinterpret_cast<const char*>(mozText.utf16()), mozText.size() * 2));
    EXPECT_EQ(dropOne(mozilla).webAddress, QUrl(QStringLiteral("https://example.test/page")));

    QMimeData dataAddress;
    dataAddress.setUrls({QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(imageBytes(6, 2, "PNG").toBase64()))});
    outcome = dropOne(dataAddress);
    ASSERT_TRUE(outcome.card);
    EXPECT_EQ(outcome.card->width(), 6);
    EXPECT_EQ(outcome.card->sourceFileName(), QStringLiteral("Pasted Image"));
}

TEST_F(DropTest, FifosAndFilesOfOtherHostsGiveNothing)
{
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), "file://elsewhere/etc/passwd\r\n");
    const auto items = DropIntake::items(PasteboardSnapshot::take(data));
    ASSERT_EQ(items.size(), 1u);
    // The address names another host, so its path must not be read as a local one. The item is
    // still there, but without a file path.
    EXPECT_FALSE(items.front().filePath);
    // A device is not a regular file, and reading this one to its end would never finish.
    EXPECT_FALSE(CardBuilders::createCardFromFile(QStringLiteral("/dev/zero"), path(QStringLiteral("media"))));
}

// A dropped file is taken by the same rule as a pasted or chosen one: any
// text file is text, and a file that is neither a picture, a video nor text
// makes no card (and leaves no copy behind).
TEST_F(DropTest, DroppedFilesFollowTheImportRule)
{
    const QString media = path(QStringLiteral("media"));
    // Writes the source outside the media folder, so whatever appears in there was put by the
    // import.
    const auto cardFor = [&](const QString& name, const QByteArray& bytes) {
        return CardBuilders::createCardFromFile(writeFile(name, bytes), media);
    };
    // The ending is matched regardless of case.
    const auto tif = cardFor(QStringLiteral("scan.TIF"), imageBytes(5, 4, "TIFF"));
    ASSERT_TRUE(tif);
    EXPECT_EQ(tif->type(), CardType::image);
    EXPECT_EQ(tif->width(), 5);
    const auto log = cardFor(QStringLiteral("server.log"), "one\ntwo\n");
    ASSERT_TRUE(log);
    EXPECT_EQ(log->type(), CardType::text);
    EXPECT_EQ(log->content(), QByteArray("one\ntwo\n"));
    // There is no ending to go by, so the picture has to be recognised from its bytes.
    const auto picture = cardFor(QStringLiteral("picture"), imageBytes(3, 2, "PNG"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->type(), CardType::image);
    EXPECT_EQ(picture->width(), 3);
    // Counted after the accepted files, so that the refused ones below can be shown to add
    // nothing.
    const int copies = int(QDir(media).entryList(QDir::Files).size());
    // The length is given because the data contains a zero byte, at which a plain literal would
    // end.
    EXPECT_FALSE(cardFor(QStringLiteral("bundle.zip"), QByteArray("PK\x03\x04\0\xff", 6)));
    // A text ending is not enough: the lone byte E9 is not valid UTF-8, so the file does not count
    // as text.
    EXPECT_FALSE(cardFor(QStringLiteral("latin1.txt"), "caf\xe9"));
    EXPECT_EQ(QDir(media).entryList(QDir::Files).size(), copies);
}

// The size in points is pixels times 72 divided by the dpi. 5669 dots per metre times 0.0254 is
// 143.99 dpi, so 200 pixels give a little over 100 points; toSize rounds that away.
TEST(ImageDensityTest, SizesInPointsFollowTheStoredDensity)
{
    // 144 dpi is 5669 dots per metre: half the pixel size in points.
    EXPECT_EQ(ImageDensity::sizeInPoints(imageBytes(200, 100, "PNG", 5669)).toSize(), QSize(100, 50));
    // None stored: 72 dpi, points equal pixels (Qt itself would say 96).
    QByteArray plain = imageBytes(200, 100, "PNG");
    EXPECT_FALSE(ImageDensity::storedDpi(plain).has_value());
    EXPECT_EQ(ImageDensity::sizeInPoints(plain).toSize(), QSize(200, 100));
    // Bytes that are no image give an invalid size, which a caller can tell from a real one.
    EXPECT_FALSE(ImageDensity::sizeInPoints("garbage").isValid());
}

// Without the base64 mark the payload is percent-decoded, and the media type may be left out. A
// broken base64 payload or another scheme gives no value, which is different from an empty
// payload.
TEST(DataAddressTest, DecodesBase64AndPercentEncodedPayloads)
{
    EXPECT_EQ(CardBuilders::decodeDataURL(QStringLiteral("data:text/plain;base64,aGk=")), QByteArray("hi"));
    EXPECT_EQ(CardBuilders::decodeDataURL(QStringLiteral("data:,a%20b")), QByteArray("a b"));
    EXPECT_FALSE(CardBuilders::decodeDataURL(QStringLiteral("data:;base64,@@@")));
    EXPECT_FALSE(CardBuilders::decodeDataURL(QStringLiteral("http://x")));
}

} // namespace
} // namespace quorvane::test
