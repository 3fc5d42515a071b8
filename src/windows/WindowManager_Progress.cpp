// The one panel of long operations (save, open, reset, import).
#include "windows/WindowManager.h"

#include "viewmodels/QuorvaneViewModel.h"
#include "windows/DockGeometry.h"
#include "windows/PanelWindows.h"

namespace quorvane {

void WindowManager::showSaveProgress()
{
    if (!m_saveProgressWindow) {
        // No focus: keys typed during an import stay where the user types.
        auto* panel = new PanelWindow(false);
        panel->setWindowTitle(tr("Progress"));
        panel->setWindowSystem(m_deps.windowSystem);
        panel->resize(300, 120);
        panel->setStaysOnTop(true);
        panel->setSkipTaskbar(true);
        panel->setContent(m_saveProgressContentFactory ? m_saveProgressContentFactory() : nullptr, tr("Processing"));
        m_saveProgressWindow = panel;
    }
    ManagedWindow* panel = m_saveProgressWindow;
    std::optional<ScreenInfo> screen = screenOf(m_mainWindow);
    if (!screen)
        screen = mainScreen();
    if (screen)
        setFrame(panel, DockGeometry::centredIn(screen->frame, QSizeF(panel->size())));
    panel->show();
    panel->raise();
}

void WindowManager::hideSaveProgress()
{
    if (!m_saveProgressWindow)
        return;
    // One operation ending while another still runs (a save during an
    // import) keeps the panel.
    if (QuorvaneViewModel* vm = m_deps.viewModel) {
        if (vm->isSaving() || vm->isLoading() || vm->boardResetProgress() || vm->isImportingFiles())
            return;
    }
    ManagedWindow* panel = m_saveProgressWindow;
    m_saveProgressWindow = nullptr;
    panel->hide();
    panel->deleteLater();
}

} // namespace quorvane
