/*
 * Feeds drops to DropReceiver::createCards and checks the cards its callback delivers, along with
 * the media copies and messages a drop leaves behind. A test fills a QMimeData, takes a
 * PasteboardSnapshot of it and starts the drop; the result arrives later, so the test alternates
 * between waiting on the global thread pool and pumping the event loop. The receiver and the
 * RemoteImport under it read the generation counter through lambdas, which lets a test replace the
 * board in the middle of a drop by changing one number.
 */
#include "import/DropReceiver.h"
#include "import/RemoteImport.h"
#include "import/remote/ScriptedHttpServer.h"
#include "support/MediaFlushRecorder.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "viewmodels/model/ViewModelFixture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QMimeData>
#include <QThreadPool>

namespace quorvane::test {
namespace {

class DropReceiverTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because vm, alerts, media and scheduler are used below it.
        // After that each object is built before the one that takes it by reference: runner, then
        // remote, then receiver.
        ViewModelTest::SetUp();
        ASSERT_TRUE(server.listen());
        runner = std::make_unique<ModalAlertRunner>(alerts);
        // The loader passed here calls done with no payload straight away, so the bytes the web
        // image test finds in its card cannot have come from it.
        remote = std::make_unique<RemoteImport>(
            *vm, *runner, [this] { return generation; }, [this] { return media.folder; },
            [](const QUrl&, std::function<void(std::optional<RemoteImport::ImagePayload>)> done) { done(std::nullopt); },
            &scheduler);
        receiver = std::make_unique<DropReceiver>(*remote, [this] { return generation; }, [this] { return media.folder; });
    }
    void TearDown() override
    {
        // Workers are drained and their queued results delivered while the receiver still exists.
        // Resetting first could leave a late result with nothing to arrive at. The resets then run
        // in reverse order of construction.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        receiver.reset();
        remote.reset();
        ViewModelTest::TearDown();
    }
    // Runs one drop to its end and returns the cards, or nullopt when no callback came within 30
    // seconds. An empty list is a real answer and differs from nullopt.
    std::optional<DropReceiver::Cards> receive(const QMimeData& data)
    {
        std::optional<DropReceiver::Cards> cards;
        receiver->createCards(PasteboardSnapshot::take(data), [&](DropReceiver::Cards c) { cards = std::move(c); });
        QDeadlineTimer deadline(30000);
        while (!cards && !deadline.hasExpired()) {
            // Waiting on the pool alone would never deliver a callback posted to this thread, so
            // short waits take turns with event processing.
            QThreadPool::globalInstance()->waitForDone(10);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return cards;
    }

    ScriptedHttpServer server;
    // Read through the captured this at each call, so a new value is seen by a drop already under
    // way.
    quint64 generation = 1;
    std::unique_ptr<ModalAlertRunner> runner;
    std::unique_ptr<RemoteImport> remote;
    std::unique_ptr<DropReceiver> receiver;
};

TEST_F(DropReceiverTest, ADroppedWebImageIsDownloadedIntoACard)
{
    QImage image(9, 7, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    server.ok("/photo.jpg", "image/jpeg", jpeg);
    QMimeData data;
    data.setUrls({QUrl(server.url("/photo.jpg"))});
    const auto cards = receive(data);
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->size(), 1u);
    // Equality with the served bytes shows that the JPEG is stored as downloaded and not encoded
    // again.
    EXPECT_EQ(cards->front()->content(), jpeg);
    EXPECT_EQ(cards->front()->sourceURLString(), server.url("/photo.jpg"));
    EXPECT_EQ(cards->front()->sourceFileName(), QStringLiteral("photo.jpg"));
}

TEST_F(DropReceiverTest, DroppedFilesReachTheDiskInOneFlushOnTheWorkerBeforeTheCardsAreHandedOver)
{
    const QString a = path(QStringLiteral("a.png"));
    const QString b = path(QStringLiteral("b.png"));
    const QString note = path(QStringLiteral("note.txt"));
    ASSERT_TRUE(QImage(3, 3, QImage::Format_RGB32).save(a));
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(b));
    QFile text(note);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("words");
    text.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(note), QUrl::fromLocalFile(b)});
    MediaFlushRecorder recorder;
    std::optional<DropReceiver::Cards> cards;
    receiver->createCards(PasteboardSnapshot::take(data), [&](DropReceiver::Cards c) { cards = std::move(c); });
    // The cards come through the event loop, where the caller saves them.
    QThreadPool::globalInstance()->waitForDone();
    // waitForDone runs no events on this thread, so at this point the worker has finished but the
    // cards should not have arrived. Taking both values now proves the order: flush first,
    // hand-over second.
    const auto flushes = recorder.flushes();
    const bool handedOverBeforeTheFlush = cards.has_value();
    QDeadlineTimer deadline(30000);
    while (!cards && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(cards);
    EXPECT_EQ(cards->size(), 3u);
    EXPECT_FALSE(handedOverBeforeTheFlush);
    ASSERT_EQ(flushes.size(), 1u);
    EXPECT_EQ(flushes[0].folder, media.folder);
    EXPECT_FALSE(flushes[0].onMainThread);
    EXPECT_EQ(flushes[0].files.size(), 2); // both image copies, complete
    // Counted again after the hand-over, to show that delivering the cards adds no second flush.
    EXPECT_EQ(recorder.flushes().size(), 1u);
}

TEST_F(DropReceiverTest, ADropWithoutCopiesFlushesNothing)
{
    QMimeData data;
    data.setText(QStringLiteral("just words"));
    MediaFlushRecorder recorder;
    const auto cards = receive(data);
    ASSERT_TRUE(cards);
    EXPECT_EQ(cards->size(), 1u);
    EXPECT_TRUE(recorder.flushes().empty());
}

// Files a drop cannot take are named once, after the drop's last item, also
// when the drop hands its items over one at a time.
TEST_F(DropReceiverTest, DroppedFilesThatMakeNoCardAreNamedOnceAfterTheLastItem)
{
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    };
    // The lengths are explicit because both binary samples contain a NUL, where a plain C string
    // would end. Two of the three files can make no card.
    const QStringList files{write(QStringLiteral("a.zip"), QByteArray("PK\x03\x04\0\xff", 6)),
                            write(QStringLiteral("note.txt"), "fine"),
                            write(QStringLiteral("b.bin"), QByteArray("\0\xfe", 2))};
    int handedOver = 0;
    // Each callback starts the next item, so items 0, 1 and 2 run strictly in turn and index 3
    // ends the chain. The function refers to itself by reference and must outlive the loop below;
    // index is captured by value because the call that held it has returned by then.
    std::function<void(int)> next = [&](int index) {
        if (index == files.size())
            return;
        QMimeData one;
        one.setUrls({QUrl::fromLocalFile(files[index])});
        receiver->createCards(PasteboardSnapshot::take(one), [&, index](DropReceiver::Cards) {
            ++handedOver;
            // Nothing is said while the drop goes on.
            EXPECT_TRUE(alerts.shown().empty());
            next(index + 1);
        });
    };
    next(0);
    QDeadlineTimer deadline(30000);
    while (handedOver < 3 && !deadline.hasExpired()) {
        QThreadPool::globalInstance()->waitForDone(10);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(handedOver, 3);
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown().front().alert.messageText, QStringLiteral("2 files could not be added"));
    EXPECT_TRUE(alerts.shown().front().alert.informativeText.contains(QStringLiteral("a.zip")));
    EXPECT_TRUE(alerts.shown().front().alert.informativeText.contains(QStringLiteral("b.bin")));
    EXPECT_FALSE(alerts.shown().front().alert.informativeText.contains(QStringLiteral("note.txt")));
}

TEST_F(DropReceiverTest, CardsForAReplacedBoardAreDroppedWithTheirCopies)
{
    QImage image(3, 3, QImage::Format_RGB32);
    const QString file = path(QStringLiteral("x.png"));
    ASSERT_TRUE(image.save(file));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    std::optional<DropReceiver::Cards> cards;
    receiver->createCards(PasteboardSnapshot::take(data), [&](DropReceiver::Cards c) { cards = std::move(c); });
    // The board changes after the drop has started but before this thread handles any event, so
    // the finished result belongs to generation 1. The callback must still come, with an empty
    // list, or the caller would wait forever.
    generation = 2;
    QDeadlineTimer deadline(30000);
    while (!cards && !deadline.hasExpired()) {
        QThreadPool::globalInstance()->waitForDone(10);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(cards);
    EXPECT_TRUE(cards->empty());
    EXPECT_TRUE(QDir(media.folder).entryList(QDir::Files).isEmpty());
}

} // namespace
} // namespace quorvane::test
