// The information overlay, its name and note editors, and the text zoom capsule.
#include "views/preview/PreviewPanel.h"

#include "models/QorCard.h"
#include "viewmodels/PerWindowPreviewState.h"
#include "views/preview/PreviewIndicators.h"
#include "views/preview/PreviewInfoOverlay.h"

namespace quorvane {

// Keeps the information overlay and the text zoom capsule in step with the collapsed flag, the
// host and the preview state. Both sync methods lay the children out again only when visibility
// flips, because layoutChildren() places these two only while they show.
void PreviewPanel::syncInfoVisibility()
{
    if (!m_info)
        return;
    const bool shows = !m_collapsed && m_host.showsPreviewInfo();
    if (m_info->isVisibleTo(this) == shows)
        return;
    m_info->setVisible(shows);
    layoutChildren();
}

void PreviewPanel::persistDrafts()
{
    if (m_info)
        m_info->persistDrafts();
}

void PreviewPanel::updateTextInputActive()
{
    // Either source holds the flag up, so ending one edit does not clear it while the other is
    // still active.
    m_host.setPreviewTextInputActive(m_infoTextActive || m_contentTextActive);
}

void PreviewPanel::syncTextZoomIndicator()
{
    if (!m_textZoomIndicator)
        return;
    const bool shows = !m_collapsed && m_card->type() == CardType::text && m_state->isTextZoomIndicatorVisible() &&
                       m_state->textZoomIndicatorCardID() == m_card->id();
    if (shows)
        m_textZoomIndicator->setScale(m_state->textZoomIndicatorScale());
    if (shows != m_textZoomIndicator->isVisibleTo(this)) {
        m_textZoomIndicator->setVisible(shows);
        layoutChildren();
    }
}

} // namespace quorvane
