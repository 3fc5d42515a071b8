#include "AppTestSupport.h"

#include "app/BoardFileWiring.h"
#include "platform/store/StoreHost.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

namespace quorvane::test {
namespace {

class BoardFileWiringTest : public AppTest {};

TEST_F(BoardFileWiringTest, TheStoreSwitchClosesAndReopensThroughTheStoreHost)
{
    seedStore(storePath(), 2);
    Application& application = makeApp(true);
    application.launch();
    scheduler.runPending();
    StoreHostBoardSwitcher switcher(application.storeHost());
    EXPECT_EQ(switcher.dataFolder(), QFileInfo(storePath()).absolutePath());

    ASSERT_TRUE(switcher.closeStore().ok());
    EXPECT_EQ(board->modelContext(), nullptr);
    // The load path replaces the store files while nothing holds them open.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(storePath() + suffix);
    seedStore(storePath(), 5);

    ASSERT_TRUE(switcher.reopenStore().ok());
    EXPECT_EQ(board->modelContext(), application.storeHost().mainContext());
    EXPECT_EQ(board->allCardsCache().size(), 5u);
}


// Answers the next modal board dialog with a typed name, or cancels it.
void answerNextBoardDialog(const QString& typedName)
{
    QTimer::singleShot(0, [typedName] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        if (typedName.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(typedName);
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
        EXPECT_LE((dialog->frameGeometry().center() - screen.center()).manhattanLength(), 2) << forSaving;
    }
}

TEST_F(BoardFileWiringTest, TheSavePanelAddsTheSuffixAndCancelChoosesNothing)
{
    FileDialogBoardPanels panels;
    answerNextBoardDialog(path(QStringLiteral("board")));
    const std::optional<QString> saved = panels.chooseSaveFile(path(QString()), QStringLiteral("Untitled.qor"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(QFileInfo(*saved).fileName(), QStringLiteral("board.qor"));

    answerNextBoardDialog(QString());
    EXPECT_FALSE(panels.chooseSaveFile(path(QString()), QStringLiteral("Untitled.qor")));
    answerNextBoardDialog(QString());
    EXPECT_FALSE(panels.chooseOpenFile(path(QString())));
}

} // namespace
} // namespace quorvane::test
