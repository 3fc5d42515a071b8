#pragma once

// A board of plain image cards in a store, with the store's own undo
// listening as in the application, and the canvas view on it offscreen: the
// fixture of the canvas benchmarks that time an action and the sync that
// shows it. The cards stand in rows of `columns`, 150 x 110 each, 20 apart,
// and bring no pictures.

#include "models/QorCard.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/store/StoreUndoManager.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"
#include "support/NullServices.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"
#include "views/canvas/CanvasImageProvider.h"
#include "views/canvas/CanvasView.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvane::bench {

// No pictures: the figures are about the cards and their nodes.
class NoCanvasImages final : public CanvasImageProvider {
public:
    void load(const QorCard&, int, bool, std::function<void(QImage)> done) override
    {
        QMetaObject::invokeMethod(qApp, [done = std::move(done)] { done(QImage()); }, Qt::QueuedConnection);
    }
    QImage cachedTiny(const QorCard&) override { return {}; }
};

// The board is kept to the end of the process, past the application, so its
// folder (in memory, under /dev/shm) is removed at exit rather than with it.
inline void removeAtExit(const QString& folder)
{
    static std::vector<std::string> folders;
    if (folders.empty())
        std::atexit([] {
            for (const auto& path : folders)
                QDir(QString::fromStdString(path)).removeRecursively();
        });
    folders.push_back(folder.toStdString());
}

inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The wall-clock and main-thread CPU seconds of each run of one action.
struct Figure {
    std::vector<double> wall, cpu;
};

struct CanvasBenchBoard {
    static constexpr double cardW = 150, cardH = 110, gap = 20;

    QTemporaryDir dir{QStringLiteral("/dev/shm/quorvane-canvas-bench-XXXXXX")};
    ManualClock clock;
    ManualScheduler scheduler{&clock};
    NotificationCenter notifications;
    UsageSignals usage;
    std::unique_ptr<Defaults> defaults;
    std::shared_ptr<ModelContainer> container;
    std::unique_ptr<StoreUndoManager> storeUndo;
    NullBoardServices boardServices;
    std::unique_ptr<QuorvaneViewModel> vm;
    NoCanvasImages images;
    std::unique_ptr<CanvasView> view;
    const int count;

    CanvasBenchBoard(int cardCount, int columns) : count(cardCount)
    {
        removeAtExit(dir.path());
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("settings.json")), &scheduler);
        defaults->registerDefaults(AppDefaults::registered());
        auto opened = ModelContainer::open(dir.filePath(QStringLiteral("Quorvane.store")));
        if (!opened.ok()) {
            std::fprintf(stderr, "Failed to open the store: %s\n", qPrintable(opened.errorString()));
            std::exit(1);
        }
        container = opened.value();
        ModelContext* context = container->mainContext();
        for (int i = 0; i < count; ++i) {
            auto card = QorCard::create(CardType::image, QByteArray());
            card->setName(QStringLiteral("card %1").arg(i));
            card->setSourceFilePath(QStringLiteral("/home/user/Pictures/IMG_%1.jpg").arg(i));
            card->setPositionX((i % columns) * (cardW + gap));
            card->setPositionY((i / columns) * (cardH + gap));
            card->setWidth(cardW);
            card->setHeight(cardH);
            card->setOrderIndex(i);
            context->insert(card);
        }
        if (!context->save().ok())
            std::exit(1);
        storeUndo = std::make_unique<StoreUndoManager>(&notifications, &scheduler);
        vm = std::make_unique<QuorvaneViewModel>(context, *defaults, notifications, scheduler, clock, usage,
                                                 boardServices.services());
        storeUndo->setContext(context);
        vm->setStoreUndoManager(storeUndo.get());
        vm->refreshAllCards(false);
        vm->canvasState().setCanvasScale(1.0);
        vm->canvasState().setCanvasOffset({0, 0});
        CanvasView::Services services;
        services.images = &images;
        services.scheduler = &scheduler;
        services.notifications = &notifications;
        view = std::make_unique<CanvasView>(*vm, vm->canvasState(), services);
        view->resize(1600, 1200);
        view->show();
        settleNodes();
    }
    ~CanvasBenchBoard() { vm->setStoreUndoManager(nullptr); }

    void settle()
    {
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::processEvents();
            scheduler.advance(0.05);
            if (view->isSyncPending())
                view->syncNow();
        }
    }
    // A large board's nodes are made over several turns.
    void settleNodes()
    {
        for (int turn = 0; turn < 10000 && (view->isBuildingNodes() || view->layerTree().nodes().empty()); ++turn)
            settle();
        settle();
    }
    // The action and the sync that shows it, timed.
    void timed(Figure& figure, const std::function<void()>& action)
    {
        const double cpu = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        action();
        view->syncNow();
        figure.wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        figure.cpu.push_back(threadCpuSeconds() - cpu);
        settle();
    }
    void selectAll()
    {
        QSet<QUuid> ids;
        for (const auto& card : vm->canvasCards())
            ids.insert(card->id());
        vm->setSelectedCardIDs(ids);
        settle();
    }
    void mouse(QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, p, view->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    // Drags the first card, and with it the whole selection, by (dx, 0).
    void dragAll(double dx)
    {
        const QPointF from(cardW / 2, cardH / 2);
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, from + QPointF(dx / 2, 0), Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, from + QPointF(dx, 0), Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, from + QPointF(dx, 0), Qt::LeftButton, Qt::NoButton);
        settle();
    }
};

} // namespace quorvane::bench
