/*
 * Runs a real canvas made by CanvasWiring over the fixture's board and checks what drops and
 * pastes leave there. Drops go in as Qt events through dropAt and their cards arrive later, so the
 * tests wait for them in waitForCards. Pastes read the snapshot held in clipboard, which a test
 * fills first. BoardImports and CanvasWiring get the same generation and media folder callbacks,
 * so a test that changes generation changes it for both. SetUp builds imports, wiring and canvas
 * in that order, and TearDown releases them in reverse.
 */
#include "app/BoardImports.h"
#include "app/CanvasWiring.h"
#include "import/PasteboardSnapshot.h"
#include "models/QorCard.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "viewmodels/model/ViewModelFixture.h"
#include "views/canvas/CanvasDropTarget.h"

#include <QBuffer>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QThreadPool>

namespace quorvane::test {
namespace {

QByteArray wiringTestPng(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The canvas as the application makes it: drops and pastes reach the
// board's own import.
class CanvasWiringTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        QDir().mkpath(media.folder);
        runner = std::make_unique<ModalAlertRunner>(alerts);
        BoardImports::Services services;
        services.board = vm.get();
        services.alerts = runner.get();
        // The callback reads the member at each call, so a test can still change the generation
        // after a drop has started.
        services.boardGeneration = [this] { return generation; };
        services.mediaFolder = [this] { return media.folder; };
        imports = std::make_unique<BoardImports>(services);
        CanvasWiring::Inputs inputs;
        inputs.board = vm.get();
        inputs.imports = imports.get();
        inputs.boardGeneration = services.boardGeneration;
        inputs.mediaFolder = services.mediaFolder;
        inputs.clipboard = [this] { return clipboard; };
        wiring = std::make_unique<CanvasWiring>(inputs);
        canvas.reset(wiring->makeCanvas());
        canvas->resize(800, 600);
        canvas->show();
    }
    void TearDown() override
    {
        // The canvas goes first. Then running workers finish and the events they posted are
        // delivered while wiring and imports still exist.
        canvas.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        wiring.reset();
        imports.reset();
        ViewModelTest::TearDown();
    }
    // Plays a whole drop: a refused enter event ends it with false, as no drop would follow. Copy
    // and move are both offered, so true means that the canvas itself settled on a copy.
    bool dropAt(QMimeData& data, QPointF at)
    {
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas.get(), &drop);
        return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    }
    // Each round gives the workers up to 5 ms, and qWaitFor runs the event loop between rounds so
    // that their results can land. The count must match exactly: a board that goes past it runs
    // into the 20 second limit and gives false.
    bool waitForCards(size_t count)
    {
        return QTest::qWaitFor([&] {
            QThreadPool::globalInstance()->waitForDone(5);
            return vm->canvasCards().size() == count;
        }, 20000);
    }

    quint64 generation = 1;
    PasteboardSnapshot clipboard;
    // Not reset in TearDown: it goes with the fixture's members, after the imports that hold its
    // pointer.
    std::unique_ptr<ModalAlertRunner> runner;
    std::unique_ptr<BoardImports> imports;
    std::unique_ptr<CanvasWiring> wiring;
    std::unique_ptr<CanvasView> canvas;
};

TEST_F(CanvasWiringTest, DroppedFilesAndTextBecomeCardsAtTheDropPoint)
{
    const QString file = path(QStringLiteral("photo.png"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(wiringTestPng(120, 80, Qt::red));
    // Closing flushes the bytes to disk before the drop makes a worker read them.
    out.close();

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file)});
    ASSERT_TRUE(dropAt(files, {400, 300}));
    ASSERT_TRUE(waitForCards(1));
    const auto photo = vm->canvasCards().front();
    EXPECT_EQ(photo->type(), CardType::image);
    // The card is centred on the drop point: one 120 wide would have its left edge at 340, since
    // 340 + 60 = 400.
    EXPECT_NEAR(photo->positionX() + photo->width() / 2, 400, 1.0);
    EXPECT_NEAR(photo->positionY() + photo->height() / 2, 300, 1.0);
    EXPECT_TRUE(QFile::exists(file)); // copied, never moved

    QMimeData text;
    text.setText(QStringLiteral("a dropped line"));
    ASSERT_TRUE(dropAt(text, {100, 100}));
    ASSERT_TRUE(waitForCards(2));
}

TEST_F(CanvasWiringTest, DropsForABoardReplacedMeanwhileMakeNoCards)
{
    const QString file = path(QStringLiteral("late.png"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(wiringTestPng(50, 50, Qt::blue));
    out.close();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file)});
    ASSERT_TRUE(dropAt(files, {400, 300}));
    generation = 2; // another board before the worker is back
    // Waiting for the card count would prove nothing, since it is zero from the start. The wait is
    // for the drop to be over.
    EXPECT_TRUE(QTest::qWaitFor([this] { return canvas->dropTarget().dropsInFlight() == 0; }, 20000));
    EXPECT_TRUE(vm->canvasCards().empty());
    // A media file left behind would belong to no card.
    EXPECT_TRUE(QDir(media.folder).entryList(QDir::Files).isEmpty());
}

TEST_F(CanvasWiringTest, APasteReportsTheCardsItInsertedAndNothingElse)
{
    QMimeData image;
    image.setData(QStringLiteral("image/png"), wiringTestPng(60, 40, Qt::green));
    clipboard = PasteboardSnapshot::take(image);
    // The ids come back from the call itself, so an image paste needs no waiting.
    const QSet<QUuid> inserted = wiring->pasteAt({500, 500});
    ASSERT_EQ(inserted.size(), 1);
    const auto card = vm->currentCard(*inserted.begin());
    ASSERT_TRUE(card);
    EXPECT_NEAR(card->positionX() + card->width() / 2, 500, 1.0);

    clipboard = PasteboardSnapshot();
    EXPECT_TRUE(wiring->pasteAt({0, 0}).isEmpty());
}

TEST_F(CanvasWiringTest, APasteOnTheCanvasIsSelectedAndOneUndoStepAlsoWhenItsClonesLandLater)
{
    const CanvasHistory& history = vm->canvasHistory();
    QMimeData image;
    image.setData(QStringLiteral("image/png"), wiringTestPng(60, 40, Qt::green));
    clipboard = PasteboardSnapshot::take(image);
    canvas->pasteAt({400, 300});
    ASSERT_EQ(vm->canvasCards().size(), 1u);
    const QUuid pasted = vm->canvasCards().front()->id();
    EXPECT_EQ(vm->selectedCardIDs(), QSet<QUuid>{pasted});
    ASSERT_EQ(history.undoCount(), 1);

    // Card references are cloned on a worker: selected and recorded on arrival.
    QMimeData refs;
    refs.setData(PasteboardSnapshot::cardRefsType, PasteboardSnapshot::encodeCardRefs({pasted}));
    clipboard = PasteboardSnapshot::take(refs);
    canvas->pasteAt({100, 100});
    // Still one card right after the paste: the clone can land only once the event loop runs in
    // waitForCards.
    EXPECT_EQ(vm->canvasCards().size(), 1u);
    ASSERT_TRUE(waitForCards(2));
    QUuid clone;
    for (const auto& card : vm->canvasCards())
        if (card->id() != pasted)
            clone = card->id();
    EXPECT_EQ(vm->selectedCardIDs(), QSet<QUuid>{clone});
    ASSERT_EQ(history.undoCount(), 2);

    // Undo takes back the clone first, then the image. One redo brings back only the image, under
    // the id it had before.
    vm->canvasHistory().undo();
    ASSERT_EQ(vm->canvasCards().size(), 1u);
    EXPECT_EQ(vm->canvasCards().front()->id(), pasted);
    vm->canvasHistory().undo();
    EXPECT_TRUE(vm->canvasCards().empty());
    vm->canvasHistory().redo();
    ASSERT_EQ(vm->canvasCards().size(), 1u);
    EXPECT_EQ(vm->canvasCards().front()->id(), pasted);
}

} // namespace
} // namespace quorvane::test
