// The one panel of long operations (save, open, reset, import).
#include "windows/SheetController.h"

#include "windows/WindowManager.h"

#include "platform/x11/WindowSystem.h"
#include "views/chrome/SaveProgressPresenter.h"

namespace quorvane {

// Makes the presenter on the first call and returns the same one afterwards, so showing and hiding
// act on one object.
SaveProgressPresenter& SheetController::saveProgressPresenter()
{
    if (!m_saveProgressPresenter) {
        m_saveProgressPresenter = new SaveProgressPresenter(m_deps.viewModel, &m_wm);
        // The callback can run long after this call; the QPointer reads null once the manager is
        // destroyed, and the provider then answers null.
        QPointer<WindowManager> self = &m_wm;
        m_saveProgressPresenter->setMainWindowProvider([self]() -> QWidget* {
            if (!self)
                return nullptr;
            // Canvas mode without a canvas window falls back to the main window.
            return self->isCanvasMode() && self->canvasWindow() ? static_cast<QWidget*>(self->canvasWindow())
                                                                : static_cast<QWidget*>(self->mainWindow());
        });
        WindowSystem* windowSystem = m_deps.windowSystem;
        m_saveProgressPresenter->setCompositorProbe([windowSystem] { return windowSystem->hasCompositor(); });
    }
    return *m_saveProgressPresenter;
}

QWidget* SheetController::saveProgressWindow() const
{
    // Reads the pointer directly, since going through saveProgressPresenter() would create a
    // presenter merely to answer that there is no panel.
    return m_saveProgressPresenter ? m_saveProgressPresenter->panel() : nullptr;
}

void SheetController::showSaveProgress()
{
    saveProgressPresenter().show();
}

void SheetController::hideSaveProgress()
{
    // The presenter keeps the panel while another operation (or the board)
    // still runs.
    saveProgressPresenter().hide();
}

} // namespace quorvane
