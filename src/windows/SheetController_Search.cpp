// The sidebar search panel: made once, centred on the reference window's
// screen, activated on show, hidden (not closed) on dismissal.
#include "windows/SheetController.h"

#include "windows/WindowManager.h"

#include "platform/settings/AppDefaults.h"
#include "windows/DockGeometry.h"
#include "windows/PanelWindows.h"

#include <QApplication>
#include <QLineEdit>
#include <QWindow>

namespace quorvane {

// The window is built once, but each call refreshes the draft, makes new content, then sizes,
// places and shows the panel. Calling it while the panel is already open runs the same steps
// again.
void SheetController::presentSidebarSearchPanel()
{
    if (!m_searchPanelWindow) {
        auto* panel = new SidebarSearchPanelWindow();
        panel->setWindowSystem(m_deps.windowSystem);
        panel->setSeeThrough(m_deps.windowSystem->hasCompositor());
        panel->resize(760, 158);
        panel->setStaysOnTop(true);
        panel->setSkipTaskbar(true);
        // Read once, at creation: a later change of the setting does not reach it.
        panel->setOnAllDesktops(m_wm.readBoolElseTrue(SettingsKeys::showOnAllDesktops));
        QPointer<WindowManager> self = &m_wm;
        // Escape dismisses with true, so the draft is applied rather than dropped.
        panel->setOnEscape([self] {
            if (self)
                self->dismissSidebarSearchPanel(true);
        });
        panel->setTransientFor(m_wm.mainWindow());
        m_searchPanelWindow = panel;
    }
    // The member is typed as ManagedWindow, so this downcast relies on it holding the panel made
    // above; no other kind of window may be stored there.
    auto* panel = static_cast<PanelWindow*>(m_searchPanelWindow.data());
    m_wm.syncSidebarSearchDraftWithAppliedQuery();
    QWidget* view = m_searchContentFactory ? m_searchContentFactory() : nullptr;
    if (!view) {
        // Stands in for the search view: a field on the draft.
        auto* field = new QLineEdit(m_wm.sidebarSearchDraftQuery());
        field->setPlaceholderText(WindowManager::tr("Search"));
        field->setObjectName(QStringLiteral("sidebarSearchField"));
        field->setMinimumHeight(44);
        QPointer<WindowManager> self = &m_wm;
        // textEdited fires for the person's typing but not for setText(), so text set by code is
        // not written back to the draft.
        connect(field, &QLineEdit::textEdited, this, [self](const QString& text) {
            if (self)
                self->setSidebarSearchDraftQuery(text);
        });
        connect(field, &QLineEdit::returnPressed, this, [self] {
            if (self)
                self->applySidebarSearchDraft();
        });
        view = field;
    }
    panel->setContent(view);
    // Width and height are raised separately: a hint of 900 by 120 gives 900 by 158, and an
    // invalid hint gives 760 by 158. This precedes the placement below, which centres by the
    // panel's final size.
    const QSize hint = view->sizeHint();
    // The search view's height follows its content; never below the stand-in's.
    panel->resize(hint.isValid() && hint.width() > 760 ? hint.width() : 760,
                  hint.isValid() && hint.height() > 158 ? hint.height() : 158);

    QWidget* reference = m_wm.isCanvasMode() ? static_cast<QWidget*>(m_wm.canvasWindow())
                                        : static_cast<QWidget*>(m_wm.mainWindow());
    std::optional<ScreenInfo> screen = m_wm.screenOf(reference);
    if (!screen)
        screen = m_wm.screenOf(QApplication::activeWindow());
    if (!screen)
        screen = m_wm.mainScreen();
    if (screen)
        m_wm.setFrame(panel, DockGeometry::centredIn(screen->visibleFrame, QSizeF(panel->size())));

    publish(m_isSidebarSearchPresented, true);
    // A new token on each presentation, so its value changes even when the panel was already
    // presented.
    publish(m_sidebarSearchFocusToken, QUuid::createUuid());
    panel->show();
    panel->raise();
    panel->activateWindow();
    view->setFocus();
}

// A commit comes first, while the panel is still up. With false the draft is left alone here, and
// the next presentation syncs it before use. The window is kept for reuse, and a missing one is
// tolerated.
void SheetController::dismissSidebarSearchPanel(bool commitDraft)
{
    if (commitDraft)
        m_wm.applySidebarSearchDraft();
    publish(m_isSidebarSearchPresented, false);
    if (m_searchPanelWindow)
        m_searchPanelWindow->hide();
}

} // namespace quorvane
