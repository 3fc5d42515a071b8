/*
 * Exercises the background pass that makes a card's thumbnail files at 64, 256 and 512 pixels and
 * its micro picture. A typical test builds cards, starts the pass, advances the scheduler past the
 * start delay and runs the event loop until the cache is idle, then checks files, store loads and
 * progress. Closing the store holds jobs inside their loads, so a test can cancel, replace or end
 * a pass at a known point before opening it again. Making the cache anew stands for a relaunch:
 * the session starts empty while the folder keeps its files.
 */
#include "ThumbnailFixture.h"

#include <QRegularExpression>

#include <algorithm>
#include <thread>
#include <tuple>


using namespace quorvane;
using namespace quorvane::test;

namespace {

// Counts the ends of passes.
struct EndCounter {
    explicit EndCounter(ThumbnailCache* cache)
    {
        QObject::connect(cache, &ThumbnailCache::optimizationEnded, cache, [this] { ++ends; });
    }
    int count() const { return ends; }
    int ends = 0;
};

// Adds to the shared thumbnail fixture what the pass tests need: card lists, a way to run a pass
// to its end, and records of its progress and of the folder's contents.
class ThumbnailPassTest : public ThumbnailTest {
protected:
    // The cards share one red 600 by 400 JPEG and take times one second apart from the same base
    // on each call. Tests therefore tell a changed picture by its colour, and a list by its length
    // or its cards' ids.
    std::vector<ThumbnailCardInfo> makeCards(int count)
    {
        const QByteArray jpeg = encoded(solid(600, 400, Qt::red), "JPEG");
        std::vector<ThumbnailCardInfo> cards;
        for (int i = 0; i < count; ++i)
            cards.push_back(imageCard(jpeg, 1700000000 + i));
        return cards;
    }

    // Lets the start delay pass and runs until the pass has ended.
    void runPass()
    {
        // The pass does nothing until the scheduler reaches its delay, so tests can act between
        // the start and this call. The final wait lets remaining jobs settle before files are
        // counted. A failed ASSERT here leaves the helper, not the test that called it.
        scheduler.advance(ThumbnailCache::optimizationStartDelay);
        ASSERT_TRUE(processEventsUntil([&] { return !cache->isOptimizing(); }));
        cache->waitForIdleForTesting();
    }

    // Listens to the cache that exists at the time of the call. A test that makes a new cache has
    // to call this again after doing so, and the recorded lists are not cleared in between.
    void watchProgress()
    {
        QObject::connect(cache.get(), &ThumbnailCache::changed, cache.get(), [this] {
            EXPECT_LE(cache->completedTasks(), cache->totalTasks()) << "progress never passes its total";
            // Each job is counted with its key: a job counted twice shows as a
            // count above the keys (the count's clamp at its total hides it there).
            if (cache->totalTasks() > 0) {
                EXPECT_EQ(cache->completedTasks(), int(cache->verifiedKeys().size())) << "counted once each";
            }
            // A label is added when it differs from the last one, so many changes within one level
            // leave a single entry, and a level returned to later would show as a second entry.
            if (labels.isEmpty() || labels.last() != cache->currentOptimizationLabel())
                labels << cache->currentOptimizationLabel();
            completedSeen.push_back(cache->completedTasks());
        });
    }

    // The sizes of the card's files in the folder, smallest first.
    QList<int> sizesOnDisk(const ThumbnailCardInfo& card) const
    {
        // A name without a readable size counts as -1 and sorts to the front, so an unexpected
        // file makes the comparison with a list such as 64, 256, 512 fail instead of being passed
        // over.
        QList<int> sizes;
        for (const QString& name : filesOf(card.id))
            sizes << ThumbnailKeys::sizeField(name).value_or(-1);
        std::sort(sizes.begin(), sizes.end());
        return sizes;
    }

    // Hidden files are included, so the file of micro pictures is in the result as well as the
    // thumbnails. Comparing two of these maps shows which files were rewritten, added or removed.
    QHash<QString, QDateTime> folderTimes() const
    {
        QHash<QString, QDateTime> times;
        for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
            times.insert(info.fileName(), info.lastModified());
        return times;
    }

    // The labels in the order they were first shown, without immediate repeats.
    QStringList labels;
    // The completed count at each change signal, including the drop to zero when the progress
    // clears, so the values need not rise throughout.
    std::vector<int> completedSeen;
};

// Each level takes as many files as there are cards, as long as the budget lasts, and what is left
// goes to the next level. With 30 cards and a budget of 36, the first level takes 30, the second
// the remaining 6 and the third none; with 13 cards it is 13, 13 and 10.
TEST(ThumbnailPassPlan, TheBudgetGoesToTheLevelsInTheirOrderFromTheFrontOfTheList)
{
    struct Case {
        int cards;
        int budget;
        std::array<int, 3> files;
    };
    const Case cases[] = {
        {0, 36, {0, 0, 0}},     {12, 36, {12, 12, 12}}, {10, 36, {10, 10, 10}}, // room for everything
        {13, 36, {13, 13, 10}}, {30, 36, {30, 6, 0}},                           // the largest levels give way
        {36, 36, {36, 0, 0}},   {100000, 18000, {18000, 0, 0}},                 // only the 64-pixel level
        {5, 0, {0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThumbnailCache::passFilePlan(c.cards, c.budget), c.files) << c.cards << " cards, budget " << c.budget;
}

// The folder limit of 20 gives a budget of 18 and that of 40 a budget of 36. For 30 cards this
// plans 18 files of 64 pixels in the first case, and 30 files of 64 with 6 of 256 in the second.
TEST_F(ThumbnailPassTest, ABoardOverTheFolderLimitMakesOnlyThePlannedFilesFromOneDecodePerCard)
{
    struct Case {
        int limit;          // budget: nine tenths of it
        QList<int> first;   // sizes of the first card's files
        int withFiles;      // cards from the front with files
        QList<int> last;    // sizes of the last card's files
        int files;
    };
    const Case cases[] = {
        {20, {64}, 18, {}, 18},         // only the 64-pixel level, for the first 18 cards
        {40, {64, 256}, 30, {64}, 36},  // every 64-pixel file, the 256-pixel ones of the first 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        QDir(folder).removeRecursively();
        diskFileLimit = c.limit;
        makeCache();
        // The store is shared by both cases, so its load count starts again with each of them.
        store->loads = 0;
        const std::vector<ThumbnailCardInfo> cards = makeCards(30);
        cache->startFullOptimization(cards);
        runPass();
        EXPECT_EQ(allFiles().size(), c.files);
        EXPECT_EQ(sizesOnDisk(cards.front()), c.first);
        EXPECT_EQ(sizesOnDisk(cards.back()), c.last);
        // Files go to cards from the front of the list without gaps: a card has files exactly when
        // its index is below the case's limit.
        for (size_t i = 0; i < cards.size(); ++i)
            EXPECT_EQ(sizesOnDisk(cards[i]).isEmpty(), int(i) >= c.withFiles) << "card " << i;
        // Cards beyond the plan are decoded as well, since their micro picture has to come from
        // somewhere: with a limit of 20, twelve of the thirty decodes leave no file behind.
        EXPECT_EQ(store->loads.load(), 30) << "each card decoded once";
        for (const ThumbnailCardInfo& card : cards)
            EXPECT_FALSE(cache->microThumbnail(card.id, card.updatedAt, card.crop).isNull())
                << "the cards without files still show their micro picture";
    }
}

// Files that views added after a pass must not crowd out the planned ones. If pruning went by age
// alone, the older 64-pixel files would go first and the next launch would have to make them
// again.
TEST_F(ThumbnailPassTest, ASecondLaunchOfAnUnchangedBoardOverTheLimitMakesNothing)
{
    diskFileLimit = 20;
    makeCache();
    const std::vector<ThumbnailCardInfo> cards = makeCards(30);
    cache->startFullOptimization(cards);
    runPass();
    // The grid's own sizes, asked for later and so newer than the pass's files.
    for (int i = 0; i < 6; ++i)
        get(cards[size_t(i)], 100);
    // The pass's 18 files and the 6 of 100 pixels: four above the limit of 20, so the second pass
    // has something to prune.
    ASSERT_EQ(allFiles().size(), 24);
    const int loads = store->loads.load();

    makeCache(); // writes the micro pictures, as quitting does
    const QHash<QString, QDateTime> before = folderTimes();
    cache->startFullOptimization(cards);
    runPass();
    EXPECT_EQ(store->loads.load(), loads) << "no card read again";
    EXPECT_FALSE(cache->microStore().isDirty());
    // The total is cleared when a pass ends, so this shows that it finished, not that it had no
    // tasks.
    EXPECT_EQ(cache->totalTasks(), 0);
    const QHash<QString, QDateTime> after = folderTimes();
    int gridFiles = 0;
    // Walks the files that survived, so pruned ones are not compared. A file made by the second
    // pass would have no earlier time to match and would fail here.
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        EXPECT_EQ(it.value(), before.value(it.key())) << qPrintable(it.key()) << " untouched";
        gridFiles += it.key().contains(QStringLiteral("-thumb-100-"));
    }
    EXPECT_EQ(allFiles().size(), 20) << "pruned to the limit";
    // 20 places less the 18 planned files leave 2 of the 6 grid files.
    EXPECT_EQ(gridFiles, 2) << "the pass's planned files stay; the views' files gave way";
    for (int i = 0; i < 18; ++i)
        EXPECT_TRUE(sizesOnDisk(cards[size_t(i)]).contains(64)) << "card " << i;
}

// With a budget of 18, card 0 has a file and card 25 has none. Both must be read again after an
// edit, and the plan must still hold: 18 files, none of them for card 25.
TEST_F(ThumbnailPassTest, AChangedCardOfABoardOverTheLimitGetsItsPicturesMadeAgain)
{
    diskFileLimit = 20;
    makeCache();
    std::vector<ThumbnailCardInfo> cards = makeCards(30);
    cache->startFullOptimization(cards);
    runPass();
    const int loads = store->loads.load();
    // One card with a file, one with its micro picture alone.
    for (size_t index : {size_t(0), size_t(25)}) {
        // A reference into the list, so that the start below gets the new time. The new bytes, the
        // new time and the dropped thumbnails together make up one edit.
        ThumbnailCardInfo& edited = cards[index];
        store->put(edited.id, CardMediaRecord{QString(), encoded(solid(600, 400, Qt::blue), "JPEG"), QString()});
        edited.updatedAt = edited.updatedAt.addSecs(3600);
        cache->invalidate(edited.id);
    }
    cache->startFullOptimization(cards);
    runPass();
    // Two further loads for two edited cards: the other 28 are settled from their files and micro
    // pictures.
    EXPECT_EQ(store->loads.load(), loads + 2) << "only the changed cards are read";
    EXPECT_EQ(sizesOnDisk(cards[0]), QList<int>{64});
    EXPECT_TRUE(sizesOnDisk(cards[25]).isEmpty());
    EXPECT_EQ(allFiles().size(), 18);
    for (size_t index : {size_t(0), size_t(25)}) {
        const QImage micro = cache->microThumbnail(cards[index].id, cards[index].updatedAt, cards[index].crop);
        ASSERT_FALSE(micro.isNull());
        // The old picture was pure red, so a strong blue proves the micro picture was made from
        // the new bytes. The threshold leaves room for JPEG loss.
        EXPECT_GT(micro.pixelColor(8, 6).blue(), 200) << "card " << index;
    }
}

// The total and the label must be right before the scheduler moves, so that progress can show
// during the start delay. Three cards at three sizes make nine tasks.
TEST_F(ThumbnailPassTest, APassNamesItsFirstLevelAtOnce)
{
    const std::vector<ThumbnailCardInfo> cards = makeCards(3);
    cache->startFullOptimization(cards);
    EXPECT_EQ(cache->totalTasks(), 9);
    EXPECT_EQ(cache->currentOptimizationLabel(), QStringLiteral("L4")) << "before the folder is listed";
    runPass();
}

// The canvas asks for its pass as soon as a changed list shows: during a
// board swap, or while the pass of the list before still runs. Once that is
// over the pass starts again, with the cards there are then.
TEST_F(ThumbnailPassTest, AStartRefusedDuringASwapOrAPassComesBackWithTheCardsOfThen)
{
    for (const bool duringSwap : {true, false}) {
        for (const bool bySignal : {false, true}) {
            SCOPED_TRACE(duringSwap ? "during a board swap" : "while a pass runs");
            SCOPED_TRACE(bySignal ? "the cards asked for by the signal" : "the cards from the configuration");
            QDir(folder).removeRecursively();
            // Chooses where the restart gets its cards: from the list the cache is configured
            // with, or by a signal that asks the listener to start the pass itself.
            listsCanvasCards = !bySignal;
            makeCache();
            const std::vector<ThumbnailCardInfo> before = makeCards(2);
            const std::vector<ThumbnailCardInfo> refused = makeCards(3);
            // The lists hold 2, 3 and 4 cards, so the total alone tells which one a pass took: 6,
            // 9 or 12 tasks.
            canvasCards = makeCards(4);
            for (size_t i = 0; i < canvasCards.size(); ++i)
                canvasCards[i].updatedAt = canvasCards[i].updatedAt.addSecs(1000 + qint64(i));
            int wanted = 0;
            // Connected in both modes, so the count also proves that the signal stays silent when
            // the cache can list the cards itself.
            QObject::connect(cache.get(), &ThumbnailCache::passRestartWanted, cache.get(), [&] {
                ++wanted;
                cache->startFullOptimization(canvasCards);
            });
            if (duringSwap) {
                cache->beginStoreTransition();
                cache->startFullOptimization(refused);
                EXPECT_FALSE(cache->isOptimizing());
                // No event loop turn follows before the check that the pass is running, so ending
                // the swap has to start it directly.
                cache->endStoreTransition();
            } else {
                EndCounter ends(cache.get());
                cache->startFullOptimization(before);
                ASSERT_TRUE(cache->isOptimizing());
                cache->startFullOptimization(refused); // the running pass goes on with its own list
                scheduler.advance(ThumbnailCache::optimizationStartDelay);
                ASSERT_TRUE(processEventsUntil([&] { return ends.count() == 1; })) << "the first list's pass ends";
            }
            EXPECT_EQ(wanted, bySignal ? 1 : 0);
            ASSERT_TRUE(cache->isOptimizing()) << "the pass starts again";
            EXPECT_EQ(cache->totalTasks(), 12);
            runPass();
            for (const ThumbnailCardInfo& card : canvasCards)
                EXPECT_EQ(sizesOnDisk(card).size(), 3);
            // A restart that replayed the list it was refused with would leave files for these
            // cards.
            for (const ThumbnailCardInfo& card : refused)
                EXPECT_TRUE(sizesOnDisk(card).isEmpty()) << "the refused list is not kept";
        }
    }
}

// A running pass refuses a new list of image cards, but a list with nothing to do takes effect at
// once, even within the start delay. Totals, finished keys and the signature go with it, and an
// empty list is treated the same way.
TEST_F(ThumbnailPassTest, NoQualifyingCardsResetsTheSession)
{
    std::vector<ThumbnailCardInfo> cards = makeCards(2);
    cache->startFullOptimization(cards);
    EXPECT_TRUE(cache->isOptimizing());
    for (ThumbnailCardInfo& card : cards)
        card.kind = ThumbnailCardKind::other;
    cache->startFullOptimization(cards);
    EXPECT_FALSE(cache->isOptimizing());
    EXPECT_EQ(cache->totalTasks(), 0);
    EXPECT_EQ(cache->completedTasks(), 0);
    EXPECT_TRUE(cache->verifiedKeys().isEmpty());
    EXPECT_FALSE(cache->lastOptimizedSignature().has_value());
    cache->startFullOptimization({});
    EXPECT_FALSE(cache->isOptimizing());
}

// Each of the 200 cards has three tasks but needs a single load, so 600 files must come from 200
// loads. The finished keys stay after the pass while the visible counts return to zero, and the
// same list is then recognised as done.
TEST_F(ThumbnailPassTest, BuildsAllThreeLevelsFromOneDecodePerCard)
{
    watchProgress();
    const std::vector<ThumbnailCardInfo> cards = makeCards(200);
    cache->startFullOptimization(cards);
    EXPECT_EQ(cache->totalTasks(), 600);
    runPass();
    // The filter drops any label outside a named level, leaving the order in which the levels were
    // shown.
    EXPECT_EQ(labels.filter(QRegularExpression(QStringLiteral("^L"))),
              (QStringList{QStringLiteral("L4"), QStringLiteral("L3"), QStringLiteral("L2")}));
    EXPECT_EQ(allFiles().size(), 600);
    EXPECT_EQ(store->loads.load(), 200) << "each card is read and decoded once for its three sizes";
    EXPECT_EQ(cache->totalTasks(), 0);
    EXPECT_EQ(cache->completedTasks(), 0);
    EXPECT_EQ(cache->currentOptimizationLabel(), QStringLiteral("L2"));
    EXPECT_EQ(cache->verifiedKeys().size(), 600);
    // Progress rose in chunks of at most 64 (plus the jobs drained at a level's end).
    int previous = 0;
    for (int value : completedSeen) {
        // Drops are passed over, since the count returns to zero when the progress clears. Just
        // the steps upward are held to the bound.
        if (value > previous) {
            EXPECT_LE(value - previous, 64 + ThumbnailCache::optimizationMaxInFlight);
        }
        previous = value;
    }
    EXPECT_EQ(cache->memoryCache().count(), 0) << "the pass keeps nothing in memory";

    // Unchanged board: the next start does nothing.
    cache->startFullOptimization(cards);
    EXPECT_FALSE(cache->isOptimizing());
    // An unchanged board must not show a total either: the start returns without opening any
    // progress.
    EXPECT_EQ(cache->totalTasks(), 0);
}

// A job of the pass writes the card's larger sizes from its one decode: the
// count follows those files as they are written, not when the walk reaches
// their level, which then finds them done within a frame or two.
TEST_F(ThumbnailPassTest, TheCountFollowsTheFilesThePassWritesAndReachesItsTotal)
{
    watchProgress();
    const std::vector<ThumbnailCardInfo> cards = makeCards(200);
    std::vector<std::pair<std::string, int>> levelStarts; // (label, completed) as each level is named
    int behind = 0; // the most the count trailed the files in the folder
    QObject::connect(cache.get(), &ThumbnailCache::changed, cache.get(), [&] {
        // Outside a pass the count is zero while the folder is full: without this return, the
        // final clearing would read as 600 files behind.
        if (cache->totalTasks() < 1)
            return;
        const std::string label = cache->currentOptimizationLabel().toStdString();
        if (levelStarts.empty() || levelStarts.back().first != label)
            levelStarts.emplace_back(label, cache->completedTasks());
        // Measured at each change signal, so it is the gap at the moments a listener could see.
        // The worst case is kept, not the last.
        behind = std::max(behind, int(allFiles().size()) - cache->completedTasks());
    });
    cache->startFullOptimization(cards);
    const int total = cache->totalTasks();
    runPass();
    ASSERT_EQ(allFiles().size(), 600);
    // Unpublished: under a chunk; written but not yet taken on the main
    // thread, or still being renamed into place: the jobs in flight.
    EXPECT_LE(behind, ThumbnailCache::optimizationChunkSize + 2 * 3 * ThumbnailCache::optimizationMaxInFlight);
    ASSERT_EQ(levelStarts.size(), 3u);
    // The first level's jobs have already written the larger sizes, so the later levels open with
    // the count at 600 and have nothing left to add.
    EXPECT_EQ(levelStarts[1], std::make_pair(std::string("L3"), total))
        << "every size was made and counted while the first level ran";
    EXPECT_EQ(levelStarts[2], std::make_pair(std::string("L2"), total));
    EXPECT_EQ(*std::max_element(completedSeen.begin(), completedSeen.end()), total);
    EXPECT_EQ(store->loads.load(), 200);
}

// Making several sizes from one decode must not apply the crop twice or take one size from another
// that is already cropped. Size and colours are therefore checked for each file.
TEST_F(ThumbnailPassTest, EachSizeMadeFromTheOneDecodeKeepsThePictureAndTheCrop)
{
    // The right half of a picture of four colours: green over yellow.
    ThumbnailCardInfo card = imageCard(encoded(quadrantImage(1000, 500), "PNG"));
    card.crop = {0.5, 0, 0.5, 1};
    cache->startFullOptimization({card});
    runPass();
    ASSERT_EQ(store->loads.load(), 1);
    const QStringList files = filesOf(card.id);
    ASSERT_EQ(files.size(), 3);
    QList<int> sides;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const int size = ThumbnailKeys::sizeField(name).value_or(-1);
        const QImage level(QDir(folder).filePath(name));
        ASSERT_FALSE(level.isNull());
        // Scaled to fit the size, then cropped: half of a 2:1 picture is square.
        EXPECT_EQ(level.size(), QSize(size / 2, size / 2));
        const QList<QColor> quadrants = quadrantColors(level);
        EXPECT_TRUE(colorsClose(quadrants[0], Qt::green) && colorsClose(quadrants[1], Qt::green));
        EXPECT_TRUE(colorsClose(quadrants[2], Qt::yellow) && colorsClose(quadrants[3], Qt::yellow));
        sides << size;
    }
    // The folder lists files by name, not by size, so the sizes are sorted before they are
    // compared.
    std::sort(sides.begin(), sides.end());
    EXPECT_EQ(sides, (QList<int>{64, 256, 512}));
    const QImage micro = cache->microThumbnail(card.id, card.updatedAt, card.crop);
    ASSERT_FALSE(micro.isNull());
    // One quadrant from the top and one from the bottom are enough to show that the micro picture
    // has the crop and is the right way up.
    EXPECT_TRUE(colorsClose(quadrantColors(micro)[0], Qt::green));
    EXPECT_TRUE(colorsClose(quadrantColors(micro)[3], Qt::yellow));
}

// A view's job has to do the whole of the card's work, all three sizes and the micro picture,
// whichever size was asked for. Otherwise the pass would decode the card a second time when it got
// there.
TEST_F(ThumbnailPassTest, ACardAViewAskedForBeforeThePassReachedItIsDecodedOnceForEverySize)
{
    // The canvas asks for the pictures of cards the pass has not reached
    // while it works on the first few: both want the same decode.
    for (const int viewSize : {64, 256}) {
        SCOPED_TRACE(viewSize);
        // Jobs of the round before must be finished before the folder is emptied, or a late one
        // could write into the new round.
        store->open();
        cache->waitForIdleForTesting();
        QDir(folder).removeRecursively();
        makeCache();
        store->loads = 0;
        const std::vector<ThumbnailCardInfo> cards = makeCards(20);
        store->close();
        cache->startFullOptimization(cards);
        scheduler.advance(ThumbnailCache::optimizationStartDelay);
        // The closed store holds the pass's first jobs in their loads, so the cards after them are
        // certain to be unreached when the views ask.
        ASSERT_TRUE(processEventsUntil([&] { return store->waiting.load() == ThumbnailCache::optimizationMaxInFlight; }));
        std::vector<QFuture<QImage>> views;
        for (size_t i = ThumbnailCache::optimizationMaxInFlight; i < cards.size(); ++i)
            views.push_back(cache->thumbnailAsync(cards[i], viewSize));
        store->open();
        for (QFuture<QImage>& view : views)
            EXPECT_FALSE(resultOf(view).isNull());
        ASSERT_TRUE(processEventsUntil([&] { return !cache->isOptimizing(); }));
        cache->waitForIdleForTesting();
        // With six cards held by the pass, the views bring the other fourteen. 20 loads in all
        // means that neither side repeated the other's work.
        EXPECT_EQ(store->loads.load(), 20) << "each card is read and decoded once";
        EXPECT_EQ(allFiles().size(), 60);
        for (const ThumbnailCardInfo& card : cards) {
            EXPECT_EQ(sizesOnDisk(card), (QList<int>{64, 256, 512}));
            EXPECT_FALSE(cache->microThumbnail(card.id, card.updatedAt, card.crop).isNull());
        }
        EXPECT_EQ(cache->verifiedKeys().size(), 60) << "the pass counts what the views made as done";
    }
}

// A view's job writes the card's other sizes too, so it must find out for itself which files exist
// when the pass has not yet listed the folder. Writing the 64-pixel files again would be wasted
// work.
TEST_F(ThumbnailPassTest, AViewsRequestBeforeThePassListedItsFolderWritesNoFileOverAgain)
{
    // A relaunch: the 64-pixel files are there, the pass has not listed them
    // yet, and the canvas asks for a larger size than the folder holds.
    const std::vector<ThumbnailCardInfo> cards = makeCards(4);
    for (const ThumbnailCardInfo& card : cards)
        EXPECT_FALSE(get(card, 64).isNull());
    cache->waitForIdleForTesting();
    makeCache();
    // Dated back, so that a rewrite shows in the file times.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-30);
    for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*-thumb-64-*")}, QDir::Files)) {
        QFile file(info.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const QHash<QString, QDateTime> before = folderTimes();
    ASSERT_EQ(before.size(), 5); // four files and the micro pictures
    cache->startFullOptimization(cards);
    // The scheduler has not been advanced since the start, so the pass is still in its delay and
    // knows nothing of the folder while these requests are served.
    for (const ThumbnailCardInfo& card : cards)
        EXPECT_FALSE(get(card, 256).isNull());
    const QHash<QString, QDateTime> after = folderTimes();
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // The file of micro pictures is left out of the comparison; it may change for reasons of
        // its own.
        if (it.key().contains(QStringLiteral("-thumb-64-"))) {
            EXPECT_EQ(after.value(it.key()), it.value()) << qPrintable(it.key()) << " left as it was";
        }
    }
    runPass();
}

// What a view's own job counts for the running pass, before the pass has
// walked a single card: each case with 64 cards, one chunk of the count.
TEST_F(ThumbnailPassTest, TheViewsOwnPicturesCountForThePassAsTheyComeAndOnlyOnce)
{
    // What happens between the start of the pass and the views' answers. In the last two cases the
    // views' work belongs to other update times or to a cancelled pass and must add nothing to the
    // count.
    enum class Meanwhile { nothing, cardChanged, passSuperseded };
    const struct {
        const char* name;
        int viewSize;
        Meanwhile meanwhile;
        // The completed count once the views are answered and before the scheduler lets the pass
        // begin: 64 when each card's picture counts, 0 when none may.
        int countedBeforeTheWalk;
    } cases[] = {
        {"a view's 64-pixel pictures", 64, Meanwhile::nothing, 64},
        {"a view's 256-pixel pictures", 256, Meanwhile::nothing, 64},
        {"the cards changed since the pass began", 64, Meanwhile::cardChanged, 0},
        {"a pass superseded by the next", 64, Meanwhile::passSuperseded, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->open();
        cache->waitForIdleForTesting();
        QDir(folder).removeRecursively();
        makeCache();
        std::vector<ThumbnailCardInfo> cards = makeCards(64);
        std::vector<std::tuple<QString, int, int>> seen; // (level, completed, keys) at every change
        QObject::connect(cache.get(), &ThumbnailCache::changed, cache.get(), [&] {
            seen.emplace_back(cache->currentOptimizationLabel(), cache->completedTasks(),
                              int(cache->verifiedKeys().size()));
        });
        cache->startFullOptimization(cards);
        std::vector<ThumbnailCardInfo> asked = cards;
        if (c.meanwhile == Meanwhile::cardChanged) {
            // Just the views' copies get the later time; the pass keeps the list it was started
            // with, so their keys differ.
            for (ThumbnailCardInfo& card : asked)
                card.updatedAt = card.updatedAt.addSecs(5);
        }
        // The views' jobs have to be caught in their loads, so that they finish after the first
        // pass has been cancelled and the next one has begun.
        if (c.meanwhile == Meanwhile::passSuperseded)
            store->close();
        std::vector<QFuture<QImage>> views;
        for (const ThumbnailCardInfo& card : asked)
            views.push_back(cache->thumbnailAsync(card, c.viewSize));
        if (c.meanwhile == Meanwhile::passSuperseded) {
            ASSERT_TRUE(processEventsUntil([&] { return store->waiting.load() > 0; }));
            cache->cancelAllTasks();
            // One card fewer gives the new pass a list of its own: 63 cards and 189 tasks in place
            // of 64 and 192.
            cards.pop_back(); // another board
            cache->startFullOptimization(cards);
            store->open();
        }
        for (QFuture<QImage>& view : views)
            resultOf(view);
        // The pass itself still waits to start.
        EXPECT_EQ(cache->completedTasks(), c.countedBeforeTheWalk);

        const int total = cache->totalTasks();
        const int perLevel = int(cards.size());
        runPass();
        // Each level begins with at least the jobs of the levels before it
        // counted (the pass's jobs count the larger sizes they write as they
        // go); the count only rises, and ends at its total.
        int firstOfL3 = -1, firstOfL2 = -1, most = 0, previous = 0;
        for (const auto& [label, completed, keys] : seen) {
            if (label == QStringLiteral("L3") && firstOfL3 < 0)
                firstOfL3 = completed;
            if (label == QStringLiteral("L2") && firstOfL2 < 0)
                firstOfL2 = completed;
            // Zero marks the start or the end of a pass, and the comparison begins afresh from
            // there. Any other value has to be at least the one before it.
            if (completed == 0) {
                previous = 0; // a pass of its own
            } else {
                EXPECT_GE(completed, previous) << "the count never falls back within the pass";
                EXPECT_EQ(completed, keys) << "nothing the views or the pass made is counted twice";
                previous = completed;
            }
            most = std::max(most, completed);
        }
        // With 64 cards, the second level opens at 64 or more and the third at 128 or more, each
        // at most at the total of 192.
        EXPECT_GE(firstOfL3, perLevel);
        EXPECT_LE(firstOfL3, total);
        EXPECT_GE(firstOfL2, std::max(firstOfL3, 2 * perLevel));
        EXPECT_LE(firstOfL2, total);
        EXPECT_EQ(most, total);
        EXPECT_EQ(cache->verifiedKeys().size(), size_t(total));
        EXPECT_EQ(cache->totalTasks(), 0) << "the progress clears at the end";
        // The pass makes its own file of a card changed meanwhile.
        const int tinyFiles = c.meanwhile == Meanwhile::cardChanged ? 2 : 1;
        for (const ThumbnailCardInfo& card : cards)
            EXPECT_EQ(sizesOnDisk(card).count(64), tinyFiles);
        // Work counted from views completes the session like the pass's own, so the same list is
        // recognised as finished.
        cache->startFullOptimization(cards);
        EXPECT_FALSE(cache->isOptimizing()) << "the unchanged board skips the pass";
    }
}

// Views go first: once past its delay, the pass holds back while a view's job is out. That wait
// must not swallow a cancel, so the second round expects the end signal while the view's job is
// still held.
TEST_F(ThumbnailPassTest, ThePassStartsNoJobOfItsOwnWhileAViewsJobRunsAndACancelMeanwhileStillEndsIt)
{
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled while waiting" : "the view's job done");
        store->open();
        cache->waitForIdleForTesting();
        QDir(folder).removeRecursively();
        makeCache();
        EndCounter ended(cache.get());
        store->loads = 0;
        const std::vector<ThumbnailCardInfo> cards = makeCards(3);
        // Its job gives the pass nothing to count, so the nine finished keys at the end belong to
        // the pass's three cards alone.
        const ThumbnailCardInfo elsewhere = makeCards(1).front(); // a card the grid shows, not on the canvas
        store->close();
        cache->startFullOptimization(cards);
        QFuture<QImage> view = cache->thumbnailAsync(elsewhere, 256);
        ASSERT_TRUE(processEventsUntil([&] { return store->waiting.load() == 1; }));
        scheduler.advance(ThumbnailCache::optimizationStartDelay);
        // Waits for the state itself, so the load count below is read when the pass has reached
        // its first card and chosen not to start a job.
        ASSERT_TRUE(processEventsUntil([&] { return cache->isPassWaitingForViews(); }));
        EXPECT_EQ(store->loads.load(), 1) << "only the view's job reads the store";
        if (cancelled) {
            cache->cancelAllTasks();
            EXPECT_TRUE(processEventsUntil([&] { return ended.count() == 1; })) << "ended with the view's job still out";
            EXPECT_EQ(store->loads.load(), 1);
            // Lets the held job finish before the round is left.
            store->open();
            resultOf(view);
            continue;
        }
        store->open();
        EXPECT_FALSE(resultOf(view).isNull());
        ASSERT_TRUE(processEventsUntil([&] { return !cache->isOptimizing(); }));
        EXPECT_EQ(cache->verifiedKeys().size(), 9u) << "the pass walked on once the view's job was done";
    }
}

// The pass works from the list it was started with, which still names the removed card. It
// therefore has to heed the removal when it reaches the card, not just at the start.
TEST_F(ThumbnailPassTest, ACardRemovedForGoodWhileThePassRunsGetsNoFilesFromItAfterwards)
{
    // An import undone while the pass over the board still had its cards to
    // do: their files went with the save, and the pass must not write them again.
    const std::vector<ThumbnailCardInfo> cards = makeCards(3);
    const ThumbnailCardInfo& gone = cards[1];
    cache->startFullOptimization(cards);
    cache->pendingDeleteIDs().insert(gone.id);
    // The ids passed are those of the cards that remain, and the removed card is missing from
    // them. The pass is still in its start delay, so no file of that card had been written yet.
    cache->flushPendingDeletes({cards[0].id, cards[2].id});
    runPass();
    EXPECT_TRUE(filesOf(gone.id).isEmpty()) << allFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(sizesOnDisk(cards[0]), (QList<int>{64, 256, 512}));
    EXPECT_EQ(sizesOnDisk(cards[2]), (QList<int>{64, 256, 512}));
}

// Files found in the folder count as done without a load. 70 cards is just above one chunk of 64,
// so the walk has to publish once on the way and not merely at the end.
TEST_F(ThumbnailPassTest, FilesAlreadyOnDiskAreNotRegenerated)
{
    const std::vector<ThumbnailCardInfo> cards = makeCards(70);
    cache->startFullOptimization(cards);
    runPass();
    const int loads = store->loads.load();
    makeCache(); // a new launch: empty session, files on disk
    watchProgress();
    cache->startFullOptimization(cards);
    runPass();
    EXPECT_EQ(store->loads.load(), loads);
    EXPECT_EQ(cache->verifiedKeys().size(), 210);
    // A new session counts found files from zero: 64 keys after the first chunk and 210 once all
    // three levels have been walked.
    EXPECT_NE(std::find(completedSeen.begin(), completedSeen.end(), 64), completedSeen.end())
        << "published after the 64th card";
}

// Losing the micro pictures must not cost a decode of the originals, because the 64-pixel files
// are enough to make them again.
TEST_F(ThumbnailPassTest, EveryCardGetsAMicroPictureAndAMissingOneComesFromTheFileOnDisk)
{
    const std::vector<ThumbnailCardInfo> cards = makeCards(70);
    cache->startFullOptimization(cards);
    runPass();
    EXPECT_EQ(cache->microStore().count(), 70);
    const int loads = store->loads.load();
    makeCache(); // a restart
    EXPECT_EQ(cache->microStore().count(), 70);
    for (const ThumbnailCardInfo& card : cards)
        EXPECT_FALSE(cache->microThumbnail(card.id, card.updatedAt, card.crop).isNull());
    // The micro pictures lost, the 64-pixel files still there: made from those.
    cache.reset();
    // The old cache has to be gone first: it writes its micro pictures as it goes away and could
    // put the removed file back.
    QFile::remove(QDir(folder).filePath(MicroThumbnailStore::fileName()));
    makeCache();
    EXPECT_EQ(cache->microStore().count(), 0);
    cache->startFullOptimization(cards);
    runPass();
    EXPECT_EQ(cache->microStore().count(), 70);
    EXPECT_EQ(store->loads.load(), loads) << "no card decoded again";
    // Still 70 cards times three sizes, though the file of micro pictures is in the same folder.
    EXPECT_EQ(allFiles().size(), 210) << "the hidden file is no thumbnail the folder counts";
}

// Micro pictures are looked up by card and update time. An edit must replace the old entry, so
// that the old time finds nothing and the number of entries stays at one per card.
TEST_F(ThumbnailPassTest, ACardWhoseImageChangedGetsItsNewMicroPictureFromTheNextPass)
{
    std::vector<ThumbnailCardInfo> cards = makeCards(3);
    cache->startFullOptimization(cards);
    runPass();
    // Changes the list itself, so the next start sees a new time and does not skip the board as
    // unchanged.
    ThumbnailCardInfo& edited = cards[1];
    const QDateTime before = edited.updatedAt;
    // As an edit of the image saves it: new bytes, a new time, the card's thumbnails dropped.
    store->put(edited.id, CardMediaRecord{QString(), encoded(solid(600, 400, Qt::blue), "JPEG"), QString()});
    edited.updatedAt = before.addSecs(60);
    cache->invalidate(edited.id);
    EXPECT_TRUE(cache->microThumbnail(edited.id, before, edited.crop).isNull());
    cache->startFullOptimization(cards);
    runPass();
    // Reading from a new cache shows that the replacement reached the disk and not just the memory
    // of the old session.
    makeCache(); // and after a restart
    const QImage now = cache->microThumbnail(edited.id, edited.updatedAt, edited.crop);
    ASSERT_FALSE(now.isNull());
    EXPECT_GT(now.pixelColor(8, 6).blue(), 200);
    // The original was red: low red together with high blue rules out a leftover or a blend.
    EXPECT_LT(now.pixelColor(8, 6).red(), 50);
    EXPECT_TRUE(cache->microThumbnail(edited.id, before, edited.crop).isNull());
    EXPECT_EQ(cache->microStore().count(), 3);
}

// The signature decides whether a start is skipped, so it has to react to a change of a quarter of
// a second in one card. It begins with the number of cards, here 3.
TEST_F(ThumbnailPassTest, ChangedCardsChangeTheSignature)
{
    std::vector<ThumbnailCardInfo> cards = makeCards(3);
    const QString before = ThumbnailCache::passSignature(cards);
    cards[1].updatedAt = cards[1].updatedAt.addMSecs(250);
    EXPECT_NE(ThumbnailCache::passSignature(cards), before);
    EXPECT_TRUE(ThumbnailCache::passSignature(cards).startsWith(QStringLiteral("3-")));

    cache->startFullOptimization(cards);
    runPass();
    cards.push_back(makeCards(1).front());
    cache->startFullOptimization(cards);
    EXPECT_TRUE(cache->isOptimizing()) << "a changed board starts a new session";
    EXPECT_EQ(cache->totalTasks(), 12);
    // The new session starts with no finished keys although nine files are already there. The pass
    // finds those again and adds three for the new card, twelve in all.
    EXPECT_TRUE(cache->verifiedKeys().isEmpty());
    runPass();
    EXPECT_EQ(allFiles().size(), 12);
}

// Starts during a pass leave a single request behind, however many there are. The restart then
// takes the cards configured at that time.
TEST_F(ThumbnailPassTest, AStartWhileRunningRestartsOnceAfterwards)
{
    const std::vector<ThumbnailCardInfo> first = makeCards(3);
    canvasCards = makeCards(5);
    EndCounter ended(cache.get());
    cache->startFullOptimization(first);
    cache->startFullOptimization(canvasCards);
    cache->startFullOptimization(canvasCards);
    scheduler.advance(ThumbnailCache::optimizationStartDelay);
    ASSERT_TRUE(processEventsUntil([&] { return ended.count() == 1; }));
    EXPECT_TRUE(cache->isOptimizing()) << "the restart follows with the canvas cards";
    // Five canvas cards at three sizes, which also tells the restart from a repeat of the first
    // list with its nine tasks.
    EXPECT_EQ(cache->totalTasks(), 15);
    runPass();
    // Two ends for three starts: the pass itself and one restart. The folder then holds 9 files of
    // the first list and 15 of the canvas cards.
    EXPECT_EQ(ended.count(), 2);
    EXPECT_EQ(allFiles().size(), 24);
}

// Nothing has been read or written yet, so the cancel ends the pass without the end signal. It
// also has to drop the restart that the second start asked for, or a pass would come up after the
// cancel.
TEST_F(ThumbnailPassTest, CancelDuringTheStartDelayEndsWithoutEndStep)
{
    canvasCards = makeCards(2);
    EndCounter ended(cache.get());
    cache->startFullOptimization(makeCards(3));
    cache->startFullOptimization(canvasCards); // asks for a restart
    cache->cancelAllTasks();
    scheduler.advance(1.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(ended.count(), 0);
    EXPECT_FALSE(cache->isOptimizing()) << "no restart";
    EXPECT_EQ(cache->totalTasks(), 0) << "no progress left on screen";
    EXPECT_EQ(store->loads.load(), 0);
}

// Jobs cannot be taken back once they are inside a load, so a cancelled pass ends later than the
// start of its successor. Its late end must leave the successor's totals and running state alone.
TEST_F(ThumbnailPassTest, ASupersededPassNeverClearsTheNewOne)
{
    EndCounter ended(cache.get());
    store->close();
    cache->startFullOptimization(makeCards(4));
    scheduler.advance(ThumbnailCache::optimizationStartDelay);
    ASSERT_TRUE(processEventsUntil([&] { return store->waiting.load() > 0; }));
    cache->cancelAllTasks();
    const std::vector<ThumbnailCardInfo> next = makeCards(2);
    cache->startFullOptimization(next);
    // Two cards at three sizes. The cancelled pass had four cards, so a total of 12 here would
    // belong to it.
    EXPECT_EQ(cache->totalTasks(), 6);
    store->open();
    ASSERT_TRUE(processEventsUntil([&] { return ended.count() == 1; }));
    // The scheduler has not moved since the second start, so the new pass is still in its delay
    // and any count above zero would have come from the old jobs.
    EXPECT_TRUE(cache->isOptimizing()) << "the old pass's end leaves the new pass in place";
    EXPECT_EQ(cache->totalTasks(), 6);
    EXPECT_EQ(cache->completedTasks(), 0) << "nothing of the old pass is counted for the new one";
    runPass();
    EXPECT_EQ(ended.count(), 2);
    for (const ThumbnailCardInfo& card : next)
        EXPECT_EQ(filesOf(card.id).size(), 3);
}

// Jobs stopped by a store transition leave no file. Counting their keys would make the board look
// finished, and the next start would skip cards that have no pictures.
TEST_F(ThumbnailPassTest, JobsStoppedByAStoreTransitionAreNotCountedAsDone)
{
    const std::vector<ThumbnailCardInfo> cards = makeCards(3);
    store->close();
    cache->startFullOptimization(cards);
    scheduler.advance(ThumbnailCache::optimizationStartDelay);
    ASSERT_TRUE(processEventsUntil([&] { return store->waiting.load() == 3; }));
    // Set while the three jobs are still held. Opening the store first would let them finish
    // normally and leave nothing to stop.
    cache->setStoreTransitioning(true);
    store->open();
    ASSERT_TRUE(processEventsUntil([&] { return !cache->isOptimizing(); }));
    cache->waitForIdleForTesting();
    EXPECT_TRUE(cache->verifiedKeys().isEmpty());
    EXPECT_EQ(cache->totalTasks(), 0) << "the progress does not stick";
    EXPECT_TRUE(allFiles().isEmpty());

    cache->setStoreTransitioning(false);
    cache->startFullOptimization(cards);
    // The same list is not skipped here, because the stopped session never completed.
    EXPECT_TRUE(cache->isOptimizing()) << "the unfinished session runs again";
    runPass();
    EXPECT_EQ(allFiles().size(), 9);
}

// Indexed pixels are positions in a colour table, so scaling must work on colours and not on the
// indices. Each format is checked both in the picture answered to a view and in the files written.
TEST_F(ThumbnailPassTest, PalettePicturesKeepTheirColourAtEverySize)
{
    // Flat-colour PNGs are often written with a palette, one bit a pixel.
    for (const QImage::Format format : {QImage::Format_Mono, QImage::Format_Indexed8}) {
        SCOPED_TRACE(int(format));
        QImage palette(640, 400, format);
        // Both entries are cyan, so the source is one flat colour whichever index a pixel holds,
        // and any other colour must come from the processing.
        palette.setColorTable({qRgb(0, 255, 255), qRgb(0, 255, 255)});
        palette.fill(0);
        const ThumbnailCardInfo card = imageCard(encoded(palette, "PNG"));
        // One size the pass also makes and one it does not. Each leaves its own file, hence two
        // files for the card.
        for (const int size : {64, 270}) {
            SCOPED_TRACE(size);
            QImage answered;
            QFuture<void> view =
                cache->thumbnailAsync(card, size).then([&](const QImage& image) { answered = image; });
            ASSERT_TRUE(processEventsUntil([&] { return !answered.isNull(); }));
            for (const QColor& quadrant : quadrantColors(answered))
                EXPECT_TRUE(colorsClose(quadrant, Qt::cyan)) << quadrant.name().toStdString();
        }
        cache->waitForIdleForTesting();
        const QStringList files = filesOf(card.id);
        EXPECT_EQ(files.size(), 2);
        for (const QString& name : files) {
            SCOPED_TRACE(name.toStdString());
            const QImage level(QDir(folder).filePath(name));
            ASSERT_FALSE(level.isNull());
            for (const QColor& quadrant : quadrantColors(level))
                EXPECT_TRUE(colorsClose(quadrant, Qt::cyan)) << quadrant.name().toStdString();
        }
    }
}

// Results travel back to the main thread through its event loop. Here the loop never turns between
// the end of the jobs and the destruction of the cache, so no callback or signal may come of them.
TEST_F(ThumbnailPassTest, ACacheDestroyedWithJobsInFlightAnswersNobodyAndStartsNothing)
{
    // As at quit: the jobs end on the workers, the main thread never takes
    // their results, and the cache goes after the windows that listen to it.
    const std::vector<ThumbnailCardInfo> cards = makeCards(3);
    const ThumbnailCardInfo viewed = imageCard(encoded(solid(300, 200, Qt::blue), "PNG"));
    store->close();
    cache->startFullOptimization(cards);
    scheduler.advance(ThumbnailCache::optimizationStartDelay);
    ASSERT_TRUE(processEventsUntil([&] { return store->waiting.load() == 3; }));
    bool viewAnswered = false;
    QFuture<void> view = cache->thumbnailAsync(viewed, 64).then([&](const QImage&) { viewAnswered = true; });
    // The view's load joins the three held ones, which puts four jobs in flight when the cache
    // goes.
    ASSERT_TRUE(processEventsUntil([&] { return store->waiting.load() == 4; }));

    // A separate object as the connections' context, and it outlives the cache, so a signal sent
    // during the destruction would still be heard.
    QObject listener;
    int heard = 0;
    QObject::connect(cache.get(), &ThumbnailCache::changed, &listener, [&] { ++heard; });
    QObject::connect(cache.get(), &ThumbnailCache::optimizationEnded, &listener, [&] { ++heard; });
    store->open();
    // Waits for the workers without running the event loop: the jobs are done, but their results
    // have not been taken.
    cache->threadPool().waitForDone();
    cache.reset();

    EXPECT_EQ(heard, 0) << "no progress or end reported by a cache going away";
    EXPECT_FALSE(viewAnswered) << "a view still waiting is not answered";
    // The future is cancelled rather than left open, so code that waits on it does not wait for
    // ever.
    EXPECT_TRUE(view.isCanceled());
    EXPECT_EQ(store->loads.load(), 4) << "the pass started no further job";
}

// Ending the work blocks until the workers are idle. Requests pending at that point are cancelled
// without an answer, while a request made afterwards is answered with a null picture and starts no
// job.
TEST_F(ThumbnailPassTest, EndingTheWorkWaitsForEveryWorkerAndLeavesLaterRequestsStopped)
{
    // As at quit, before the application object goes: the pass's jobs and
    // views' jobs are held in their loads, more views' jobs are queued behind.
    const std::vector<ThumbnailCardInfo> cards = makeCards(ThumbnailCache::optimizationMaxInFlight);
    store->close();
    cache->startFullOptimization(cards);
    scheduler.advance(ThumbnailCache::optimizationStartDelay);
    ASSERT_TRUE(processEventsUntil([&] { return store->waiting.load() == ThumbnailCache::optimizationMaxInFlight; }));
    const QByteArray png = encoded(solid(300, 200, Qt::blue), "PNG");
    std::vector<QFuture<void>> views;
    int answered = 0;
    for (int i = 0; i < 6; ++i)
        views.push_back(cache->thumbnailAsync(imageCard(png, 1710000000 + i), 64).then([&](const QImage&) {
            ++answered;
        }));
    // The pass's six jobs and two of the views' are inside their loads, and the other four views'
    // jobs have yet to start.
    ASSERT_TRUE(processEventsUntil([&] { return store->waiting.load() == 8; }));

    int heard = 0;
    QObject::connect(cache.get(), &ThumbnailCache::changed, cache.get(), [&] { ++heard; });
    QObject::connect(cache.get(), &ThumbnailCache::optimizationEnded, cache.get(), [&] { ++heard; });
    // The main thread will be blocked in the next call while the workers wait for the store, so
    // another thread has to open it. The pause gives that call time to begin while the jobs are
    // still held.
    std::thread opener([this] {
        QThread::msleep(200);
        store->open();
    });
    cache->endWork();
    // Joined before any check: a std::thread destroyed while still joinable terminates the
    // program.
    opener.join();

    EXPECT_EQ(cache->threadPool().activeThreadCount(), 0) << "no worker runs once the work has ended";
    const int loads = store->loads.load();
    bool later = false;
    QImage laterImage;
    cache->thumbnailAsync(imageCard(png, 1720000000), 64).then([&](const QImage& image) {
        later = true;
        laterImage = image;
    });
    ASSERT_TRUE(processEventsUntil([&] { return later; }));
    EXPECT_TRUE(laterImage.isNull());
    // One more turn and one more wait give a wrongly started job or a late signal the chance to
    // show before the counts are compared.
    QCoreApplication::processEvents();
    cache->threadPool().waitForDone();
    EXPECT_EQ(store->loads.load(), loads) << "a request after the end starts no job";
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(answered, 0) << "views still waiting are not answered";
    for (const QFuture<void>& view : views)
        EXPECT_TRUE(view.isCanceled());
}

// A session stopped half-way keeps the keys it finished, and the same list resumes from them. The
// count must therefore start at that number and still end exactly at 300.
TEST_F(ThumbnailPassTest, ResumedSessionNeverRunsPastItsTotal)
{
    watchProgress();
    const std::vector<ThumbnailCardInfo> cards = makeCards(100);
    store->close();
    cache->startFullOptimization(cards);
    scheduler.advance(ThumbnailCache::optimizationStartDelay);
    // Let 70 cards through, then stop the pass mid-way.
    store->gate.release(70);
    // Of 76 loads begun, 70 have been let through and 6 are held, so the pass is known to be in
    // the middle of its list.
    ASSERT_TRUE(processEventsUntil([&] { return store->loads.load() == 76 && store->waiting.load() == 6; }));
    // Progress is published in chunks, so this waits for the first one; otherwise there might be
    // nothing to resume from.
    ASSERT_TRUE(processEventsUntil([&] { return cache->completedTasks() > 0; }));
    cache->setStoreTransitioning(true);
    store->open();
    ASSERT_TRUE(processEventsUntil([&] { return !cache->isOptimizing(); }));
    cache->waitForIdleForTesting();
    cache->setStoreTransitioning(false);
    // How many results were taken before the stop depends on timing, so a range is checked: above
    // zero and at most 210.
    const int verified = int(cache->verifiedKeys().size());
    EXPECT_GT(verified, 0);
    EXPECT_LE(verified, 3 * 70) << "at most the three sizes of each card let through";
    cache->startFullOptimization(cards);
    EXPECT_EQ(cache->totalTasks(), 300);
    EXPECT_EQ(cache->completedTasks(), verified) << "resumes from what is done";
    runPass();
    EXPECT_EQ(cache->verifiedKeys().size(), 300);
    EXPECT_EQ(cache->totalTasks(), 0);
}

// An image card without bytes can yield no file. If its three keys stayed open, the board would
// never count as finished and each start would read the card again; they are therefore counted,
// giving 6 for two cards.
TEST_F(ThumbnailPassTest, CardWithoutContentCountsAsDoneAndIsNotRetried)
{
    std::vector<ThumbnailCardInfo> cards = makeCards(1);
    ThumbnailCardInfo empty = imageCard({});
    cards.push_back(empty);
    cache->startFullOptimization(cards);
    runPass();
    EXPECT_TRUE(filesOf(empty.id).isEmpty());
    EXPECT_EQ(cache->verifiedKeys().size(), 6);
    const int loads = store->loads.load();
    cache->startFullOptimization(cards);
    EXPECT_FALSE(cache->isOptimizing());
    EXPECT_EQ(store->loads.load(), loads);
}

// The second card still has its store, and yet the whole start is refused. The refusal must come
// before any total is set, or the progress would stay on screen with nothing to finish it.
TEST_F(ThumbnailPassTest, FirstCardOutsideAStoreStartsNoPass)
{
    std::vector<ThumbnailCardInfo> cards = makeCards(2);
    cards.front().store.reset();
    cache->startFullOptimization(cards);
    EXPECT_FALSE(cache->isOptimizing());
    EXPECT_EQ(cache->totalTasks(), 0) << "nothing runs, so nothing is shown";
}

} // namespace
