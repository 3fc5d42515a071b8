/*
 * Exercises the cloning of cards, both by duplicating cards at hand and by pasting references to
 * card ids. A call on CardCloning only starts the work: media is copied on the global thread pool,
 * and the clones enter the view model later through the event loop. Each test therefore stores its
 * cards, refreshes the view model, makes the call, and then settles before it looks at the result.
 * Clones are found as the cards in the view model's cache whose ids were not there as sources.
 * Several tests also look at the state between the call and the settling, where nothing may have
 * been inserted yet.
 */
#include "import/CardCloning.h"
#include "support/MediaFlushRecorder.h"
#include "support/RowLayoutTools.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "viewmodels/model/ViewModelFixture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QThreadPool>
#include <QImage>

namespace quorvane::test {
namespace {

// Holds one CardCloning wired to the fixture's view model, alerts and sounds, with copies going to
// media.folder. Tests that need a layout tool, another folder or a generation check build their
// own instance.
class CloneTest : public ViewModelTest {
protected:
    // The base must be set up first, because the view model, alerts and media folder used here
    // come from it.
    void SetUp() override
    {
        ViewModelTest::SetUp();
        runner = std::make_unique<ModalAlertRunner>(alerts);
        cloning = std::make_unique<CardCloning>(*vm, *runner, &sounds, [this] { return media.folder; });
        // managedImage writes straight into this folder, and QFile does not create missing
        // directories.
        QDir().mkpath(media.folder);
    }

    // Stores an image card whose file lies in the media folder under the card's own id in upper
    // case, the naming that the duplicate test also expects of a clone's file. The bytes need not
    // be a real picture, since the tests only compare them.
    CardPtr managedImage(const QString& name, const QByteArray& bytes, double x = 0, double y = 0)
    {
        auto card = makeCard(name, CardType::image);
        const QString file = QDir(media.folder).filePath(card->id().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        card->setSourceFilePath(file);
        card->setPositionX(x);
        card->setPositionY(y);
        return storeCard(card);
    }

    // Lets the worker copy the media and the clones arrive.
    static void settleClones()
    {
        // The order matters: the workers must have finished before events are processed, or their
        // results would not be in the queue yet and the clones would still be missing afterwards.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    // Settles first, so calling it is also what lets the clones in. Whatever is in the cache and
    // not in the given set counts as a clone, so the set has to name every card that was there
    // before, not just those being cloned.
    std::vector<CardPtr> clonesOf(const QSet<QUuid>& sources) const
    {
        settleClones();
        std::vector<CardPtr> out;
        for (const auto& card : vm->allCardsCache()) {
            if (!sources.contains(card->id()))
                out.push_back(card);
        }
        return out;
    }

    std::unique_ptr<ModalAlertRunner> runner;
    // Built from *runner and declared after it: members are destroyed in reverse order, so this
    // goes before the runner does.
    std::unique_ptr<CardCloning> cloning;
};

// Crop, flip, rotation and name must carry over, while the id, the file and the parent must not.
// The source gets a random parent so that the missing parent of the clone proves something.
TEST_F(CloneTest, DuplicateCopiesMediaIntoItsOwnFileAndKeepsTheSettings)
{
    auto source = managedImage(QStringLiteral("Photo"), "image bytes", 10, 20);
    source->setCropX(0.25);
    source->setIsFlippedHorizontal(true);
    source->setRotation(0.5);
    source->setParentID(QUuid::createUuid());
    // Saved before cloning, so that the unsaved changes checked at the end come from the clone and
    // not from the setup.
    saveStore();
    vm->refreshAllCards(false);

    ASSERT_TRUE(cloning->duplicateCards({source}, std::nullopt));
    const auto clones = clonesOf({source->id()});
    ASSERT_EQ(clones.size(), 1u);
    const auto& clone = clones.front();
    EXPECT_NE(clone->id(), source->id());
    EXPECT_NE(clone->sourceFilePath(), source->sourceFilePath());
    EXPECT_EQ(readFileBytes(*clone->sourceFilePath()), QByteArray("image bytes"));
    // The copy is named after the clone's id, not the source's, which keeps one file to one card.
    EXPECT_TRUE(clone->sourceFilePath()->contains(clone->id().toString(QUuid::WithoutBraces).toUpper()));
    // The media lives in the copied file, so the card does not hold the bytes a second time.
    EXPECT_TRUE(clone->content().isEmpty());
    EXPECT_EQ(clone->cropX(), 0.25);
    EXPECT_TRUE(clone->isFlippedHorizontal());
    EXPECT_EQ(clone->rotation(), 0.5);
    EXPECT_EQ(clone->parentID(), std::nullopt);
    EXPECT_EQ(clone->name(), QStringLiteral("Photo"));
    EXPECT_TRUE(vm->hasUnsavedChanges());
    EXPECT_EQ(sounds.played, std::vector<SoundEffect>{SoundEffect::clipboardPaste});
    // A duplicate makes the paste sound but is not counted as an added card in the usage signals.
    EXPECT_TRUE(usageSink->signalsNamed(QStringLiteral("card_added")).empty());
}

// Looks at the moment between the worker's end and the event loop: the files are already flushed,
// yet the view model still has two cards and nothing to save. A clone saved before its file was
// flushed could name media that a crash had lost.
TEST_F(CloneTest, TheCopiesReachTheDiskInOneFlushOnTheWorkerBeforeTheClonesAreSaved)
{
    auto a = managedImage(QStringLiteral("A"), "a bytes");
    auto b = managedImage(QStringLiteral("B"), "b bytes");
    vm->refreshAllCards(false);
    MediaFlushRecorder recorder;
    ASSERT_TRUE(cloning->duplicateCards({a, b}, std::nullopt));
    // The clones come through the event loop: the worker is done, they are not in yet.
    QThreadPool::globalInstance()->waitForDone();
    // Taken before any event is processed, so this flush cannot have been caused by the arrival of
    // the clones.
    const auto flushes = recorder.flushes();
    ASSERT_EQ(flushes.size(), 1u);
    EXPECT_EQ(flushes[0].folder, media.folder);
    EXPECT_FALSE(flushes[0].onMainThread);
    EXPECT_EQ(flushes[0].files.size(), 4); // the two sources and both copies
    EXPECT_EQ(vm->allCardsCache().size(), 2u);
    EXPECT_FALSE(vm->hasUnsavedChanges());
    // clonesOf processes the events here, and only now do the clones count as unsaved changes.
    EXPECT_EQ(clonesOf({a->id(), b->id()}).size(), 2u);
    EXPECT_TRUE(vm->hasUnsavedChanges());
    // Still one: the arrival of the clones adds no second flush.
    EXPECT_EQ(recorder.flushes().size(), 1u);
}

// A text card has no media file to copy, so the clone arrives as usual but no flush is recorded.
TEST_F(CloneTest, ClonesWithoutCopiedMediaFlushNothing)
{
    auto note = storeCard(makeCard(QStringLiteral("Note"), CardType::text));
    vm->refreshAllCards(false);
    MediaFlushRecorder recorder;
    ASSERT_TRUE(cloning->duplicateCards({note}, std::nullopt));
    EXPECT_EQ(clonesOf({note->id()}).size(), 1u);
    EXPECT_TRUE(recorder.flushes().empty());
}

TEST_F(CloneTest, AnAnimatedImageKeepsItsStoredBytes)
{
    // Two frames of GIF, stored in the card (no file): a PNG re-encoding
    // would keep only the first.
    QByteArray gif = QByteArray::fromBase64(
        "R0lGODlhAgACAPAAAP8AAAAAACH/C05FVFNDQVBFMi4wAwEAAAAh+QQACgAAACwAAAAAAgACAAACAoRRADs=");
    // Only the content is set, no source file path, so the clone has to take its bytes from the
    // card itself.
    auto source = makeCard(QStringLiteral("Anim"), CardType::image);
    source->setContent(gif);
    source->setIsAnimatedImage(true);
    storeCard(source);
    vm->refreshAllCards(false);
    ASSERT_TRUE(cloning->duplicateCards({source}, std::nullopt));
    const auto clones = clonesOf({source->id()});
    ASSERT_EQ(clones.size(), 1u);
    EXPECT_EQ(clones.front()->content(), gif);
    EXPECT_TRUE(clones.front()->isAnimatedImage());
}

// The offsets are measured from the top left corner of the cards that are really pasted. B stands
// at (250, 120) and is alone, so it lands exactly on (500, 300). Had A at (100, 50) counted as
// well, B would land at (650, 370).
TEST_F(CloneTest, PastedReferencesLandAtThePointKeepingTheirOffsets)
{
    auto a = managedImage(QStringLiteral("A"), "a", 100, 50);
    auto b = managedImage(QStringLiteral("B"), "b", 250, 120);
    vm->refreshAllCards(false);
    // The second id belongs to no card; it is passed over without failing the paste.
    ASSERT_TRUE(cloning->cloneCardsFromInternalRefs({b->id(), QUuid::createUuid()}, QPointF(500, 300)));
    auto clones = clonesOf({a->id(), b->id()});
    ASSERT_EQ(clones.size(), 1u);
    // Only B was referenced, so B's corner is the set's corner.
    EXPECT_EQ(clones.front()->positionX(), 500);
    EXPECT_EQ(clones.front()->positionY(), 300);
}

// The canvas takes a paste's undo entry from the clones as they show: they
// must already stand where the paste packs them.
TEST_F(CloneTest, ClonesPastedTogetherArePackedBeforeTheyShow)
{
    RowLayoutTools rows;
    // Replaces the fixture's instance with one that has a layout tool, which the default one
    // lacks.
    cloning = std::make_unique<CardCloning>(*vm, *runner, &sounds, [this] { return media.folder; }, &rows);
    auto card = managedImage(QStringLiteral("Card"), "a", 0, 0);
    card->setWidth(400);
    card->setHeight(300);
    auto video = managedImage(QStringLiteral("Video"), "v", 400, 0);
    video->setWidth(320);
    video->setHeight(240);
    // Apart so that the pack moves the second one.
    video->setPositionY(500);
    vm->refreshAllCards(false);
    const QSet<QUuid> sources{card->id(), video->id()};
    QHash<QUuid, QPointF> shownAt;
    // Records where the clones stand at the first change signal that finds all four cards, two
    // sources and two clones. Later signals are ignored, so a clone moved after it was first shown
    // would make shownAt differ from the final places.
    QObject::connect(vm.get(), &QuorvaneViewModel::changed, [&] {
        if (!shownAt.isEmpty() || vm->allCardsCache().size() != 4)
            return;
        for (const auto& shown : vm->allCardsCache()) {
            if (!sources.contains(shown->id()))
                shownAt.insert(shown->id(), QPointF(shown->positionX(), shown->positionY()));
        }
    });

    // The set's corner is (0, 0), so by offset alone the video from (400, 500) would land at (870,
    // 950).
    ASSERT_TRUE(cloning->cloneCardsFromInternalRefs({card->id(), video->id()}, QPointF(470, 450)));
    const auto clones = clonesOf(sources);
    ASSERT_EQ(clones.size(), 2u);
    // Both clones are packed in one pass rather than one by one.
    EXPECT_EQ(rows.arranged, 1);
    QHash<QUuid, QPointF> placed;
    for (const auto& clone : clones)
        placed.insert(clone->id(), QPointF(clone->positionX(), clone->positionY()));
    // The first card starts at x 470 and is 400 wide, so its neighbour starts at 870. Its y is 450
    // and no longer 950, which shows that the pack took place.
    EXPECT_TRUE(placed.values().contains(QPointF(870, 450))) << "the row from the paste point";
    EXPECT_EQ(shownAt, placed);
}

// Runs both ways of cloning in turn on the same board. The highest index is 20 at first, so Back
// and Front become 21 and 22; the second round starts from 22 and gives 23 and 24. Top is never
// cloned, and shows that clones go above the whole board and not just above their originals.
TEST_F(CloneTest, ClonesComeInFrontOfTheBoardStackedAsTheirOriginals)
{
    auto back = storeCard(makeCard(QStringLiteral("Back"), CardType::text));
    auto front = storeCard(makeCard(QStringLiteral("Front"), CardType::text));
    auto top = storeCard(makeCard(QStringLiteral("Top"), CardType::text));
    back->setOrderIndex(3);
    front->setOrderIndex(8);
    top->setOrderIndex(20);
    saveStore();
    vm->refreshAllCards(false);
    for (const bool onCanvas : {false, true}) {
        // Taken anew in each round, since the clones of the first round are ordinary cards in the
        // second and must not be counted again.
        const QSet<QUuid> before = [&] {
            QSet<QUuid> ids;
            for (const auto& card : vm->allCardsCache())
                ids.insert(card->id());
            return ids;
        }();
        qint64 highestBefore = 0;
        for (const auto& card : vm->allCardsCache())
            highestBefore = std::max(highestBefore, card->orderIndex());
        // Front is named before Back on purpose: the stacking has to follow the originals' order
        // indexes, not the order of the references.
        if (onCanvas)
            ASSERT_TRUE(cloning->cloneCardsFromInternalRefs({front->id(), back->id()}, QPointF(40, 40)));
        else {
            CardList sources;
            for (const auto& card : vm->allCardsCache()) {
                if (card->id() == front->id() || card->id() == back->id())
                    sources.push_back(card);
            }
            ASSERT_TRUE(cloning->duplicateCards(sources, std::nullopt));
        }
        auto clones = clonesOf(before);
        ASSERT_EQ(clones.size(), 2u) << onCanvas;
        // Sorted by order index, so the checks do not depend on the order of the cache.
        std::sort(clones.begin(), clones.end(), [](const auto& a, const auto& b) { return a->orderIndex() < b->orderIndex(); });
        EXPECT_EQ(clones[0]->name(), QStringLiteral("Back")) << onCanvas;
        EXPECT_EQ(clones[0]->orderIndex(), highestBefore + 1) << onCanvas;
        EXPECT_EQ(clones[1]->name(), QStringLiteral("Front")) << onCanvas;
        EXPECT_EQ(clones[1]->orderIndex(), highestBefore + 2) << onCanvas;
    }
}

// One usable card is enough for the paste to go ahead and return true. The video names a file that
// was never written, so it is left out and counted in the alert, and only the note is cloned.
TEST_F(CloneTest, MediaCardsWithoutTheirMediaAreSkippedWithAWarning)
{
    auto video = makeCard(QStringLiteral("Gone"), CardType::video);
    video->setSourceFilePath(QDir(media.folder).filePath(QStringLiteral("MISSING.mp4")));
    storeCard(video);
    auto note = storeCard(makeCard(QStringLiteral("Note"), CardType::text));
    vm->refreshAllCards(false);
    ASSERT_TRUE(cloning->cloneCardsFromInternalRefs({video->id(), note->id()}, std::nullopt));
    settleClones();
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].alert.messageText, QStringLiteral("Some cards could not be pasted"));
    EXPECT_EQ(alerts.shown()[0].alert.informativeText,
              QStringLiteral("1 copied card was skipped because its original file is no longer available."));
    EXPECT_EQ(clonesOf({video->id(), note->id()}).size(), 1u);
}

// With nothing to clone the call returns false and stays silent: no alert, because no media was
// lost, and no sound.
TEST_F(CloneTest, GroupsAndUnknownReferencesCloneNothing)
{
    auto group = storeCard(makeCard(QStringLiteral("Group"), CardType::group));
    vm->refreshAllCards(false);
    EXPECT_FALSE(cloning->duplicateCards({group}, std::nullopt));
    EXPECT_FALSE(cloning->cloneCardsFromInternalRefs({QUuid::createUuid()}, std::nullopt));
    EXPECT_TRUE(alerts.shown().empty());
    EXPECT_TRUE(sounds.played.empty());
}

TEST_F(CloneTest, AManagedFileThatCannotBeCopiedIsNeverShared)
{
    // The media folder refuses the copy (it is a file now), so the clone
    // holds the bytes itself rather than naming the source's managed file.
    auto source = managedImage(QStringLiteral("Photo"), "image bytes");
    vm->refreshAllCards(false);
    QFile blocker(path(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Shares the view model with the fixture's instance but is given a plain file as its media
    // folder, so no copy can be created inside it.
    CardCloning blocked(*vm, *runner, &sounds, [this] { return path(QStringLiteral("not-a-folder")); });
    ASSERT_TRUE(blocked.duplicateCards({source}, std::nullopt));
    const auto clones = clonesOf({source->id()});
    ASSERT_EQ(clones.size(), 1u);
    // If two cards named one managed file, removing it for one of them would take it from the
    // other.
    EXPECT_NE(clones.front()->sourceFilePath(), source->sourceFilePath());
    EXPECT_EQ(clones.front()->content(), QByteArray("image bytes"));
}

TEST_F(CloneTest, MediaIsCopiedOnAWorkerAndTheClonesArriveLater)
{
    auto source = managedImage(QStringLiteral("Photo"), "image bytes");
    vm->refreshAllCards(false);
    ASSERT_TRUE(cloning->duplicateCards({source}, std::nullopt));
    // Nothing is inserted, played or saved within the call itself.
    EXPECT_EQ(vm->allCardsCache().size(), 1u);
    EXPECT_TRUE(sounds.played.empty());
    // The job counts as pending from the call until its clones have been taken in, not just until
    // the worker is done.
    EXPECT_EQ(cloning->pendingCount(), 1);
    ASSERT_EQ(clonesOf({source->id()}).size(), 1u);
    EXPECT_EQ(cloning->pendingCount(), 0);
}

TEST_F(CloneTest, ClonesFinishedForAnotherBoardAreDroppedWithTheirCopies)
{
    quint64 generation = 1;
    // The last argument reports which board is open. The jobs started here are tied to the number
    // it gave, so raising it before the results arrive makes them stale.
    CardCloning guarded(*vm, *runner, &sounds, [this] { return media.folder; }, nullptr, [&] { return generation; });
    auto source = managedImage(QStringLiteral("Photo"), "image bytes");
    vm->refreshAllCards(false);
    // Lists the media folder with the source's file already in it, so equal lists later mean that
    // exactly the copy was removed.
    const QStringList before = QDir(media.folder).entryList(QDir::Files);
    ASSERT_TRUE(guarded.duplicateCards({source}, std::nullopt));
    ++generation; // another board was opened while the worker copied
    EXPECT_TRUE(clonesOf({source->id()}).empty());
    EXPECT_EQ(QDir(media.folder).entryList(QDir::Files), before) << "the copy made for the dropped clone stays";
    EXPECT_TRUE(sounds.played.empty());
    // A dropped job must leave the pending count too, or it would seem to run for ever.
    EXPECT_EQ(guarded.pendingCount(), 0);
}

// Unlike the paste with a note beside the lost video, nothing is left to clone here. The alert is
// therefore shown within the call, with no settling needed, and no job is started.
TEST_F(CloneTest, OnlyLostMediaIsReportedAtOnceAndClonesNothing)
{
    auto video = makeCard(QStringLiteral("Gone"), CardType::video);
    video->setSourceFilePath(QDir(media.folder).filePath(QStringLiteral("MISSING.mp4")));
    storeCard(video);
    vm->refreshAllCards(false);
    // False, so that a paste goes on to the clipboard's other contents.
    EXPECT_FALSE(cloning->duplicateCards({video}, std::nullopt));
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(cloning->pendingCount(), 0);
}

} // namespace
} // namespace quorvane::test
