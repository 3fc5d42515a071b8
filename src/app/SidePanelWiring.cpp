/*
 * Supplies the window manager with factories for the sidebar's panels and keeps the open panels in
 * step with application state. Control arrives by three paths: the window manager calls a factory
 * when it needs content, its changed signal leads to followWindowState(), and the board's changed
 * signal leads to followMoveRequest(). Both followers compare the new state with what was last
 * applied, so repeated signals cost little. The board, window manager and scheduler are held by
 * reference and must outlive this object, whose destructor takes the factories back.
 */
#include "app/SidePanelWiring.h"

#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/explorer/FolderMoveRequest.h"
#include "views/explorer/FolderExplorerPanel.h"
#include "views/explorer/FolderMoveSheet.h"
#include "views/panels/ExternalClickMonitor.h"
#include "views/panels/FilterPanel.h"
#include "views/panels/SortPanel.h"
#include "windows/PanelWindows.h"
#include "windows/WindowManager.h"

#include <QGuiApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace quorvane {

QString SidePanelWiring::SearchHost::sidebarSearchDraftQuery() const
{
    return m_windows.sidebarSearchDraftQuery();
}

void SidePanelWiring::SearchHost::setSidebarSearchDraftQuery(const QString& text)
{
    m_windows.setSidebarSearchDraftQuery(text);
}

QString SidePanelWiring::SearchHost::appliedSidebarSearchQuery() const
{
    // The window manager calls the applied text simply sidebarSearchQuery; the draft is a separate
    // value.
    return m_windows.sidebarSearchQuery();
}

void SidePanelWiring::SearchHost::setAppliedSidebarSearchQuery(const QString& text)
{
    m_windows.setSidebarSearchQuery(text);
}

void SidePanelWiring::SearchHost::applySidebarSearchDraft()
{
    m_windows.applySidebarSearchDraft();
}

void SidePanelWiring::SearchHost::dismissSidebarSearchPanel(bool commitDraft)
{
    m_windows.dismissSidebarSearchPanel(commitDraft);
}

// Installs the factories before anything else, because followMoveRequest() at the end may present
// a sheet at once and needs its content factory in place. m_darkTheme starts from the current
// theme, so the first followWindowState() restyles only if the theme has changed since.
SidePanelWiring::SidePanelWiring(QuorvaneViewModel& board, WindowManager& windows, Scheduler& scheduler,
                                 bool outsideClicks, QObject* parent)
    : QObject(parent), m_board(board), m_windows(windows), m_scheduler(scheduler), m_searchHost(windows),
      m_darkTheme(windows.usesDarkPanelTheme())
{
    ToolbarViews views;
    views.sidePanel = [this](SidebarPanelKind kind) { return makeSidePanel(kind); };
    m_windows.setToolbarViews(std::move(views));
    m_windows.setSearchContentFactory([this] { return makeSearchPanel(); });
    m_windows.setFolderMoveContentFactory([this](const FolderMoveRequest& request, std::function<void()> close) {
        return makeFolderMoveSheet(request, std::move(close));
    });

    // Raw presses come from the X server; elsewhere there is nothing to watch.
    if (outsideClicks && QGuiApplication::platformName() == QLatin1String("xcb")) {
        // The monitor's callback holds a QPointer, which turns null if the window manager is
        // destroyed, and then a click does nothing.
        QPointer<WindowManager> target(&m_windows);
        m_outsideClicks = std::make_unique<ExternalClickMonitor>([target] {
            if (target)
                target->setSidebarPanelPresented(std::nullopt);
        });
    }
    connect(&m_windows, &WindowManager::changed, this, &SidePanelWiring::followWindowState);
    connect(&m_board, &QuorvaneViewModel::changed, this, &SidePanelWiring::followMoveRequest);
    // The connections report later changes only, so both followers run once by hand to pick up a
    // panel or move request that is already there.
    followWindowState();
    followMoveRequest();
}

SidePanelWiring::~SidePanelWiring()
{
    // The window manager outlives the wiring: no factory may reach it after.
    m_windows.setToolbarViews({});
    m_windows.setSearchContentFactory({});
    m_windows.setFolderMoveContentFactory({});
}

QWidget* SidePanelWiring::makeSidePanel(SidebarPanelKind kind)
{
    // Building is kept apart so that the event filter is installed in one place for all kinds of
    // panel. The filter is what lets eventFilter() see the panel's layout requests.
    QWidget* panel = buildSidePanel(kind);
    // A panel that grows (the filter's editor column) gets its window refitted.
    if (panel)
        panel->installEventFilter(this);
    return panel;
}

// Joins a burst of layout requests into one refit. The first sets m_refitQueued and starts a zero
// timer; later ones find the flag set and are passed on. Once control is back in the event loop,
// the timer clears the flag and updates the position, so three requests in one turn cause one
// update.
bool SidePanelWiring::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest && !m_refitQueued) {
        auto* window = qobject_cast<PanelWindow*>(m_windows.explorerPanelWindow());
        // Only the content now in the side panel window counts; a panel that has been replaced may
        // still send events.
        if (window && window->content() == watched) {
            m_refitQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_refitQueued = false;
                // The panel may have closed between the request and this turn of the event loop.
                if (m_windows.sidebarPanelIsPresented())
                    m_windows.updateToolbarPosition();
            });
        }
    }
    // The request is only observed: the base class result lets it go on to the panel, which still
    // has to lay itself out.
    return QObject::eventFilter(watched, event);
}

QWidget* SidePanelWiring::makeExplorerPanel(QWidget* parent)
{
    // Its hover is the canvas's own business: the sidebar's toolbar stays as it is.
    return makeFolderExplorer({}, parent);
}

QWidget* SidePanelWiring::makeFolderExplorer(std::function<void(bool)> reportHover, QWidget* parent)
{
    QPointer<WindowManager> windows(&m_windows);
    FolderExplorerPanel::Hooks hooks;
    hooks.reportHover = std::move(reportHover);
    // An empty selection is dropped here, so a presentation is not started without cards.
    hooks.present = [windows](const std::vector<QUuid>& cardIDs) {
        if (windows && !cardIDs.empty())
            windows->presentPresentation(QList<QUuid>(cardIDs.begin(), cardIDs.end()), std::nullopt);
    };
    auto* panel = new FolderExplorerPanel(m_board, m_scheduler, std::move(hooks), parent);
    panel->setDarkTheme(m_windows.usesDarkPanelTheme());
    return panel;
}

QWidget* SidePanelWiring::buildSidePanel(SidebarPanelKind kind)
{
    // The theme is read at build time; applyTheme() updates the panel if it changes while open.
    const bool dark = m_windows.usesDarkPanelTheme();
    QPointer<WindowManager> windows(&m_windows);
    auto reportHover = [windows](bool hovered) {
        if (windows)
            windows->setSidebarPanelHovered(hovered);
    };
    switch (kind) {
    case SidebarPanelKind::Explorer:
        return makeFolderExplorer(reportHover, nullptr);
    case SidebarPanelKind::Sort: {
        auto* panel = new SortPanel(m_board, reportHover);
        panel->setDarkTheme(dark);
        return panel;
    }
    case SidebarPanelKind::Filter: {
        auto* panel = new FilterPanel(m_board, reportHover);
        panel->setDarkTheme(dark);
        return panel;
    }
    }
    // Reached only for a value outside the cases above. makeSidePanel() tests for null before it
    // installs its filter.
    return nullptr;
}

QWidget* SidePanelWiring::makeSearchPanel()
{
    auto* panel = new SidebarSearchPanel(m_searchHost);
    panel->setDarkTheme(m_windows.usesDarkPanelTheme());
    return panel;
}

QWidget* SidePanelWiring::makeFolderMoveSheet(const FolderMoveRequest& request, std::function<void()> close)
{
    auto* sheet = new FolderMoveSheet(m_board, request, std::move(close));
    sheet->setDarkTheme(m_windows.usesDarkPanelTheme());
    return sheet;
}

// Restyles whatever is open with m_darkTheme, which must be set beforehand. The three side panels
// share one window, so the casts find out which kind it holds. qobject_cast of null gives null, so
// closed windows fall through without a test of their own.
void SidePanelWiring::applyTheme()
{
    const auto contentOf = [](QWidget* window) -> QWidget* {
        auto* panel = qobject_cast<PanelWindow*>(window);
        return panel ? panel->content() : nullptr;
    };
    QWidget* side = contentOf(m_windows.explorerPanelWindow());
    if (auto* explorer = qobject_cast<FolderExplorerPanel*>(side))
        explorer->setDarkTheme(m_darkTheme);
    else if (auto* sort = qobject_cast<SortPanel*>(side))
        sort->setDarkTheme(m_darkTheme);
    else if (auto* filter = qobject_cast<FilterPanel*>(side))
        filter->setDarkTheme(m_darkTheme);
    if (auto* search = qobject_cast<SidebarSearchPanel*>(contentOf(m_windows.searchPanelWindow())))
        search->setDarkTheme(m_darkTheme);
    if (FolderMovePanelWindow* move = m_windows.folderMovePanel()) {
        if (auto* sheet = move->findChild<FolderMoveSheet*>())
            sheet->setDarkTheme(m_darkTheme);
    }
}

bool SidePanelWiring::isMonitoringOutsideClicks() const
{
    return m_outsideClicks && m_outsideClicks->isMonitoring();
}

void SidePanelWiring::followWindowState()
{
    // Panels are built in the theme of the moment; a new appearance reaches the open ones.
    const bool dark = m_windows.usesDarkPanelTheme();
    // The changed signal also covers state unrelated to the theme, so the panels are restyled only
    // when the value differs.
    if (dark != m_darkTheme) {
        m_darkTheme = dark;
        applyTheme();
    }
    if (m_outsideClicks && m_outsideClicks->isPresented() != m_windows.sidebarPanelIsPresented())
        m_outsideClicks->setPresented(m_windows.sidebarPanelIsPresented());
}

// Compares requests by id, with an empty id for none. When request A appears, its sheet is
// presented; further board changes with A still pending return early; B then replaces the sheet,
// and no request closes the panel if it is open.
void SidePanelWiring::followMoveRequest()
{
    const std::optional<FolderMoveRequest>& request = m_board.folderMoveRequest();
    const std::optional<QUuid> id = request ? std::optional<QUuid>(request->id) : std::nullopt;
    if (id == m_shownRequest)
        return;
    // Recorded before the panel is touched: should presenting or closing lead back here, the ids
    // already match and the nested call returns.
    m_shownRequest = id;
    // A new request replaces the sheet; the end of one closes the panel.
    if (request)
        m_windows.presentFolderMovePanel(*request);
    else if (m_windows.folderMovePanel())
        m_windows.closeFolderMovePanel(false);
}

} // namespace quorvane
