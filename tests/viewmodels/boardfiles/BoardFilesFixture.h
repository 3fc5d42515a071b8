/*
 * Sets up real board file operations over a real store in a temporary folder, with doubles for
 * what a person or the window layer would do. A test queues answers in panels and alerts, starts
 * something on ops, and calls settle() until workers, posted events and timers have run out.
 * FixtureStoreSwitcher closes and reopens the store under the board, working on the fixture's own
 * pointers, so the test sees the container that is current. The doubles keep counts and requests
 * for the checks that follow.
 */
#pragma once

#include "platform/archive/BoardArchive.h"
#include "viewmodels/boardfiles/BoardFileOperations.h"
#include "viewmodels/boardfiles/BoardFileServices.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "viewmodels/model/ViewModelFixture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QThreadPool>

#include <deque>

namespace quorvane::test {

// The store host as the board file operations see it: closes and reopens
// the fixture's container on the test's folder; failures can be injected.
class FixtureStoreSwitcher final : public BoardStoreSwitcher {
public:
    // The container and the board come as references to the fixture's pointers, so that a reopen
    // replaces what the test itself uses. Both pointers have to outlive the switcher.
    FixtureStoreSwitcher(std::shared_ptr<ModelContainer>& container, std::unique_ptr<QuorvaneViewModel>& board,
                         QString folder)
        : m_container(container), m_board(board), m_folder(std::move(folder))
    {
    }
    QString dataFolder() const override { return m_folder; }
    Result<void> closeStore() override
    {
        ++closes;
        // An injected failure leaves the store open and the board attached, but the call is still
        // counted.
        if (failClose)
            return failure(QStringLiteral("the store is busy"));
        // The board lets go of the context before the container it came from is released.
        m_board->setModelContext(nullptr);
        m_container.reset();
        return success();
    }
    Result<void> reopenStore() override
    {
        ++reopens;
        // Counts down: with failReopens at 2, the next two calls fail and the third opens the
        // store, while reopens reaches 3.
        if (failReopens > 0) {
            --failReopens;
            return failure(QStringLiteral("cannot open the store"));
        }
        auto opened = ModelContainer::open(QDir(m_folder).filePath(QStringLiteral("Quorvane.store")));
        if (!opened.ok())
            return opened.error();
        m_container = opened.value();
        // The board still has no context after closeStore(), so it gets the new one first and only
        // then reads its cards again.
        m_board->setModelContext(m_container->mainContext());
        m_board->refreshAllCards(false);
        return success();
    }

    bool failClose = false;
    int failReopens = 0;
    int closes = 0;
    int reopens = 0;

private:
    std::shared_ptr<ModelContainer>& m_container;
    std::unique_ptr<QuorvaneViewModel>& m_board;
    QString m_folder;
};

// Answers the file panels from two queues and records each request, including those that end in a
// cancel.
class ScriptedBoardFilePanels final : public BoardFilePanels {
    void runWhileUp()
    {
        // Emptied before it runs, so a panel opened from inside the action does not start the
        // action again.
        if (auto run = std::exchange(whileNextPanelIsUp, {}))
            run();
    }

public:
    std::optional<QString> chooseSaveFile(const QString& startFolder, const QString& proposedName) override
    {
        saveRequests.push_back({startFolder, proposedName});
        runWhileUp();
        // An empty queue cancels the panel. A queued nullopt cancels it too but uses up its place,
        // so a cancel can come before a real answer.
        if (saveAnswers.empty())
            return std::nullopt;
        auto answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    std::optional<QString> chooseOpenFile(const QString& startFolder) override
    {
        openRequests.push_back(startFolder);
        runWhileUp();
        if (openAnswers.empty())
            return std::nullopt;
        auto answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }

    // What happens while the next panel is up (a second start, say).
    std::function<void()> whileNextPanelIsUp;
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<std::optional<QString>> openAnswers;
    std::vector<std::pair<QString, QString>> saveRequests;
    QStringList openRequests;
};

// The counts show whether each show() was matched by a hide(); visible holds just the latest of
// the two.
class RecordingProgressPanel final : public BoardProgressPanel {
public:
    void show() override { ++shows, visible = true; }
    void hide() override { ++hides, visible = false; }
    int shows = 0;
    int hides = 0;
    bool visible = false;
};

// Clears nothing. Equal begins and ends tell a test that a store transition was closed again.
class RecordingCacheControl final : public BoardCacheControl {
public:
    void beginStoreTransition() override { ++begins; }
    void endStoreTransition() override { ++ends; }
    void clearAll() override { ++clears; }
    int begins = 0;
    int ends = 0;
    int clears = 0;
};

class BoardFilesTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        // The switcher and the runner come before ops, which is built on references to both.
        switcher = std::make_unique<FixtureStoreSwitcher>(container, vm, path());
        runner = std::make_unique<ModalAlertRunner>(alerts);
        ops = std::make_unique<BoardFileOperations>(
            *vm, *defaults, scheduler, *runner,
            BoardFileOperations::Services{*switcher, panels, progress, caches});
        // storeMediaCard() writes to this folder and liveBoardHashes() reads it, so it has to be
        // set before either is used.
        media.folder = path(QStringLiteral(".Quorvane_SUPPORT"));
        // No backups unless a test asks for them.
        defaults->set(QStringLiteral("settings.enableBackup"), false);
    }

    void TearDown() override
    {
        // Work still under way may call back into ops, so it is finished and its events delivered
        // before ops is destroyed. The board underneath is taken down last.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        ops.reset();
        ViewModelTest::TearDown();
    }

    // Lets workers finish and timers fire until nothing is running.
    bool settle()
    {
        // The bound is 60 seconds of real time, while each round moves the scheduler by 0.1
        // seconds. At least one round runs, so even an idle call lets timers due within 0.1
        // seconds fire.
        QDeadlineTimer deadline(60000);
        do {
            QThreadPool::globalInstance()->waitForDone(50);
            QCoreApplication::processEvents();
            scheduler.advance(0.1);
            // A second time, for what the timers have just posted.
            QCoreApplication::processEvents();
            // The autosave may stay scheduled: it is not part of the operation.
            if (!ops->isBusy() && QThreadPool::globalInstance()->activeThreadCount() == 0)
                return true;
        } while (!deadline.hasExpired());
        return false;
    }

    // A managed media card: its file in the media folder and the store.
    CardPtr storeMediaCard(const QString& name, const QByteArray& bytes)
    {
        auto card = makeCard(name, CardType::image);
        // The file is named after the card's id in capitals without braces: {ab12...} becomes
        // AB12....png.
        const QString file = QDir(media.folder).filePath(card->id().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png"));
        QDir().mkpath(media.folder);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        // Set before the card is stored, so that the stored record knows its file.
        card->setSourceFilePath(file);
        return storeCard(card);
    }

    // The live board on disk: store files and media, by hash.
    QMap<QString, QByteArray> liveBoardHashes()
    {
        // Both store names are always present: a file that cannot be read hashes as empty bytes,
        // so a missing log and an empty one compare equal.
        QMap<QString, QByteArray> out;
        for (const QString& name : {QStringLiteral("Quorvane.store"), QStringLiteral("Quorvane.store-wal")})
            out.insert(name, QCryptographicHash::hash(readFileBytes(path(name)), QCryptographicHash::Sha256).toHex());
        QDirIterator it(media.folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // Keyed by the path inside the test's folder, so a media file that is added, removed
            // or renamed changes the map as well.
            out.insert(QDir(path()).relativeFilePath(file), QCryptographicHash::hash(readFileBytes(file), QCryptographicHash::Sha256).toHex());
        }
        return out;
    }

    // Titles in the order shown, so one comparison checks both which alerts came and that no other
    // did.
    QStringList alertTitles() const
    {
        QStringList titles;
        for (const auto& shown : alerts.shown())
            titles << shown.alert.messageText;
        return titles;
    }

    ScriptedBoardFilePanels panels;
    RecordingProgressPanel progress;
    RecordingCacheControl caches;
    std::unique_ptr<FixtureStoreSwitcher> switcher;
    std::unique_ptr<ModalAlertRunner> runner;
    std::unique_ptr<BoardFileOperations> ops;
};

} // namespace quorvane::test
