/*
 * Builds the board, connects it to its services, looks up cards and reports the progress of
 * imports. Construction restores the saved state from the settings; setServices() may follow
 * later, and the service accessors end the process until it has run. Progress calls come as begin,
 * update and end, share one set of fields among overlapping imports, and pass on to the window
 * manager's progress panel. A search notification from the window manager leads back into a
 * rebuild of the visible lists.
 */
#include "viewmodels/QuorvaneViewModel.h"

#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContext.h"
#include "platform/time/Clock.h"
#include "viewmodels/canvas/CanvasState.h"
#include "viewmodels/folders/AlertPresenter.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "viewmodels/services/ManagedMediaService.h"
#include "viewmodels/services/MediaCacheServices.h"
#include "viewmodels/services/WindowManagerService.h"

#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace quorvane {

// The delegated constructor runs before any services are set, so nothing in it may reach
// services(), which would end the process.
QuorvaneViewModel::QuorvaneViewModel(ModelContext* modelContext, Defaults& defaults,
                                     NotificationCenter& notifications, Scheduler& scheduler, Clock& clock,
                                     UsageSignals& usageSignals, const QuorvaneViewModelServices& services,
                                     QObject* parent)
    : QuorvaneViewModel(modelContext, defaults, notifications, scheduler, clock, usageSignals)
{
    setParent(parent);
    setServices(services);
}

QuorvaneViewModel::QuorvaneViewModel(ModelContext* modelContext, Defaults& defaults,
                                     NotificationCenter& notifications, Scheduler& scheduler, Clock& clock,
                                     UsageSignals& usageSignals)
    : m_defaults(defaults)
    , m_notifications(notifications)
    , m_scheduler(scheduler)
    , m_clock(clock)
    , m_usageSignals(usageSignals)
    , m_saveTimer(&scheduler)
    , m_metadataSaveTimer(&scheduler)
    , m_viewportNoticeTimer(&scheduler)
    , m_previewCloseTimer(&scheduler)
    , m_searchTextTimer(&scheduler)
    , m_filterFacetsTimer(&scheduler)
{
    m_canvasState = std::make_unique<CanvasState>(defaults, scheduler, clock, notifications);
    // This lambda and the one below hold a plain `this`; that works because the board is the sole
    // owner of the canvas state.
    m_canvasState->setCardResolver([this](const QUuid& id) { return currentCard(id); });
    // Where the canvas was left is board metadata, kept like a window move:
    // never shown as an unsaved change of the board.
    QObject::connect(m_canvasState.get(), &CanvasState::viewportMoved, m_canvasState.get(), [this] {
        if (m_modelContext)
            saveMetadataChange();
    });
    // Until this line the context is null, so the resolver finds no stored cards and the viewport
    // handler saves nothing. load() below already runs with the context in place.
    m_modelContext = modelContext;

    m_canvasState->load();
    loadPreviewWindowFrame();
    loadPerCardWindowFrames();
    m_changedSinceBoardFile = m_defaults.boolValue(changedSinceBoardFileKey);
    if (const auto path = m_defaults.stringValue(SettingsKeys::lastOpenedFileURL); path && !path->isEmpty()) {
        setCurrentFileURL(QUrl::fromLocalFile(*path));
        updateFileNameFromURL();
    }
    recomputeLockedCardCount();
}

QuorvaneViewModel::~QuorvaneViewModel()
{
    // The observer's callback captures `this`, so it has to go before the board does. Token 0
    // stands for no registration.
    if (m_searchObserverToken != 0)
        m_notifications.removeObserver(m_searchObserverToken);
}

QuorvaneViewModel& QuorvaneViewModel::shared()
{
    // Lives as long as the process; never destroyed, so nothing at exit
    // depends on the order in which statics go.
    static QuorvaneViewModel* instance =
        new QuorvaneViewModel(nullptr, Defaults::standard(), NotificationCenter::shared(), Scheduler::shared(),
                              Clock::shared(), UsageSignals::shared());
    return *instance;
}

void QuorvaneViewModel::setServices(const QuorvaneViewModelServices& services)
{
    // Read before the services are replaced, so the previous window manager must still exist when
    // new services are handed over.
    const void* oldSender = m_services ? m_services->windowManager.notificationSender() : nullptr;
    // The struct holds references and cannot be assigned, so the new set is constructed in place.
    m_services.emplace(services);
    if (m_alertRunner)
        m_alertRunner->setPresenter(services.alerts);
    else
        m_alertRunner = std::make_unique<ModalAlertRunner>(services.alerts);
    // This is the address of the service itself, not of the parameter, so it stays good after the
    // call as long as the service lives.
    m_canvasState->setLayoutTools(&services.layoutTools);
    if (services.windowManager.notificationSender() != oldSender)
        registerSearchObserver();
}

const QuorvaneViewModelServices& QuorvaneViewModel::services() const
{
    // A wiring fault, not a state to live with: doing nothing here would
    // drop deletions, sounds and previews without a trace.
    if (!m_services)
        qFatal("The board was used before the application gave it its services");
    return *m_services;
}

void QuorvaneViewModel::registerSearchObserver()
{
    // Drops the earlier registration first; otherwise one search change would rebuild the lists
    // twice.
    if (m_searchObserverToken != 0)
        m_notifications.removeObserver(m_searchObserverToken);
    // Only the window manager's own posts count; the payload is ignored and
    // the search text read back from the window manager.
    m_searchObserverToken = m_notifications.addObserver(
        NotificationNames::sidebarSearchQueryDidChange, windowManager().notificationSender(),
        [this](const Notification&) {
            // Delivered synchronously on the posting thread; the window
            // manager posts on the main thread only.
            if (QV_CHECK(QThread::currentThread() == thread()))
                rebuildVisibleCardCaches();
        });
}

WindowManagerService& QuorvaneViewModel::windowManager() const
{
    return services().windowManager;
}

ThumbnailCacheService& QuorvaneViewModel::thumbnails() const
{
    return services().thumbnails;
}

SoundEffectsService& QuorvaneViewModel::sounds() const
{
    return services().sounds;
}

TextPreviewService& QuorvaneViewModel::textPreviews() const
{
    return services().textPreviews;
}

ModalAlertRunner& QuorvaneViewModel::alerts() const
{
    // Called only for its check: m_alertRunner is null until setServices() has made it.
    services();
    return *m_alertRunner;
}

ManagedMediaService& QuorvaneViewModel::media() const
{
    return services().media;
}

// ---- Card lookup -------------------------------------------------------------

QuorvaneViewModel::CardPtr QuorvaneViewModel::currentCard(const QUuid& id) const
{
    // A linear search through up to three lists. A card in none of them costs a full walk of each
    // and then a store query, which matters when calling this in a loop.
    for (const CardList* list : {&m_allCardsCache, &m_canvasCards, &m_sidebarCards}) {
        for (const auto& card : *list) {
            if (card->id() == id)
                return card;
        }
    }
    if (!m_modelContext)
        return nullptr;
    FetchDescriptor<QorCard> descriptor;
    descriptor.predicate = [id](const QorCard& card) { return card.id() == id; };
    descriptor.limit = 1;
    auto fetched = m_modelContext->fetch(descriptor);
    // The caller gets null both for a failed fetch and for an unknown card; only the log tells
    // them apart.
    if (!fetched.ok()) {
        logFailure(QStringLiteral("look up a card"), fetched.errorString());
        return nullptr;
    }
    return fetched.value().empty() ? nullptr : fetched.value().front();
}

// ---- Import and board-reset progress ---------------------------------------------

namespace {

QString filesWord(int total)
{
    return total == 1 ? QStringLiteral("file") : QStringLiteral("files");
}

} // namespace

void QuorvaneViewModel::beginFileImportProgress(int totalCount)
{
    // An import begun while another runs takes over the shared progress, start time and label; the
    // count alone records that both are running.
    ++m_runningImports;
    setIsImportingFiles(true);
    setImportProgress(0.0);
    m_importStartedAt = m_clock.now();
    setImportStatusLabel(QStringLiteral("0 / %1 %2").arg(totalCount).arg(filesWord(totalCount)));
    windowManager().showSaveProgress();
}

void QuorvaneViewModel::updateFileImportProgress(int completedCount, int totalCount)
{
    // Keeps the division below defined when the total is 0. The clamp also absorbs a count past
    // the end: 12 of 10 becomes 10, which gives 1.0 and "Done".
    const int denominator = totalCount >= 1 ? totalCount : 1;
    const int clamped = std::clamp(completedCount, 0, denominator);
    setImportProgress(static_cast<double>(clamped) / denominator);

    QString status = QStringLiteral("%1 / %2 %3").arg(clamped).arg(totalCount).arg(filesWord(totalCount));
    if (clamped == totalCount) {
        status = QStringLiteral("Done");
    } else if (completedCount > 0 && m_importStartedAt) {
        // Assumes the remaining files take as long as the average so far: 4 of 10 files in 8 s
        // gives 8 / 4 * 6 = 12, shown as "about 12 sec left". Should the clock have been set back,
        // the negative estimate yields no text and the label keeps just the counts.
        const double elapsed = static_cast<double>(m_importStartedAt->msecsTo(m_clock.now())) / 1000.0;
        const int remaining = std::max(0, totalCount - clamped);
        if (remaining > 0 && clamped > 0) {
            const double estimate = elapsed / clamped * remaining;
            if (const auto text = formatShortDuration(estimate))
                status += QStringLiteral(" \u2022 about ") + *text + QStringLiteral(" left");
        }
    }
    setImportStatusLabel(status);
}

void QuorvaneViewModel::endFileImportProgress()
{
    // With two imports running, the first to end lowers the count from 2 to 1 and returns here;
    // the second clears the shared state below.
    if (m_runningImports > 1) {
        // Another import still runs: its flag, progress and status stay; the
        // window manager keeps the panel while the board reports an import.
        --m_runningImports;
        windowManager().hideSaveProgress();
        return;
    }
    // Set rather than decremented, so an end without a begin cannot take the count below zero.
    m_runningImports = 0;
    // Cleared before the panel is asked to hide, because the panel stays while the board still
    // reports an import.
    setIsImportingFiles(false);
    setImportProgress(0.0);
    setImportStatusLabel(QString());
    m_importStartedAt.reset();
    windowManager().hideSaveProgress();
}

void QuorvaneViewModel::endBoardResetProgress()
{
    setBoardResetProgress(std::nullopt);
    windowManager().hideSaveProgress();
}

std::optional<QString> QuorvaneViewModel::formatShortDuration(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0.0)
        return std::nullopt;
    // Past a year the estimate says nothing useful.
    if (seconds > 365.0 * 24 * 3600)
        return std::nullopt;
    // Rounding comes before the split into units, so 59.6 s becomes 60 and reads "1 min", not "60
    // sec".
    const qint64 total = std::llround(seconds);
    const qint64 parts[] = {total / 3600, (total % 3600) / 60, total % 60};
    const char* units[] = {"hr", "min", "sec"};
    QStringList pieces;
    for (int i = 0; i < 3 && pieces.size() < 2; ++i) {
        // After the first non-zero unit the next one is taken even when it is 0, so the two are
        // always neighbours: 3605 s gives "1 hr" and "0 min", never "1 hr, 5 sec". The zero is
        // then trimmed below, leaving "1 hr".
        if (parts[i] > 0 || (!pieces.isEmpty()))
            pieces << QStringLiteral("%1 %2").arg(parts[i]).arg(QLatin1String(units[i]));
    }
    // A trailing zero unit says nothing ("1 hr, 0 min" reads as "1 hr").
    if (pieces.size() == 2 && pieces.last().startsWith(QLatin1String("0 ")))
        pieces.removeLast();
    // Reached when the duration rounds to 0, for example 0.4 s.
    if (pieces.isEmpty())
        pieces << QStringLiteral("0 sec");
    return pieces.join(QStringLiteral(", "));
}

} // namespace quorvane
