#pragma once

#include "views/panels/SidebarSearchPanel.h"
#include "viewmodels/WindowManagerTypes.h"

#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quorvane {

class ExternalClickMonitor;
class QuorvaneViewModel;
class Scheduler;
class WindowManager;
struct FolderMoveRequest;

// The sidebar's panels in the running application: the Folders, Sort and
// Filter side panels, the search panel and the "Move to Folder" sheet are
// built through the window manager's factories. Side panels close on a
// click in another application, and a published move request shows the
// sheet (its end closes it).
class SidePanelWiring final : public QObject {
    Q_OBJECT

public:
    // `outsideClicks` false leaves the X connection of the click monitor
    // closed (tests without a server).
    SidePanelWiring(QuorvaneViewModel& board, WindowManager& windows, Scheduler& scheduler,
                    bool outsideClicks = true, QObject* parent = nullptr);
    ~SidePanelWiring() override;

    QWidget* makeSidePanel(SidebarPanelKind kind);
    QWidget* makeSearchPanel();
    QWidget* makeFolderMoveSheet(const FolderMoveRequest& request, std::function<void()> close);

    bool isMonitoringOutsideClicks() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The search panel edits the window manager's draft and applied texts.
    class SearchHost final : public SidebarSearchHost {
    public:
        explicit SearchHost(WindowManager& windows) : m_windows(windows) {}
        QString sidebarSearchDraftQuery() const override;
        void setSidebarSearchDraftQuery(const QString& text) override;
        QString appliedSidebarSearchQuery() const override;
        void setAppliedSidebarSearchQuery(const QString& text) override;
        void applySidebarSearchDraft() override;
        void dismissSidebarSearchPanel(bool commitDraft) override;

    private:
        WindowManager& m_windows;
    };

    QWidget* buildSidePanel(SidebarPanelKind kind);
    void followWindowState();
    void followMoveRequest();
    void applyTheme();

    QuorvaneViewModel& m_board;
    WindowManager& m_windows;
    Scheduler& m_scheduler;
    SearchHost m_searchHost;
    std::unique_ptr<ExternalClickMonitor> m_outsideClicks;
    std::optional<QUuid> m_shownRequest;
    bool m_darkTheme = false;
    bool m_refitQueued = false;
};

} // namespace quorvane
