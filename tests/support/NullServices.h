/*
 * Gives do-nothing versions of the service interfaces: commands return at once, storing media
 * fails, and the queries answer empty, false or nullopt, apart from notificationSender().
 * NullBoardServices owns one of each service the board takes and keeps a pointer beside each.
 * services() builds the set for the board from those pointers, so a test that wants its own double
 * swaps the pointer before that call. The capture, file panel, progress and cache control classes
 * are not in that set and are passed on their own.
 */
#pragma once

// Services that do nothing, for tests and benchmarks that build one piece
// alone. The application never uses them: its graph wires the real ones.

#include "platform/system/SoundEffects.h"
#include "support/ScriptedAlertPresenter.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/boardfiles/BoardFileServices.h"
#include "viewmodels/canvas/CanvasLayoutTools.h"
#include "viewmodels/services/ManagedMediaService.h"
#include "viewmodels/services/MediaCacheServices.h"
#include "viewmodels/services/WindowManagerService.h"
#include "views/capture/CaptureInterface.h"

namespace quorvane {

// Takes the ids and forgets them, so a test that counts on thumbnails being removed needs a double
// of its own.
class NullThumbnailCacheService final : public ThumbnailCacheService {
public:
    void flushPendingDeletes(const QSet<QUuid>&) override {}
    void queuePendingDeletes(const QSet<QUuid>&) override {}
};

class NullTextPreviewService final : public TextPreviewService {
public:
    void warmUpPreview(const std::shared_ptr<QorCard>&) override {}
};

// No folder; nothing is written.
class NullManagedMediaService final : public ManagedMediaService {
public:
    QString baseFolder() const override { return {}; }
    Result<QString> storeMediaData(const QByteArray&, const QString&, const QUuid&) override
    {
        // A failure rather than an empty path, so a caller that checks the result cannot take the
        // data for stored.
        return failure(QStringLiteral("there is no managed media folder"));
    }
};

// No search, no preview, no panels.
class NullWindowManagerService : public WindowManagerService {
public:
    // The object's own address is the identity of the sender: it is never null, and two live
    // instances differ.
    const void* notificationSender() const override { return this; }
    QString sidebarSearchQuery() const override { return {}; }
    void resetSidebarSearch(bool) override {}
    // Agrees with showing no preview: code that asks which card is previewed is told there is
    // none.
    std::optional<QUuid> currentPreviewCardID() const override { return std::nullopt; }
    void closePreview() override {}
    void discardPreview() override {}
    void closeAllPerCardSmartViews() override {}
    void closePerCardSmartView(const QUuid&) override {}
    void showTextZoomIndicator(const QUuid&, double) override {}
    void showSaveProgress() override {}
    void hideSaveProgress() override {}
    void saveWindowState() override {}
    bool usesDarkPanelTheme() const override { return false; }
};

class NullSoundEffectsService final : public SoundEffectsService {
public:
    void play(SoundEffect) override {}
};

// Changes nothing, so no undo entry is recorded.
class NullCanvasLayoutTools final : public CanvasLayoutTools {
public:
    std::optional<CanvasLayoutChange> arrange(const std::vector<std::shared_ptr<QorCard>>&, const QSet<QUuid>&,
                                              CanvasArrange::Mode, CanvasArrange::Direction,
                                              QuorvaneViewModel*) override
    {
        return std::nullopt;
    }
    std::optional<CanvasLayoutChange> normalize(const std::vector<std::shared_ptr<QorCard>>&, const QSet<QUuid>&,
                                                std::optional<QUuid>, CanvasNormalize::Basis, CanvasNormalize::Mode,
                                                QuorvaneViewModel*) override
    {
        return std::nullopt;
    }
    std::optional<CanvasLayoutChange> align(const QSet<QUuid>&, QuorvaneViewModel*, CanvasAlign::Mode) override
    {
        return std::nullopt;
    }
};

class NullCaptureInterface final : public CaptureInterface {
public:
    void showCaptureToolbar() override {}
    void showColorPickerOverlay() override {}
    void dismissCaptureUI(bool) override {}
    void showPreviewForEditing(const std::shared_ptr<QorCard>&) override {}
};

class NullBoardFilePanels final : public BoardFilePanels {
public:
    // Both choosers return no path, which the board file operations see as a cancelled panel.
    std::optional<QString> chooseSaveFile(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> chooseOpenFile(const QString&) override { return std::nullopt; }
};

class NullBoardProgressPanel final : public BoardProgressPanel {
public:
    void show() override {}
    void hide() override {}
};

class NullBoardCacheControl final : public BoardCacheControl {
public:
    void beginStoreTransition() override {}
    void endStoreTransition() override {}
    void clearAll() override {}
};

// A full set of board services doing nothing (alerts are dismissed); point
// an entry at a test's own double to replace that one. Must outlive the
// board it is given to.
struct NullBoardServices {
    // Not copyable: the pointers of a copy would still lead to the null services inside the
    // source, and dangle once the source is gone.
    NullBoardServices() = default;
    NullBoardServices(const NullBoardServices&) = delete;
    NullBoardServices& operator=(const NullBoardServices&) = delete;

    // The defaults the pointers below start from. They stay alive when an entry is pointed
    // elsewhere, and a test can still read nullAlerts to see which alerts were shown.
    NullWindowManagerService nullWindowManager;
    NullThumbnailCacheService nullThumbnails;
    NullSoundEffectsService nullSounds;
    NullTextPreviewService nullTextPreviews;
    ScriptedAlertPresenter nullAlerts;
    NullCanvasLayoutTools nullLayoutTools;
    NullManagedMediaService nullMedia;

    // These pointers own nothing. A double put here has to live as long as the board that uses it,
    // and none may be null, because services() dereferences all of them.
    WindowManagerService* windowManager = &nullWindowManager;
    ThumbnailCacheService* thumbnails = &nullThumbnails;
    SoundEffectsService* sounds = &nullSounds;
    TextPreviewService* textPreviews = &nullTextPreviews;
    AlertPresenter* alerts = &nullAlerts;
    CanvasLayoutTools* layoutTools = &nullLayoutTools;
    ManagedMediaService* media = &nullMedia;

    // Reads the pointers at the moment of the call: an entry changed later does not reach a set
    // already handed out.
    QuorvaneViewModelServices services() const
    {
        return {*windowManager, *thumbnails, *sounds, *textPreviews, *alerts, *layoutTools, *media};
    }
};

} // namespace quorvane
