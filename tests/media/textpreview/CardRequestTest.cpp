/*
 * Checks how a card turns into a preview request and how that request drives the preview cache.
 * Each test puts cards into a store opened in a temporary folder, builds requests with
 * TextPreviewRequest::fromCard, and inspects them or hands them to TextPreviewCache. Requests
 * built before and after an edit or a save are compared, so the order of those steps is part of
 * what is tested.
 */
#include "media/textpreview/TextPreviewCache.h"

#include "models/QorCard.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

class CardRequestTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        auto opened = ModelContainer::open(path("board/Quorvane.store"));
        ASSERT_TRUE(opened.ok()) << opened.errorString().toStdString();
        m_container = opened.value();
    }
    // Lets background work end while the pool and the container still exist. A test's local
    // objects, such as its cache, are already gone by now.
    void TearDown() override { m_pool.waitForDone(); }

    ModelContext* context() const { return m_container->mainContext(); }

    std::shared_ptr<ModelContainer> m_container;
    QThreadPool m_pool;
};

// Turns the event loop while waiting, so that work posted to this thread can still run; blocking
// on the future would hold it up. After 30 seconds, or when the future ends without a result, the
// image is null, so callers check isNull() first.
QImage awaitPreview(QFuture<QImage> future)
{
    QDeadlineTimer deadline(30000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return future.isFinished() && future.resultCount() > 0 ? future.result() : QImage();
}

} // namespace

TEST_F(CardRequestTest, TextCardInTheStoreQualifiesWithItsValues)
{
    auto card = QorCard::create(CardType::text, QByteArray("# Notes"));
    card->setSourceFileName(QString("notes.md"));
    context()->insert(card);

    const TextPreviewRequest request = TextPreviewRequest::fromCard(*card);
    EXPECT_TRUE(request.qualifies());
    EXPECT_EQ(request.cardId, card->id());
    EXPECT_EQ(request.content, QByteArray("# Notes"));
    EXPECT_EQ(request.updatedAt, card->updatedAt());
    EXPECT_EQ(request.sourceFileName, std::optional<QString>("notes.md"));
}

TEST_F(CardRequestTest, OtherKindsAndCardsOutsideTheStoreDoNotQualify)
{
    auto comment = QorCard::create(CardType::comment, QByteArray("note"));
    auto image = QorCard::create(CardType::image, QByteArray());
    context()->insert(comment);
    context()->insert(image);
    auto loose = QorCard::create(CardType::text, QByteArray("never inserted"));
    auto removed = QorCard::create(CardType::text, QByteArray("deleted"));
    context()->insert(removed);
    ASSERT_TRUE(context()->save().ok());
    // Removed only after the save, so this card has been in the store and left it, unlike the one
    // that was never inserted.
    context()->remove(removed);

    for (const auto& card : {comment, image, loose, removed}) {
        const TextPreviewRequest request = TextPreviewRequest::fromCard(*card);
        EXPECT_FALSE(request.qualifies()) << card->typeString().toStdString();
        EXPECT_TRUE(request.content.isEmpty()); // bytes are not loaded for nothing
    }
}

TEST_F(CardRequestTest, EditedTextGetsANewPreviewEvenInTheSameSecond)
{
    TextPreviewCache cache(path("previews"), &m_pool);
    auto card = QorCard::create(CardType::text, QByteArray());
    context()->insert(card);
    card->setStringContent(QString("alpha"));
    const QDateTime frozen = card->updatedAt();
    const auto previewFile = [&cache](const TextPreviewRequest& request) {
        return QDir(cache.directoryPath())
            .filePath(TextPreviewCache::fileNameForKey(TextPreviewCache::cacheKey(request)));
    };
    const TextPreviewRequest before = TextPreviewRequest::fromCard(*card);
    const QImage first = awaitPreview(cache.previewAsync(before));
    ASSERT_FALSE(first.isNull());

    card->setStringContent(QString("omega")); // same byte count
    card->setUpdatedAt(frozen);              // and the same second
    const TextPreviewRequest after = TextPreviewRequest::fromCard(*card);
    // Id, date and size match the earlier request, so the bytes themselves have to tell the two
    // keys apart.
    EXPECT_TRUE(cache.cachedPreview(after).isNull());
    cache.regeneratePreview(after);
    // The new key names another file, so regenerating has to clear the card's older file too, not
    // just the one for the current key.
    EXPECT_FALSE(QFile::exists(previewFile(before)));
    const QImage second = awaitPreview(cache.previewAsync(after));
    ASSERT_FALSE(second.isNull());
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFile::exists(previewFile(after)));
}

TEST_F(CardRequestTest, SavedTextIsReadWithoutTheCardKeepingItAndOnlyWhatIsShownIsCarried)
{
    // 5 MB of text, with a character across the 16 KB cut.
    QByteArray text(TextPreviewCache::maxPreviewBytes - 1, 'a');
    // Two bytes in UTF-8: the first is the last one inside maxPreviewBytes, the second the first
    // one past it.
    text += "é";
    text += QByteArray(5 * 1024 * 1024, 'b');
    auto card = QorCard::create(CardType::text, text);
    context()->insert(card);
    // Built before the save, while the card still holds its bytes; the assertion below makes sure
    // the save has dropped them.
    const TextPreviewRequest held = TextPreviewRequest::fromCard(*card);
    ASSERT_TRUE(context()->save().ok());
    ASSERT_FALSE(card->values().contentLoaded);

    const TextPreviewRequest stored = TextPreviewRequest::fromCard(*card);
    EXPECT_FALSE(card->values().contentLoaded) << "the request made the card keep its bytes";
    EXPECT_LE(stored.content.size(), TextPreviewCache::maxPreviewBytes + 4);
    // The full size is reported although the content is cut: maxPreviewBytes - 1 + 2 + 5242880
    // bytes.
    EXPECT_EQ(stored.byteCount(), text.size());
    // The same card state has the same key, whether its bytes were held or not.
    EXPECT_EQ(TextPreviewCache::cacheKey(stored), TextPreviewCache::cacheKey(held));
    EXPECT_EQ(TextPreviewCache::previewText(stored.content), TextPreviewCache::previewText(text));
}
