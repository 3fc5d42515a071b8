/*
 * Checks the state the window manager holds apart from placement: start-up values, zoom, reveal
 * mode, anchor, search, preview and theme tokens. Tests change a setting, call a setter or post a
 * notification, then compare the manager's getters with what reached the settings store or the
 * observers. Several count writes or posts, because a redundant one is a failure even when the
 * final value is right. Delayed writes happen when the scheduler is advanced or the manager is
 * destroyed.
 */
#include "WindowTestFixture.h"

#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationNames.h"
#include "support/ManualClock.h"
#include "support/NullServices.h"
#include "viewmodels/PerWindowPreviewState.h"
#include "viewmodels/QuorvaneViewModel.h"

#include <QCoreApplication>

#include <limits>

using namespace quorvane;
using quorvane::test::WindowManagerTest;

// No defaults are registered here, so these values are the manager's own fallbacks. Reading them
// must not store them.
TEST_F(WindowManagerTest, AFreshManagerStartsDockedAtTheTopExpandedAndOnTop)
{
    WindowManager& wm = make();
    EXPECT_EQ(wm.sidebarMode(), SidebarMode::Dock);
    EXPECT_EQ(wm.currentAnchor(), WindowAnchor::Top);
    EXPECT_FALSE(wm.isDockCollapsed());
    EXPECT_EQ(wm.dock().dockSize(), 200);
    EXPECT_TRUE(wm.alwaysOnTop());
    EXPECT_EQ(wm.sidebarSize(), QSizeF(200, 600));
    EXPECT_FALSE(wm.panels().activeSidebarPanel());
    EXPECT_FALSE(wm.dockIsHovered() || wm.toolbarIsHovered() || wm.panels().toolbarBridgeIsHovered() ||
                 wm.panels().sidebarPanelIsHovered());
    EXPECT_TRUE(wm.sidebarSearchQuery().isEmpty());
    EXPECT_EQ(wm.effectiveTopInterfaceStyle(), TopInterfaceStyle::Standard);
    EXPECT_EQ(wm.notchVisibilityState(), NotchVisibilityState::Hidden);
    EXPECT_FALSE(defaults->contains(SettingsKeys::alwaysOnTop)) << "nothing stored, nothing written";
    EXPECT_FALSE(defaults->contains(SettingsKeys::hoverZoomLevel));
}

TEST_F(WindowManagerTest, FirstLaunchWritesOnlyTheZoomLevelAndAStoredFalseIsWrittenBack)
{
    defaults->registerDefaults(AppDefaults::registered());
    make();
    EXPECT_FALSE(defaults->contains(SettingsKeys::alwaysOnTop));
    EXPECT_EQ(defaults->doubleValue(SettingsKeys::hoverZoomLevel), 10.0);
    EXPECT_TRUE(defaults->contains(SettingsKeys::hoverZoomLevel));

    // The first manager goes before the new values are stored, so that it cannot write over them.
    // The second one reads them as it is built.
    manager.reset();
    defaults->set(SettingsKeys::alwaysOnTop, false);
    defaults->set(SettingsKeys::hoverZoomLevel, 50.0);
    WindowManager& wm = make();
    EXPECT_FALSE(wm.alwaysOnTop());
    // A stored 50 is above the upper limit, so it is loaded as 20 and the corrected value is
    // stored too.
    EXPECT_EQ(wm.hoverZoomLevel(), 20);
    EXPECT_EQ(defaults->doubleValue(SettingsKeys::hoverZoomLevel), 20.0);
}

TEST_F(WindowManagerTest, HoverZoomIsClampedAndNonFiniteValuesAreIgnored)
{
    WindowManager& wm = make();
    // The rows depend on their order: the last two expect 7.5 because the row before them set it.
    // The finite rows show the range of 2 to 20, with 1 raised to 2 and 25 lowered to 20.
    const struct {
        double in;
        double kept;
    } cases[] = {{1, 2}, {2, 2}, {25, 20}, {7.5, 7.5}, {std::numeric_limits<double>::quiet_NaN(), 7.5},
                 {std::numeric_limits<double>::infinity(), 7.5}};
    for (const auto& c : cases) {
        wm.setHoverZoomLevel(c.in);
        EXPECT_EQ(wm.hoverZoomLevel(), c.kept) << c.in;
        EXPECT_EQ(defaults->doubleValue(SettingsKeys::hoverZoomLevel), c.kept) << c.in;
    }
}

TEST_F(WindowManagerTest, WheelZoomIsWrittenAtMostTwiceASecond)
{
    WindowManager& wm = make();
    // The setter stores its value at once, so it is called before the counter is connected and
    // does not add to it.
    wm.setHoverZoomLevel(10);
    int writes = 0;
    QObject::connect(defaults.get(), &Defaults::valueChanged, [&](const QString& key) {
        if (key == SettingsKeys::hoverZoomLevel)
            ++writes;
    });
    for (int i = 0; i < 100; ++i)
        wm.adjustHoverZoomFromWheel(0.02);
    // 100 steps of 0.02 add 2 to the starting 10. The sum gathers rounding errors, hence the
    // tolerance.
    EXPECT_NEAR(wm.hoverZoomLevel(), 12, 1e-9);
    EXPECT_EQ(writes, 0);
    // Half a second later the whole burst has become one write holding the final value.
    scheduler.advance(0.5);
    EXPECT_EQ(writes, 1);
    EXPECT_NEAR(defaults->doubleValue(SettingsKeys::hoverZoomLevel), 12, 1e-9);
    wm.adjustHoverZoomFromWheel(std::numeric_limits<double>::quiet_NaN());
    EXPECT_NEAR(wm.hoverZoomLevel(), 12, 1e-9);
    // Leaves a write pending with no time advanced, so destroying the manager is what has to store
    // it.
    wm.adjustHoverZoomFromWheel(1);
    manager.reset();
    EXPECT_EQ(writes, 2) << "the pending value is written at quit";
}

TEST_F(WindowManagerTest, RevealModeIsClickOnlyForTheExactText)
{
    WindowManager& wm = make();
    for (const auto& [text, mode] : {std::pair{QStringLiteral("click"), DockRevealMode::Click},
                                     std::pair{QStringLiteral("Click"), DockRevealMode::Hover},
                                     std::pair{QStringLiteral("hover"), DockRevealMode::Hover}}) {
        // The same manager sees every new text, so the mode follows the stored setting after
        // construction. Any text but the exact lower-case one, or none at all, gives hover.
        defaults->set(SettingsKeys::dockRevealMode, text);
        EXPECT_EQ(wm.dockRevealMode(), mode) << text.toStdString();
    }
    defaults->remove(SettingsKeys::dockRevealMode);
    EXPECT_EQ(wm.dockRevealMode(), DockRevealMode::Hover);
}

TEST_F(WindowManagerTest, EnumTextsParseExactly)
{
    EXPECT_EQ(windowAnchorFromString(QStringLiteral("left")), WindowAnchor::Left);
    // Parsing is case-sensitive and yields an empty result for unknown text, so callers must
    // handle a missing value. The display name is capitalised and would not parse back.
    EXPECT_FALSE(windowAnchorFromString(QStringLiteral("Left")));
    EXPECT_EQ(sidebarModeFromString(QStringLiteral("floating")), SidebarMode::Floating);
    EXPECT_FALSE(sidebarModeFromString(QStringLiteral("float")));
    EXPECT_EQ(displayName(WindowAnchor::Bottom), QStringLiteral("Bottom"));
}

TEST_F(WindowManagerTest, SameAnchorReLaysWithoutSavingAndLoadingDoesNothing)
{
    WindowManager& wm = makeWithWindow();
    wm.setSidebarPanelPresented(SidebarPanelKind::Sort);
    // With the key removed, any save would show up as the key returning. The odd window size on
    // the next line does the same for the layout: only a new layout pass restores the band.
    defaults->remove(WindowStateKeys::currentAnchor);
    window->setGeometry(0, 0, 300, 300);
    wm.setCurrentAnchor(WindowAnchor::Top);
    EXPECT_FALSE(defaults->contains(WindowStateKeys::currentAnchor)) << "no save for the same anchor";
    EXPECT_EQ(wm.panels().activeSidebarPanel(), SidebarPanelKind::Sort);
    EXPECT_EQ(frame(), QRectF(0, 570, 1280, 200)) << "laid out again";

    wm.setCurrentAnchor(WindowAnchor::Left);
    EXPECT_EQ(defaults->stringValue(WindowStateKeys::currentAnchor), QStringLiteral("left"));
    // A real change of anchor closes the open panel, while setting the same anchor above left it
    // open.
    EXPECT_FALSE(wm.panels().activeSidebarPanel());
}

TEST_F(WindowManagerTest, SearchPostsOnlyRealChangesOfTheAppliedQuery)
{
    WindowManager& wm = make();
    QStringList posted;
    notifications.addObserver(NotificationNames::sidebarSearchQueryDidChange, &wm,
                              [&](const Notification& n) { posted << n.userInfo.value("query").toString(); });
    wm.setSidebarSearchDraftQuery(QStringLiteral("a"));
    wm.applySidebarSearchDraft();
    // Applying an unchanged draft posts nothing.
    wm.applySidebarSearchDraft();
    // Queries are compared as exact text, so a trailing space is a change and is posted.
    wm.setSidebarSearchDraftQuery(QStringLiteral("a "));
    wm.applySidebarSearchDraft();
    wm.setSidebarSearchDraftQuery(QStringLiteral("  "));
    wm.applySidebarSearchDraft();
    EXPECT_EQ(posted, (QStringList{QStringLiteral("a"), QStringLiteral("a "), QStringLiteral("  ")}));
    // The spaces were applied and posted, yet they do not count as a query. Posting and having a
    // query follow different rules.
    EXPECT_FALSE(wm.hasSidebarSearchQuery()) << "spaces only";

    wm.setSidebarSearchDraftQuery(QStringLiteral("x"));
    wm.applySidebarSearchDraft();
    posted.clear();
    // With false the query is cleared silently. The next applied draft must post again.
    wm.resetSidebarSearch(false);
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_TRUE(wm.sidebarSearchQuery().isEmpty());
    wm.setSidebarSearchDraftQuery(QStringLiteral("y"));
    wm.applySidebarSearchDraft();
    EXPECT_EQ(posted, QStringList{QStringLiteral("y")}) << "the suppression ended with the reset";
    wm.resetSidebarSearch(true);
    // The query is already empty by the second reset, so just one empty text is posted.
    wm.resetSidebarSearch(true);
    EXPECT_EQ(posted, (QStringList{QStringLiteral("y"), QString()}));
}

TEST_F(WindowManagerTest, TextZoomIndicatorShowsOneCardWithAFreshRequest)
{
    WindowManager& wm = make();
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    wm.showTextZoomIndicator(a, 1.5);
    const auto first = wm.sharedPreviewState().textZoomIndicatorRequestID();
    // Showing a second card replaces the first. The new request ID tells the two requests apart.
    wm.showTextZoomIndicator(b, 2.0);
    EXPECT_EQ(wm.sharedPreviewState().textZoomIndicatorCardID(), b);
    EXPECT_EQ(wm.sharedPreviewState().textZoomIndicatorScale(), 2.0);
    EXPECT_TRUE(wm.sharedPreviewState().isTextZoomIndicatorVisible());
    EXPECT_NE(wm.sharedPreviewState().textZoomIndicatorRequestID(), first);
    PerWindowPreviewState fresh;
    EXPECT_EQ(fresh.paletteValueFormat(), QStringLiteral("hex"));
    EXPECT_EQ(fresh.opacity(), 1.0);
}

TEST_F(WindowManagerTest, TwoAppearanceChangesBumpEachTokenByTwo)
{
    WindowManager& wm = make();
    notifications.post(NotificationNames::appearanceDidChange);
    // Posted back to back without advancing time: the two changes are counted separately, not
    // merged into one.
    notifications.post(NotificationNames::appearanceDidChange);
    EXPECT_EQ(wm.toolbarThemeRefreshToken(), 2u);
    EXPECT_EQ(wm.previewToolbarThemeRefreshToken(), 2u);
}

TEST_F(WindowManagerTest, AMovedMainWindowIsNoUnsavedChangeOfTheBoard)
{
    ManualClock clock;
    UsageSignals usage;
    NullBoardServices services;
    QuorvaneViewModel board(nullptr, *defaults, notifications, scheduler, clock, usage, services.services());
    // Must be set before the manager is made, since the pointer is handed over with its
    // dependencies.
    viewModel = &board;
    makeWithWindow();
    window->move(300, 200);
    // Runs queued Qt events, then the scheduler's delayed work, so that a late reaction to the
    // move would be seen by the check.
    QCoreApplication::processEvents();
    scheduler.advance(0.1);
    EXPECT_FALSE(board.hasUnsavedChanges()) << "a moved window is no change of the board";
    // A real change still is one.
    board.saveChanges();
    // Shows that the flag can rise at all. Without this the check above would also pass on a board
    // that never reports changes.
    EXPECT_TRUE(board.hasUnsavedChanges());
    // The board is a local and is destroyed before TearDown runs, so the manager holding a pointer
    // to it has to go first.
    manager.reset();
    window.reset();
}
