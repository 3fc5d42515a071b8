/*
 * Tests how clipboard content and chosen files become cards, using the view model fixture, the
 * importer and a scripted file chooser. Both pasteFromClipboard() and addFiles() return whether
 * there was something to take. Image bytes on the clipboard need one pass of the event loop to
 * become a card, while files go through the importer, so those tests call waitForImport() before
 * counting cards.
 */
#include "app/BoardImports.h"
#include "import/FileImporter.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "viewmodels/model/ViewModelFixture.h"
#include "views/chrome/AddFilesCommand.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QThreadPool>

namespace quorvane::test {
namespace {

// Encodes a plain picture in memory. Callers pass unequal sides, so a swapped width and height
// would show.
QByteArray importsTestPng(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class ScriptedImportsChooser final : public FileChooser {
public:
    std::optional<QList<QUrl>> chooseFiles(QWidget*, const QStringList& filters) override
    {
        ++calls;
        lastFilters = filters;
        return answer;
    }
    // Left unset, it plays a cancelled chooser.
    std::optional<QList<QUrl>> answer;
    int calls = 0;
    QStringList lastFilters;
};

class BoardImportsTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, as the services below are built on it.
        ViewModelTest::SetUp();
        QDir().mkpath(media.folder);
        runner = std::make_unique<ModalAlertRunner>(alerts);
        BoardImports::Services services;
        services.board = vm.get();
        services.alerts = runner.get();
        // The same value on every call, so the board's generation never changes during a test.
        services.boardGeneration = [] { return quint64(3); };
        services.mediaFolder = [this] { return media.folder; };
        services.chooser = &chooser;
        imports = std::make_unique<BoardImports>(services);
    }
    void TearDown() override
    {
        // Workers finish and their queued results are delivered while imports still exists.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        imports.reset();
        // The clipboard is shared by the whole process, so its content would reach the next test.
        QGuiApplication::clipboard()->clear();
        ViewModelTest::TearDown();
    }
    void waitForImport()
    {
        // Counts only signals sent from here on, so call this right after starting an import, with
        // no events processed in between. A timeout is not reported here; the caller's card count
        // has to catch it.
        QSignalSpy finished(&imports->importer(), &FileImporter::importFinished);
        QDeadlineTimer deadline(30000);
        while (finished.isEmpty() && !deadline.hasExpired()) {
            QThreadPool::globalInstance()->waitForDone(10);
            QCoreApplication::processEvents();
        }
    }

    ScriptedImportsChooser chooser;
    std::unique_ptr<ModalAlertRunner> runner;
    std::unique_ptr<BoardImports> imports;
};

TEST_F(BoardImportsTest, AnImageOnTheSystemClipboardBecomesOneCard)
{
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), importsTestPng(24, 12));
    // The clipboard takes ownership of the data, so the test must not delete it.
    QGuiApplication::clipboard()->setMimeData(data);

    ASSERT_TRUE(imports->pasteFromClipboard());
    QCoreApplication::processEvents();
    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    EXPECT_EQ(vm->allCardsCache().front()->width(), 24);
    EXPECT_EQ(vm->allCardsCache().front()->height(), 12);
}

TEST_F(BoardImportsTest, AnEmptyClipboardPastesNothing)
{
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(imports->pasteFromClipboard());
    EXPECT_TRUE(vm->allCardsCache().empty());
}

TEST_F(BoardImportsTest, AddFilesImportsTheChosenFilesAndACancelAddsNothing)
{
    // No answer is set yet, so this is the cancelled case: the chooser is asked once, and no card
    // or sound follows.
    EXPECT_FALSE(imports->addFiles());
    EXPECT_EQ(chooser.calls, 1);
    EXPECT_TRUE(vm->allCardsCache().empty());
    EXPECT_TRUE(sounds.played.empty());

    QFile file(path(QStringLiteral("chosen.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(importsTestPng(9, 4));
    // Closing flushes the bytes to disk before the importer reads the file.
    file.close();
    chooser.answer = QList<QUrl>{QUrl::fromLocalFile(file.fileName())};
    ASSERT_TRUE(imports->addFiles());
    EXPECT_FALSE(chooser.lastFilters.isEmpty());
    waitForImport();
    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    EXPECT_EQ(vm->allCardsCache().front()->width(), 9);
    // Chosen files make their cards with the sound that paste and drop make.
    EXPECT_EQ(sounds.played, std::vector<SoundEffect>{SoundEffect::cardCreated});
}

TEST_F(BoardImportsTest, AWebmBecomesAVideoCardThroughAddFilesAndPaste)
{
    const QString clip = path(QStringLiteral("clip.webm"));
    // Needs an ffmpeg with the libvpx encoder on the path. The clip is 64 by 32 and lasts 0.2
    // seconds at 10 frames a second, so about two frames.
    QProcess ffmpeg;
    // Puts the error output into readAll(), which the assertion prints on failure.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                            QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("testsrc=size=64x32:duration=0.2:rate=10"),
                                            QStringLiteral("-c:v"), QStringLiteral("libvpx"), clip});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << ffmpeg.readAll().toStdString();

    chooser.answer = QList<QUrl>{QUrl::fromLocalFile(clip)};
    ASSERT_TRUE(imports->addFiles());
    EXPECT_TRUE(chooser.lastFilters.first().contains(QStringLiteral("*.webm")));
    // The first import has to end before the paste starts, or the second wait could take the first
    // one's signal for its own.
    waitForImport();

    auto* data = new QMimeData;
    // The clipboard holds a file address rather than image bytes, so this paste needs
    // waitForImport() too.
    data->setUrls({QUrl::fromLocalFile(clip)});
    QGuiApplication::clipboard()->setMimeData(data);
    ASSERT_TRUE(imports->pasteFromClipboard());
    waitForImport();

    const auto cards = vm->allCardsCache();
    // The same clip brought in twice makes two cards; the second is not merged into the first.
    ASSERT_EQ(cards.size(), 2u);
    for (const auto& card : cards) {
        EXPECT_EQ(card->type(), CardType::video);
        EXPECT_EQ(QSizeF(card->width(), card->height()), QSizeF(64, 32)) << "sized from the stream, not the fallback";
        ASSERT_TRUE(card->sourceFilePath());
        // The card must point to a file in the media folder, not to the original clip.
        EXPECT_TRUE(card->sourceFilePath()->startsWith(media.folder));
        EXPECT_TRUE(QFile::exists(*card->sourceFilePath()));
    }
}

} // namespace
} // namespace quorvane::test
