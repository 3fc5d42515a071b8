/*
 * Pins the exact text of thumbnail keys and the helpers that build, clean and read them. Keys
 * double as file names on disk, so a change in a digit, a letter's case or a separator would
 * orphan the thumbnails already stored. Expected texts are therefore written out in full or built
 * with Qt's own formatting, and compared whole.
 */
#include "media/thumbnails/ThumbnailKeys.h"

#include <QSet>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace quorvane;

namespace {

// The same id twice: as Qt parses it, and in the upper case that keys use.
const QUuid cardId(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
const QString idText = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");

TEST(ThumbnailKeys, KeyFormat)
{
    ThumbnailCardInfo card;
    card.id = cardId;
    card.updatedAt = QDateTime::fromMSecsSinceEpoch(1700000000999, Qt::UTC); // the fraction is dropped
    // The fields are id, size, quality, seconds, then crop x, y, width and height. A card without
    // a crop gets the full picture, 0 0 1 1.
    EXPECT_EQ(ThumbnailKeys::key(card, 256, SidebarThumbnailQuality::medium),
              idText + QStringLiteral("-thumb-256-Medium-1700000000-0.0000-0.0000-1.0000-1.0000"));
    card.crop = {0.1, 0.2, 0.5, 0.5};
    EXPECT_EQ(ThumbnailKeys::key(card, 64, SidebarThumbnailQuality::high),
              idText + QStringLiteral("-thumb-64-High-1700000000-0.1000-0.2000-0.5000-0.5000"));
    // Before 1970 the seconds are truncated toward zero too.
    card.updatedAt = QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC);
    card.crop = {-0.25, 0, 1, 1};
    // -1500 ms becomes -1, where rounding down would give -2. The doubled hyphens are a separator
    // followed by a minus sign, so a key cannot simply be split at hyphens.
    EXPECT_EQ(ThumbnailKeys::key(card, 540, SidebarThumbnailQuality::low),
              idText + QStringLiteral("-thumb-540-Low--1--0.2500-0.0000-1.0000-1.0000"));
}

TEST(ThumbnailKeys, CropFieldsRoundAsPrintfDoes)
{
    // Files written by earlier versions are found by these names: every crop
    // value must print exactly as Qt's "%.4f" did, ties and signs included.
    std::vector<double> values = {0.0, -0.0, 1.0, 0.5, 0.03125, 0.09375, 0.15625, 0.00005, 0.00015, 0.99995,
                                  0.123456789, 1.0 / 3.0, 2.0 / 3.0, -0.00004, -0.03125, 1e-9, 12345.67895, 1e300,
                                  -1e300, 4503599627370496.5, 123456789.00005, std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
    // Multiples of 1/4096 are exact in binary, so some are true ties at the fourth decimal, such
    // as 128/4096 = 0.03125.
    for (int i = 0; i <= 4096; ++i)
        values.push_back(i / 4096.0);
    // Most multiples of 0.0005 have no exact binary form and lie slightly above or below the
    // decimal they should print as.
    for (int i = 0; i <= 2000; ++i)
        values.push_back(i * 0.0005);
    for (const double value : values) {
        // The width takes the complement, so one value tests two numbers: 0.00005 also brings
        // 0.99995, and infinity brings minus infinity.
        const ImageCropping::UnitCrop crop{value, 0.25, 1.0 - value, value};
        const QString expected = idText + QStringLiteral("-thumb-512-Medium-42")
            + QString::asprintf("-%.4f-%.4f-%.4f-%.4f", crop.x, crop.y, crop.width, crop.height);
        EXPECT_EQ(ThumbnailKeys::key(cardId, 512, QStringLiteral("Medium"), 42, crop), expected) << value;
    }
    // Quality texts nobody sets may be anything, and sizes and seconds any integers.
    EXPECT_EQ(ThumbnailKeys::key(cardId, -7, QStringLiteral("Très"), std::numeric_limits<qint64>::min(), {}),
              idText + QStringLiteral("-thumb--7-Très-") + QString::number(std::numeric_limits<qint64>::min())
                  + QStringLiteral("-0.0000-0.0000-1.0000-1.0000"));
}

// Stored file names begin with it: it must stay Qt's own text, upper-cased.
TEST(ThumbnailKeys, UuidTextIsQtsTextInUpperCase)
{
    // The null id and the one with mostly zeros would expose lost leading zeros, and the one full
    // of f's a missed upper-casing.
    const std::vector<QUuid> ids = {cardId, QUuid(), QUuid(QStringLiteral("{ffffffff-ffff-ffff-ffff-ffffffffffff}")),
                                    QUuid(QStringLiteral("{00000001-0020-0300-4000-00000000000a}")),
                                    QUuid::createUuid(), QUuid::createUuid()};
    for (const QUuid& id : ids)
        EXPECT_EQ(ThumbnailKeys::uuidText(id), id.toString(QUuid::WithoutBraces).toUpper()) << id.toString().toStdString();
    EXPECT_EQ(ThumbnailKeys::uuidText(cardId), idText);
}

TEST(ThumbnailKeys, QualityTexts)
{
    EXPECT_EQ(sidebarThumbnailQualityFromString(QStringLiteral("Low")), SidebarThumbnailQuality::low);
    EXPECT_EQ(sidebarThumbnailQualityFromString(QStringLiteral("High")), SidebarThumbnailQuality::high);
    // An unknown text falls back to medium, and so does a known one in the wrong case.
    EXPECT_EQ(sidebarThumbnailQualityFromString(QStringLiteral("Ultra")), SidebarThumbnailQuality::medium);
    EXPECT_EQ(sidebarThumbnailQualityFromString(QStringLiteral("high")), SidebarThumbnailQuality::medium);
    EXPECT_EQ(jpegQuality(SidebarThumbnailQuality::low), 50);
    EXPECT_EQ(jpegQuality(SidebarThumbnailQuality::medium), 75);
    EXPECT_EQ(jpegQuality(SidebarThumbnailQuality::high), 90);
}

TEST(ThumbnailKeys, SafeFilename)
{
    const QString key = idText + QStringLiteral("-thumb-64-Medium-1-0.0000-0.0000-1.0000-1.0000");
    EXPECT_EQ(ThumbnailKeys::safeFilename(key), key) << "keys pass unchanged";
    // Slash, space and colon each become an underscore, while dots and the accented letter stay.
    // The emoji is two UTF-16 units but gives one underscore, so replacement goes by whole
    // characters.
    EXPECT_EQ(ThumbnailKeys::safeFilename(QStringLiteral("a/b c:d_e.é😀")), QStringLiteral("a_b_c_d_e.é_"));
    // The dots may stay: without a slash between them they no longer lead to a parent folder.
    EXPECT_EQ(ThumbnailKeys::safeFilename(QStringLiteral("../..")), QStringLiteral(".._..")) << "no separators survive";
}

TEST(ThumbnailKeys, SizeField)
{
    // The size is the text between "-thumb-" and the next hyphen, or the end of the key as in the
    // next case.
    EXPECT_EQ(ThumbnailKeys::sizeField(idText + QStringLiteral("-thumb-64-Medium-1-0.0000")), 64);
    EXPECT_EQ(ThumbnailKeys::sizeField(idText + QStringLiteral("-thumb-540")), 540);
    // An empty field gives no size rather than zero.
    EXPECT_EQ(ThumbnailKeys::sizeField(idText + QStringLiteral("-thumb--Medium")), std::nullopt);
    EXPECT_EQ(ThumbnailKeys::sizeField(idText + QStringLiteral("-raw-64")), std::nullopt);
    // The whole field must be a number; the leading 6 is not taken on its own.
    EXPECT_EQ(ThumbnailKeys::sizeField(idText + QStringLiteral("-thumb-6x4-Medium")), std::nullopt);
}

TEST(ThumbnailKeys, VerifiedKeysTellCardsAndSizesApart)
{
    // The first and last entries are equal and collapse in the set, so four entries leave three.
    // This needs equality and hash to agree on both the size and the id.
    const QSet<ThumbnailKeys::VerifiedKey> keys{
        ThumbnailKeys::verifiedKey(256, cardId), ThumbnailKeys::verifiedKey(64, cardId),
        ThumbnailKeys::verifiedKey(256, QUuid::createUuid()), ThumbnailKeys::verifiedKey(256, cardId)};
    EXPECT_EQ(keys.size(), 3);
}

} // namespace
