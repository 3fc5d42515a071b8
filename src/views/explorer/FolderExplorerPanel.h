#pragma once

#include "viewmodels/explorer/ExplorerTarget.h"
#include "views/explorer/FolderTreeDisplay.h"
#include "views/panels/SidePanelTheme.h"

#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace quorvane {

class QuorvaneViewModel;
class Scheduler;
class SidePanelFrame;

// The "Explorer" side panel: All, Unfiled, Recent and Trash above the folder
// tree; chooses what the sidebar shows and creates folders. Its only state of
// its own is which folders are folded.
class FolderExplorerPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 320;

    struct Hooks {
        std::function<void(bool)> reportHover;                  // pointer over the panel
        std::function<void(const std::vector<QUuid>&)> present; // a folder's images
    };

    FolderExplorerPanel(QuorvaneViewModel& viewModel, Scheduler& scheduler, Hooks hooks = {},
                        QWidget* parent = nullptr);

    void setDarkTheme(bool dark);

    const QSet<qint64>& collapsedFolderIDs() const { return m_collapsedFolderIDs; }
    void toggleCollapse(qint64 folderID);
    // Shows the target in the sidebar; an unknown folder shows All.
    void select(ExplorerTarget target);
    // A folder under the shown folder (or at the top), shown and renamed.
    void createFolder();

    // The list as shown, rebuilt only when what it shows changed.
    const FolderDisplayItems& displayItems() const { return m_items; }
    int scrollHeight() const;
    // Builds the rows now instead of on the next turn of the event loop.
    void refreshNow();

private:
    // Moves the highlight to the shown target without rebuilding the rows.
    void showSelectedTarget();

    void scheduleRefresh();
    QStringList signature() const;
    void rebuild();
    QWidget* shortcutRow(int glyph, const QString& title, ExplorerTarget target);

    QuorvaneViewModel& m_viewModel;
    Scheduler& m_scheduler;
    Hooks m_hooks;
    SidePanelTheme m_theme;
    QSet<qint64> m_collapsedFolderIDs;
    FolderDisplayItems m_items;
    QStringList m_signature;
    SidePanelFrame* m_frame = nullptr;
    QScrollArea* m_scroll = nullptr;
    bool m_refreshQueued = false;
    int m_busyRows = 0;
};

} // namespace quorvane
