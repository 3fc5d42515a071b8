#pragma once

#include "ChromeTestSupport.h"

#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "support/NullServices.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/services/WindowManagerService.h"

#include <functional>

namespace quorvane::test {

// A window manager whose progress calls go where the test says.
class ProgressForwardingWindowManager final : public WindowManagerService {
public:
    const void* notificationSender() const override { return this; }
    QString sidebarSearchQuery() const override { return {}; }
    void resetSidebarSearch(bool) override {}
    std::optional<QUuid> currentPreviewCardID() const override { return std::nullopt; }
    void closePreview() override {}
    void discardPreview() override {}
    void closeAllPerCardSmartViews() override {}
    void closePerCardSmartView(const QUuid&) override {}
    void showTextZoomIndicator(const QUuid&, double) override {}
    void showSaveProgress() override
    {
        if (onShow)
            onShow();
    }
    void hideSaveProgress() override
    {
        if (onHide)
            onHide();
    }
    void saveWindowState() override {}
    bool usesDarkPanelTheme() const override { return false; }

    std::function<void()> onShow;
    std::function<void()> onHide;
};

// A board without a store, on manual time, in a private settings store.
class ChromeBoardTest : public ChromeSettingsTest {
protected:
    void SetUp() override
    {
        ChromeSettingsTest::SetUp();
        boardServices.windowManager = &windowManager;
        viewModel = std::make_unique<QuorvaneViewModel>(nullptr, defaults(), notifications, scheduler, clock, usage,
                                                        boardServices.services());
    }
    void TearDown() override
    {
        viewModel.reset();
        ChromeSettingsTest::TearDown();
    }

    ProgressForwardingWindowManager windowManager;
    NullBoardServices boardServices;
    NotificationCenter notifications;
    ManualClock clock;
    ManualScheduler scheduler{&clock};
    UsageSignals usage;
    std::unique_ptr<QuorvaneViewModel> viewModel;
};

} // namespace quorvane::test
