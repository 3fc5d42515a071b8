#pragma once

#include "views/preview/CardPreviewContent.h"
#include "views/preview/EditedImageSaver.h"

#include <memory>

namespace quorvane {

class AlertPresenter;
class QuorvaneViewModel;
class SoundEffectsService;
class WindowManager;

// The preview windows of the running application: text, Markdown and video
// content from the card players and editors, and edited images written back
// through the shared image and thumbnail caches. Lives as long as the window
// manager shows previews.
class PreviewWiring {
public:
    struct Services {
        WindowManager* windows = nullptr;
        QuorvaneViewModel* board = nullptr;
        AlertPresenter* alerts = nullptr;
        SoundEffectsService* sounds = nullptr;
    };

    explicit PreviewWiring(Services services);
    ~PreviewWiring();
    PreviewWiring(const PreviewWiring&) = delete;
    PreviewWiring& operator=(const PreviewWiring&) = delete;

    // A capture edited before it is on the board goes here when saved.
    void setCaptureDelivery(std::function<void(const std::shared_ptr<QorCard>&)> deliver);

    PreviewContentProvider& contentProvider() { return *m_content; }
    const EditedImageSaver::Services& savingServices() const { return m_saving; }

private:
    Services m_services;
    std::unique_ptr<CardPreviewContentProvider> m_content;
    EditedImageSaver::Services m_saving;
};

} // namespace quorvane
