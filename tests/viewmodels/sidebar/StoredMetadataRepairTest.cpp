/*
 * Checks how missing source details on a card are filled in from its stored sizes, its file on
 * disk or its content. Each test builds a card, calls ensureStoredMetadata on it and reads the
 * source fields back; the first one asks storedPixelSize directly. Tests deriving from the
 * temporary folder fixture write a real file first, because size and dates are read from disk
 * there. The others need no disk and cover a missing file, an empty card and unusable numbers.
 */
#include "support/TempDir.h"
#include "viewmodels/logic/LogicTestCards.h"
#include "viewmodels/sidebar/SidebarFacets.h"
#include "viewmodels/sidebar/StoredMetadataRepair.h"

#include <QFile>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using Repair = test::TempDirTest;

// The card gets no content, so a byte count found later must come from a file or a stored field.
// The first two sizes are the canvas size, the last two the original size that is preferred over
// it.
std::shared_ptr<QorCard> cardOfType(CardType type, double width, double height, double originalWidth,
                                    double originalHeight)
{
    auto card = QorCard::create(type, QByteArray());
    card->setWidth(width);
    card->setHeight(height);
    card->setOriginalWidth(originalWidth);
    card->setOriginalHeight(originalHeight);
    return card;
}

TEST(StoredPixelSize, ByKind)
{
    EXPECT_EQ(StoredMetadataRepair::storedPixelSize(*cardOfType(CardType::image, 10, 20, 300, 400)), QSizeF(300, 400));
    // Each axis falls back on its own: the original width 0 is replaced by the canvas width 10,
    // while the height keeps its original 400.
    EXPECT_EQ(StoredMetadataRepair::storedPixelSize(*cardOfType(CardType::video, 10, 20, 0, 400)), QSizeF(10, 400));
    EXPECT_EQ(StoredMetadataRepair::storedPixelSize(*cardOfType(CardType::palette, 10, 20, 0, 0)), QSizeF(10, 20));
    // Text, comment and group cards give no pixel size even when usable originals are set.
    EXPECT_EQ(StoredMetadataRepair::storedPixelSize(*cardOfType(CardType::text, 10, 20, 300, 400)), std::nullopt);
    EXPECT_EQ(StoredMetadataRepair::storedPixelSize(*cardOfType(CardType::comment, 10, 20, 3, 4)), std::nullopt);
    EXPECT_EQ(StoredMetadataRepair::storedPixelSize(*cardOfType(CardType::group, 10, 20, 3, 4)), std::nullopt);
    // One axis without a usable value voids the whole size: the height could be 400, but the width
    // is 0 in both places. NaN counts as missing in the same way.
    EXPECT_EQ(StoredMetadataRepair::storedPixelSize(*cardOfType(CardType::image, 0, 20, 0, 400)), std::nullopt);
    EXPECT_EQ(StoredMetadataRepair::storedPixelSize(*cardOfType(CardType::image, qQNaN(), 20, qQNaN(), 400)),
              std::nullopt);
}

TEST_F(Repair, ACardWithAFileButNoDatesIsRefreshedFromTheFile)
{
    const QString path = this->path(QStringLiteral("holiday.jpeg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These bytes are no real image, so the 300 x 200 expected below can only come from the card's
    // original size. The count of 1500 shows that the file was measured.
    file.write(QByteArray(1500, 'x'));
    file.close();

    auto card = cardOfType(CardType::image, 150, 100, 300, 200);
    card->setSourceFilePath(path);
    StoredMetadataRepair::ensureStoredMetadata(*card);
    EXPECT_EQ(card->sourceFileSizeBytes(), 1500);
    EXPECT_TRUE(card->sourceModifiedAt().has_value());
    EXPECT_EQ(card->sourceFileExtension(), "JPEG");
    EXPECT_EQ(card->sourceFileName(), QStringLiteral("holiday.jpeg"));
    EXPECT_EQ(card->sourcePixelWidth(), 300);
    EXPECT_EQ(card->sourceDimensionsText(), "300 x 200");
    EXPECT_EQ(card->name(), "holiday");
}

TEST_F(Repair, ABlankStoredNameDoesNotHideTheFilesOwnName)
{
    const QString path = this->path(QStringLiteral("clip.mov"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(10, 'x'));
    file.close();

    auto card = cardOfType(CardType::video, 150, 100, 0, 0);
    card->setSourceFilePath(path);
    // A name of nothing but spaces must count as missing. Taken as a real name it would yield no
    // extension, instead of the MOV found through the path.
    card->setSourceFileName(QStringLiteral("  "));
    StoredMetadataRepair::ensureStoredMetadata(*card);
    EXPECT_EQ(card->sourceFileExtension(), "MOV");
    EXPECT_EQ(card->sourceFileSizeBytes(), 10);
}

TEST_F(Repair, ACardWithDatesAndSizeKeepsItsValues)
{
    const QString path = this->path(QStringLiteral("kept.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(10, 'x'));
    file.close();

    auto card = cardOfType(CardType::image, 150, 100, 0, 0);
    card->setSourceFilePath(path);
    card->setSourceCreatedAt(test::at(1));
    card->setSourceModifiedAt(test::at(2));
    // The stored 777 differs from the 10 bytes on disk, so the check below tells a kept value from
    // a refreshed one.
    card->setSourceFileSizeBytes(777);
    // Stored extensions are normalised even when nothing else is refreshed: spaces and the dot go
    // and the rest is upper-cased, giving PNG. The filter facet uses the lower-case form, png.
    card->setSourceFileExtension(QStringLiteral(" .png "));
    StoredMetadataRepair::ensureStoredMetadata(*card);
    EXPECT_EQ(card->sourceFileSizeBytes(), 777);
    EXPECT_EQ(card->sourceCreatedAt(), test::at(1));
    EXPECT_EQ(card->sourceFileExtension(), "PNG");
    EXPECT_EQ(SidebarFacets::sidebarFilterFacetSnapshot(*card).fileType, QStringLiteral("png"));
    EXPECT_EQ(card->sourceDimensionsText(), "150 x 100");
}

TEST(StoredMetadataRepair, WithoutAFileTheSizeComesFromTheContent)
{
    auto card = QorCard::create(CardType::image, QByteArray(2500, 'x'));
    card->setSourceFilePath(QStringLiteral("/nonexistent/quorvane/gone.png"));
    // The padded stored name wins over the path here: trimmed, it yields JPEG, where the path
    // would have given PNG.
    card->setSourceFileName(QStringLiteral("  photo.jpeg "));
    StoredMetadataRepair::ensureStoredMetadata(*card);
    EXPECT_EQ(card->sourceFileSizeBytes(), 2500);
    EXPECT_EQ(card->sourceFileExtension(), "JPEG");
    EXPECT_NE(card->sourceFileSizeText(), "0 bytes");

    auto empty = QorCard::create(CardType::text, QByteArray());
    StoredMetadataRepair::ensureStoredMetadata(*empty);
    EXPECT_EQ(empty->sourceFileSizeBytes(), 0);
    EXPECT_EQ(empty->sourceFileSizeText(), "0 bytes");
    EXPECT_EQ(empty->sourceDimensionsText(), "-");
    EXPECT_EQ(empty->sourceFileExtension(), "");
}

TEST(StoredMetadataRepair, HugeOrDamagedSizesAreStoredSafely)
{
    // 1e300 fits no integer type, and converting it unchecked is undefined in C++. The test asks
    // only for a positive width, not for a particular limit.
    auto card = cardOfType(CardType::image, 10, 10, 1e300, -4);
    // A negative byte count is not kept. There is neither a file nor content to measure, so the
    // result is 0.
    card->setSourceFileSizeBytes(-50);
    StoredMetadataRepair::ensureStoredMetadata(*card);
    EXPECT_GT(card->sourcePixelWidth(), 0);
    EXPECT_EQ(card->sourcePixelHeight(), 10); // -4 is not a size: the canvas height is taken
    EXPECT_EQ(card->sourceFileSizeBytes(), 0);
}

} // namespace
} // namespace quorvane
