#include "viewmodels/boardfiles/BoardFileOperations.h"

#include "models/CardMediaNames.h"
#include "platform/Log.h"
#include "platform/archive/BoardArchive.h"
#include "platform/archive/BoardLeftovers.h"
#include "platform/archive/DurableFiles.h"
#include "platform/settings/DefaultDataFolderStore.h"
#include "platform/settings/Defaults.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/boardfiles/BoardFileServices.h"
#include "viewmodels/boardfiles/BoardWorker.h"
#include "viewmodels/folders/ModalAlertRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

const QString kEnableBackupKey = QStringLiteral("settings.enableBackup");

// The backup copy of a board file about to be overwritten: "backup/<name>"
// in the default data folder, made under a temporary name and renamed, so
// that the previous backup stays until the new one is complete.
Result<void> makeBackupCopy(const QString& destination, const QString& dataFolder)
{
    const QFileInfo target(destination);
    if (!target.exists())
        return success();
    const QString backupFolder = QDir(dataFolder).filePath(QStringLiteral("backup"));
    // Saving into the backup folder itself must not back the file up onto itself.
    if (QFileInfo(target.absolutePath()).canonicalFilePath() == QFileInfo(backupFolder).canonicalFilePath())
        return success();
    if (!QDir().mkpath(backupFolder))
        return failure(QStringLiteral("cannot create \"%1\"").arg(backupFolder));
    BoardLeftovers::removeBackupTemporaries(backupFolder);
    const QString backup = backupFolder + QLatin1Char('/') + target.fileName();
    // A save cut short after its backup leaves the backup as the board file's
    // own link: there is nothing to copy, and a rename between two links of
    // one file would do nothing and leave the temporary name behind.
    struct stat board {};
    struct stat previous {};
    if (::stat(DurableFiles::native(destination).constData(), &board) == 0
        && ::stat(DurableFiles::native(backup).constData(), &previous) == 0 && board.st_dev == previous.st_dev
        && board.st_ino == previous.st_ino)
        return success();
    const QString temporary = backupFolder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".backup-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString source = target.canonicalFilePath();
    // The board file is only ever replaced by rename, so a link keeps the old bytes.
    if (::link(DurableFiles::native(source).constData(), DurableFiles::native(temporary).constData()) != 0
        && !QFile::copy(source, temporary))
        return failure(QStringLiteral("cannot copy \"%1\" into \"%2\"").arg(source, backupFolder));
    if (auto renamed = DurableFiles::durableRename(temporary, backup); !renamed.ok()) {
        QFile::remove(temporary);
        return renamed;
    }
    return success();
}

QString displayName(const QString& path) { return QFileInfo(path).fileName(); }

} // namespace

BoardFileOperations::BoardFileOperations(QuorvaneViewModel& board, Defaults& defaults, Scheduler& scheduler,
                                         ModalAlertRunner& alerts, const Services& services, QObject* parent)
    : QObject(parent)
    , m_board(board)
    , m_defaults(defaults)
    , m_scheduler(scheduler)
    , m_alerts(alerts)
    , m_services{&services.store, &services.panels, &services.progress, &services.caches}
{
}

void BoardFileOperations::whenBoardSettled(std::function<void()> add)
{
    // One started by a request that waited keeps its place before the next.
    if (isIdle() && (m_waiting.empty() || m_runningWaiting)) {
        add();
        return;
    }
    whenIdle(QStringLiteral("the cards are added"), std::move(add));
}

BoardFileOperations::~BoardFileOperations()
{
    m_quitting->store(true);
    for (TimerId id : m_timers)
        m_scheduler.cancel(id);
}

namespace {
struct Asking {
    explicit Asking(int& depth) : depth(depth) { ++depth; }
    ~Asking() { --depth; }
    int& depth;
};
} // namespace

BoardFileOperations::Prompt BoardFileOperations::askToSave(const QString& informativeText)
{
    AlertDescription alert;
    alert.style = AlertDescription::Style::warning;
    alert.messageText = QStringLiteral("Save Changes?");
    alert.informativeText = informativeText;
    alert.buttons = {QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")};
    AlertResponse response;
    {
        const Asking asking(m_asking);
        response = m_alerts.presentModalAlert(alert);
    }
    runWaiting();
    // A dismissed or refused alert (-1) is a Cancel, never a "Don't Save".
    if (response.isButton(0))
        return Prompt::save;
    if (response.isButton(1))
        return Prompt::dontSave;
    return Prompt::cancel;
}

void BoardFileOperations::showError(const QString& title, const QString& text)
{
    AlertDescription alert;
    alert.style = AlertDescription::Style::critical;
    alert.messageText = title;
    alert.informativeText = text;
    alert.buttons = {QStringLiteral("OK")};
    (void)m_alerts.presentModalAlert(alert);
}

bool BoardFileOperations::beginOperation(const QString& what)
{
    if (m_busy) {
        logFailure(what, QStringLiteral("another board file operation is still running"));
        return false;
    }
    m_busy = true;
    return true;
}

void BoardFileOperations::endOperation()
{
    m_busy = false;
    emit operationFinished();
    runWaiting();
}

std::optional<QString> BoardFileOperations::chooseSaveFile(const QString& startFolder, const QString& proposedName)
{
    std::optional<QString> chosen;
    {
        const Asking asking(m_asking);
        chosen = m_services.panels->chooseSaveFile(startFolder, proposedName);
    }
    runWaiting();
    return chosen;
}

std::optional<QString> BoardFileOperations::chooseOpenFile(const QString& startFolder)
{
    std::optional<QString> chosen;
    {
        const Asking asking(m_asking);
        chosen = m_services.panels->chooseOpenFile(startFolder);
    }
    runWaiting();
    return chosen;
}

void BoardFileOperations::whenIdle(const QString& what, std::function<void()> request)
{
    logInfo(QStringLiteral("Another board file operation is under way: %1 when it ends").arg(what));
    m_waiting.push_back(std::move(request));
    runWaiting();
}

void BoardFileOperations::runWaiting()
{
    if (m_waiting.empty() || m_waitingScheduled)
        return;
    // On a clean stack: the caller may still be finishing the operation
    // (its completion runs after endOperation) or be inside a panel.
    m_waitingScheduled = true;
    QPointer<BoardFileOperations> guard(this);
    m_timers.push_back(m_scheduler.scheduleOnce(0, [guard] {
        if (!guard)
            return;
        guard->m_waitingScheduled = false;
        if (!guard->isIdle() || guard->m_waiting.empty())
            return;
        std::function<void()> next = std::move(guard->m_waiting.front());
        guard->m_waiting.pop_front();
        guard->m_runningWaiting = true;
        next();
        if (!guard)
            return;
        guard->m_runningWaiting = false;
        guard->runWaiting();
    }));
}

void BoardFileOperations::lingerThen(std::function<void()> fn)
{
    QPointer<BoardFileOperations> guard(this);
    m_timers.push_back(m_scheduler.scheduleOnce(progressLingerSeconds, [guard, fn = std::move(fn)] {
        if (guard)
            fn();
    }));
}

std::optional<QString> BoardFileOperations::preferredBoardFilePanelDirectory(
    const std::optional<QString>& defaultDirectory) const
{
    const auto isFolder = [](const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); };
    if (const auto persisted = DefaultDataFolderStore(m_defaults).loadPersistedDefaultFolderURL();
        persisted && isFolder(*persisted))
        return persisted;
    if (defaultDirectory && isFolder(*defaultDirectory))
        return defaultDirectory;
    if (const auto current = m_board.currentFileURL(); current && current->isLocalFile()) {
        const QString folder = QFileInfo(current->toLocalFile()).absolutePath();
        if (isFolder(folder))
            return folder;
    }
    return std::nullopt;
}

// ---- Save -------------------------------------------------------------------

void BoardFileOperations::saveData(Done done)
{
    // Save pressed again while the board is being written: the edits made
    // since must reach the file too, so it runs once this write is over.
    if (m_busy && m_board.isSaving()) {
        logInfo(QStringLiteral("A save is running; the board is saved again when it ends"));
        m_queuedSaves.push_back(std::move(done));
        return;
    }
    // While another board is being opened or the board cleared, the file is
    // the one the board has once that is over: never the file of the board
    // that was being replaced.
    if (!isIdle()) {
        whenIdle(QStringLiteral("the board is saved"), [this, done] { saveData(done); });
        return;
    }
    const auto current = m_board.currentFileURL();
    if (current && current->isLocalFile())
        saveToFile(current->toLocalFile(), std::move(done));
    else
        saveAsData(std::nullopt, std::move(done));
}

void BoardFileOperations::saveAsData(std::optional<QString> defaultDirectory, Done done)
{
    if (!isIdle()) {
        whenIdle(QStringLiteral("the Save Board panel opens"),
                 [this, defaultDirectory, done] { saveAsData(defaultDirectory, done); });
        return;
    }
    const auto current = m_board.currentFileURL();
    const QString proposed = current ? QFileInfo(current->toLocalFile()).completeBaseName() : m_board.currentFileName();
    const auto chosen = chooseSaveFile(preferredBoardFilePanelDirectory(defaultDirectory).value_or(QString()),
                                                          proposed + QStringLiteral(".qor"));
    if (!chosen) {
        if (done)
            done(false);
        return;
    }
    saveToFile(*chosen, std::move(done));
}

void BoardFileOperations::saveToFile(const QString& path, Done done)
{
    if (m_busy) {
        whenIdle(QStringLiteral("the board is saved to \"%1\"").arg(displayName(path)),
                 [this, path, done] { saveToFile(path, done); });
        return;
    }
    if (!beginOperation(QStringLiteral("save the board"))) {
        if (done)
            done(false);
        return;
    }
    startSave(path, std::move(done));
}

void BoardFileOperations::startSave(const QString& path, Done done)
{
    m_board.updateCanvasMetadata();
    m_board.setSaveProgress(0);
    m_board.setSaveStatusLabel(QStringLiteral("Preparing to save..."));
    m_board.setIsSaving(true);
    m_services.progress->show();

    const bool wasDirty = m_board.hasUnsavedChanges();
    // The file is written from the store: edits not in it would be missing.
    if (!m_board.saveNow()) {
        finishSave(path, failure(QStringLiteral("the board's changes could not be written to its store")),
                   [this, wasDirty, done](bool ok) {
                       m_board.setHasUnsavedChanges(m_board.hasUnsavedChanges() || wasDirty);
                       if (done)
                           done(ok);
                   });
        return;
    }

    // The file holds the board as it is now, not edits made while it is written.
    const quint64 changeCount = m_board.boardChangeCount();
    BoardArchive::WriteSources sources;
    const QString dataFolder = m_services.store->dataFolder();
    sources.storeFile = QDir(dataFolder).filePath(QStringLiteral("Quorvane.store"));
    sources.mediaFolder = QDir(dataFolder).filePath(QStringLiteral(".Quorvane_SUPPORT"));
    sources.stagingParent = dataFolder;
    sources.namedMedia = [](const QString& storeCopy) -> Result<QSet<QString>> {
        auto named = CardMediaNames::read(storeCopy);
        if (!named.ok())
            return named.error();
        return std::move(named.value().fileNames);
    };
    std::optional<QString> backupFolder;
    if (m_defaults.boolValue(kEnableBackupKey)) {
        if (const auto folder = DefaultDataFolderStore(m_defaults).loadPersistedDefaultFolderURL();
            folder && !folder->isEmpty())
            backupFolder = *folder;
    }
    auto relay = BoardWorker::ProgressRelay::make(this, [this](double fraction, const QString& label) {
        if (!m_board.isSaving())
            return;
        m_board.setSaveProgress(fraction);
        m_board.setSaveStatusLabel(label);
    });
    BoardWorker::run<Result<void>>(
        this,
        [sources, path, backupFolder, relay]() -> Result<void> {
            const QString boardFolder = QFileInfo(path).absolutePath();
            // A save killed from here on leaves a partial file there: the
            // launch finds the folder in the record and cleans it.
            if (auto recorded = BoardLeftovers::recordSaveFolder(sources.stagingParent, boardFolder); !recorded.ok())
                logFailure(QStringLiteral("record the folder of the save"), recorded.errorString());
            // Writes of this folder that a crash cut short.
            BoardLeftovers::removePartialBoardFiles(boardFolder);
            if (backupFolder) {
                if (auto backedUp = makeBackupCopy(path, *backupFolder); !backedUp.ok())
                    logFailure(QStringLiteral("access default data folder bookmark"), backedUp.errorString());
            }
            auto written = BoardArchive::writeBoardFile(sources, path, [relay](double fraction, const QString& label) {
                relay->report(fraction, label);
            });
            BoardLeftovers::forgetSaveFolder(sources.stagingParent);
            return written;
        },
        [this, path, wasDirty, changeCount, done](Result<void> written) {
            if (written.ok())
                m_board.boardFileHolds(changeCount);
            finishSave(path, written, [this, wasDirty, done](bool ok) {
                if (!ok)
                    m_board.setHasUnsavedChanges(m_board.hasUnsavedChanges() || wasDirty);
                if (done)
                    done(ok);
            });
        });
}

void BoardFileOperations::finishSave(const QString& path, const Result<void>& written, Done done)
{
    if (written.ok()) {
        m_board.setCurrentFileURL(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        logInfo(QStringLiteral("Successfully saved snapshot to: %1").arg(path));
    } else {
        logFailure(QStringLiteral("create snapshot"), written.errorString());
        QString text = BoardFileProblems::saveText(BoardFileProblems::ofWriting(written.errorString()), displayName(path))
            + QStringLiteral(" Your board was not changed.");
        if (const QString details =
                BoardFileProblems::details(written.errorString(), path, m_services.store->dataFolder());
            !details.isEmpty())
            text += QStringLiteral("\n\nDetails: %1").arg(details);
        showError(QStringLiteral("Failed to Save Board"), text);
    }
    const bool ok = written.ok();
    lingerThen([this, ok, done] {
        m_board.setIsSaving(false);
        m_services.progress->hide();
        m_board.setSaveProgress(0);
        endOperation();
        std::vector<Done> queued;
        queued.swap(m_queuedSaves);
        if (done)
            done(ok);
        if (queued.empty())
            return;
        // After a failed write the person has its message; after another
        // operation began meanwhile the save is no longer the one asked for.
        if (!ok || m_busy) {
            for (const Done& waiting : queued) {
                if (waiting)
                    waiting(false);
            }
            return;
        }
        saveData([queued](bool saved) {
            for (const Done& waiting : queued) {
                if (waiting)
                    waiting(saved);
            }
        });
    });
}

} // namespace quorvane
