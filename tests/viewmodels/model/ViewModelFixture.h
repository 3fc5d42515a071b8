/*
 * Gives view model tests a complete board with controllable surroundings. Setup opens a store file
 * and builds the board on its main context; a test then writes rows through the store helpers, has
 * the board reload them, and acts on it. Time moves when a test advances a scheduler, so delayed
 * saves run on demand. What the board did can be read from the recording members, the captured log
 * lines, or a second container opened on the same file.
 */
#pragma once

#include "models/BoardPreferences.h"
#include "models/CanvasMetadata.h"
#include "models/ExplorerFolder.h"
#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "support/NullServices.h"
#include "support/TempDir.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"
#include "support/ScriptedAlertPresenter.h"
#include "viewmodels/support/RecordingViewModelServices.h"

#include <QStringList>

#include <memory>

namespace quorvane::test {

// A board view model over a store in a temporary folder, its own settings
// file, manual time, its own notification centre and usage-signal client,
// and recording neighbours.
class ViewModelTest : public TempDirTest {
protected:
    using CardPtr = std::shared_ptr<QorCard>;
    using CardList = QuorvaneViewModel::CardList;

    // The base class goes first because the paths below lie in its folder. If the store does not
    // open, the assertion ends setup, and GoogleTest then skips the test body, so no test runs
    // with a null board.
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Installed before the store opens, so lines logged from there on are captured too.
        setLogSink([this](const QString& line) { logLines << line; });
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &defaultsScheduler);
        defaults->registerDefaults(AppDefaults::registered());
        usage.setSink(usageSink);
        media.folder = path(QStringLiteral(".Quorvane_SUPPORT"));
        auto opened = ModelContainer::open(path(QStringLiteral("Quorvane.store")));
        ASSERT_TRUE(opened.ok()) << opened.errorString().toStdString();
        container = opened.value();
        makeViewModel(container->mainContext());
    }

    void TearDown() override
    {
        // The board goes before the sink is removed, so anything it logs while closing still
        // reaches the list. The sink itself must go because it captures this fixture.
        vm.reset();
        setLogSink({});
    }

    // Can be called again in a test to start a new board over the same services. A null context
    // gives a board without a store.
    void makeViewModel(ModelContext* context)
    {
        // Assigning alone would build the new board while the old one still lived, leaving two on
        // the same services for a moment.
        vm.reset();
        vm = std::make_unique<QuorvaneViewModel>(
            context, *defaults, notifications, scheduler, clock, usage,
            QuorvaneViewModelServices{windowManager, thumbnails, sounds, textPreviews, alerts, layoutTools, media});
        changedCount = 0;
        // Connected after construction, so changes signalled while the board is being built are
        // not counted.
        QObject::connect(vm.get(), &QuorvaneViewModel::changed, [this] { ++changedCount; });
    }

    ModelContext* context() const { return container->mainContext(); }

    // A card with a creation time `ageSeconds` before now (so later cards in
    // a test are newer), not yet in any store.
    CardPtr makeCard(const QString& name, CardType type = CardType::image, double ageSeconds = 0)
    {
        auto card = QorCard::create(type, QByteArray());
        card->setName(name);
        // An age of 5 gives a time 5000 ms before the manual clock. Cards made with the default
        // age share one timestamp until the clock moves.
        const QDateTime created = clock.now().addMSecs(qint64(-ageSeconds * 1000));
        card->setCreatedAt(created);
        card->setUpdatedAt(created);
        return card;
    }

    // Cards written to the store (the board loads them with a reload).
    CardPtr storeCard(const CardPtr& card)
    {
        context()->insert(card);
        // Saves the whole context, so pending edits to other stored objects are written along with
        // this card.
        saveStore();
        return card;
    }

    // The caller picks the number, and nothing here checks that the parent exists. The board
    // learns of the folder at its next refresh.
    std::shared_ptr<ExplorerFolder> storeFolder(qint64 number, std::optional<qint64> parent = std::nullopt,
                                                qint64 orderIndex = 0)
    {
        auto folder = ExplorerFolder::create(number, QStringLiteral("Folder %1").arg(number),
                                             QStringLiteral("#3B82F6"), QStringLiteral("folder"), parent, orderIndex);
        context()->insert(folder);
        saveStore();
        return folder;
    }

    // A failed assertion leaves this helper but not the calling test.
    void saveStore()
    {
        const auto saved = context()->save();
        ASSERT_TRUE(saved.ok()) << saved.errorString().toStdString();
    }

    // Rows of a record type as a fresh container reads them from the file.
    template <typename T>
    int storedCount()
    {
        // A second container sees what reached the file, not what is still pending in the
        // fixture's context. A failure gives -1, which no real count can equal.
        auto reopened = ModelContainer::open(path(QStringLiteral("Quorvane.store")));
        EXPECT_TRUE(reopened.ok());
        if (!reopened.ok())
            return -1;
        auto count = reopened.value()->mainContext()->fetchCount<T>();
        return count.ok() ? count.value() : -1;
    }

    bool logged(const QString& fragment) const
    {
        for (const QString& line : logLines) {
            if (line.contains(fragment))
                return true;
        }
        return false;
    }

    static QStringList names(const CardList& cards)
    {
        QStringList out;
        for (const auto& card : cards)
            out << card->name();
        return out;
    }

    void postSearch(const QString& query)
    {
        // Set before posting, so a receiver finds the same query in the window manager as in the
        // notification.
        windowManager.searchQuery = query;
        notifications.post(NotificationNames::sidebarSearchQueryDidChange, &windowManager,
                           {{QStringLiteral("query"), query}});
    }

    ManualClock clock;
    ManualScheduler scheduler{&clock};
    // Separate from the board's scheduler: advancing one does not run the settings' delayed work.
    ManualScheduler defaultsScheduler;
    NotificationCenter notifications;
    UsageSignals usage;
    std::shared_ptr<RecordingUsageSignalSink> usageSink = std::make_shared<RecordingUsageSignalSink>();
    RecordingWindowManager windowManager;
    RecordingThumbnailCache thumbnails;
    RecordingSoundEffects sounds;
    RecordingTextPreviews textPreviews;
    ScriptedAlertPresenter alerts;
    FolderMediaService media;
    NullCanvasLayoutTools layoutTools;
    std::unique_ptr<Defaults> defaults;
    std::shared_ptr<ModelContainer> container;
    QStringList logLines;
    int changedCount = 0;
    // Declared last, so it is destroyed before the services it was built with.
    std::unique_ptr<QuorvaneViewModel> vm;
};

} // namespace quorvane::test
