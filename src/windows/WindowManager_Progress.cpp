// The one panel of long operations (save, open, reset, import).
#include "windows/WindowManager.h"

#include "platform/x11/WindowSystem.h"
#include "views/chrome/SaveProgressPresenter.h"

namespace quorvane {

// Creates the progress presenter on first use and returns the same one afterwards. Showing and
// hiding both go through here, so even a hide can create it, while asking for the panel never does
// and may give null.
SaveProgressPresenter& WindowManager::saveProgressPresenter()
{
    if (!m_saveProgressPresenter) {
        m_saveProgressPresenter = new SaveProgressPresenter(m_deps.viewModel, this);
        // The callback is kept by the presenter, so it checks that the manager still exists.
        QPointer<WindowManager> self = this;
        m_saveProgressPresenter->setMainWindowProvider([self]() -> QWidget* {
            if (!self)
                return nullptr;
            // Chosen at each call, so it follows a switch to or from the canvas; either way the
            // result can be null.
            return self->m_isCanvasMode && self->m_canvasWindow ? static_cast<QWidget*>(self->m_canvasWindow.data())
                                                                : static_cast<QWidget*>(self->m_mainWindow.data());
        });
        WindowSystem* windowSystem = m_deps.windowSystem;
        m_saveProgressPresenter->setCompositorProbe([windowSystem] { return windowSystem->hasCompositor(); });
    }
    return *m_saveProgressPresenter;
}

QWidget* WindowManager::saveProgressWindow() const
{
    return m_saveProgressPresenter ? m_saveProgressPresenter->panel() : nullptr;
}

void WindowManager::showSaveProgress()
{
    saveProgressPresenter().show();
}

void WindowManager::hideSaveProgress()
{
    // The presenter keeps the panel while another operation (or the board)
    // still runs.
    saveProgressPresenter().hide();
}

} // namespace quorvane
