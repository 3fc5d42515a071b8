#include "windows/PreviewPanelHosts.h"

#include "windows/WindowManager.h"

#include <QTimer>

namespace quorvane {

WindowPreviewHost::WindowPreviewHost(WindowManager& manager, bool perCard, std::function<void()> close,
                                     QObject* parent)
    : QObject(parent), m_manager(&manager), m_perCard(perCard), m_close(std::move(close))
{
}

void WindowPreviewHost::closePreview()
{
    // Never inside the panel's own stack: closing deletes the panel.
    if (!m_manager)
        return;
    std::function<void()> close = m_close;
    QTimer::singleShot(0, m_manager.data(), [close] {
        if (close)
            close();
    });
}

void WindowPreviewHost::togglePreviewMaximize()
{
    // Only the shared window maximizes; a card's own window keeps its frame.
    if (m_manager && !m_perCard)
        m_manager->togglePreviewMaximize();
}

bool WindowPreviewHost::isPreviewMaximized() const
{
    return m_manager && !m_perCard && m_manager->isPreviewMaximized();
}

bool WindowPreviewHost::showsPreviewInfo() const
{
    return m_manager && m_manager->showPreviewInfo();
}

void WindowPreviewHost::setShowsPreviewInfo(bool shows)
{
    if (m_manager && m_manager->showPreviewInfo() != shows)
        m_manager->setShowPreviewInfo(shows);
}

void WindowPreviewHost::setPreviewTextInputActive(bool active)
{
    if (m_textInputActive == active)
        return;
    m_textInputActive = active;
    if (m_manager)
        m_manager->setPreviewTextInputActive(active);
}

bool WindowPreviewHost::isPreviewTextInputActive() const
{
    return m_textInputActive;
}

} // namespace quorvane
