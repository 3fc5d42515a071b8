/*
 * Exercises the store of tiny card pictures: how a picture is shrunk, how it is found again by
 * card, time, crop and size, and how it travels through one file in a folder. A restart is
 * imitated by letting one store go out of scope and constructing another on the same folder, so
 * writeNow has to come before the second store, which learns of the pictures from that file. Later
 * tests delete or damage the file to see what pictures already handed out, and a newly built
 * store, depend on.
 */
#include "ThumbnailFixture.h"

#include "media/thumbnails/MicroThumbnailStore.h"

#include <QFile>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class MicroThumbnailStoreTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        QDir().mkpath(path(QStringLiteral("thumbs")));
        folder = FolderPath::from(path(QStringLiteral("thumbs")));
    }
    QString filePath() const { return folder->filePath(MicroThumbnailStore::fileName()); }

    // Optional because the store also accepts no folder at all, in which case it works from
    // memory.
    std::optional<FolderPath> folder;
    const ImageCropping::UnitCrop whole;
    // Left edge, top edge, width and height as fractions of the image, so this is the left half.
    // The tests use it as a crop that differs from the whole image.
    const ImageCropping::UnitCrop left{0.0, 0.0, 0.5, 1.0};
};

TEST_F(MicroThumbnailStoreTest, ShrinksToSixteenPixelsKeepingShapeAndAlpha)
{
    // The longer side sets the scale: 64 to 16 is a quarter, so 48 becomes 12. In the tall picture
    // below 64 is the height, and 32 becomes 8.
    const QImage opaque = MicroThumbnailStore::shrink(solid(64, 48, Qt::red));
    EXPECT_EQ(opaque.size(), QSize(16, 12));
    EXPECT_EQ(opaque.format(), QImage::Format_RGB32);
    const QImage clear = MicroThumbnailStore::shrink(solid(32, 64, QColor(0, 0, 255, 128), QImage::Format_ARGB32));
    EXPECT_EQ(clear.size(), QSize(8, 16)) << "tall images keep their shape";
    EXPECT_EQ(clear.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(MicroThumbnailStore::shrink(solid(10, 5, Qt::green)).size(), QSize(10, 5)) << "never enlarged";
}

TEST_F(MicroThumbnailStoreTest, PicturesSurviveARestartUnderTheirKeysOnly)
{
    const QUuid red = QUuid::createUuid(), blue = QUuid::createUuid();
    {
        MicroThumbnailStore store(folder);
        store.insert(red, 100, whole, solid(64, 48, Qt::red));
        // The crop is only part of the key here. The store takes the picture as already cropped,
        // so 48×64 becomes 12×16; cutting the left half out again would have given 6×16.
        store.insert(blue, 200, left, solid(48, 64, QColor(0, 0, 255, 128), QImage::Format_ARGB32));
        EXPECT_TRUE(store.isDirty());
        store.writeNow();
        EXPECT_FALSE(store.isDirty());
    }
    // Declared outside the block so that it is still held after the store that returned it is
    // gone.
    QImage kept;
    {
        MicroThumbnailStore store(folder);
        ASSERT_EQ(store.count(), 2);
        kept = store.find(red, 100, whole);
        ASSERT_EQ(kept.size(), QSize(16, 12));
        EXPECT_EQ(kept.pixelColor(5, 5), QColor(Qt::red));
        // The small picture is kept beside the large one and asked for by its side: 64×48 becomes
        // 8×6, and (7, 5) is its last pixel.
        const QImage small = store.find(red, 100, whole, MicroThumbnailStore::smallSide);
        ASSERT_EQ(small.size(), QSize(8, 6));
        EXPECT_EQ(small.pixelColor(7, 5), QColor(Qt::red));
        for (const int side : {MicroThumbnailStore::side, MicroThumbnailStore::smallSide}) {
            const QImage translucent = store.find(blue, 200, left, side);
            ASSERT_EQ(translucent.size(), QSize(side * 3 / 4, side));
            EXPECT_EQ(translucent.format(), QImage::Format_ARGB32_Premultiplied);
            // One step of tolerance leaves room for rounding when the translucent pixels are
            // scaled.
            EXPECT_NEAR(translucent.pixelColor(3, 3).alpha(), 128, 1);
        }
        // A changed card (time, crop) or another card finds nothing.
        EXPECT_TRUE(store.find(red, 101, whole).isNull());
        EXPECT_TRUE(store.find(red, 100, left).isNull());
        EXPECT_TRUE(store.find(QUuid::createUuid(), 100, whole).isNull());
        // Card and time match and only the crop differs, so contains has to compare the same full
        // key as find.
        EXPECT_FALSE(store.contains(blue, 200, whole));
    }
    // The picture outlives the store it came from (and its file's mapping).
    QFile::remove(filePath());
    EXPECT_EQ(kept.pixelColor(15, 11), QColor(Qt::red));
}

TEST_F(MicroThumbnailStoreTest, PicturesReadBackAndNewOnesAreWrittenTogetherEachUnderItsCard)
{
    const QUuid red = QUuid::createUuid(), green = QUuid::createUuid();
    {
        MicroThumbnailStore store(folder);
        store.insert(red, 100, whole, solid(64, 48, Qt::red));
        store.writeNow();
    }
    // Checks both cards at both sizes, so a picture read from its neighbour's place would show the
    // wrong colour. ASSERT_FALSE needs a function that returns nothing, and a failure leaves only
    // this lambda, not the test calling it.
    const auto expectPictures = [&](const MicroThumbnailStore& store) {
        for (const auto& [id, color] : {std::pair{red, QColor(Qt::red)}, std::pair{green, QColor(Qt::green)}}) {
            for (const int side : {MicroThumbnailStore::side, MicroThumbnailStore::smallSide}) {
                const QImage found = store.find(id, 100, whole, side);
                ASSERT_FALSE(found.isNull()) << side;
                EXPECT_EQ(found.pixelColor(found.width() - 1, found.height() - 1), color) << side;
            }
        }
    };
    {
        // One picture from the file's mapping, one made in this session.
        MicroThumbnailStore store(folder);
        // The store now mixes two sources, and writeNow has to carry red over from the old file as
        // well as add green. The pictures are checked on both sides of that write, then once more
        // in a store that has only the file.
        store.insert(green, 100, whole, solid(64, 48, Qt::green));
        expectPictures(store);
        store.writeNow();
        expectPictures(store);
    }
    MicroThumbnailStore store(folder);
    ASSERT_EQ(store.count(), 2);
    expectPictures(store);
}

TEST_F(MicroThumbnailStoreTest, LentPixelsAreThePicturesAndOutliveTheirStoreAndMapping)
{
    const QUuid red = QUuid::createUuid(), green = QUuid::createUuid();
    {
        MicroThumbnailStore store(folder);
        store.insert(red, 100, whole, solid(64, 48, Qt::red));
        store.writeNow();
    }
    // Treats the lent memory as rows of exactly width 32-bit pixels with no padding. In the 16×12
    // picture (15, 11) is index 11 * 16 + 15 = 191, the last of 192. The value is taken as stored,
    // so a translucent colour stays premultiplied.
    const auto pixelAt = [](const MicroThumbnailStore::Pixels& p, int x, int y) {
        return QColor::fromRgba(reinterpret_cast<const QRgb*>(p.bits)[y * p.width + x]);
    };
    // Filled in the order red large, red small, green large, green small, which the indexes 0 and
    // 3 at the end rely on.
    std::vector<MicroThumbnailStore::Pixels> kept;
    {
        // Red from the file's mapping, green made in this session.
        MicroThumbnailStore store(folder);
        store.insert(green, 100, whole, solid(64, 48, QColor(0, 255, 0, 128), QImage::Format_ARGB32));
        for (const QUuid& id : {red, green}) {
            for (const int side : {MicroThumbnailStore::side, MicroThumbnailStore::smallSide}) {
                SCOPED_TRACE(side);
                const QImage found = store.find(id, 100, whole, side);
                const MicroThumbnailStore::Pixels lent = store.findPixels(id, 100, whole, side);
                ASSERT_FALSE(lent.isNull());
                EXPECT_EQ(QSize(lent.width, lent.height), found.size());
                EXPECT_EQ(lent.alpha, found.hasAlphaChannel());
                // QImage::pixel also returns the stored value for the premultiplied format, so
                // both sides compare raw pixels.
                EXPECT_EQ(pixelAt(lent, lent.width - 1, lent.height - 1).rgba(),
                          found.pixel(found.width() - 1, found.height() - 1));
                kept.push_back(lent);
            }
        }
        EXPECT_TRUE(store.findPixels(red, 101, whole).isNull());
        EXPECT_TRUE(store.findPixels(green, 100, left).isNull());
        // The session's pictures are written and replaced by the file's.
        store.writeNow();
        // The store drops its entries while the lent pixels are still held. With the file removed
        // as well, only what each Pixels value keeps alive can serve the reads below.
        store.clear();
    }
    QFile::remove(filePath());
    for (const MicroThumbnailStore::Pixels& lent : kept)
        EXPECT_GT(pixelAt(lent, 3, 3).alpha(), 100);
    EXPECT_EQ(pixelAt(kept[0], 15, 11), QColor(Qt::red));
    // Full green at alpha 128 is stored as 255 * 128 / 255 = 128; a colour that was not
    // premultiplied would read 255 here.
    EXPECT_EQ(pixelAt(kept[3], 7, 5).green(), 128) << "premultiplied";
}

TEST_F(MicroThumbnailStoreTest, RemovedAndClearedPicturesStayGoneAfterARestart)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    {
        MicroThumbnailStore store(folder);
        store.insert(a, 1, whole, solid(64, 48, Qt::red));
        store.insert(b, 1, whole, solid(64, 48, Qt::green));
        store.writeNow();
    }
    {
        MicroThumbnailStore store(folder);
        // The entry came from the file, so the removal has to lead to a new file without it, while
        // b, never touched in this session, must be carried over.
        store.remove(a);
        store.writeNow();
    }
    {
        MicroThumbnailStore store(folder);
        EXPECT_TRUE(store.find(a, 1, whole).isNull());
        EXPECT_FALSE(store.find(b, 1, whole).isNull());
        store.clear();
        EXPECT_EQ(store.count(), 0);
        EXPECT_TRUE(store.isDirty()) << "an empty file is written, over whatever a running write leaves";
        store.writeNow();
    }
    EXPECT_EQ(MicroThumbnailStore(folder).count(), 0);
}

TEST_F(MicroThumbnailStoreTest, ADamagedFileIsIgnoredWholeAndReplacedByTheNextWrite)
{
    const QUuid id = QUuid::createUuid();
    {
        MicroThumbnailStore store(folder);
        store.insert(id, 1, whole, solid(64, 48, Qt::red));
        store.writeNow();
    }
    QFile file(filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    // The edits below rely on the file's layout: a 16-byte header with the format's mark in its
    // first 8 bytes and the record count in its last 4, then the records. Offsets are therefore
    // written as 16 plus the position inside the first record.
    QByteArray badOffset = good;
    badOffset[16 + 50] = char(0x7f); // the record's pixel offset, far past the end
    QByteArray badSmallOffset = good;
    // A pixel takes 4 bytes, so an offset made odd cannot be the start of one.
    badSmallOffset[16 + 52] = char(good[16 + 52] | 1); // the small picture's offset, not a whole pixel
    QByteArray badSize = good;
    badSize[16 + 40] = char(200); // a width no micro picture has
    QByteArray badSmallSize = good;
    badSmallSize[16 + 43] = char(12); // a small picture taller than 8
    // The cuts fall in different parts: 5 bytes end inside the header, 30 bytes end 14 bytes into
    // the first record, and dropping the last 10 leaves the pixels short.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"truncated pixels", good.left(good.size() - 10)},
        {"truncated records", good.left(30)},
        {"no header", good.left(5)},
        {"another format", QByteArray("NOTMICRO") + good.mid(8)},
        {"offset outside the file", badOffset},
        {"impossible size", badSize},
        {"small picture offset", badSmallOffset},
        {"small picture size", badSmallSize},
        {"count beyond the records", good.left(12) + QByteArray("\xff\xff\x00\x00", 4) + good.mid(16)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        MicroThumbnailStore store(folder);
        EXPECT_EQ(store.count(), 0);
        // Blue, because the damaged file was made from a red picture: reading blue back shows that
        // the new write replaced it.
        store.insert(id, 1, whole, solid(64, 48, Qt::blue));
        store.writeNow();
        EXPECT_EQ(MicroThumbnailStore(folder).find(id, 1, whole).pixelColor(0, 0), QColor(Qt::blue));
    }
}

TEST_F(MicroThumbnailStoreTest, AStoreWithoutAFolderKeepsPicturesInMemoryOnly)
{
    // The fixture's folder exists but is not passed on, so writeNow has nowhere to write and must
    // leave the picture findable.
    MicroThumbnailStore store(std::nullopt);
    const QUuid id = QUuid::createUuid();
    store.insert(id, 1, whole, solid(64, 48, Qt::red));
    store.writeNow();
    EXPECT_FALSE(store.find(id, 1, whole).isNull());
    EXPECT_FALSE(QFile::exists(filePath()));
}

} // namespace
