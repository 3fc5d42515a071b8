#pragma once

#include "views/preview/PreviewPanelHost.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>

namespace quorvane {

class Scheduler;
class WindowManager;

// What a preview window offers the preview panel it shows: closing (later,
// through the manager's own close), maximizing the shared window, the
// information flag shared by every window. It lives as long as the panel.
class WindowPreviewHost final : public QObject, public PreviewPanelHost {
    Q_OBJECT
public:
    // `cardID`: the card of a per-card window.
    WindowPreviewHost(WindowManager& manager, Scheduler& scheduler, bool perCard, std::function<void()> close,
                      QUuid cardID = {}, QObject* parent = nullptr);

    void closePreview() override;
    bool isPerCard() const override { return m_perCard; }
    void togglePreviewMaximize() override;
    bool isPreviewMaximized() const override;
    bool showsPreviewInfo() const override;
    void setShowsPreviewInfo(bool shows) override;
    void setPreviewTextInputActive(bool active) override;
    bool isPreviewTextInputActive() const override;
    bool isGhostMode() const override;
    bool showsGhostIndicator() const override;
    void toggleGhostMode() override;
    void dismissToolbarImmediately() override;
    std::optional<QPointF> hoverFocusPoint() const override;
    std::optional<QUuid> hoverPreviewCardID() const override;
    double hoverZoomLevel() const override;
    void observeWindowState(QObject* context, std::function<void()> changed) override;
    void setCollapsedPreFrame(std::optional<QRect> frame) override;

private:
    QPointer<WindowManager> m_manager;
    Scheduler& m_scheduler;
    bool m_perCard;
    QUuid m_cardID;
    std::function<void()> m_close;
    bool m_textInputActive = false;
};

} // namespace quorvane
