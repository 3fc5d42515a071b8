/*
 * Holds the window state that card views read and passes their window commands on to callbacks.
 * Each setter stores its values and then emits changed, even when nothing differs, so listeners
 * must cope with repeats. A command does nothing until its callback is assigned, and it neither
 * stores state nor emits changed itself.
 */
#include "views/grid/CardViewEnvironment.h"

namespace quorvane {

void SettableCardViewEnvironment::setDocking(Mode mode, Anchor anchor)
{
    // Both values are in place before the signal, so a slot never meets a new mode beside an old
    // anchor.
    m_mode = mode;
    m_anchor = anchor;
    emit changed();
}

void SettableCardViewEnvironment::setResizing(bool resizing, bool notchTray, bool mainWindow)
{
    m_resizing = resizing;
    m_resizingNotchTray = notchTray;
    m_mainWindowResizing = mainWindow;
    emit changed();
}

void SettableCardViewEnvironment::setCanvasMode(bool value)
{
    m_canvasMode = value;
    emit changed();
}

void SettableCardViewEnvironment::setPreviewTextInputActive(bool value)
{
    m_previewTextInput = value;
    emit changed();
}

void SettableCardViewEnvironment::setMainWindow(std::optional<double> scale, std::optional<QRect> frame)
{
    m_scale = scale;
    m_frame = frame;
    emit changed();
}

void SettableCardViewEnvironment::showPreview(const CardPtr& card, bool opensInEditMode, bool recordsRecentAccess)
{
    if (onShowPreview)
        onShowPreview(card, opensInEditMode, recordsRecentAccess);
}

void SettableCardViewEnvironment::closePreview()
{
    if (onClosePreview)
        onClosePreview();
}

void SettableCardViewEnvironment::openOrMovePerCardWindow(const CardPtr& card, QPoint globalPoint)
{
    if (onOpenOrMovePerCardWindow)
        onOpenOrMovePerCardWindow(card, globalPoint);
}

void SettableCardViewEnvironment::presentPresentation(const std::vector<QUuid>& cardIDs,
                                                      std::optional<QUuid> initialCardID)
{
    if (onPresentPresentation)
        onPresentPresentation(cardIDs, initialCardID);
}

} // namespace quorvane
