/*
 * Connects the window manager's previews to the board, the shared caches and the alert and sound
 * services. The constructor fills one set of services for showing content and one for saving
 * edited images, then hands both over if there is a window manager.
 */
#include "app/PreviewWiring.h"

#include "media/images/ImageCache.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "media/video/VideoPlaybackRegistry.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/time/Scheduler.h"
#include "views/editor/CodeColorizer.h"
#include "windows/WindowManager.h"

namespace quorvane {

namespace {

// The highlighter is a hidden web page: it starts with the first text shown,
// not with the application.
class FirstUseColorizer final : public CodeColorizer {
public:
    void colorize(const QString& text, const QString& language, bool dark, Done done) override
    {
        HighlightJsColorizer::shared().colorize(text, language, dark, std::move(done));
    }
};

} // namespace

PreviewWiring::PreviewWiring(Services services) : m_services(services)
{
    CardPreviewContentServices content;
    content.viewModel = m_services.board;
    content.notifications = &NotificationCenter::shared();
    content.scheduler = &Scheduler::shared();
    // Static because the content services take a plain pointer: it outlives this object and serves
    // later ones too.
    static FirstUseColorizer colorizer;
    content.colorizer = &colorizer;
    content.videoRegistry = &VideoPlaybackRegistry::shared();
    WindowManager* windows = m_services.windows;
    // Asked anew on each call, so a theme change is seen; without a window manager the answer is
    // light.
    content.isDark = [windows] { return windows && windows->usesDarkPanelTheme(); };
    m_content = std::make_unique<CardPreviewContentProvider>(std::move(content));

    m_saving.images = &ImageCache::shared();
    m_saving.thumbnails = &ThumbnailCache::shared();
    m_saving.alerts = m_services.alerts;
    m_saving.sounds = m_services.sounds;
    if (windows) {
        windows->setPreviewContentProvider(m_content.get());
        windows->setPreviewSavingServices(m_saving);
    }
}

// The provider is withdrawn before m_content frees it, so the window manager must still exist
// here.
PreviewWiring::~PreviewWiring()
{
    if (m_services.windows)
        m_services.windows->setPreviewContentProvider(nullptr);
}

// The constructor handed m_saving over before this function was known, so the whole set is passed
// again.
void PreviewWiring::setCaptureDelivery(std::function<void(const std::shared_ptr<QorCard>&)> deliver)
{
    m_saving.deliverCapture = std::move(deliver);
    if (m_services.windows)
        m_services.windows->setPreviewSavingServices(m_saving);
}

} // namespace quorvane
