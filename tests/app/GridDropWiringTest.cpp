/*
 * Drops files on a real sidebar grid and checks where they end up: an image as a new card of the
 * board, a board file at the callback that opens boards. GridDropWiring links the grid to the
 * board, to the remote import owned by BoardImports, and to the sounds. The drop helper sends the
 * events, and waitFor lets workers and event loop run until the result is there. Sounds and opened
 * boards are recorded in the fixture instead of being carried out.
 */
#include "app/BoardImports.h"
#include "app/GridDropWiring.h"
#include "platform/system/SoundEffects.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "viewmodels/model/ViewModelFixture.h"
#include "views/grid/GridViewFixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QThreadPool>
#include <QUrl>

namespace quorvane::test {
namespace {

// The grid of the running application over a real board, the board's
// drop intake on workers and its remote import: a dropped file becomes a
// card of the board.
class GridDropWiringTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        QDir().mkpath(media.folder);
        storeCard(makeCard(QStringLiteral("first"), CardType::image, 20));
        storeCard(makeCard(QStringLiteral("second"), CardType::image, 10));
        // The board starts with these two cards in its sidebar, so the tests count from two.
        vm->refreshSidebarCards();

        runner = std::make_unique<ModalAlertRunner>(alerts);
        BoardImports::Services importServices;
        importServices.board = vm.get();
        importServices.alerts = runner.get();
        // A fixed generation, the same in both sets of services, means that the board never counts
        // as replaced during a drop.
        importServices.boardGeneration = [] { return quint64(1); };
        importServices.mediaFolder = [this] { return media.folder; };
        imports = std::make_unique<BoardImports>(importServices);

        GridDropWiring::Services services;
        services.board = vm.get();
        // The remote import belongs to imports, which must therefore be made before the wiring and
        // released after it.
        services.remote = &imports->remote();
        services.sounds = &dropSounds;
        services.boardGeneration = [] { return quint64(1); };
        services.mediaFolder = [this] { return media.folder; };
        services.openBoardFile = [this](const QString& file) { openedBoards << file; };
        wiring = std::make_unique<GridDropWiring>(services);

        SidebarGridView::Services gridServices;
        gridServices.environment = &environment;
        gridServices.actions = &actions;
        gridServices.sources = &sources;
        gridServices.scheduler = &scheduler;
        gridServices.notifications = &notifications;
        gridServices.defaults = defaults.get();
        grid = std::make_unique<SidebarGridView>(*vm, gridServices);
        grid->resize(370, 600);
        grid->show();
        grid->syncNow();
        wiring->attach(*grid);
    }

    void TearDown() override
    {
        // Workers finish and their posted events are delivered while the grid, the wiring and the
        // imports still exist; only then are these released, users before what they use.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        grid.reset();
        wiring.reset();
        imports.reset();
        ViewModelTest::TearDown();
    }

    // Sends enter and drop to the viewport, in whose coordinates the point is given. The ASSERT
    // lines leave only this helper: after a refused enter the test is marked failed, but its body
    // goes on.
    void drop(QMimeData& data, QPoint at)
    {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropEvent(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &dropEvent);
        ASSERT_TRUE(dropEvent.isAccepted());
        EXPECT_EQ(dropEvent.dropAction(), Qt::CopyAction);
    }

    // Shares the time between the workers, up to 10 ms a round, and the event loop that delivers
    // their results. It gives up silently after 30 seconds, so callers check the condition again
    // afterwards.
    void waitFor(const std::function<bool()>& done)
    {
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired()) {
            QThreadPool::globalInstance()->waitForDone(10);
            QCoreApplication::processEvents();
        }
    }

    std::unique_ptr<ModalAlertRunner> runner;
    std::unique_ptr<BoardImports> imports;
    std::unique_ptr<GridDropWiring> wiring;
    RecordingSoundEffects dropSounds;
    RecordingEnvironment environment;
    RecordingCardActions actions;
    ScriptedCardSources sources;
    std::unique_ptr<SidebarGridView> grid;
    QStringList openedBoards;
};

TEST_F(GridDropWiringTest, ADroppedImageFileBecomesACardOfTheBoard)
{
    const QString file = path(QStringLiteral("dropped.png"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(file));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});

    drop(data, grid->cardRect(grid->displayCards().front()->id()).center().toPoint());
    // Checked before the event loop runs again: the placeholder has to appear within the drop
    // itself, while the file is still loading.
    ASSERT_TRUE(grid->placeholder());
    EXPECT_TRUE(grid->placeholder()->isLoading());
    waitFor([this] { return vm->sidebarCards().size() == 3; });

    ASSERT_EQ(vm->sidebarCards().size(), 3u);
    EXPECT_FALSE(grid->placeholder());
    // Comparing the whole list also catches a sound played twice.
    EXPECT_EQ(dropSounds.played, std::vector<SoundEffect>{SoundEffect::clipboardPaste});
    bool found = false;
    // The card is named after the file without its ending: dropped.png gives "dropped".
    for (const auto& card : vm->sidebarCards())
        found = found || card->name() == QStringLiteral("dropped");
    EXPECT_TRUE(found);
    // The card can show up before the import is marked as finished, so this needs a wait of its
    // own.
    waitFor([this] { return !vm->isImportingFiles(); });
    EXPECT_FALSE(vm->isImportingFiles());
}

TEST_F(GridDropWiringTest, ADroppedBoardFileGoesToTheBoardFiles)
{
    QMimeData data;
    // No such file is written: the test needs only its path, which has to reach the callback
    // unchanged.
    const QString board = path(QStringLiteral("Moodboard.qor"));
    data.setUrls({QUrl::fromLocalFile(board)});
    drop(data, QPoint(20, 20));
    // No waiting here, as the path is handed on during the drop.
    EXPECT_EQ(openedBoards, QStringList{board});
    EXPECT_EQ(vm->sidebarCards().size(), 2u);
}

} // namespace
} // namespace quorvane::test
