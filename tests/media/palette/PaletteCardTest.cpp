/*
 * Follows the palette from a card to its colours: a card is made from encoded image bytes,
 * PaletteSource::fromCard takes what is needed from it, and the extraction decodes, crops and
 * greys the picture. PNG cards allow exact colours to be compared, while HEIC and AVIF cards,
 * encoded with heif-enc, are compared with a tolerance. Other tests cover cards without a picture
 * and the limit on the decoded size.
 */
#include "media/palette/ImagePaletteExtractor.h"

#include "models/QorCard.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvane;

namespace {

QByteArray png(const QImage& image)
{
    // The buffer writes into this array through a pointer, so the array is declared first and
    // outlives it. PNG is lossless, which keeps the colours exact.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage leftGreenRightMagenta(int width = 40, int height = 10)
{
    // Each half has one flat colour, so a crop to the right half must give magenta alone; any
    // green in the result means that the crop was missed.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, x < width / 2 ? QColor(0, 200, 0) : QColor(200, 0, 200));
    }
    return image;
}

QStringList paletteOf(const QorCard& card)
{
    // The source is taken anew at each call, so a change made to the card shows in the next
    // palette.
    return ImagePaletteExtractor::extractHexPalette(PaletteSource::fromCard(card), 6, 96);
}

// Lossy formats shift colours a little.
bool near(const QString& hex, const QColor& expected)
{
    const QColor colour = QColor::fromString(hex);
    return colour.isValid() && std::abs(colour.red() - expected.red()) <= 12
        && std::abs(colour.green() - expected.green()) <= 12 && std::abs(colour.blue() - expected.blue()) <= 12;
}

} // namespace

TEST(PaletteCard, ImageCardUsesItsImageCropAndGreyFlag)
{
    auto card = QorCard::create(CardType::image, png(leftGreenRightMagenta()));
    // The crop is given in fractions: 0.5 of 40 columns starts at column 20 and takes the 20
    // magenta ones.
    card->setCropX(0.5);
    card->setCropWidth(0.5);
    EXPECT_EQ(paletteOf(*card), QStringList{"#C800C8"});

    card->setIsGrayscale(true);
    // Luminance of (200, 0, 200): 0.299 x 200 + 0.114 x 200 = 82.6.
    EXPECT_EQ(paletteOf(*card), QStringList{"#535353"});
}

TEST(PaletteCard, CardsOfOtherKindsGiveNothing)
{
    const QByteArray bytes = png(leftGreenRightMagenta());
    // Each card holds the same valid picture, so the empty result can come from the type alone.
    for (CardType type : {CardType::text, CardType::comment, CardType::video, CardType::group, CardType::palette}) {
        auto card = QorCard::create(type, bytes);
        EXPECT_TRUE(paletteOf(*card).isEmpty());
    }
    auto broken = QorCard::create(CardType::image, QByteArray("not an image"));
    EXPECT_TRUE(paletteOf(*broken).isEmpty());
}

TEST(PaletteCard, TakingTheSourceDecodesNothingAndTheDecodeIsBounded)
{
    auto card = QorCard::create(CardType::image, png(leftGreenRightMagenta(3000, 1500)));
    const PaletteSource source = PaletteSource::fromCard(*card);
    // Taking the source leaves the image null; the decoding waits until sourceImage or the
    // extraction asks for it.
    EXPECT_TRUE(source.image.isNull());
    // The picture is twice as wide as high, so the bounded decode keeps that shape: the long side
    // at the limit, the short one at half of it.
    EXPECT_EQ(ImagePaletteExtractor::sourceImage(source).size(),
              QSize(ImagePaletteExtractor::decodePixels, ImagePaletteExtractor::decodePixels / 2));
    EXPECT_EQ(paletteOf(*card).size(), 2);
}

class PaletteHeifTest : public test::TempDirTest {};

TEST_F(PaletteHeifTest, HeicAndAvifCardsHaveTheirPalette)
{
    if (QStandardPaths::findExecutable(QStringLiteral("heif-enc")).isEmpty())
        GTEST_SKIP() << "heif-enc missing";
    const QString source = path(QStringLiteral("source.png"));
    ASSERT_TRUE(leftGreenRightMagenta(256, 64).save(source));
    for (const QString& name : {QStringLiteral("photo.heic"), QStringLiteral("photo.avif")}) {
        QProcess encoder;
        encoder.start(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("95"), source,
                                                   QStringLiteral("-o"), path(name)});
        // waitForFinished gives false when the encoder does not start or takes over a minute; the
        // exit code is read only after it has finished.
        ASSERT_TRUE(encoder.waitForFinished(60000) && encoder.exitCode() == 0)
            << name.toStdString() << ": " << encoder.readAllStandardError().toStdString();
        const QByteArray bytes = test::readFileBytes(path(name));
        ASSERT_FALSE(bytes.isEmpty());

        // From the card's file, and from its stored bytes.
        auto fromFile = QorCard::create(CardType::image, QByteArray());
        // The stored bytes are empty here, so the colours can come from nowhere but the file.
        fromFile->setSourceFilePath(path(name));
        auto fromBytes = QorCard::create(CardType::image, bytes);
        for (const auto& card : {fromFile, fromBytes}) {
            card->setCropX(0.5);
            card->setCropWidth(0.5);
            const QStringList colours = paletteOf(*card);
            // This must stop the test on an empty list, because front() below needs an element.
            ASSERT_EQ(colours.size(), 1) << name.toStdString() << " " << colours.join(' ').toStdString();
            EXPECT_TRUE(near(colours.front(), QColor(200, 0, 200))) << colours.front().toStdString();
        }
    }
}
