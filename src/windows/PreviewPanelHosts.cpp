/*
 * Passes a preview panel's requests on to the window manager and its preview controller. The
 * manager is held weakly, so forwarding calls test it first and fall back to false, nothing or a
 * default once it is gone. The per-card flag decides what goes through: collapsed frames for a
 * card's own window, maximizing for the shared one. Only the text input flag is kept here, per
 * host.
 */
#include "windows/PreviewPanelHosts.h"

#include "platform/time/Scheduler.h"
#include "windows/WindowManager.h"

namespace quorvane {

WindowPreviewHost::WindowPreviewHost(WindowManager& manager, Scheduler& scheduler, bool perCard,
                                     std::function<void()> close, QUuid cardID, QObject* parent)
    : QObject(parent), m_manager(&manager), m_scheduler(scheduler), m_perCard(perCard), m_cardID(cardID),
      m_close(std::move(close))
{
}

// No frame means the window is no longer collapsed: the controller then forgets the stored one and
// goes back to the window's live geometry.
void WindowPreviewHost::setCollapsedPreFrame(std::optional<QRect> frame)
{
    if (m_manager && m_perCard)
        m_manager->previews().setPerCardCollapsedPreFrame(m_cardID,
                                                          frame ? std::optional<QRectF>(QRectF(*frame)) : std::nullopt);
}

void WindowPreviewHost::closePreview()
{
    // Never inside the panel's own stack: closing deletes the panel.
    if (!m_manager)
        return;
    // Runs only while the manager lives.
    QPointer<WindowManager> manager = m_manager;
    // Copied, and `this` left out of the capture, because the host may be gone with its panel when
    // the call runs.
    std::function<void()> close = m_close;
    m_scheduler.scheduleOnce(0, [manager, close] {
        if (manager && close)
            close();
    });
}

void WindowPreviewHost::togglePreviewMaximize()
{
    // Only the shared window maximizes; a card's own window keeps its frame.
    if (m_manager && !m_perCard)
        m_manager->previews().togglePreviewMaximize();
}

bool WindowPreviewHost::isPreviewMaximized() const
{
    return m_manager && !m_perCard && m_manager->previews().isPreviewMaximized();
}

bool WindowPreviewHost::showsPreviewInfo() const
{
    return m_manager && m_manager->previews().showPreviewInfo();
}

void WindowPreviewHost::setShowsPreviewInfo(bool shows)
{
    if (m_manager && m_manager->previews().showPreviewInfo() != shows)
        m_manager->previews().setShowPreviewInfo(shows);
}

void WindowPreviewHost::setPreviewTextInputActive(bool active)
{
    // The controller counts editors over every window, so only real changes may reach it: true,
    // true, false passed on unfiltered could leave the count at 1 with no editor active.
    if (m_textInputActive == active)
        return;
    m_textInputActive = active;
    if (m_manager)
        m_manager->previews().setPreviewTextInputActive(active);
}

bool WindowPreviewHost::isPreviewTextInputActive() const
{
    return m_textInputActive;
}

bool WindowPreviewHost::isGhostMode() const
{
    return m_manager && m_manager->isGhostMode();
}

bool WindowPreviewHost::showsGhostIndicator() const
{
    return m_manager && m_manager->showGhostIndicator();
}

void WindowPreviewHost::toggleGhostMode()
{
    if (m_manager)
        m_manager->toggleGhostMode();
}

void WindowPreviewHost::dismissToolbarImmediately()
{
    if (m_manager)
        m_manager->dismissToolbarImmediately();
}

std::optional<QPointF> WindowPreviewHost::hoverFocusPoint() const
{
    return m_manager ? m_manager->previews().hoverFocusPoint() : std::nullopt;
}

std::optional<QUuid> WindowPreviewHost::hoverPreviewCardID() const
{
    return m_manager ? m_manager->previews().hoverPreviewCardID() : std::nullopt;
}

double WindowPreviewHost::hoverZoomLevel() const
{
    return m_manager ? m_manager->hoverZoomLevel() : 10.0;
}

void WindowPreviewHost::observeWindowState(QObject* context, std::function<void()> changed)
{
    // Tied to `context`: the callback ends with it. It isn't told what changed, so it has to read
    // the state again.
    if (m_manager)
        connect(m_manager, &WindowManager::changed, context, std::move(changed));
}

} // namespace quorvane
