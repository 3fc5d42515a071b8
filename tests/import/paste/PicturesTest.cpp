/*
 * Checks how property lists and pictures from the clipboard are read, from the raw bytes up to
 * finished cards. The first part feeds PropertyList with lists written by Python and with binary
 * ones put together byte by byte, whose counts and offsets lie at or past their limits. The next
 * part puts damaged and whole PNG data through the image probes and the two CanvasLayoutItems
 * decoders. The last part pastes such data through ClipboardPaste and checks the position,
 * stacking order, sound and usage signals of the new cards.
 */
#include "import/CanvasLayoutItems.h"
#include "import/CardCloning.h"
#include "import/ClipboardPaste.h"
#include "import/FileImporter.h"
#include "import/ImageDensity.h"
#include "import/PropertyList.h"
#include "import/RemoteImport.h"
#include "media/images/ImageDecoding.h"
#include "media/intake/MediaProbe.h"
#include "support/CaseNames.h"
#include "support/TempDir.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "viewmodels/model/ViewModelFixture.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QThreadPool>
#include <QtEndian>

#include <algorithm>

namespace quorvane::test {
namespace {

// PNG is lossless and starts with a fixed signature, which a test further down looks for in the
// pasted card's content.
QByteArray pictureBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A property list written by Python's plistlib from a Python expression in
// which the name `pic(w, h)` gives picture bytes.
QByteArray plist(const QString& expression, bool binary)
{
    // The picture travels as base64 because a command-line argument cannot hold zero bytes. The
    // script writes to the raw output buffer, since the text stream would not take the bytes of a
    // binary list. Both placeholders are filled in one call, so a percent sign with a digit inside
    // the expression is not replaced in its turn.
    const QString script = QStringLiteral(
        "import plistlib, sys, base64\n"
        "png = base64.b64decode(sys.argv[1])\n"
        "def pic(w, h): return png\n"
        "value = %1\n"
        "sys.stdout.buffer.write(plistlib.dumps(value, fmt=plistlib.%2))\n")
                               .arg(expression, binary ? QStringLiteral("FMT_BINARY") : QStringLiteral("FMT_XML"));
    QProcess python;
    // With "-c" the script's own arguments start at index 1, which is where it looks for the
    // picture. If python3 cannot be started the result is empty.
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, QString::fromLatin1(pictureBytes(8, 6).toBase64())});
    python.waitForFinished(30000);
    return python.readAllStandardOutput();
}

TEST(PropertyListTest, ReadsXmlAndBinaryAlike)
{
    // One dictionary goes through both formats, so a difference between the two readers shows up
    // as a failed check in one round.
    for (bool binary : {false, true}) {
        const auto value = PropertyList::read(
            plist(QStringLiteral("{'width': 10, 'height': 2.5, 'name': 'é', 'ok': True, 'items': [b'ab', 1]}"), binary));
        ASSERT_TRUE(value) << binary;
        const QVariantMap map = value->toMap();
        EXPECT_EQ(map.value(QStringLiteral("width")).toLongLong(), 10);
        EXPECT_EQ(map.value(QStringLiteral("height")).toDouble(), 2.5);
        EXPECT_EQ(map.value(QStringLiteral("name")).toString(), QStringLiteral("é"));
        EXPECT_TRUE(map.value(QStringLiteral("ok")).toBool());
        // The bytes have to come back as a byte array at their own place in the list, next to an
        // integer.
        EXPECT_EQ(map.value(QStringLiteral("items")).toList().value(0).toByteArray(), QByteArray("ab"));
    }
}

TEST(PropertyListTest, RefusesCyclesDepthAndTooManyObjects)
{
    // Object 0 is an array holding object 0.
    QByteArray cyclic("bplist00\xa1\x00\x08", 11);
    // Bytes 6 and 7 give the width of an offset and of a reference, one byte each. Bytes 16 to 23
    // stay zero and so choose object 0 as the root. Before the trailer come the 8-byte magic, the
    // array in bytes 8 and 9, and at byte 10 the table's one entry, which points back to byte 8.
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 1;   // one object
    trailer[31] = 10;  // offset table at byte 10
    EXPECT_FALSE(PropertyList::read(cyclic + trailer));

    EXPECT_FALSE(PropertyList::read(plist(QStringLiteral("[[[[[[[[[[1]]]]]]]]]]"), true), PropertyList::Limits{100, 5, 100}));
    EXPECT_FALSE(PropertyList::read(plist(QStringLiteral("list(range(50))"), false), PropertyList::Limits{10, 32, 100}));
    // A key with no value after it makes the whole list unreadable, not just that entry.
    EXPECT_FALSE(PropertyList::read("<plist><dict><key>a</key></dict></plist>"));
    EXPECT_FALSE(PropertyList::read("garbage"));
    EXPECT_FALSE(PropertyList::read(QByteArray("bplist00") + QByteArray(40, '\xff')));
}

// A binary property list of the given objects, one byte per offset and
// reference, with the trailer's numbers as given (the table offset by default
// right after the objects).
QByteArray binaryPlist(const QList<QByteArray>& objects, std::optional<quint64> tableOffset = std::nullopt)
{
    QByteArray out("bplist00");
    QByteArray table;
    for (const QByteArray& object : objects) {
        // The offset is noted before the object is appended, so the first one is 8, right after
        // the magic. Offsets are one byte wide, so each object has to start below byte 256.
        table += char(out.size());
        out += object;
    }
    // A given offset changes just the number in the trailer; the table itself still follows the
    // objects.
    const quint64 tableAt = tableOffset.value_or(quint64(out.size()));
    out += table;
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    for (int i = 0; i < 8; ++i) {
        // Both numbers are big-endian: the first round stores the top byte with a shift of 56, the
        // last one the low byte with a shift of 0. Bytes 16 to 23 are left at zero, so the first
        // object is the root.
        trailer[8 + i] = char(quint64(objects.size()) >> (56 - 8 * i));
        trailer[24 + i] = char(tableAt >> (56 - 8 * i));
    }
    return out + trailer;
}

// A marker with a following 8-byte count.
QByteArray withLongCount(char marker, quint64 count)
{
    QByteArray out;
    out += marker;
    // An integer marker whose low half is 3 announces 2^3, that is 8, bytes. The marker passed in
    // must end in f, which says that the count follows as an integer of its own.
    out += char(0x13);
    for (int i = 0; i < 8; ++i)
        out += char(count >> (56 - 8 * i));
    return out;
}

// Inputs a fuzzer found, kept as files: each asked the binary reader to add or
// multiply its way past the end of the input.
struct HostileFile {
    // The file's name in the "paste" folder of the test data.
    std::string name;
};

class HostilePlistTest : public ::testing::TestWithParam<HostileFile> {
protected:
    QByteArray bytes() const
    {
        return readFileBytes(testDataPath(QStringLiteral("paste/") + QString::fromStdString(GetParam().name)));
    }
};

TEST_P(HostilePlistTest, IsRefusedByTheReaderAndBothPasteDecoders)
{
    const QByteArray input = bytes();
    // A missing or empty file would be refused as well, but without reaching the binary reader, so
    // the magic is checked first.
    ASSERT_TRUE(input.startsWith("bplist00"));
    EXPECT_FALSE(PropertyList::read(input));
    // The decoders get the same bytes because a paste reaches the reader through them; they have
    // to answer with no layout and no pictures.
    EXPECT_FALSE(CanvasLayoutItems::decodeCanvasLayout(input));
    EXPECT_TRUE(CanvasLayoutItems::decodeImages(input).empty());
}

INSTANTIATE_TEST_SUITE_P(Found, HostilePlistTest,
                         ::testing::Values(HostileFile{"bplist-offset-table-wraps.bplist"},
                                           HostileFile{"bplist-offset-table-wild-read.bplist"},
                                           HostileFile{"bplist-utf16-length-wraps.bplist"},
                                           HostileFile{"bplist-utf16-length-wraps-small.bplist"}),
                         CaseName());

TEST(PropertyListTest, CountsAndOffsetsNearTheirLimits)
{
    // Adding 1 to this value gives 0 in 64 bits, and doubling 2^63 gives 0 too. A bounds check
    // that adds or multiplies first would therefore see a small number and let the count through.
    const quint64 huge = ~quint64(0);
    // The string cases sit on either side of the limit. The marker is at byte 8 and "abc" fills
    // bytes 9 to 11, so the table starts at 12. A length of 3 ends right there, while a length of
    // 4 would take the table's first byte as text.
    struct Case {
        const char* name;
        QByteArray input;
        bool readable;
    };
    // The literals are split after the marker because a, b and c are hex digits and would be read
    // as part of the escape. In the last case one object and one table entry end at byte 10, so a
    // table offset of 10 points at the trailer's first byte.
    const Case cases[] = {
        {"string ending at the offset table", binaryPlist({QByteArray("\x53" "abc")}), true},
        {"string one byte past the offset table", binaryPlist({QByteArray("\x54" "abc")}), false},
        {"data of 2^64-1 bytes", binaryPlist({withLongCount('\x4f', huge)}), false},
        {"latin-1 string of 2^64-1 bytes", binaryPlist({withLongCount('\x5f', huge)}), false},
        {"utf-16 string of 2^63 units", binaryPlist({withLongCount('\x6f', quint64(1) << 63)}), false},
        {"utf-16 string of 2^64-1 units", binaryPlist({withLongCount('\x6f', huge)}), false},
        {"array of 2^64-1 references", binaryPlist({withLongCount('\xaf', huge)}), false},
        {"offset table at 2^64-1", binaryPlist({QByteArray("\x08")}, huge), false},
        {"offset table at 2^64-8", binaryPlist({QByteArray("\x08")}, huge - 7), false},
        {"offset table reaching into the trailer", binaryPlist({QByteArray("\x08")}, 10), false},
    };
    for (const Case& c : cases) {
        const auto value = PropertyList::read(c.input);
        EXPECT_EQ(value.has_value(), c.readable) << c.name;
    }
    EXPECT_EQ(PropertyList::read(binaryPlist({QByteArray("\x53" "abc")}))->toString(), QStringLiteral("abc"));
}

TEST(PropertyListTest, OneStringReferencedEverywhereCountsEachTime)
{
    // An array of 60 references to one 20-byte string: 1200 bytes decoded.
    QByteArray array("\xaf\x10\x3c", 3);
    // The array's count is the one-byte integer 0x3c, or 60, and each reference is 1, the string
    // after the array. That string's length is 0x14, or 20.
    array += QByteArray(60, '\x01');
    const QByteArray input = binaryPlist({array, QByteArray("\x5f\x10\x14") + QByteArray(20, 'x')});
    // The byte limit is inclusive: 60 times 20 is exactly 1200 and passes, while 1199 is one too
    // few. Counting the shared string once would let both calls through.
    EXPECT_TRUE(PropertyList::read(input, PropertyList::Limits{1000, 8, 1200}));
    EXPECT_FALSE(PropertyList::read(input, PropertyList::Limits{1000, 8, 1199}));
}

// A 700-byte PNG whose text chunk claims 1.7 GB: Qt's reader allocated and
// touched that much to read its size. Every probe refuses it unread.
TEST(PngChunkTest, AChunkClaimingMissingBytesIsRefusedByEveryProbe)
{
    const QString file = testDataPath(QStringLiteral("images/png-text-chunk-claims-1.7-gb.png"));
    const QByteArray bytes = readFileBytes(file);
    ASSERT_FALSE(bytes.isEmpty());
    QBuffer buffer;
    buffer.setData(bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ImageDecoding::pngClaimsMissingBytes(buffer));
    // The check puts the device back at its start, so a reader can be given the same buffer
    // afterwards.
    EXPECT_EQ(buffer.pos(), 0);

    // Each way of asking has its own sign of refusal: an invalid size, a null image, zero frames
    // or an empty optional. The calls that take a path are covered as well as those that take
    // bytes.
    EXPECT_FALSE(ImageDecoding::imageSize(bytes).isValid());
    EXPECT_FALSE(ImageDecoding::imageFileSize(file).isValid());
    EXPECT_TRUE(ImageDecoding::decodeScaled(bytes, 64).isNull());
    EXPECT_TRUE(ImageDecoding::decodeScaled(file, 64).isNull());
    EXPECT_EQ(ImageDecoding::frameCount(bytes), 0);
    EXPECT_FALSE(MediaProbe::imageInfo(file));
    EXPECT_FALSE(CanvasLayoutItems::pictureSize(bytes).isValid());
    EXPECT_FALSE(ImageDensity::sizeInPoints(bytes).isValid());
}

TEST(PngChunkTest, WholeFilesPassWhateverTheirChunks)
{
    // A text chunk that ends exactly where the file does, before any image data.
    QByteArray bytes = pictureBytes(8, 6);
    // A chunk starts with its 4-byte length, followed by its type, so the start of the chunk lies
    // 4 bytes before the type's name.
    const qsizetype imageData = bytes.indexOf("IDAT") - 4;
    // The length is given because of the zero between keyword and text: 7 letters, the zero and 2
    // letters make 10 bytes.
    QByteArray text("comment\0ok", 10);
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(text.size()), chunk.data());
    // Four zero bytes fill the place of the checksum. The check has to accept them, as it is about
    // the claimed length: 10 bytes of data and 4 of checksum are all present.
    chunk += "tEXt" + text + QByteArray(4, '\0');
    for (const QByteArray& input : {bytes, bytes.left(imageData) + chunk}) {
        QBuffer buffer;
        buffer.setData(input);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        EXPECT_FALSE(ImageDecoding::pngClaimsMissingBytes(buffer));
    }
    EXPECT_TRUE(CanvasLayoutItems::pictureSize(bytes).isValid());
}

TEST(CanvasLayoutTest, DropsEntriesWithUnusableNumbers)
{
    // Five entries go in and the first alone comes out. The others have a position that is not a
    // number, a width of zero, an infinite width and data that is no picture.
    const QByteArray bytes = plist(QStringLiteral(
        "{'width': 100, 'height': 50, 'items': ["
        "{'x': 1, 'y': 2, 'w': 30, 'h': 20, 'data': pic(8, 6)},"
        "{'x': float('nan'), 'y': 2, 'w': 30, 'h': 20, 'data': pic(8, 6)},"
        "{'x': 1, 'y': 2, 'w': 0, 'h': 20, 'data': pic(8, 6)},"
        "{'x': 1, 'y': 2, 'w': float('inf'), 'h': 20, 'data': pic(8, 6)},"
        "{'x': 1, 'y': 2, 'w': 5, 'h': 5, 'data': b'not a picture'}]}"), true);
    const auto layout = CanvasLayoutItems::decodeCanvasLayout(bytes);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->items.size(), 1u);
    EXPECT_EQ(layout->items[0].w, 30);
    // A layout without its own width is refused as a whole, although its single item is usable.
    EXPECT_FALSE(CanvasLayoutItems::decodeCanvasLayout(
        plist(QStringLiteral("{'height': 50, 'items': [{'x': 1, 'y': 2, 'w': 3, 'h': 4, 'data': pic(8, 6)}]}"), false)));
    // An element that is not data at all voids the whole list. Data that merely fails to decode is
    // passed over, as a paste test below shows.
    EXPECT_TRUE(CanvasLayoutItems::decodeImages(plist(QStringLiteral("[pic(8, 6), 'text']"), false)).empty());
}

// Unlike the fixture of the other paste tests, this one also gives the sounds to the paste object,
// so a test can check which were played.
class PicturePasteTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        runner = std::make_unique<ModalAlertRunner>(alerts);
        cloning = std::make_unique<CardCloning>(*vm, *runner, &sounds, [this] { return media.folder; });
        importer = std::make_unique<FileImporter>(*vm, [] { return quint64(1); }, [this] { return media.folder; });
        remote = std::make_unique<RemoteImport>(*vm, *runner, [] { return quint64(1); }, [this] { return media.folder; },
                                                RemoteImport::PageCapture(
                                                    [](const QUrl&, std::function<void(std::optional<RemoteImport::ImagePayload>)> done) {
                                                        done(std::nullopt);
                                                    }),
                                                &scheduler);
        paste = std::make_unique<ClipboardPaste>(*vm, *cloning, *importer, *remote, &sounds);
    }
    void TearDown() override
    {
        // Workers may still be using the importers, so the pool is drained before anything is
        // destroyed. The paste object goes first because it was built from the others.
        QThreadPool::globalInstance()->waitForDone();
        paste.reset();
        remote.reset();
        importer.reset();
        ViewModelTest::TearDown();
    }
    std::unique_ptr<ModalAlertRunner> runner;
    std::unique_ptr<CardCloning> cloning;
    std::unique_ptr<FileImporter> importer;
    std::unique_ptr<RemoteImport> remote;
    std::unique_ptr<ClipboardPaste> paste;
};

TEST_F(PicturePasteTest, ALayoutLandsAtThePointPlusItsCoordinates)
{
    QMimeData data;
    data.setData(PasteboardSnapshot::canvasLayoutType,
                 plist(QStringLiteral("{'width': 100, 'height': 50, 'items': [{'x': 10, 'y': 20, 'w': 30, 'h': 15, 'data': pic(8, 6)}]}"), true));
    // The text is there to lose: a readable layout takes precedence, so no text card appears.
    data.setText(QStringLiteral("fallback text"));
    ASSERT_TRUE(paste->addCardFromClipboard(PasteboardSnapshot::take(data), QPointF(100, 200)));
    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    const auto card = vm->allCardsCache().front();
    // The point is the layout's origin, not its centre: 100 plus 10 gives 110, and 200 plus 20
    // gives 220.
    EXPECT_EQ(card->positionX(), 110);
    EXPECT_EQ(card->positionY(), 220);
    // The width comes from the layout's entry, not from the picture, which is 8 pixels wide.
    EXPECT_EQ(card->width(), 30);
    EXPECT_TRUE(card->content().startsWith("\x89PNG"));
    EXPECT_EQ(sounds.played, std::vector<SoundEffect>{SoundEffect::clipboardPaste});
    // Pasting a layout plays the paste sound once but sends no usage signal for an added card.
    EXPECT_TRUE(usageSink->signalsNamed(QStringLiteral("card_added")).empty());
}

TEST_F(PicturePasteTest, HostileClipboardItemsPasteNothing)
{
    for (const char* name : {"bplist-offset-table-wraps.bplist", "bplist-utf16-length-wraps.bplist"}) {
        const QByteArray bytes = readFileBytes(testDataPath(QStringLiteral("paste/") + QLatin1String(name)));
        ASSERT_FALSE(bytes.isEmpty()) << name;
        QMimeData data;
        data.setData(PasteboardSnapshot::canvasLayoutType, bytes);
        // The same bytes are offered in both formats, so after the layout has been refused the
        // picture list has to be refused too before the call can return false.
        data.setData(PasteboardSnapshot::imagesType, bytes);
        EXPECT_FALSE(paste->addCardFromClipboard(PasteboardSnapshot::take(data), QPointF(0, 0))) << name;
    }
    EXPECT_TRUE(vm->allCardsCache().empty());
}

TEST_F(PicturePasteTest, OneDecodablePictureAmongBrokenOnesIsCentred)
{
    QMimeData data;
    data.setData(PasteboardSnapshot::imagesType, plist(QStringLiteral("[b'broken', pic(8, 6), b'also broken']"), false));
    ASSERT_TRUE(paste->addCardFromClipboard(PasteboardSnapshot::take(data), QPointF(50, 50)));
    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    // The one good picture is 8 x 6 and centred on the point: 50 less 4 gives 46, and 50 less 3
    // gives 47.
    EXPECT_EQ(vm->allCardsCache().front()->positionX(), 46);
    EXPECT_EQ(vm->allCardsCache().front()->positionY(), 47);
}

TEST_F(PicturePasteTest, SeveralPicturesArriveAsOneBatchInFrontOfTheBoard)
{
    auto existing = QorCard::create(CardType::text, QByteArray("already here"));
    existing->setOrderIndex(5);
    vm->saveCards({existing}, std::nullopt, QStringLiteral("test"), true);
    for (const bool onCanvas : {false, true}) {
        // This is a copy, so it still shows the board as it was once the paste has added to the
        // cache.
        const auto before = vm->allCardsCache();
        QMimeData data;
        data.setData(PasteboardSnapshot::imagesType, plist(QStringLiteral("[pic(8, 6), pic(4, 4), pic(6, 2)]"), false));
        ASSERT_TRUE(paste->addCardFromClipboard(PasteboardSnapshot::take(data),
                                                onCanvas ? std::optional<QPointF>(QPointF(10, 10)) : std::nullopt));
        qint64 highestBefore = 0;
        for (const auto& card : before)
            highestBefore = std::max(highestBefore, card->orderIndex());
        std::vector<std::shared_ptr<QorCard>> pasted;
        // New cards are found by identifier, which does not depend on where the cache puts them.
        for (const auto& card : vm->allCardsCache()) {
            if (std::none_of(before.begin(), before.end(), [&](const auto& old) { return old->id() == card->id(); }))
                pasted.push_back(card);
        }
        ASSERT_EQ(pasted.size(), 3u) << onCanvas;
        std::sort(pasted.begin(), pasted.end(), [](const auto& a, const auto& b) { return a->orderIndex() < b->orderIndex(); });
        for (size_t i = 0; i < pasted.size(); ++i) {
            // The batch takes consecutive places above the highest one in use: after the existing
            // 5 the first round gives 6, 7 and 8, and the second 9, 10 and 11. The shared creation
            // time below marks them as one batch.
            EXPECT_EQ(pasted[i]->orderIndex(), highestBefore + 1 + qint64(i)) << onCanvas;
            EXPECT_EQ(pasted[i]->createdAt(), pasted.front()->createdAt()) << onCanvas;
        }
        // The clipboard's order is kept: the first picture is the 8 x 6 one.
        EXPECT_EQ(pasted.front()->originalWidth(), 8) << onCanvas;
    }
}

TEST_F(PicturePasteTest, OnePictureOfTheClipboardLandsInFrontOfTheBoard)
{
    auto existing = QorCard::create(CardType::text, QByteArray("already here"));
    existing->setOrderIndex(7);
    vm->saveCards({existing}, std::nullopt, QStringLiteral("test"), true);
    for (const bool onCanvas : {false, true}) {
        // The highest place is worked out afresh each round, as the first round's card stays on
        // the board: 7 leads to 8, then 8 to 9.
        qint64 highestBefore = 0;
        for (const auto& card : vm->allCardsCache())
            highestBefore = std::max(highestBefore, card->orderIndex());
        QMimeData data;
        data.setData(QStringLiteral("image/png"), pictureBytes(8, 6));
        ASSERT_TRUE(paste->addCardFromClipboard(PasteboardSnapshot::take(data),
                                                onCanvas ? std::optional<QPointF>(QPointF(10, 10)) : std::nullopt));
        qint64 highestAfter = 0;
        for (const auto& card : vm->allCardsCache())
            highestAfter = std::max(highestAfter, card->orderIndex());
        // The card is looked up by the highest place in use. Since that must be one more than
        // before, the card found is the new one and not the text card.
        const auto pasted = std::find_if(vm->allCardsCache().begin(), vm->allCardsCache().end(),
                                         [&](const auto& card) { return card->orderIndex() == highestAfter; });
        EXPECT_EQ(highestAfter, highestBefore + 1) << onCanvas;
        EXPECT_EQ((*pasted)->typeString(), QStringLiteral("image")) << onCanvas;
    }
}

} // namespace
} // namespace quorvane::test
