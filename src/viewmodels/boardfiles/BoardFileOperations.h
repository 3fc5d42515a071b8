#pragma once

#include "platform/Result.h"
#include "platform/archive/BoardArchive.h"
#include "platform/time/Scheduler.h"
#include "viewmodels/boardfiles/BoardFileProblem.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class BoardCacheControl;
class BoardFilePanels;
class BoardProgressPanel;
class BoardStoreSwitcher;
class Defaults;
class ModalAlertRunner;
class QorCard;
class QuorvaneViewModel;

// Save, Save As, Open, opening a given board file, the backup copy, New,
// New Note and the board wipe, for the one board.
//
// Board files are written and read only on worker threads; the main thread
// shows progress and prompts. One board-file operation runs at a time. An
// open never touches the current board until the file has been unpacked and
// checked beside it; a failed save leaves the board dirty and says so; a
// save in front of Open or New that fails opens and clears nothing.
class BoardFileOperations final : public QObject {
    Q_OBJECT

public:
    struct Services {
        BoardStoreSwitcher& store;
        BoardFilePanels& panels;
        BoardProgressPanel& progress;
        BoardCacheControl& caches;
    };

    BoardFileOperations(QuorvaneViewModel& board, Defaults& defaults, Scheduler& scheduler,
                        ModalAlertRunner& alerts, const Services& services, QObject* parent = nullptr);
    ~BoardFileOperations() override;

    // How long the progress panel stays up after an operation ends.
    static constexpr double progressLingerSeconds = 0.5;

    using Done = std::function<void(bool succeeded)>;

    // ---- Save ---------------------------------------------------------------
    void saveData(Done done = {});
    void saveAsData(std::optional<QString> defaultDirectory = std::nullopt, Done done = {});
    // Writes the board to the file, with the backup and progress.
    void saveToFile(const QString& path, Done done = {});
    // The folder the panels open in: the default data folder, the hint, the
    // current file's folder, else none.
    std::optional<QString> preferredBoardFilePanelDirectory(const std::optional<QString>& defaultDirectory) const;

    // ---- Open ---------------------------------------------------------------
    void loadData(std::optional<QString> defaultDirectory = std::nullopt);
    // A given file (the command line, the file manager, a drop): only ".qor".
    void loadDataFromFile(const QString& path);
    void executeLoad(const QString& path, Done done = {});

    // ---- New ----------------------------------------------------------------
    void createNew();
    // The board wipe: clears cards, folders, preferences, media and caches.
    void performNewInternal(Done done = {});
    // An empty Markdown note named "Untitled[ n].md", filed, selected, dirty.
    std::shared_ptr<QorCard> createNewNote();
    QString nextMarkdownNoteFileName() const;

    // ---- State --------------------------------------------------------------
    bool isBusy() const { return m_busy; }
    // No operation running and no prompt or file panel of one up.
    bool isIdle() const { return !m_busy && m_asking == 0; }
    // Cards that come from outside (a paste, a drop, added files) go to the
    // board the person sees once what they asked before is over: `add` runs
    // now when nothing is under way, else in turn after it.
    void whenBoardSettled(std::function<void()> add);
    // Raised by Open, New and the wipe: work started on an earlier board
    // (imports, pastes, downloads) is dropped when it finishes.
    quint64 boardGeneration() const { return m_generation; }

signals:
    // After each operation has fully ended (progress panel closed).
    void operationFinished();

private:
    enum class Prompt { save, dontSave, cancel };
    Prompt askToSave(const QString& informativeText);
    void showError(const QString& title, const QString& text);
    bool beginOperation(const QString& what);
    void endOperation();
    void lingerThen(std::function<void()> fn);
    // A request that came while another operation ran, or while a prompt or
    // panel of one was up, runs in turn once nothing is.
    void whenIdle(const QString& what, std::function<void()> request);
    void runWaiting();
    std::optional<QString> chooseSaveFile(const QString& startFolder, const QString& proposedName);
    std::optional<QString> chooseOpenFile(const QString& startFolder);

    void startSave(const QString& path, Done done);
    void finishSave(const QString& path, const Result<void>& written, Done done);
    void openPanelAndLoad(std::optional<QString> defaultDirectory);
    void swapStagedBoard(const QString& path, const BoardArchive::StagedBoard& staged, Done done);
    void finishLoad(const QString& path, const QString& error, Done done,
                    BoardFileProblem problem = BoardFileProblem::none);

    struct WipedBoard;
    void wipePhaseTwo(const WipedBoard& wiped, Done done);
    void wipePhaseThree(Done done);

    QuorvaneViewModel& m_board;
    Defaults& m_defaults;
    Scheduler& m_scheduler;
    ModalAlertRunner& m_alerts;
    struct Held {
        BoardStoreSwitcher* store;
        BoardFilePanels* panels;
        BoardProgressPanel* progress;
        BoardCacheControl* caches;
    } m_services;
    std::vector<TimerId> m_timers;
    bool m_busy = false;
    // Prompts and panels up: each runs its own event loop, in which a second
    // start or a timer could otherwise swap the board under them.
    int m_asking = 0;
    std::deque<std::function<void()>> m_waiting;
    bool m_waitingScheduled = false;
    bool m_runningWaiting = false;
    // Save asked for while a save was writing: run once that one has ended.
    std::vector<Done> m_queuedSaves;
    quint64 m_generation = 0;
    // Set when the operations go (the application quits): an open still
    // unpacking stops instead of holding the exit, and the previous board's
    // files are left for the next launch to remove.
    std::shared_ptr<std::atomic_bool> m_quitting = std::make_shared<std::atomic_bool>(false);
};

} // namespace quorvane
