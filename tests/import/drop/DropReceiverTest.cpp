#include "import/DropReceiver.h"
#include "import/RemoteImport.h"
#include "import/remote/ScriptedHttpServer.h"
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
        ViewModelTest::SetUp();
        ASSERT_TRUE(server.listen());
        runner = std::make_unique<ModalAlertRunner>(alerts);
        remote = std::make_unique<RemoteImport>(
            *vm, *runner, [this] { return generation; }, [this] { return media.folder; },
            [](const QUrl&, std::function<void(std::optional<RemoteImport::ImagePayload>)> done) { done(std::nullopt); },
            &scheduler);
        receiver = std::make_unique<DropReceiver>(*remote, [this] { return generation; }, [this] { return media.folder; });
    }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        receiver.reset();
        remote.reset();
        ViewModelTest::TearDown();
    }
    std::optional<DropReceiver::Cards> receive(const QMimeData& data)
    {
        std::optional<DropReceiver::Cards> cards;
        receiver->createCards(PasteboardSnapshot::take(data), [&](DropReceiver::Cards c) { cards = std::move(c); });
        QDeadlineTimer deadline(30000);
        while (!cards && !deadline.hasExpired()) {
            QThreadPool::globalInstance()->waitForDone(10);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return cards;
    }

    ScriptedHttpServer server;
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
    EXPECT_EQ(cards->front()->content(), jpeg);
    EXPECT_EQ(cards->front()->sourceURLString(), server.url("/photo.jpg"));
    EXPECT_EQ(cards->front()->sourceFileName(), QStringLiteral("photo.jpg"));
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
