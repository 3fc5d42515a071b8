#pragma once

#include "viewmodels/services/MediaCacheServices.h"
#include "viewmodels/services/SoundEffects.h"
#include "viewmodels/services/WindowManagerService.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane::test {

// A window manager that holds a search text and a preview card, and counts
// what the board asked of it.
class RecordingWindowManager final : public WindowManagerService {
public:
    const void* notificationSender() const override { return this; }

    QString sidebarSearchQuery() const override { return searchQuery; }
    void resetSidebarSearch(bool notify) override
    {
        searchQuery.clear();
        searchResets.push_back(notify);
    }

    std::optional<QUuid> currentPreviewCardID() const override { return previewCardID; }
    void closePreview() override
    {
        ++closePreviewCalls;
        if (onClosePreview)
            onClosePreview();
        if (closesPreview)
            previewCardID.reset();
    }
    void closeAllPerCardSmartViews() override { ++closeAllPerCardCalls; }
    void showTextZoomIndicator(const QUuid& cardID, double scale) override
    {
        zoomIndicators.push_back({cardID, scale});
    }
    void showSaveProgress() override { ++showProgressCalls; }
    void hideSaveProgress() override { ++hideProgressCalls; }
    void saveWindowState() override { ++saveWindowStateCalls; }
    bool usesDarkPanelTheme() const override { return darkTheme; }

    struct ZoomIndicator {
        QUuid cardID;
        double scale;
    };

    QString searchQuery;
    std::optional<QUuid> previewCardID;
    bool closesPreview = true; // false: the user cancels the "Save Changes?" question
    bool darkTheme = false;
    std::function<void()> onClosePreview;
    std::vector<bool> searchResets;
    std::vector<ZoomIndicator> zoomIndicators;
    int closePreviewCalls = 0;
    int closeAllPerCardCalls = 0;
    int showProgressCalls = 0;
    int hideProgressCalls = 0;
    int saveWindowStateCalls = 0;
};

class RecordingThumbnailCache final : public ThumbnailCacheService {
public:
    void flushPendingDeletes(const QSet<QUuid>& existingIDs) override { flushes.push_back(existingIDs); }
    std::vector<QSet<QUuid>> flushes;
};

class RecordingSoundEffects final : public SoundEffectsService {
public:
    void play(SoundEffect effect) override { played.push_back(effect); }
    std::vector<SoundEffect> played;
};

class RecordingTextPreviews final : public TextPreviewService {
public:
    void warmUpPreview(const std::shared_ptr<QorCard>& card) override { warmed.push_back(card); }
    std::vector<std::shared_ptr<QorCard>> warmed;
};

} // namespace quorvane::test
