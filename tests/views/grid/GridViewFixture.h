#pragma once

#include "models/QorCard.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "support/NullServices.h"
#include "support/TempDir.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/cards/ScriptedCardSources.h"
#include "views/grid/CardViewEnvironment.h"
#include "views/grid/SidebarCardActions.h"
#include "views/grid/SidebarGridView.h"

#include <QCoreApplication>
#include <QMimeData>

#include <memory>
#include <vector>

namespace quorvane::test {

// Records what the grid asks of the editing operations.
class RecordingCardActions final : public SidebarCardActions {
public:
    // One entry per call, holding the whole list that was passed. The size therefore counts the
    // calls, and two cards trashed together can be told from two trashed in turn. The cards
    // themselves are not changed.
    std::vector<CardList> trashed, restored, copied, pinned, duplicated;
    std::vector<QUuid> renamed, savedContent;
    std::vector<QSet<QUuid>> moved;

    void moveToTrash(const CardList& cards) override { trashed.push_back(cards); }
    void restoreFromTrash(const CardList& cards) override { restored.push_back(cards); }
    void copy(const CardList& cards) override { copied.push_back(cards); }
    void togglePinned(const CardList& cards) override { pinned.push_back(cards); }
    void rename(const QUuid& id) override { renamed.push_back(id); }
    void moveToFolder(const QSet<QUuid>& ids) override { moved.push_back(ids); }
    void duplicate(const CardList& cards) override { duplicated.push_back(cards); }
    void saveContent(const CardPtr& card) override { savedContent.push_back(card->id()); }
};

// An environment that records the window commands it gets.
class RecordingEnvironment final : public CardViewEnvironment {
public:
    // The getters below answer from these fields. Setting a field tells nobody; call notify()
    // afterwards when the grid should react to it.
    Anchor anchor = Anchor::left;
    Mode mode = Mode::floating;
    bool resizing = false;
    bool canvasMode = false;
    bool previewTextInput = false;
    std::optional<QRect> frame;
    // Counts the calls, including those made while no preview is open.
    int closePreviewCount = 0;
    std::vector<QUuid> shownPreviews;
    std::vector<std::pair<QUuid, QPoint>> perCardWindows;

    Anchor currentAnchor() const override { return anchor; }
    Mode sidebarMode() const override { return mode; }
    bool isResizing() const override { return resizing; }
    bool isResizingNotchTray() const override { return false; }
    bool isMainWindowResizing() const override { return false; }
    bool isCanvasMode() const override { return canvasMode; }
    bool isPreviewTextInputActive() const override { return previewTextInput; }
    std::optional<double> mainWindowScale() const override { return 1.0; }
    std::optional<QRect> mainWindowFrame() const override { return frame; }
    // Follows showPreview and closePreview, so previewedCardID gives the grid a consistent answer
    // in between. A test may also set it directly.
    std::optional<QUuid> previewed;
    std::optional<QUuid> previewedCardID() const override { return previewed; }
    void showPreview(const CardPtr& card, bool, bool) override
    {
        shownPreviews.push_back(card->id());
        previewed = card->id();
    }
    void closePreview() override
    {
        ++closePreviewCount;
        previewed.reset();
    }
    void openOrMovePerCardWindow(const CardPtr& card, QPoint point) override
    {
        perCardWindows.emplace_back(card->id(), point);
    }
    std::vector<std::pair<std::vector<QUuid>, std::optional<QUuid>>> presentations;
    void presentPresentation(const std::vector<QUuid>& ids, std::optional<QUuid> initial) override
    {
        presentations.emplace_back(ids, initial);
    }
    void notify() { emit changed(); }
};

// A board over a temporary store, manual time, scripted pictures, a
// recording environment and recording actions, and the grid on top.
class GridViewTest : public TempDirTest {
protected:
    using CardPtr = std::shared_ptr<QorCard>;

    void SetUp() override
    {
        TempDirTest::SetUp();
        // The defaults are registered before the board is built, because the board takes them in
        // its constructor.
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        defaults->registerDefaults(AppDefaults::registered());
        auto opened = ModelContainer::open(path(QStringLiteral("Quorvane.store")));
        // A failed open ends SetUp here and GoogleTest skips the test body. TearDown still runs,
        // and its resets do nothing on null pointers.
        ASSERT_TRUE(opened.ok());
        container = opened.value();
        board = std::make_unique<QuorvaneViewModel>(container->mainContext(), *defaults, notifications, scheduler,
                                                    clock, usage, boardServices.services());
        sources.immediate = ScriptedCardSources::solid(QColor(40, 120, 200), QSize(300, 200));
    }

    void TearDown() override
    {
        // The grid was built on a reference to the board, so it has to go first. The board then
        // goes while the container, defaults and clock it was given are still alive.
        grid.reset();
        board.reset();
    }

    // The card is inserted into the store but not yet saved or known to the board; publishCards
    // does both. The bytes are no real picture, so the size comes from the arguments.
    CardPtr addCard(double width, double height, CardType type = CardType::image)
    {
        auto card = QorCard::create(type, QByteArray("x"));
        card->setWidth(width);
        card->setHeight(height);
        container->mainContext()->insert(card);
        cards.push_back(card);
        return card;
    }

    // Publishes all cards added so far, not just the new ones. It may run before makeGrid, when
    // there is no grid to sync, or after it, when the grid is brought up to date at once.
    void publishCards()
    {
        EXPECT_TRUE(container->mainContext()->save().ok());
        board->setSidebarCards(cards);
        if (grid)
            grid->syncNow();
    }

    void makeGrid(QSize size = QSize(370, 600))
    {
        SidebarGridView::Services services;
        services.environment = &environment;
        // The choice is made here, once. Setting gridActions after the grid exists has no effect
        // on it.
        services.actions = gridActions ? gridActions : &actions;
        services.sources = &sources;
        services.scheduler = &scheduler;
        services.notifications = &notifications;
        services.defaults = defaults.get();
        services.clock = &clock;
        grid = std::make_unique<SidebarGridView>(*board, services);
        // Keeps the files of a drag inside the test's own directory, which is created right after
        // so that it exists before a drag starts.
        grid->setDragExportRoot(path(QStringLiteral("drags")));
        QDir().mkpath(path(QStringLiteral("drags")));
        // Selecting marks the card as previewed without going through showPreview, so
        // shownPreviews holds just the previews that were requested from the environment.
        grid->setOnSelect([this](const CardPtr& card) {
            selected.push_back(card->id());
            environment.previewed = card->id();
        });
        // Takes the place of the real drag, which would block until the pointer is released. The
        // data is stored before duringDrag runs, so that hook can read drags.back() while the grid
        // is still inside the drag. The result is reported as a copy.
        grid->setDragRunner([this](std::unique_ptr<QMimeData> data, const QPixmap&, Qt::DropActions) {
            drags.push_back(std::move(data));
            if (duringDrag)
                duringDrag();
            return Qt::CopyAction;
        });
        // The size is set before the sync, so the cards are laid out for this width.
        grid->resize(size);
        grid->show();
        grid->syncNow();
    }

    // Needs a grid that already shows the card, so publishCards and makeGrid come first.
    QPoint centreOf(const CardPtr& card) const { return grid->cardRect(card->id()).center().toPoint(); }

    static void flush()
    {
        // Handling one event can post another, so the queue is worked through three times.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // The order matters: the scheduler takes the clock's address, and members are destroyed in
    // reverse, so the services outlive the grid that holds pointers to them.
    ManualClock clock;
    ManualScheduler scheduler{&clock};
    NotificationCenter notifications;
    UsageSignals usage;
    std::unique_ptr<Defaults> defaults;
    std::shared_ptr<ModelContainer> container;
    NullBoardServices boardServices;
    std::unique_ptr<QuorvaneViewModel> board;
    ScriptedCardSources sources;
    RecordingEnvironment environment;
    RecordingCardActions actions;
    // Set before makeGrid: the grid acts through these instead.
    SidebarCardActions* gridActions = nullptr;
    std::unique_ptr<SidebarGridView> grid;
    std::vector<CardPtr> cards;
    std::vector<QUuid> selected;
    std::vector<std::unique_ptr<QMimeData>> drags;
    std::function<void()> duringDrag;
};

} // namespace quorvane::test
