/*
 * These tests pin how raw file facts become the values and display texts of a metadata snapshot,
 * and how a snapshot is then merged into a card. Snapshots are built either from plain values or
 * from a file on disk, with the extension, size text and dimensions text derived along the way.
 * The last tests apply snapshots to cards and copy metadata between cards, where the names follow
 * different rules from the other fields. The byte count test changes the process-wide default
 * locale and sets it back at its end.
 */
#include "models/CardMetadataSnapshot.h"
#include "models/QorCard.h"
#include "support/TempDir.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

namespace quorvane::test {
namespace {

TEST(CardMetadataSnapshot, PixelSizeRounding)
{
    struct Case {
        std::optional<QSizeF> size;
        qint64 width, height;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each side is rounded to the nearest whole number and negatives become 0, so 640.5 x 479.49
    // gives 641 x 479. The text is a dash as soon as one side is 0, as with 0.4, which rounds
    // down. A side that is not a number or is too large for the integer zeroes both sides, even
    // though the other side is a usable 10.
    const Case cases[] = {
        {std::nullopt, 0, 0, "-"},
        {QSizeF(0.4, 100), 0, 100, "-"},
        {QSizeF(640.5, 479.49), 641, 479, "641 x 479"},
        {QSizeF(-3, 20), 0, 20, "-"},
        {QSizeF(1920, 1080), 1920, 1080, "1920 x 1080"},
        {QSizeF(nan, 10), 0, 0, "-"},
        {QSizeF(1e30, 10), 0, 0, "-"},
    };
    for (const auto& c : cases) {
        const auto s = CardMetadataSnapshot::fromValues(QStringLiteral("a.png"), std::nullopt, c.size, 0, {}, {});
        EXPECT_EQ(s.pixelWidth, c.width) << c.text;
        EXPECT_EQ(s.pixelHeight, c.height) << c.text;
        EXPECT_EQ(s.dimensionsText, QLatin1String(c.text));
    }
    // The numbers are written without a thousands separator, unlike the sizes in gigabytes.
    EXPECT_EQ(CardMetadataSnapshot::dimensionsTextFor(12345, 1), QStringLiteral("12345 x 1"));
}

TEST(CardMetadataSnapshot, ExtensionHints)
{
    // A hint wins over the file name once it has been trimmed, and only a missing or blank one
    // falls back to the name. A lone dot is not blank: it gives an empty extension and x.jpg is
    // ignored. A hint such as tar.gz is kept whole, and upper-casing can lengthen the text, as ß
    // becoming SS shows.
    const std::tuple<std::optional<QString>, QString, const char*> cases[] = {
        {QStringLiteral(" .png "), QStringLiteral("x.jpg"), "PNG"},
        {QStringLiteral("tar.gz"), QStringLiteral("x"), "TAR.GZ"},
        {QStringLiteral("."), QStringLiteral("x.jpg"), ""},
        {QStringLiteral("palette"), QStringLiteral(""), "PALETTE"},
        {QStringLiteral("  "), QStringLiteral("photo.jpeg"), "JPEG"},
        {std::nullopt, QStringLiteral("photo.jpeg"), "JPEG"},
        {std::nullopt, QStringLiteral("README"), ""},
        {std::nullopt, QStringLiteral("name."), ""},
        {QStringLiteral("ß"), QStringLiteral(""), "SS"},
    };
    for (const auto& [hint, name, expected] : cases)
        EXPECT_EQ(CardMetadataSnapshot::normalizeExtension(hint, name), QString::fromUtf8(expected))
            << hint.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(CardMetadataSnapshot, ByteCountTexts)
{
    // The expected texts use a decimal point and a comma between thousands, so the locale is fixed
    // to keep the result independent of the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Units step by 1000. Kilobytes have no decimals, so 1499 gives 1 KB and 1500 gives 2 KB;
    // megabytes show up to one decimal and gigabytes up to two, without trailing zeros. 999999
    // would round to 1000 KB and moves up to 1 MB instead. Gigabytes are the largest unit, hence
    // 1,500 GB.
    const std::pair<qint64, const char*> cases[] = {
        {-5, "0 bytes"},       {0, "0 bytes"},          {1, "1 byte"},           {999, "999 bytes"},
        {1000, "1 KB"},        {1499, "1 KB"},          {1500, "2 KB"},          {999999, "1 MB"},
        {1234567, "1.2 MB"},   {1000000, "1 MB"},       {1500000, "1.5 MB"},     {1234567890, "1.23 GB"},
        {2000000000, "2 GB"},  {1500000000000, "1,500 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(CardMetadataSnapshot::fileSizeTextFor(bytes), QLatin1String(text)) << bytes;
    // A negative size is stored as 0, not just displayed as 0.
    const auto negative = CardMetadataSnapshot::fromValues({}, {}, {}, -10, {}, {});
    EXPECT_EQ(negative.fileSizeBytes, 0);
    EXPECT_EQ(negative.fileSizeText, QStringLiteral("0 bytes"));
    // The default locale is shared by the whole process, so leaving it set would affect tests that
    // run later.
    QLocale::setDefault(QLocale::system());
}

class SnapshotFiles : public TempDirTest {};

TEST_F(SnapshotFiles, FromFileReadsAttributesNotContent)
{
    // A path with no file behind it still gives a usable snapshot: the name and extension come
    // from the path alone, the size is 0 and both dates are absent.
    const auto missing = CardMetadataSnapshot::fromFile(path(QStringLiteral("photo.jpeg")));
    EXPECT_EQ(missing.fileName, QStringLiteral("photo.jpeg"));
    EXPECT_EQ(missing.fileExtension, QStringLiteral("JPEG"));
    EXPECT_EQ(missing.fileSizeBytes, 0);
    EXPECT_EQ(missing.fileSizeText, QStringLiteral("0 bytes"));
    EXPECT_FALSE(missing.sourceCreatedAt || missing.sourceModifiedAt);

    QFile file(path(QStringLiteral("3F2A.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2500, 'x'));
    file.close();
    // The name passed in replaces the one on disk, and the extension is taken from it, while the
    // size and dates still come from the file.
    const auto named = CardMetadataSnapshot::fromFile(file.fileName(), std::nullopt, QStringLiteral("Report.PDF"));
    EXPECT_EQ(named.fileName, QStringLiteral("Report.PDF"));
    EXPECT_EQ(named.fileExtension, QStringLiteral("PDF"));
    EXPECT_EQ(named.fileSizeBytes, 2500);
    EXPECT_TRUE(named.sourceModifiedAt.has_value());
    EXPECT_EQ(named.dimensionsText, QStringLiteral("-"));

    QFile empty(path(QStringLiteral("empty.txt")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(CardMetadataSnapshot::fromFile(empty.fileName()).fileSizeText, QStringLiteral("0 bytes"));
    // An empty fallback name is used as given.
    const auto blank = CardMetadataSnapshot::fromFile(file.fileName(), std::nullopt, QString());
    // An empty string counts as a given name, which differs from leaving the argument out. The
    // extension is empty too, because it follows the given name and not the .pdf of the path.
    EXPECT_TRUE(blank.fileName.isEmpty());
    EXPECT_TRUE(blank.fileExtension.isEmpty());

    // White space around the name, including the line break, is removed before the extension is
    // taken; otherwise it would end up in both.
    const auto trimmed = CardMetadataSnapshot::fromValues(QStringLiteral("  shot.PNG\n"), std::nullopt, std::nullopt, 5, {}, {});
    EXPECT_EQ(trimmed.fileName, QStringLiteral("shot.PNG"));
    EXPECT_EQ(trimmed.fileExtension, QStringLiteral("PNG"));
}

TEST(CardMetadataSnapshot, ApplyingKeepsAnExistingSourceName)
{
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(1500000000000, Qt::UTC);
    const auto snapshot = CardMetadataSnapshot::fromValues(QStringLiteral("b.jpg"), std::nullopt, QSizeF(10, 20), 2048,
                                                           created, std::nullopt);
    auto card = QorCard::create(CardType::image, {});
    card->setSourceFileName(QStringLiteral("a.png"));
    // The card gets a modified date first so that its removal by a snapshot without one can be
    // seen.
    card->setSourceModifiedAt(created);
    card->applyMetadataSnapshot(snapshot);
    EXPECT_EQ(card->sourceFileName(), QStringLiteral("a.png"));
    // Only the source name is protected. The extension comes from the snapshot, so a card named
    // a.png can end up with JPG.
    EXPECT_EQ(card->sourceFileExtension(), QStringLiteral("JPG"));
    EXPECT_EQ(card->sourceDimensionsText(), QStringLiteral("10 x 20"));
    EXPECT_EQ(card->sourcePixelWidth(), 10);
    EXPECT_EQ(card->sourcePixelHeight(), 20);
    EXPECT_EQ(card->sourceFileSizeBytes(), 2048);
    EXPECT_EQ(card->sourceCreatedAt(), created);
    EXPECT_FALSE(card->sourceModifiedAt().has_value()); // an absent date clears the card's
    EXPECT_EQ(card->name(), QStringLiteral("a")); // the name was repaired

    auto unnamed = QorCard::create(CardType::image, {});
    unnamed->applyMetadataSnapshot(snapshot);
    EXPECT_EQ(unnamed->sourceFileName(), QStringLiteral("b.jpg"));
    // With no source name of its own the card takes the snapshot's, and its display name is that
    // file name without the extension.
    EXPECT_EQ(unnamed->name(), QStringLiteral("b"));

    auto blank = QorCard::create(CardType::image, {});
    blank->setSourceFileExtension(QStringLiteral("PNG"));
    blank->applyMetadataSnapshot(CardMetadataSnapshot::fromValues(QString(), std::nullopt, std::nullopt, 0, {}, {}));
    // An empty snapshot name leaves the card with no source name rather than an empty one, while
    // the empty extension does overwrite the earlier PNG.
    EXPECT_FALSE(blank->sourceFileName().has_value());
    EXPECT_TRUE(blank->sourceFileExtension().isEmpty());
}

TEST(CardMetadataSnapshot, CopyingStoredMetadataLeavesNamesAlone)
{
    auto source = QorCard::create(CardType::image, {});
    source->applyMetadataSnapshot(
        CardMetadataSnapshot::fromValues(QStringLiteral("src.gif"), std::nullopt, QSizeF(3, 4), 99, {}, {}));
    auto target = QorCard::create(CardType::image, {});
    target->setSourceFileName(QStringLiteral("mine.png"));
    target->setName(QStringLiteral("Mine"));
    // Unlike applying a snapshot, copying leaves the display name as it was. The extension,
    // dimensions and size are taken over, so mine.png now carries GIF.
    target->copyStoredMetadata(*source);
    EXPECT_EQ(target->sourceFileName(), QStringLiteral("mine.png"));
    EXPECT_EQ(target->name(), QStringLiteral("Mine"));
    EXPECT_EQ(target->sourceFileExtension(), QStringLiteral("GIF"));
    EXPECT_EQ(target->sourceDimensionsText(), QStringLiteral("3 x 4"));
    EXPECT_EQ(target->sourceFileSizeText(), QStringLiteral("99 bytes"));
}

} // namespace
} // namespace quorvane::test
