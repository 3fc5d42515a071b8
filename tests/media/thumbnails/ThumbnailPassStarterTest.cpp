/*
 * Checks that a list of cards is read in slices over turns of the event loop before a pass starts,
 * and that a card's thumbnail loader reads from the store the card belongs to. The starter tests
 * pass in a callback that just records the gathered lists, turn the event loop by hand and compare
 * the recorded ids with those of the cards given. The store test opens containers one after
 * another and keeps one card's loader beyond the life of its container.
 */
#include "media/thumbnails/StoreCardMediaLoader.h"
#include "media/thumbnails/ThumbnailPassStarter.h"
#include "models/QorCard.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "support/TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// The bytes are no picture at all: the starter tests compare ids, and nothing here decodes them.
ThumbnailPassStarter::Cards imageCards(int count)
{
    ThumbnailPassStarter::Cards cards;
    for (int i = 0; i < count; ++i)
        cards.push_back(QorCard::create(CardType::image, QByteArray("not a picture")));
    return cards;
}

std::vector<QUuid> idsOf(const ThumbnailPassStarter::Cards& cards)
{
    std::vector<QUuid> ids;
    for (const auto& card : cards)
        ids.push_back(card->id());
    return ids;
}

// The gathered list is read by index, so both overloads yield plain id vectors and one EXPECT_EQ
// checks the cards and their order together.
std::vector<QUuid> idsOf(const ThumbnailCache::PassCards& gathered)
{
    std::vector<QUuid> ids;
    for (size_t i = 0; i < gathered.size(); ++i)
        ids.push_back(gathered.idAt(i));
    return ids;
}

struct Starts {
    std::vector<ThumbnailCache::PassCards> lists;
    // The callback holds this object's address, so the object has to outlive the starter and stay
    // where it is. The tests declare it before the starter, which is therefore destroyed first.
    ThumbnailPassStarter::Start recorder()
    {
        return [this](ThumbnailCache::PassCards gathered) { lists.push_back(std::move(gathered)); };
    }
};

// Runs turns of the event loop until the starter is done; the turns it took.
int turnsUntilStarted(const Starts& starts, size_t expected)
{
    int turns = 0;
    // The cap ends the loop if turns keep coming without a list; the caller's own check of the
    // count then reports the failure.
    while (starts.lists.size() < expected && turns < 10000) {
        // The starter's timer is pending while it reads: this never waits for nothing.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ++turns;
    }
    return turns;
}

} // namespace

TEST(ThumbnailPassStarterTest, ALongListIsReadOverSeveralTurnsAndStartsThePassOnceWithEveryCardInOrder)
{
    Starts starts;
    ThumbnailPassStarter starter(starts.recorder());
    starter.setSliceForTesting(64);
    const auto cards = imageCards(300);
    starter.restart(cards);
    EXPECT_TRUE(starts.lists.empty()) << "nothing is read in the caller's turn";
    EXPECT_TRUE(starter.isGathering());
    // 300 cards at 64 a slice take four full slices (256) and a fifth of 44, so fewer than five
    // turns would mean a larger slice was read.
    EXPECT_GE(turnsUntilStarted(starts, 1), 5) << "300 cards at 64 a turn";
    ASSERT_EQ(starts.lists.size(), 1u);
    EXPECT_EQ(idsOf(starts.lists.front()), idsOf(cards));
    EXPECT_FALSE(starter.isGathering());
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(starts.lists.size(), 1u) << "started once";
}

TEST(ThumbnailPassStarterTest, ANewListWhileOneIsBeingReadReplacesIt)
{
    Starts starts;
    ThumbnailPassStarter starter(starts.recorder());
    starter.setSliceForTesting(64);
    const auto first = imageCards(300);
    const auto second = imageCards(100);
    starter.restart(first);
    // Two slices of 64 leave the first list unfinished, so the second restart arrives in the
    // middle of reading. The assertion below guards that premise.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(starts.lists.empty());
    starter.restart(second);
    turnsUntilStarted(starts, 1);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(starts.lists.size(), 1u) << "the replaced list never starts a pass";
    // Exactly the second list's ids: cards already gathered from the first must not lead the new
    // list.
    EXPECT_EQ(idsOf(starts.lists.front()), idsOf(second));
}

TEST(ThumbnailPassStarterTest, AnEmptyBoardTellsTheCacheAtOnceAndDropsAListBeingRead)
{
    Starts starts;
    ThumbnailPassStarter starter(starts.recorder());
    starter.setSliceForTesting(64);
    starter.restart(imageCards(300));
    QCoreApplication::processEvents();
    starter.restart({});
    // No event loop turn lies between the restart and this check, so the empty list has to be
    // reported from inside the call.
    ASSERT_EQ(starts.lists.size(), 1u) << "an empty board ends a running pass without waiting";
    EXPECT_EQ(starts.lists.front().size(), 0u);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(starts.lists.size(), 1u);
}

class StoreLoaderTest : public TempDirTest {};

TEST_F(StoreLoaderTest, CardsOfAStoreOpenedAfterAnotherReadFromTheirOwnStore)
{
    // Each card's loader must read from the card's store, also when the
    // store before it was closed and the new one took its place in memory.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Declared outside the inner block, so that this loader is still held after the container
        // and the cards have gone.
        ThumbnailCardInfo firstInfo;
        {
            auto opened = ModelContainer::open(path(QStringLiteral("store-%1.sqlite").arg(round)));
            ASSERT_TRUE(opened.ok());
            const std::shared_ptr<ModelContainer> container = opened.value();
            ModelContext* context = container->mainContext();
            auto first = QorCard::create(CardType::image, QByteArray("first"));
            auto second = QorCard::create(CardType::image, QByteArray("second"));
            first->setSourceFilePath(path(QStringLiteral("first-%1.png").arg(round)));
            second->setSourceFilePath(path(QStringLiteral("second-%1.png").arg(round)));
            context->insert(first);
            context->insert(second);
            ASSERT_TRUE(context->save().ok());
            firstInfo = thumbnailCardInfo(*first);
            const ThumbnailCardInfo secondInfo = thumbnailCardInfo(*second);
            ASSERT_TRUE(firstInfo.store && secondInfo.store);
            // Two cards with different paths: a loader that ignored the id or read another round's
            // store would return a path that does not match.
            const auto firstRecord = firstInfo.store->load(first->id());
            const auto secondRecord = secondInfo.store->load(second->id());
            ASSERT_TRUE(firstRecord && secondRecord);
            EXPECT_EQ(firstRecord->sourceFilePath, first->sourceFilePath().value_or(QString()));
            EXPECT_EQ(secondRecord->sourceFilePath, second->sourceFilePath().value_or(QString()));
        }
        // A closed store's loader finds nothing.
        EXPECT_FALSE(firstInfo.store->load(firstInfo.id));
    }
}
