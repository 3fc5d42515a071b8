/*
 * Replaces the live board with one read from a board file, in a way that can be undone until the
 * new board is made final. The two entry points first settle unsaved changes, then executeLoad
 * unpacks and checks the file on a worker while the live board stays as it is. swapStagedBoard
 * then closes the store, swaps the folders, reopens the store and records the commit, in that
 * order, and goes back to the old board when one of these steps fails. Once loading has begun,
 * success and failure both end in finishLoad, which releases the operation taken by
 * beginOperation.
 */
#include "viewmodels/boardfiles/BoardFileOperations.h"

#include "platform/Log.h"
#include "platform/archive/BoardArchive.h"
#include "platform/archive/BoardSwap.h"
#include "platform/archive/CrashPoint.h"
#include "platform/archive/DurableFiles.h"
#include "platform/settings/Defaults.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/boardfiles/BoardFileServices.h"
#include "viewmodels/boardfiles/BoardWorker.h"
#include "viewmodels/boardfiles/StagedBoardCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace quorvane {

namespace {

// What the staging worker hands back. An empty error means that staged holds an unpacked, checked
// board; otherwise staged is default-made and must not be swapped in.
struct StagingOutcome {
    BoardArchive::StagedBoard staged;
    QString error;
};

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

} // namespace

// Opens a file picked in a panel, after asking about unsaved changes. When idle and with nothing
// to save it goes straight to the panel. defaultDirectory is only a hint for where the panels
// start.
void BoardFileOperations::loadData(std::optional<QString> defaultDirectory)
{
    // Asked once the running operation is over, of the board there is then.
    if (!isIdle()) {
        whenIdle(QStringLiteral("Open asks"), [this, defaultDirectory] { loadData(defaultDirectory); });
        return;
    }
    if (!m_board.needsSaveBeforeReplacing()) {
        openPanelAndLoad(defaultDirectory);
        return;
    }
    switch (askToSave(QStringLiteral("You have unsaved changes. Do you want to save them before loading another file?"))) {
    case Prompt::save: {
        // This path asks for a destination even if the board already has a file, unlike
        // loadDataFromFile, which leaves that to saveData. Cancelling the save panel gives up the
        // open as well, so the changes are not lost.
        const auto chosen = chooseSaveFile(
            preferredBoardFilePanelDirectory(defaultDirectory).value_or(QString()), QString());
        if (!chosen)
            return;
        // Only a board that was written lets another one replace it.
        saveToFile(*chosen, [this, defaultDirectory](bool ok) {
            if (ok)
                openPanelAndLoad(defaultDirectory);
        });
        return;
    }
    case Prompt::dontSave:
        openPanelAndLoad(defaultDirectory);
        return;
    case Prompt::cancel:
        return;
    }
}

// Nothing has been started when the panel shows, so cancelling it needs no cleanup and leaves the
// board alone.
void BoardFileOperations::openPanelAndLoad(std::optional<QString> defaultDirectory)
{
    const auto chosen = chooseOpenFile(preferredBoardFilePanelDirectory(defaultDirectory).value_or(QString()));
    if (chosen)
        executeLoad(*chosen);
}

void BoardFileOperations::loadDataFromFile(const QString& path)
{
    // Paths with another ending are ignored without an alert. The case does not matter: "Plan.QOR"
    // passes, while "plan.qor.zip" has the suffix "zip" and is dropped.
    if (QFileInfo(path).suffix().toLower() != QLatin1String("qor"))
        return;
    // A second start or a file manager asks at any moment: never under a
    // prompt or panel that is about to save or open this board.
    if (!isIdle()) {
        whenIdle(QStringLiteral("\"%1\" opens").arg(fileNameOf(path)), [this, path] { loadDataFromFile(path); });
        return;
    }
    if (!m_board.needsSaveBeforeReplacing()) {
        executeLoad(path);
        return;
    }
    const QString text = QStringLiteral("You have unsaved changes. Do you want to save them before loading \"%1\"?")
                             .arg(fileNameOf(path));
    switch (askToSave(text)) {
    case Prompt::save:
        // The load waits in the save's callback, and a save that fails or is given up reports
        // false, which keeps the current board open.
        saveData([this, path](bool ok) {
            if (ok)
                executeLoad(path);
        });
        return;
    case Prompt::dontSave:
        executeLoad(path);
        return;
    case Prompt::cancel:
        return;
    }
}

// Starts the load proper; unsaved changes must be settled by the caller, since nothing here asks
// about them. done gets false if the operation cannot begin, otherwise the result that finishLoad
// reports.
void BoardFileOperations::executeLoad(const QString& path, Done done)
{
    // The whole call is queued together with done, so the callback hears about the load itself and
    // not about the delay.
    if (m_busy) {
        whenIdle(QStringLiteral("\"%1\" opens").arg(fileNameOf(path)), [this, path, done] { executeLoad(path, done); });
        return;
    }
    if (!beginOperation(QStringLiteral("open the board file"))) {
        if (done)
            done(false);
        return;
    }
    m_board.setLoadProgress(0);
    m_board.setLoadStatusLabel(QStringLiteral("Preparing to open..."));
    m_board.setIsLoading(true);
    m_services.progress->show();

    const QString dataFolder = m_services.store->dataFolder();
    const QString liveMedia = QDir(dataFolder).filePath(QStringLiteral(".Quorvane_SUPPORT"));
    // Worker progress can arrive after the load has ended. The isLoading check drops such late
    // reports, which would otherwise overwrite the progress that finishLoad has reset.
    auto relay = BoardWorker::ProgressRelay::make(this, [this](double fraction, const QString& label) {
        if (!m_board.isLoading())
            return;
        m_board.setLoadProgress(fraction);
        m_board.setLoadStatusLabel(label);
    });
    // Unpack and check beside the live board; nothing of it is touched yet.
    BoardWorker::run<StagingOutcome>(
        this,
        [path, dataFolder, liveMedia, relay, quitting = m_quitting]() -> StagingOutcome {
            // Extraction fills the first nine tenths of the bar: a reported 0.5 shows as 0.45, and
            // a finished extraction as 0.9. The quitting flag is captured by value, so the worker
            // does not reach into this object for it.
            auto staged = BoardArchive::extractBoardFile(
                path, dataFolder,
                [relay](double fraction, const QString& label) {
                    // The swap comes after the extraction: keep a little room.
                    relay->report(0.9 * fraction, label);
                },
                {}, quitting.get());
            if (!staged.ok())
                return {{}, staged.errorString()};
            // A file can unpack well and still be no usable board, so the store and media are
            // checked before the live board is closed. If the check fails, the unpacked copy is
            // removed here, because no later step would know of it.
            auto checked = StagedBoardCheck::check(staged->storeFile, staged->mediaFolder, liveMedia,
                                                   staged->containsLegacyPalettes);
            if (!checked.ok()) {
                staged->remove();
                return {{}, checked.errorString()};
            }
            return {staged.value(), {}};
        },
        [this, path, done](StagingOutcome outcome) {
            // The live store is still open and its files are unchanged here, so a failure only
            // needs reporting, with no reopening or rollback.
            if (!outcome.error.isEmpty()) {
                finishLoad(path, outcome.error, done, BoardFileProblems::ofReading(outcome.error, path));
                return;
            }
            swapStagedBoard(path, outcome.staged, done);
        });
}

void BoardFileOperations::swapStagedBoard(const QString& path, const BoardArchive::StagedBoard& staged, Done done)
{
    // From here on the open replaces the board: results of work started on
    // the old one are dropped.
    m_services.caches->beginStoreTransition();
    ++m_generation;
    m_board.resetState();
    m_board.setLoadStatusLabel(QStringLiteral("Opening board..."));
    const QString dataFolder = m_services.store->dataFolder();

    // Ends a failed open when the old board's files are in place. A failed reopen is only logged,
    // so the alert still names the error that stopped the open.
    const auto reopenOld = [this](const QString& error, const QString& path, Done done, BoardFileProblem problem) {
        if (auto reopened = m_services.store->reopenStore(); !reopened.ok())
            logFailure(QStringLiteral("reopen the board"), reopened.errorString());
        finishLoad(path, error, done, problem);
    };
    // The swapped-in board cannot stay: it goes, and the previous one comes back.
    const auto rollBackToOld = [this, dataFolder, reopenOld](const QString& error, const QString& path, Done done,
                                                             BoardFileProblem problem) {
        (void)m_services.store->closeStore();
        // The store is closed first because its files are about to be moved. The folders change on
        // a worker, and reopenOld runs only after that. It runs even if the rollback failed, so
        // that the load still ends and done is called.
        BoardWorker::run<Result<void>>(
            this, [dataFolder]() { return BoardSwap::rollBack(dataFolder); },
            [path, done, error, problem, reopenOld](Result<void> back) {
                if (!back.ok())
                    logFailure(QStringLiteral("put the previous board back"), back.errorString());
                reopenOld(error, path, done, problem);
            });
    };
    // Without a closed store the folders must not be swapped. The staged copy is deleted in the
    // background, and the old board is reopened because the close may have got part of the way.
    if (auto closed = m_services.store->closeStore(); !closed.ok()) {
        BoardWorker::run<bool>(
            this, [staged]() { staged.remove(); return true; }, [](bool) {});
        reopenOld(closed.errorString(), path, done, BoardFileProblem::inUse);
        return;
    }
    BoardWorker::run<Result<void>>(
        this, [folder = staged.folder, dataFolder]() { return BoardSwap::swapIn(folder, dataFolder); },
        [this, path, done, dataFolder, reopenOld, rollBackToOld](Result<void> swapped) {
            if (!swapped.ok()) {
                // The swap has put the old board back already.
                reopenOld(swapped.errorString(), path, done, BoardFileProblems::ofWriting(swapped.errorString()));
                return;
            }
            // Opening the swapped-in store is the last test of the new board. The previous board
            // is still kept at this point, so a failure can be rolled back.
            if (auto reopened = m_services.store->reopenStore(); !reopened.ok()) {
                rollBackToOld(QStringLiteral("the opened board could not be used: %1").arg(reopened.errorString()),
                              path, done, BoardFileProblem::damaged);
                return;
            }
            const QString boardFile = QFileInfo(path).absoluteFilePath();
            BoardWorker::run<Result<void>>(
                this,
                [dataFolder, boardFile]() {
                    CrashPoint::reach(QStringLiteral("swap-opened"));
                    // The file's name is kept with the swap: a crash from here on
                    // keeps the new board and remembers where it came from.
                    auto marked = BoardSwap::markCommitted(dataFolder, boardFile);
                    if (marked.ok())
                        CrashPoint::reach(QStringLiteral("swap-committed"));
                    return marked;
                },
                [this, path, done, dataFolder, rollBackToOld](Result<void> marked) {
                    if (!marked.ok()) {
                        // Without the record the new board could not survive a
                        // crash with its name: give the old one back instead.
                        const QString error =
                            QStringLiteral("the opened board could not be made final: %1").arg(marked.errorString());
                        rollBackToOld(error, path, done, BoardFileProblems::ofWriting(error));
                        return;
                    }
                    // finishLoad comes first because it sets the current file, which the sync
                    // below then has to write. If the sync fails, the early return keeps both the
                    // commit record and the previous board's files, though the load itself has
                    // succeeded.
                    finishLoad(path, QString(), done);
                    // The record goes only once the settings hold the file.
                    if (auto synced = m_defaults.sync(); !synced.ok()) {
                        logFailure(QStringLiteral("remember the opened board file"), synced.errorString());
                        return;
                    }
                    CrashPoint::reach(QStringLiteral("swap-file-remembered"));
                    // Returns the folder of the previous board that is left to delete, or an empty
                    // string if there is none.
                    const QString oldBoard = BoardSwap::finishCommit(dataFolder);
                    // The previous board is gone for good: no need to wait for its files.
                    if (!oldBoard.isEmpty()) {
                        BoardWorker::run<bool>(
                            this, [oldBoard, quitting = m_quitting]() {
                                // Left for the next launch when the application quits meanwhile.
                                DurableFiles::removeTree(oldBoard, quitting.get());
                                return true;
                            },
                            [](bool) {});
                    }
                });
        });
}

// An empty error means success. The caller may pass a more exact cause in problem; if it is none,
// the cause is worked out from the error text.
void BoardFileOperations::finishLoad(const QString& path, const QString& error, Done done, BoardFileProblem problem)
{
    if (error.isEmpty()) {
        m_board.setCurrentFileURL(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        m_board.setHasUnsavedChanges(false);
        // The board now equals its file, so the present change count is recorded as the one the
        // file holds. This must follow the loading, or changes counted meanwhile would seem
        // unsaved.
        m_board.boardFileHolds(m_board.boardChangeCount());
        logInfo(QStringLiteral("Successfully restored snapshot from: %1").arg(path));
    } else {
        logFailure(QStringLiteral("load board file"), error);
        if (problem == BoardFileProblem::none)
            problem = BoardFileProblems::ofReading(error, path);
        QString text = BoardFileProblems::openText(problem, fileNameOf(path));
        // Details come back empty when they would show the data folder, and the alert then has no
        // details line.
        if (const QString details = BoardFileProblems::details(error, path, m_services.store->dataFolder());
            !details.isEmpty())
            text += QStringLiteral("\n\nDetails: %1").arg(details);
        showError(QStringLiteral("Failed to Load Board"), text);
    }
    // Worked out now because error is a reference that may be gone when the delayed lambda runs.
    const bool ok = error.isEmpty();
    lingerThen([this, ok, done] {
        m_services.caches->endStoreTransition();
        m_board.setIsLoading(false);
        m_services.progress->hide();
        m_board.setLoadProgress(0);
        // The operation ends before done is called, so the callback can start another one without
        // finding this one still running.
        endOperation();
        if (done)
            done(ok);
    });
}

} // namespace quorvane
