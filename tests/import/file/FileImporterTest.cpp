/*
 * Follows files through FileImporter, from addCardsFromPaths to the cards in the view model. Files
 * load on a worker, and the main thread then inserts the cards, saves, selects, records undo and
 * emits importFinished with the number of cards. importAndWait drives both halves by waiting on
 * the thread pool and pumping events. The generation counter, read through a lambda, stands for
 * the open board, so a result from an earlier board can be recognised and thrown away.
 */
#include "import/FileImporter.h"
#include "support/RowLayoutTools.h"
#include "viewmodels/placement/CanvasPlacement.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "viewmodels/model/ViewModelFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QSignalSpy>
#include <QThreadPool>

namespace quorvane::test {
namespace {

class FileImporterTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        importer = std::make_unique<FileImporter>(*vm, [this] { return generation; },
                                                  [this] { return path(QStringLiteral(".Quorvane_SUPPORT")); });
    }
    void TearDown() override
    {
        // Late results are delivered while the importer and the view model both exist; only then
        // is the importer destroyed, ahead of the view model it refers to.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        importer.reset();
        ViewModelTest::TearDown();
    }

    // Waits for the worker and the main-thread finish; the card count.
    int importAndWait(const QStringList& files, std::optional<QPointF> point = std::nullopt, bool history = false)
    {
        // The spy is connected before the import starts, so a signal sent during the call itself
        // is not missed.
        QSignalSpy finished(importer.get(), &FileImporter::importFinished);
        importer->addCardsFromPaths(files, point, history, SoundEffect::cardCreated);
        QDeadlineTimer deadline(30000);
        while (finished.isEmpty() && !deadline.hasExpired()) {
            QThreadPool::globalInstance()->waitForDone(20);
            QCoreApplication::processEvents();
        }
        // The signal may come before everything the import queued has run, so the pool and the
        // event loop are drained once more before a test looks at the board.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        // A count of 0 is a valid result, so a timeout gives -1 instead.
        return finished.isEmpty() ? -1 : finished.front().front().toInt();
    }

    QString image(const QString& name, int w, int h)
    {
        const QString file = path(name);
        EXPECT_TRUE(QImage(w, h, QImage::Format_RGB32).save(file, "PNG"));
        return file;
    }

    // The QFile closes when it goes out of scope, so the bytes are on disk before the importer can
    // read the returned path.
    QString text(const QString& name, const QByteArray& bytes)
    {
        const QString file = path(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }

    quint64 generation = 1;
    // Handed to the importer by pointer in the packing test. It is declared before importer, so it
    // is destroyed after it.
    RowLayoutTools rows;
    std::unique_ptr<FileImporter> importer;
};

TEST_F(FileImporterTest, SidebarImportInsertsCardsAndEndsItsProgress)
{
    const QString png = image(QStringLiteral("a.png"), 30, 20);
    const QString md = text(QStringLiteral("notes.md"), "hello");
    bool progressSeen = false;
    // The progress is over again by the time importAndWait returns, so it has to be caught at a
    // change signal during the import.
    QObject::connect(vm.get(), &QuorvaneViewModel::changed, [&] { progressSeen |= vm->isImportingFiles(); });
    QVariant selected;
    notifications.addObserver(NotificationNames::selectCanvasCards, nullptr, [&](const Notification& n) { selected = n.object; });

    // The missing file is left out of the count: three paths, two cards.
    ASSERT_EQ(importAndWait({png, md, path(QStringLiteral("missing.png"))}), 2);
    EXPECT_TRUE(progressSeen);
    EXPECT_FALSE(vm->isImportingFiles());
    ASSERT_EQ(vm->allCardsCache().size(), 2u);
    const auto& first = vm->allCardsCache()[0];
    EXPECT_EQ(first->type(), CardType::image);
    EXPECT_EQ(first->width(), 30);
    EXPECT_EQ(first->originalWidth(), 30);
    // The picture's bytes stay in the copied file, while the text card below carries its bytes in
    // content.
    EXPECT_TRUE(first->content().isEmpty());
    EXPECT_TRUE(QFileInfo(*first->sourceFilePath()).isFile());
    EXPECT_EQ(vm->allCardsCache()[1]->content(), QByteArray("hello"));
    const auto added = usageSink->signalsNamed(QStringLiteral("card_added"));
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].parameters.value(QStringLiteral("method")), QStringLiteral("drag"));
    // Without a drop point the import sends no selection.
    EXPECT_FALSE(selected.isValid());
    EXPECT_TRUE(vm->hasUnsavedChanges()); // the text card waits for the autosave
}

TEST_F(FileImporterTest, OneImageAtAPointIsCentredSelectedSavedAndUndoable)
{
    const QString png = image(QStringLiteral("b.png"), 40, 20);
    QVariant selected;
    notifications.addObserver(NotificationNames::selectCanvasCards, nullptr, [&](const Notification& n) { selected = n.object; });
    ASSERT_EQ(importAndWait({png}, QPointF(100, 100), true), 1);
    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    const auto card = vm->allCardsCache().front();
    // The point is the centre of the card: 100 - 40 / 2 = 80 across and 100 - 20 / 2 = 90 down.
    EXPECT_EQ(card->positionX(), 80);
    EXPECT_EQ(card->positionY(), 90);
    EXPECT_EQ(selected.value<QList<QUuid>>(), QList<QUuid>{card->id()});
    EXPECT_FALSE(vm->hasUnsavedChanges()); // media with their copies are saved at once
    const QUuid id = card->id();
    const QString copy = *card->sourceFilePath();

    ASSERT_EQ(vm->canvasHistory().undoCount(), 1);
    vm->canvasHistory().undo();
    EXPECT_TRUE(vm->allCardsCache().empty());
    // Undo removes the card but must leave its file, because redo brings back a card that still
    // needs it.
    EXPECT_TRUE(QFileInfo::exists(copy));
    vm->canvasHistory().redo();
    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    // Redo restores the same id, so anything that refers to the card by id still finds it.
    EXPECT_EQ(vm->allCardsCache().front()->id(), id);
}

TEST_F(FileImporterTest, SeveralFilesAtAPointArePackedAndCentredOnItBeforeTheyShow)
{
    // Replaces the fixture's importer with one that is also given the row layout tools, which
    // arrange the batch.
    importer = std::make_unique<FileImporter>(*vm, [this] { return generation; },
                                              [this] { return path(QStringLiteral(".Quorvane_SUPPORT")); }, &rows);
    const QStringList files{image(QStringLiteral("big.png"), 240, 160), image(QStringLiteral("a.png"), 10, 10),
                            image(QStringLiteral("b.png"), 80, 60), image(QStringLiteral("c.png"), 30, 40)};
    // Keyed by card id, so the comparisons hold even if undo and redo change the order of the
    // list.
    const auto positions = [this] {
        QHash<QUuid, QPointF> at;
        for (const auto& card : vm->allCardsCache())
            at.insert(card->id(), QPointF(card->positionX(), card->positionY()));
        return at;
    };
    QHash<QUuid, QPointF> shownAt;
    // Keeps the positions from the first change signal at which all four cards are present. Later
    // signals are ignored, so a card that is shown and then moved makes the comparison below fail.
    QObject::connect(vm.get(), &QuorvaneViewModel::changed, [&] {
        if (shownAt.isEmpty() && vm->allCardsCache().size() == 4)
            shownAt = positions();
    });

    ASSERT_EQ(importAndWait(files, QPointF(500, 300), true), 4);
    EXPECT_EQ(rows.arranged, 1);
    // The four cards are centred as one block: the middle of their common bounding box lies on the
    // drop point, not the middle of any chosen card.
    const auto block = CanvasPlacement::calculateBoundingBox(vm->allCardsCache());
    ASSERT_TRUE(block);
    EXPECT_EQ(block->center(), QPointF(500, 300));
    const QHash<QUuid, QPointF> placed = positions();
    EXPECT_EQ(shownAt, placed) << "the cards moved after they showed";

    // One undo step, whose redo gives back the same place.
    ASSERT_EQ(vm->canvasHistory().undoCount(), 1);
    vm->canvasHistory().undo();
    EXPECT_TRUE(vm->allCardsCache().empty());
    vm->canvasHistory().redo();
    EXPECT_EQ(positions(), placed);
}

TEST_F(FileImporterTest, AResultForAnEarlierBoardIsDroppedWithItsCopies)
{
    const QString png = image(QStringLiteral("c.png"), 10, 10);
    QSignalSpy finished(importer.get(), &FileImporter::importFinished);
    importer->addCardsFromPaths({png}, std::nullopt, false, std::nullopt);
    // Set after the import has started but before this thread handles its result, so the result
    // carries the older generation.
    generation = 2; // Open or New ran meanwhile
    QDeadlineTimer deadline(30000);
    while (finished.isEmpty() && !deadline.hasExpired()) {
        QThreadPool::globalInstance()->waitForDone(20);
        QCoreApplication::processEvents();
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // A dropped result still ends with one signal, with a count of 0, so whoever waits for the
    // import is released and the progress closes.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.front().front().toInt(), 0);
    EXPECT_TRUE(vm->allCardsCache().empty());
    EXPECT_TRUE(QDir(path(QStringLiteral(".Quorvane_SUPPORT"))).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(vm->isImportingFiles());
}

// A batch is listed in the order chosen, after the cards already there, in
// the grid's default order and in both directions of the manual one.
TEST_F(FileImporterTest, ABatchKeepsTheChosenOrder)
{
    auto earlier = makeCard(QStringLiteral("Earlier"), CardType::text, 60);
    // The batch has to continue after this index, so its five cards get 5 to 9.
    earlier->setOrderIndex(4);
    storeCard(earlier);
    vm->refreshAllCards(false);
    const QStringList chosen{image(QStringLiteral("e.png"), 10, 10), text(QStringLiteral("note.txt"), "n"),
                             image(QStringLiteral("a.png"), 10, 10), text(QStringLiteral("z.md"), "# z"),
                             image(QStringLiteral("c.png"), 10, 10)};
    ASSERT_EQ(importAndWait(chosen), 5);
    ASSERT_EQ(vm->allCardsCache().size(), 6u);

    // The earlier card has no source file name, so this filter leaves just the imported ones, in
    // the order of the given list.
    const auto newNames = [this](const QuorvaneViewModel::CardList& cards) {
        QStringList names;
        for (const auto& card : cards) {
            if (card->sourceFileName())
                names << *card->sourceFileName();
        }
        return names;
    };
    // The names are not alphabetical and text is mixed with pictures, so sorting by name or
    // grouping by kind would change this list.
    const QStringList expected{"e.png", "note.txt", "a.png", "z.md", "c.png"};
    EXPECT_EQ(newNames(vm->sidebarCards()), expected);
    QuorvaneViewModel::CardList batch;
    for (const auto& card : vm->allCardsCache()) {
        if (card->sourceFileName())
            batch.push_back(card);
    }
    ASSERT_EQ(batch.size(), 5u);
    for (size_t i = 0; i < batch.size(); ++i) {
        // All cards of a batch share one creation time, so time cannot order them among themselves
        // and the order index has to.
        EXPECT_EQ(batch[i]->createdAt(), batch[0]->createdAt()) << i;
        EXPECT_EQ(batch[i]->orderIndex(), qint64(5 + i)) << i;
    }
}

TEST_F(FileImporterTest, FilesThatCannotBeTakenAreNamedInOneMessage)
{
    ModalAlertRunner runner(alerts);
    // The fixture's importer has no alert runner until this call, so it is attached before any
    // file is refused.
    importer->setAlerts(&runner);
    const QString zip = text(QStringLiteral("archive.zip"), QByteArray("PK\x03\x04\0\xff\xfe", 7));
    const QString blob = text(QStringLiteral("blob.bin"), QByteArray("\0\x01\xfe", 3));
    // The refused files stand on both sides of the good one, so a refusal neither stops the batch
    // nor starts a message of its own.
    ASSERT_EQ(importAndWait({zip, image(QStringLiteral("ok.png"), 5, 5), blob}), 1);
    ASSERT_EQ(alerts.shown().size(), 1u);
    const AlertDescription& shown = alerts.shown().front().alert;
    EXPECT_EQ(shown.messageText, QStringLiteral("2 files could not be added"));
    EXPECT_TRUE(shown.informativeText.contains(QStringLiteral("archive.zip")));
    EXPECT_TRUE(shown.informativeText.contains(QStringLiteral("blob.bin")));
    EXPECT_FALSE(shown.informativeText.contains(QStringLiteral("ok.png")));

    // Alone, it is named in the title; nothing taken still says so.
    ASSERT_EQ(importAndWait({zip}), 0);
    ASSERT_EQ(alerts.shown().size(), 2u);
    EXPECT_EQ(alerts.shown().back().alert.messageText, QStringLiteral("\"archive.zip\" could not be added"));
    // Every file taken: no message.
    ASSERT_EQ(importAndWait({image(QStringLiteral("two.png"), 5, 5)}), 1);
    // The total is still 2 from the earlier imports, which also shows that refused names do not
    // carry over into the next batch.
    EXPECT_EQ(alerts.shown().size(), 2u);
}

TEST_F(FileImporterTest, AnEmptyListOpensAndClosesTheProgressOnly)
{
    // Even with nothing to load the finish signal arrives with a count of 0; a missing signal
    // would give -1 here.
    EXPECT_EQ(importAndWait({}), 0);
    EXPECT_TRUE(vm->allCardsCache().empty());
    EXPECT_FALSE(vm->isImportingFiles());
    EXPECT_EQ(windowManager.showProgressCalls, 1);
    // The import was given the card-created sound, but no card was made, so nothing is played.
    EXPECT_TRUE(sounds.played.empty());
}

} // namespace
} // namespace quorvane::test
