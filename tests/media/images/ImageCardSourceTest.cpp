/*
 * Checks where a card's image bytes come from once the card is turned into an image source. After
 * a save the source carries only a link to the store, and the bytes are read when the image is
 * decoded; before a save it carries the bytes itself. A file on disk goes before held bytes.
 */
#include "ImageFixtures.h"
#include "media/images/ImageCache.h"
#include "models/QorCard.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "support/TempDir.h"

#include <QBuffer>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// PNG is lossless, so the tests can compare a decoded pixel with this colour exactly.
QByteArray solidPng(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class ImageCardSourceTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        auto opened = ModelContainer::open(path(QStringLiteral("board/Quorvane.store")));
        // A failed open leaves SetUp here, so value() is taken only from a successful result.
        ASSERT_TRUE(opened.ok()) << opened.errorString().toStdString();
        m_container = opened.value();
    }
    // A source refers to the store only weakly, so the container has to be kept alive here until
    // the decoding is done.
    std::shared_ptr<ModelContainer> m_container;
};

TEST_F(ImageCardSourceTest, SavedImageBytesAreReadOnTheWorkerNotWhenTheSourceIsTaken)
{
    auto card = QorCard::create(CardType::image, solidPng(60, 40, QColor(0, 0, 255)));
    m_container->mainContext()->insert(card);
    ASSERT_TRUE(m_container->mainContext()->save().ok());
    // The card must have let go of its content, or the source would carry held bytes and the read
    // from the store would go untested.
    ASSERT_FALSE(card->values().contentLoaded);

    // Taking the source reads nothing: it carries the store, not the bytes.
    const ImageCardSource image = imageCardSource(*card);
    EXPECT_FALSE(image.content.heldBytes.has_value());
    EXPECT_EQ(image.content.container.lock(), m_container);
    EXPECT_FALSE(card->values().contentLoaded);

    ImageCache cache;
    const QImage decoded = resultOf(cache.imageAsync(image));
    EXPECT_EQ(decoded.size(), QSize(60, 40));
    EXPECT_EQ(decoded.pixelColor(5, 5), QColor(0, 0, 255));
    EXPECT_FALSE(card->values().contentLoaded) << "the card kept the bytes its image was read from";
}

TEST_F(ImageCardSourceTest, UnsavedBytesTravelWithTheSourceAndAFileStillWins)
{
    auto card = QorCard::create(CardType::image, solidPng(8, 8, QColor(255, 0, 0)));
    // Inserted but not saved: the bytes exist only in the card, so the source has to take them
    // along.
    m_container->mainContext()->insert(card);
    ImageCardSource source = imageCardSource(*card);
    ASSERT_TRUE(source.content.heldBytes.has_value());
    EXPECT_EQ(ImageCache::decodeCard(QString(), source.content).pixelColor(1, 1), QColor(255, 0, 0));

    const QString file = path(QStringLiteral("green.png"));
    QImage green(4, 4, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    ASSERT_TRUE(green.save(file));
    EXPECT_EQ(ImageCache::decodeCard(file, source.content).pixelColor(1, 1), QColor(0, 255, 0));

    // A card whose row is gone gives no image, and says why in the log.
    CardContentSource gone;
    // A new random id matches no row, and heldBytes stays empty, so the decode has to ask the
    // store and finds nothing.
    gone.id = QUuid::createUuid();
    gone.container = m_container;
    EXPECT_TRUE(ImageCache::decodeCard(QString(), gone).isNull());
}

} // namespace
