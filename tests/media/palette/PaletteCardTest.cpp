#include "media/palette/ImagePaletteExtractor.h"

#include "models/QorCard.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage leftGreenRightMagenta()
{
    QImage image(40, 10, QImage::Format_RGB32);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 40; ++x)
            image.setPixelColor(x, y, x < 20 ? QColor(0, 200, 0) : QColor(200, 0, 200));
    }
    return image;
}

} // namespace

TEST(PaletteCard, ImageCardUsesItsImageCropAndGreyFlag)
{
    auto card = QorCard::create(CardType::image, png(leftGreenRightMagenta()));
    card->setCropX(0.5);
    card->setCropWidth(0.5);
    EXPECT_EQ(ImagePaletteExtractor::extractHexPalette(*card, 6, 96), QStringList{"#C800C8"});

    card->setIsGrayscale(true);
    // Luminance of (200, 0, 200): 0.299 x 200 + 0.114 x 200 = 82.6.
    EXPECT_EQ(ImagePaletteExtractor::extractHexPalette(*card, 6, 96), QStringList{"#535353"});
}

TEST(PaletteCard, CardsOfOtherKindsGiveNothing)
{
    const QByteArray bytes = png(leftGreenRightMagenta());
    for (CardType type : {CardType::text, CardType::comment, CardType::video, CardType::group, CardType::palette}) {
        auto card = QorCard::create(type, bytes);
        EXPECT_TRUE(ImagePaletteExtractor::extractHexPalette(*card, 6, 96).isEmpty());
    }
    auto broken = QorCard::create(CardType::image, QByteArray("not an image"));
    EXPECT_TRUE(ImagePaletteExtractor::extractHexPalette(*broken, 6, 96).isEmpty());
}
