#include "media/video/VideoCardRef.h"
#include "media/video/VideoThumbnailCache.h"

#include "ColourAssert.h"
#include "VideoFixtures.h"
#include "models/QorCard.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class VideoCardRefTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        if (!hasFfmpeg())
            GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_TRUE(makeColourSequence(path("seq.webm"), QStringLiteral("libvpx-vp9")));
        auto container = ModelContainer::open(path("Board.store"));
        ASSERT_TRUE(container.ok()) << container.errorString().toStdString();
        m_container = container.value();
    }

    std::shared_ptr<ModelContainer> m_container;
};

TEST_F(VideoCardRefTest, ReadsTheFieldsOfACard)
{
    const QByteArray webm = readFileBytes(path("seq.webm"));
    auto card = QorCard::create(CardType::video, webm);
    card->setUpdatedAt(QDateTime::fromMSecsSinceEpoch(1700000000750, Qt::UTC));
    const VideoCardRef ref = VideoCardRef::fromCard(card);
    EXPECT_TRUE(ref.isVideo);
    EXPECT_EQ(ref.id, card->id());
    EXPECT_EQ(ref.contentByteCount, webm.size());
    EXPECT_EQ(ref.posterKey(), card->id().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("-video-thumb-")
                                   + QString::number(webm.size()));

    card->setSourceFilePath(path("seq.webm"));
    const VideoCardRef backed = VideoCardRef::fromCard(card);
    EXPECT_TRUE(backed.posterKey().endsWith(path("seq.webm") + QStringLiteral("-1700000000")));
    EXPECT_EQ(backed.resolveVideoPath(), path("seq.webm"));

    for (CardType other : {CardType::image, CardType::text, CardType::comment, CardType::group, CardType::palette})
        EXPECT_FALSE(VideoCardRef::fromCard(QorCard::create(other, webm)).isVideo);
    EXPECT_FALSE(VideoCardRef::fromCard(nullptr).isVideo);
}

TEST_F(VideoCardRefTest, ACardWithoutAFileIsDecodedFromItsStoredBytes)
{
    auto card = QorCard::create(CardType::video, readFileBytes(path("seq.webm")));
    // Not in a store yet: there is no file to be had.
    EXPECT_FALSE(VideoCardRef::fromCard(card).resolveVideoPath());

    m_container->mainContext()->insert(card);
    ASSERT_TRUE(m_container->mainContext()->save().ok());
    const VideoCardRef ref = VideoCardRef::fromCard(card);
    const auto file = ref.resolveVideoPath();
    ASSERT_TRUE(file);
    EXPECT_EQ(QFileInfo(*file).suffix(), QStringLiteral("webm"));
    EXPECT_EQ(readFileBytes(*file), card->content());

    VideoThumbnailCache cache;
    bool arrived = false;
    std::optional<QImage> poster;
    cache.thumbnailAsync(ref, nullptr, [&](const std::optional<QImage>& image) {
        arrived = true;
        poster = image;
    });
    QElapsedTimer bound;
    bound.start();
    while (!arrived && bound.elapsed() < 30000) {
        QThreadPool::globalInstance()->waitForDone(10);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(poster);
    EXPECT_EQ(centreColour(*poster), QStringLiteral("red"));
}

} // namespace
