/*
 * Builds a board view model on manual time, with services that do nothing and the settings store
 * of the base fixture. The window manager passes save-progress calls to the callbacks a test has
 * installed and drops them while none is set. Set-up puts the window manager into the service
 * bundle before the view model is made from it, and tear-down destroys the view model while its
 * settings store is still the standard one.
 */
#pragma once

#include "ChromeTestSupport.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"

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
class ProgressForwardingWindowManager final : public NullWindowManagerService {
public:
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
    // Holds the address of the clock, which is declared first so that it outlives the scheduler.
    ManualScheduler scheduler{&clock};
    UsageSignals usage;
    std::unique_ptr<QuorvaneViewModel> viewModel;
};

} // namespace quorvane::test
