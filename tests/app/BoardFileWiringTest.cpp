/*
 * Tests the adapters that connect board files to the application: the store switch, the progress
 * panel, the media caches and the file dialogs. BoardFileServicesTest launches an application over
 * a seeded store, then joins the first three adapters to BoardFileOperations, with a fixed path in
 * place of the dialogs. Saving and opening advance through pool threads, the event loop and the
 * manual scheduler, so its tests start an operation and call settle() before checking the outcome.
 * The BoardFileWiringTest cases use the store switch and the Qt dialogs directly.
 */
#include "AppTestSupport.h"
#include "support/SteppedWindowAnimator.h"

#include "app/BoardFileWiring.h"
#include "media/images/ImageCache.h"
#include "media/store/CardContentSource.h"
#include "media/thumbnails/StoreCardMediaLoader.h"
#include "models/QorCard.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "media/video/VideoFrameProvider.h"
#include "media/video/VideoPlaybackRegistry.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/StoreHost.h"
#include "platform/x11/WindowAnimator.h"
#include "support/FakeWindowSystem.h"
#include "viewmodels/boardfiles/BoardFileOperations.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "views/chrome/SaveProgressPresenter.h"
#include "windows/WindowManager.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>

namespace quorvane::test {
namespace {

class BoardFileWiringTest : public AppTest {};

TEST_F(BoardFileWiringTest, TheStoreSwitchClosesAndReopensThroughTheStoreHost)
{
    seedStore(storePath(), 2);
    Application& application = makeApp(true);
    application.launch();
    // Work queued on the manual scheduler during launch runs only when the test asks for it.
    scheduler.runPending();
    StoreHostBoardSwitcher switcher(application.storeHost());
    EXPECT_EQ(switcher.dataFolder(), QFileInfo(storePath()).absolutePath());

    ASSERT_TRUE(switcher.closeStore().ok());
    // The board has to let go of its context before the files beneath it are replaced.
    EXPECT_EQ(board->modelContext(), nullptr);
    // The load path replaces the store files while nothing holds them open.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(storePath() + suffix);
    // Five cards instead of the first two, so the count at the end shows whether the board
    // reloaded or kept its old cards.
    seedStore(storePath(), 5);

    ASSERT_TRUE(switcher.reopenStore().ok());
    // Compares pointers: the board must use the context of the container the host holds now, not
    // one from before the switch.
    EXPECT_EQ(board->modelContext(), application.storeHost().container()->mainContext());
    EXPECT_EQ(board->allCardsCache().size(), 5u);
}

// Save panels that answer with one fixed file.
class FixedBoardFilePanels final : public BoardFilePanels {
public:
    // Both panels give the same path and always a value, so a test can open what it has just
    // saved, but a cancelled panel cannot be played here.
    std::optional<QString> chooseSaveFile(const QString&, const QString&) override { return file; }
    std::optional<QString> chooseOpenFile(const QString&) override { return file; }
    QString file;
};

// The board files as the running application wires them: the store host, the
// window manager's progress panel and the media caches (own instances).
class BoardFileServicesTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        screens.list = {FakeScreenProvider::make(1, {0, 0, 1280, 800}, {0, 0, 1280, 770})};
        // Seeded before the launch, so the application starts on a board of two cards.
        seedStore(storePath(), 2);
        makeApp(true).launch();
        scheduler.runPending();
        WindowManagerDependencies deps;
        deps.defaults = defaults.get();
        deps.notifications = &center;
        deps.scheduler = &scheduler;
        deps.viewModel = board.get();
        deps.windowSystem = &windowSystem;
        deps.pointer = &pointer;
        deps.animator = &animator;
        deps.screens = &screens;
        manager = std::make_unique<WindowManager>(deps);
        ThumbnailCache::Config thumbnailConfig;
        thumbnailConfig.scheduler = &scheduler;
        thumbnailConfig.notifications = &center;
        thumbnails = std::make_unique<ThumbnailCache>(thumbnailConfig);
        videoFrames = std::make_unique<VideoFrameProvider>(playback);
        // The adapters take references to the manager, the caches and the application's store
        // host, so those have to exist by now.
        progress = std::make_unique<WindowManagerBoardProgress>(*manager);
        caches = std::make_unique<MediaBoardCacheControl>(*thumbnails, images, *videoFrames, playback);
        switcher = std::make_unique<StoreHostBoardSwitcher>(app->storeHost());
        runner = std::make_unique<ModalAlertRunner>(alerts);
        defaults->set(QStringLiteral("settings.enableBackup"), false);
        panels.file = path(QStringLiteral("saved.qor"));
        // Made last, because it refers to the board, the runner and all four services above.
        operations = std::make_unique<BoardFileOperations>(
            *board, *defaults, scheduler, *runner,
            BoardFileOperations::Services{*switcher, panels, *progress, *caches});
    }
    void TearDown() override
    {
        // Lets pool work end and delivers its queued results while operations still exists to
        // receive them. Only then are the operations and the window manager taken down.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        operations.reset();
        manager.reset();
        AppTest::TearDown();
    }

    bool settle()
    {
        // Real time, unlike the scheduler's: the loop gives up after 60 seconds and returns false.
        QDeadlineTimer deadline(60000);
        do {
            // The wait is kept to 50 ms so the event loop keeps turning, in case a worker or the
            // operation depends on an event.
            QThreadPool::globalInstance()->waitForDone(50);
            QCoreApplication::processEvents();
            // Manual time moves only here, so a callback due in 0.5 needs about five rounds. The
            // second event pass delivers what such callbacks post before the idle check.
            scheduler.advance(0.1);
            QCoreApplication::processEvents();
            // Both conditions are needed: the operation may be waiting on the scheduler with no
            // thread active, or a worker may still run after the operation reports itself done.
            if (!operations->isBusy() && QThreadPool::globalInstance()->activeThreadCount() == 0)
                return true;
        } while (!deadline.hasExpired());
        return false;
    }

    // An image decoded into the image cache's memory.
    ImageCardSource cachedImage()
    {
        // The picture has to be a real file, as the source passes only its path to the cache.
        const QString file = path(QStringLiteral("picture.png"));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(picture.save(file));
        ImageCardSource source;
        source.id = QUuid::createUuid();
        source.sourceFilePath = file;
        QFuture<QImage> decoded = images.imageAsync(source);
        QDeadlineTimer deadline(10000);
        while (!decoded.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents();
        // One more pass for events still queued when the future finished, before the cache is
        // asked for the picture.
        QCoreApplication::processEvents();
        EXPECT_FALSE(images.cachedImage(source).isNull());
        return source;
    }

    int runningProgress() { return manager->sheets().saveProgressPresenter().runningOperations(); }

    FakeWindowSystem windowSystem;
    FakePointerWatcher pointer;
    SteppedWindowAnimator animator{&scheduler};
    FakeScreenProvider screens;
    std::unique_ptr<WindowManager> manager;
    std::unique_ptr<ThumbnailCache> thumbnails;
    // This cache and the playback registry stay declared ahead of videoFrames and caches, which
    // are built on them and so are destroyed first.
    ImageCache images;
    VideoPlaybackRegistry playback;
    std::unique_ptr<VideoFrameProvider> videoFrames;
    std::unique_ptr<WindowManagerBoardProgress> progress;
    std::unique_ptr<MediaBoardCacheControl> caches;
    std::unique_ptr<StoreHostBoardSwitcher> switcher;
    std::unique_ptr<ModalAlertRunner> runner;
    FixedBoardFilePanels panels;
    std::unique_ptr<BoardFileOperations> operations;
};

TEST_F(BoardFileServicesTest, SaveAndOpenShowTheProgressPanelUntilTheyEnd)
{
    operations->saveAsData();
    // Checked before any event is processed: the panel must be counted as soon as the call
    // returns.
    EXPECT_EQ(runningProgress(), 1);
    EXPECT_NE(manager->sheets().saveProgressWindow(), nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(runningProgress(), 0);
    ASSERT_TRUE(QFile::exists(panels.file));

    // Takes the path directly, so the open panel plays no part here.
    operations->loadDataFromFile(panels.file);
    EXPECT_EQ(runningProgress(), 1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(runningProgress(), 0);
    EXPECT_TRUE(alerts.shown().empty());
    // The two seeded cards must survive the trip through the file.
    EXPECT_EQ(board->allCardsCache().size(), 2u);
}

TEST_F(BoardFileServicesTest, OpeningABoardEmptiesTheImageCacheAndFencesThumbnails)
{
    operations->saveAsData();
    ASSERT_TRUE(settle());
    // The image and the epoch are taken after the save has settled, so the changes checked below
    // come from the opening alone.
    const ImageCardSource image = cachedImage();
    const quint64 epoch = thumbnails->cacheEpoch();

    operations->loadDataFromFile(panels.file);
    ASSERT_TRUE(settle());
    // Thumbnail work started on the old board is dropped by its epoch.
    EXPECT_GT(thumbnails->cacheEpoch(), epoch);
    // The transition must also have ended, not just begun.
    EXPECT_FALSE(thumbnails->isStoreTransitioning());
    EXPECT_TRUE(images.cachedImage(image).isNull());
    EXPECT_TRUE(alerts.shown().empty());
}

// Waits for a thumbnail the way a card view does, through the running loop.
QImage drawnThumbnail(ThumbnailCache& cache, const QorCard& card, int maxPixel)
{
    QFuture<QImage> future = cache.thumbnailAsync(thumbnailCardInfo(card), maxPixel);
    QDeadlineTimer deadline(10000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // result() would block on an unfinished future. After the 10 second limit an empty image is
    // returned instead, and the caller's size check fails.
    return future.isFinished() ? future.result() : QImage();
}

TEST_F(BoardFileServicesTest, OpenWorksAfterImagesWereDrawnFromTheStore)
{
    // The 40 by 30 shape makes the scaled sizes checkable: a limit of 32 gives 32 by 24, and a
    // limit of 20 gives 20 by 15.
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && red.save(&buffer, "PNG"));
    auto card = QorCard::create(CardType::image, png);
    board->modelContext()->insert(card);
    ASSERT_TRUE(board->modelContext()->save().ok());
    // The card object is released before the opening, so its id is what finds it again on the new
    // board.
    const QUuid id = card->id();
    operations->saveAsData();
    ASSERT_TRUE(settle());

    // The card drawn from its store, and its bytes kept for a preview: both
    // as the running application holds them while the board is open.
    EXPECT_EQ(drawnThumbnail(*thumbnails, *card, 32).size(), QSize(32, 24));
    const CardContentSource preview = CardContentSource::fromCard(*card);
    ASSERT_TRUE(preview.read().ok());
    // Drops the test's own hold on the old board's card. The preview source is kept on purpose, to
    // see what becomes of it.
    card.reset();

    operations->loadDataFromFile(panels.file);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(alerts.shown().empty()) << alerts.shown().front().alert.informativeText.toStdString();
    // Two seeded cards and the one inserted above.
    ASSERT_EQ(board->allCardsCache().size(), 3u);
    std::shared_ptr<QorCard> opened;
    for (const auto& candidate : board->allCardsCache())
        if (candidate->id() == id)
            opened = candidate;
    ASSERT_TRUE(opened);
    // The opened board's cards draw from the new store.
    EXPECT_EQ(drawnThumbnail(*thumbnails, *opened, 20).size(), QSize(20, 15));
    // The same source could be read before the opening, so a failure now comes from the store
    // switch.
    EXPECT_FALSE(preview.read().ok()) << "a source of the closed store still reads it";
}

TEST_F(BoardFileServicesTest, ClearingForANewBoardForgetsImagesAndPlayback)
{
    const ImageCardSource image = cachedImage();
    const QUuid video = QUuid::createUuid();
    ASSERT_TRUE(playback.setLastPlaybackTime(video, 12.5));

    // Called directly, with no events processed afterwards, so both the image and the playback
    // time must be gone on return.
    caches->clearAll();
    EXPECT_TRUE(images.cachedImage(image).isNull());
    EXPECT_EQ(playback.lastPlaybackTime(video), std::nullopt);
}

// Answers the next modal board dialog with a typed name, or cancels it.
void answerNextBoardDialog(const QString& typedName)
{
    // Call this before the panel method, which blocks in the dialog's own event loop. The zero
    // timer fires inside that loop, when the dialog is already the active modal widget.
    QTimer::singleShot(0, [typedName] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        if (typedName.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(typedName);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own handling still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
}

TEST_F(BoardFileWiringTest, BoardDialogsAreModalInFrontAndCentred)
{
    for (const bool forSaving : {true, false}) {
        const std::unique_ptr<QFileDialog> dialog = FileDialogBoardPanels::makeDialog(forSaving, QStringLiteral("T"));
        EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
        EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(dialog->acceptMode(), forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Quorvane Board (*.qor)")});
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Integer centres can round by a pixel on each axis, so a distance of up to 2 still counts
        // as centred.
        EXPECT_LE((dialog->frameGeometry().center() - screen.center()).manhattanLength(), 2) << forSaving;
    }
}

TEST_F(BoardFileWiringTest, TheSavePanelAddsTheSuffixAndCancelChoosesNothing)
{
    FileDialogBoardPanels panels;
    answerNextBoardDialog(path(QStringLiteral("board")));
    const std::optional<QString> saved = panels.chooseSaveFile(path(QString()), QStringLiteral("Untitled.qor"));
    // Fatal, because the next line dereferences the result. The typed "board" has to come back as
    // "board.qor".
    ASSERT_TRUE(saved);
    EXPECT_EQ(QFileInfo(*saved).fileName(), QStringLiteral("board.qor"));

    answerNextBoardDialog(QString());
    EXPECT_FALSE(panels.chooseSaveFile(path(QString()), QStringLiteral("Untitled.qor")));
    answerNextBoardDialog(QString());
    EXPECT_FALSE(panels.chooseOpenFile(path(QString())));
}


// The save before an open proposes no name: the panel must open inside the
// folder, not one level up with the folder's name typed in.
TEST_F(BoardFileWiringTest, TheSavePanelOpensInTheFolderWithTheProposedNameOrNone)
{
    const QString folder = path(QStringLiteral("Quorvane"));
    ASSERT_TRUE(QDir().mkpath(folder));
    FileDialogBoardPanels panels;
    for (const QString& proposed : {QString(), QStringLiteral("Untitled.qor")}) {
        QString shownFolder;
        // Differs from both proposed names, so the test fails if the timer never finds a dialog.
        QString shownName = QStringLiteral("(no dialog)");
        // Fires while chooseSaveFile() is still blocking, so the captured locals are alive.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            shownFolder = dialog->directory().absolutePath();
            // The object name comes from Qt's own dialog form. Without that field the name reads
            // "(no field)" and the check below fails.
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            shownName = edit ? edit->text() : QStringLiteral("(no field)");
            dialog->reject();
        });
        EXPECT_FALSE(panels.chooseSaveFile(folder, proposed));
        EXPECT_EQ(shownFolder, QDir(folder).absolutePath()) << proposed.toStdString();
        EXPECT_EQ(shownName, proposed);
    }
}

} // namespace
} // namespace quorvane::test
