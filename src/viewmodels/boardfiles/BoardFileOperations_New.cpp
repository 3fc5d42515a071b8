#include "viewmodels/boardfiles/BoardFileOperations.h"

#include "models/BoardPreferences.h"
#include "models/ExplorerFolder.h"
#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/archive/CrashPoint.h"
#include "platform/archive/DurableFiles.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContext.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/boardfiles/BoardFileServices.h"
#include "viewmodels/boardfiles/BoardWorker.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

// Deletes the files that lie directly in the media folder and are regular
// files; anything else a card names (a file imported in place, a link) stays.
void deleteManagedFiles(const QStringList& paths, const QString& mediaFolder)
{
    const QString base = QFileInfo(mediaFolder).canonicalFilePath();
    if (base.isEmpty())
        return;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (QFileInfo(info.absolutePath()).canonicalFilePath() != base)
            continue;
        struct stat st {};
        if (::lstat(DurableFiles::native(info.absoluteFilePath()).constData(), &st) == 0 && S_ISREG(st.st_mode))
            (void)::unlink(DurableFiles::native(info.absoluteFilePath()).constData());
    }
}

} // namespace

struct BoardFileOperations::WipedBoard {
    std::vector<std::shared_ptr<QorCard>> cards;
    std::vector<std::shared_ptr<ExplorerFolder>> folders;
    std::vector<std::shared_ptr<BoardPreferences>> preferences;
};

void BoardFileOperations::createNew()
{
    // Asked once the running operation is over, of the board there is then.
    if (!isIdle()) {
        whenIdle(QStringLiteral("New asks"), [this] { createNew(); });
        return;
    }
    if (!m_board.needsSaveBeforeReplacing()) {
        performNewInternal();
        return;
    }
    switch (askToSave(QStringLiteral("You have unsaved changes. Do you want to save them before creating a new Quorvane?"))) {
    case Prompt::save: {
        if (!m_board.modelContext())
            return;
        const auto wipeIfWritten = [this](bool ok) {
            // A board that was not written is not cleared.
            if (ok)
                performNewInternal();
        };
        const auto current = m_board.currentFileURL();
        if (current && current->isLocalFile()) {
            saveToFile(current->toLocalFile(), wipeIfWritten);
            return;
        }
        const auto chosen = chooseSaveFile(
            preferredBoardFilePanelDirectory(std::nullopt).value_or(QString()), QStringLiteral("Untitled.qor"));
        if (chosen)
            saveToFile(*chosen, wipeIfWritten);
        return;
    }
    case Prompt::dontSave:
        performNewInternal();
        return;
    case Prompt::cancel:
        return;
    }
}

void BoardFileOperations::performNewInternal(Done done)
{
    if (m_busy) {
        whenIdle(QStringLiteral("the board is cleared"), [this, done] { performNewInternal(done); });
        return;
    }
    ModelContext* context = m_board.modelContext();
    if (!context || !beginOperation(QStringLiteral("clear the board"))) {
        if (done)
            done(false);
        return;
    }
    // The settings forget the board file before the store forgets the board:
    // a crash in between leaves the old board under no file's name, never an
    // empty board that Save would write over the old file.
    const auto previousFile = m_board.currentFileURL();
    m_board.setCurrentFileURL(std::nullopt);
    if (auto synced = m_defaults.sync(); !synced.ok()) {
        m_board.setCurrentFileURL(previousFile);
        logFailure(QStringLiteral("forget the board file"), synced.errorString());
        showError(QStringLiteral("Failed to Clear Board"),
                  QStringLiteral("The board could not be cleared; its cards and media were kept.\n\nDetails: %1")
                      .arg(synced.errorString()));
        endOperation();
        if (done)
            done(false);
        return;
    }
    CrashPoint::reach(QStringLiteral("new-file-forgotten"));
    // Phase 1: the interface.
    m_board.setBoardResetProgress(0.1);
    m_services.progress->show();
    m_services.caches->beginStoreTransition();
    ++m_generation;
    m_board.cancelSaveTimer();
    // Closes the previews, empties the lists, folders, selection and search
    // and resets the sidebar preferences; the store stays attached.
    m_board.resetState();
    m_board.setModelContext(context);
    m_board.setDraggingFolderID(std::nullopt);
    // The old board's undo steps would bring its cards back into the new one.
    m_board.canvasHistory().clear();
    // What goes is the board there was when New was chosen: a card pasted or
    // dropped while the board is cleared belongs to the new board.
    auto wiped = std::make_shared<WipedBoard>();
    if (auto cards = context->fetch<QorCard>(); cards.ok())
        wiped->cards = std::move(cards.value());
    if (auto folders = context->fetch<ExplorerFolder>(); folders.ok())
        wiped->folders = std::move(folders.value());
    if (auto preferences = context->fetch<BoardPreferences>(); preferences.ok())
        wiped->preferences = std::move(preferences.value());
    QPointer<BoardFileOperations> guard(this);
    m_timers.push_back(m_scheduler.scheduleOnce(0.2, [guard, done, wiped] {
        if (guard)
            guard->wipePhaseTwo(*wiped, done);
    }));
}

void BoardFileOperations::wipePhaseTwo(const WipedBoard& wiped, Done done)
{
    m_board.setBoardResetProgress(0.45);
    ModelContext* context = m_board.modelContext();
    QStringList mediaPaths;
    if (context) {
        for (const auto& card : wiped.cards) {
            if (const auto path = card->sourceFilePath(); path && !path->isEmpty())
                mediaPaths << *path;
            context->remove(card);
        }
        for (const auto& folder : wiped.folders)
            context->remove(folder);
        for (const auto& record : wiped.preferences)
            context->remove(record);
    }
    m_board.setBoardResetProgress(0.7);
    const auto saved = context ? context->save() : Result<void>(failure(QStringLiteral("no board store is open")));
    if (saved.ok()) {
        CrashPoint::reach(QStringLiteral("new-wiped"));
        // Media go only once the store no longer names them.
        const QString mediaFolder = QDir(m_services.store->dataFolder()).filePath(QStringLiteral(".Quorvane_SUPPORT"));
        BoardWorker::run<bool>(
            this, [mediaPaths, mediaFolder]() {
                deleteManagedFiles(mediaPaths, mediaFolder);
                return true;
            },
            [](bool) {});
    } else {
        logFailure(QStringLiteral("clear the board"), saved.errorString());
        if (context)
            context->rollback();
        showError(QStringLiteral("Failed to Clear Board"),
                  QStringLiteral("The board could not be cleared; its cards and media were kept.\n\nDetails: %1")
                      .arg(saved.errorString()));
    }
    m_board.refreshAllCards(false);
    // Cards that came in meanwhile were written with the wipe: no board file holds them.
    if (saved.ok() && !m_board.allCardsCache().empty())
        m_board.markChangedSinceBoardFile();
    m_board.setBoardResetProgress(0.9);
    QPointer<BoardFileOperations> guard(this);
    m_timers.push_back(m_scheduler.scheduleOnce(0.1, [guard, done] {
        if (guard)
            guard->wipePhaseThree(done);
    }));
}

void BoardFileOperations::wipePhaseThree(Done done)
{
    m_services.caches->clearAll();
    m_services.caches->endStoreTransition();
    // An empty board has nothing to lose; one that took a card meanwhile keeps
    // asking before it is replaced.
    if (m_board.allCardsCache().empty()) {
        ModelContext* context = m_board.modelContext();
        if (!context || !context->hasChanges())
            m_board.setHasUnsavedChanges(false);
        m_board.boardFileHolds(m_board.boardChangeCount());
    }
    m_board.setBoardResetProgress(1.0);
    QPointer<BoardFileOperations> guard(this);
    m_timers.push_back(m_scheduler.scheduleOnce(0.25, [guard, done] {
        if (!guard)
            return;
        guard->m_board.endBoardResetProgress();
        guard->m_services.progress->hide();
        guard->endOperation();
        if (done)
            done(true);
    }));
}

QString BoardFileOperations::nextMarkdownNoteFileName() const
{
    QSet<QString> taken;
    for (const auto& card : m_board.allCardsCache()) {
        if (const auto name = card->sourceFileName())
            taken.insert(name->toLower());
    }
    for (int attempt = 1;; ++attempt) {
        const QString name = attempt == 1 ? QStringLiteral("Untitled.md") : QStringLiteral("Untitled %1.md").arg(attempt);
        if (!taken.contains(name.toLower()))
            return name;
    }
}

std::shared_ptr<QorCard> BoardFileOperations::createNewNote()
{
    auto card = QorCard::create(CardType::text, QByteArray());
    card->setSourceFileName(nextMarkdownNoteFileName());
    m_board.insertCards({card}, QStringLiteral("new_note"));
    m_board.localThumbnailCardIDs().insert(card->id());
    m_board.saveChanges();
    m_board.rebuildVisibleCardCaches();
    m_board.generateTextPreviewsIfNeeded({card});
    m_board.setSelectedCardID(card->id());
    return card;
}

} // namespace quorvane
