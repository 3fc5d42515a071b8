#include "app/Application.h"
#include "platform/system/SoundEffects.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/boardfiles/BoardFileOperations.h"
#include "viewmodels/boardfiles/BoardFileServices.h"
#include "viewmodels/canvas/CanvasLayoutTools.h"
#include "viewmodels/folders/AlertPresenter.h"
#include "viewmodels/services/ManagedMediaService.h"
#include "viewmodels/services/MediaCacheServices.h"
#include "viewmodels/services/WindowManagerService.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace quorvane::test {
namespace {

// A set of services can be written down from exactly these neighbours.
template <typename Services, typename... Given>
concept buildsFrom = requires(Given&... given) { Services{given...}; };

// The board's neighbours: a set that leaves one out does not compile.
static_assert(!std::is_default_constructible_v<QuorvaneViewModelServices>);
static_assert(buildsFrom<QuorvaneViewModelServices, WindowManagerService, ThumbnailCacheService, SoundEffectsService,
                         TextPreviewService, AlertPresenter, CanvasLayoutTools, ManagedMediaService>);
static_assert(!buildsFrom<QuorvaneViewModelServices, WindowManagerService, ThumbnailCacheService,
                          SoundEffectsService, TextPreviewService, AlertPresenter, CanvasLayoutTools>);
static_assert(!buildsFrom<QuorvaneViewModelServices, WindowManagerService, ThumbnailCacheService,
                          SoundEffectsService>);

// The board files' panels, progress and caches likewise; only the instance
// lock may be left out.
static_assert(!std::is_default_constructible_v<BoardFileOperations::Services>);
static_assert(buildsFrom<BoardFileOperations::Services, BoardStoreSwitcher, BoardFilePanels, BoardProgressPanel,
                         BoardCacheControl>);
static_assert(!buildsFrom<BoardFileOperations::Services, BoardStoreSwitcher, BoardFilePanels, BoardProgressPanel>);
static_assert(!buildsFrom<BoardFileOperations::Services, BoardStoreSwitcher>);

// The application's board gets its services only once the window layer
// exists; a call that needs one before then stops the process and says why,
// instead of doing nothing.
TEST(CompositionRootDeathTest, TheSharedBoardUsedBeforeItsServicesStopsWithALogLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            QuorvaneViewModel& board = QuorvaneViewModel::shared();
            if (!board.hasServices())
                board.resetState();
        },
        "The board was used before the application gave it its services");
}

// The shell's required neighbours are checked when it is made.
TEST(CompositionRootDeathTest, TheShellMadeWithoutItsRequiredServicesStopsWithALogLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH({ Application shell(Application::Services{}, Application::Options{}); },
                 "The application shell was made without its alerts, windows or board files");
}

} // namespace
} // namespace quorvane::test
