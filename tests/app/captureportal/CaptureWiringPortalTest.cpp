/*
 * Checks how capture is wired for a Wayland session seen through XWayland, where the screen cannot
 * be read directly and a desktop portal has to do it. Each test first settles what the fake portal
 * offers, then builds the wiring from faked session facts and uses its two entry points, capture
 * and colour picking. Results are read from the board's cards, the alerts, the log and the calls
 * the portal recorded. The permissions status is built separately from the same settings and
 * window system, and has to agree with the wiring.
 */
#include "app/CaptureWiring.h"
#include "support/SteppedWindowAnimator.h"
#include "support/ManualScheduler.h"

#include "platform/capture/PortalCapture.h"
#include "platform/system/PermissionsStatusService.h"
#include "platform/x11/WindowAnimator.h"
#include "support/FakePortalProcess.h"
#include "support/FakeWindowSystem.h"
#include "viewmodels/model/ViewModelFixture.h"
#include "views/capture/CaptureWindowController.h"
#include "views/capture/ScreenCaptureService.h"
#include "views/settings/PermissionsSettingsTab.h"
#include "windows/WindowManager.h"

#include <QLabel>

namespace quorvane::test {
namespace {

// The running application's capture under XWayland: a session that says
// so, the real window manager on fakes and a fake portal on the test's own
// session bus.
class CaptureWiringPortalTest : public ViewModelTest {
protected:
    // A skip leaves before the manager is made. GoogleTest still calls TearDown() then, which
    // copes because resetting an empty pointer does nothing.
    void SetUp() override
    {
        ViewModelTest::SetUp();
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a session bus";
        screens.list = {FakeScreenProvider::make(1, {0, 0, 1280, 800}, {0, 0, 1280, 770})};
        WindowManagerDependencies deps;
        deps.defaults = defaults.get();
        deps.notifications = &notifications;
        deps.scheduler = &windowScheduler;
        deps.windowSystem = &windowSystem;
        deps.pointer = &pointer;
        deps.animator = &animator;
        deps.screens = &screens;
        deps.viewModel = vm.get();
        manager = std::make_unique<WindowManager>(deps);
        // These two flags describe XWayland to the session probe, so they must be set before
        // makeWiring() collects its facts.
        windowSystem.xwayland = true;
        windowSystem.screenReadable = false;
    }
    // The wiring was given a plain pointer to the manager, so it goes first. The base class comes
    // last, because both use its settings and view model.
    void TearDown() override
    {
        fake.stop();
        wiring.reset();
        manager.reset();
        ViewModelTest::TearDown();
    }

    // XWayland as the probe sees it; the portal is asked on the bus.
    void makeWiring()
    {
        SessionProbe::Facts facts = SessionProbe::Facts::live(&windowSystem);
        // Replaces the environment lookup, so the outcome does not depend on the variables of the
        // session running the tests. WAYLAND_DISPLAY is the one variable with a value; others read
        // as empty.
        facts.environment = [](const char* name) {
            return QByteArray(name) == "WAYLAND_DISPLAY" ? QByteArray("wayland-0") : QByteArray();
        };
        // On a second call the new wiring is complete before the assignment destroys the old one,
        // so for a moment two exist on the same services.
        wiring = std::make_unique<CaptureWiring>(
            CaptureWiring::Services{defaults.get(), vm.get(), manager.get(), &alerts, &sounds, &usage, &windowSystem},
            facts);
    }
    void startPortal(const QStringList& arguments)
    {
        // A failed assertion here leaves only this helper; the calling test goes on and fails at
        // its later checks.
        ASSERT_TRUE(fake.start(QStringLiteral(FAKE_DESKTOP_PORTAL),
                               QStringList(arguments) << QStringLiteral("--folder") << path(QString())));
    }
    ManualScheduler windowScheduler;
    FakeWindowSystem windowSystem;
    FakePointerWatcher pointer;
    // Takes the address of windowScheduler, so it must stay declared after it: members are
    // initialised in the order of declaration.
    SteppedWindowAnimator animator{&windowScheduler};
    FakeScreenProvider screens;
    FakePortalProcess fake;
    std::unique_ptr<WindowManager> manager;
    std::unique_ptr<CaptureWiring> wiring;
};

TEST_F(CaptureWiringPortalTest, UnderXWaylandThePortalPicksColoursAndThePermissionsSaySo)
{
    startPortal({QStringLiteral("--color"), QStringLiteral("#FF5733")});
    makeWiring();
    EXPECT_TRUE(wiring->usesPortal());
    EXPECT_TRUE(wiring->controller().usesPortal());

    wiring->startPickColor();
    // The colour comes back over the bus some time after startPickColor() returns, so the card has
    // to be waited for.
    ASSERT_TRUE(fake.waitFor([this] { return !vm->allCardsCache().empty(); }));
    EXPECT_EQ(vm->allCardsCache().back()->paletteColors(), QStringList{"#FF5733"});
    // Exactly one request reached the portal, and it was not interactive. It is checked before the
    // capture toolbar is used, so it covers the colour pick alone.
    EXPECT_EQ(fake.calls(), QStringList{"PickColor interactive=0"});

    // The capture entry point opens the toolbar as on X11.
    wiring->startCapture();
    EXPECT_TRUE(wiring->service().isCaptureToolbarVisible());
    // The entry point is a toggle: a second call while the toolbar is open closes it.
    wiring->startCapture();
    EXPECT_FALSE(wiring->service().isCaptureToolbarVisible());

    PermissionsStatusService status(PermissionsStatusService::Dependencies::live(defaults.get(), &windowSystem));
    EXPECT_EQ(status.state(PermissionsStatusService::Kind::screenRecording), PermissionsStatusService::State::granted);
    EXPECT_TRUE(status.screenRecordingReason().contains(QLatin1String("portal")));
    EXPECT_TRUE(alerts.shown().empty());
    // The settings window's row says so under its subtitle.
    PermissionsSettingsTab tab(status, 170, {});
    PermissionRow* row = tab.row(PermissionsStatusService::Kind::screenRecording);
    EXPECT_EQ(row->state(), PermissionsStatusService::State::granted);
    QStringList texts;
    // The search goes through nested widgets too. Requiring exactly one matching label shows that
    // the reason is present and not repeated.
    for (const QLabel* label : row->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_EQ(texts.filter(QStringLiteral("screenshot portal")).size(), 1) << texts.join(u'|').toStdString();
}

TEST_F(CaptureWiringPortalTest, WithoutAScreenshotPortalCaptureIsRefusedWithTheReason)
{
    // A portal without a screenshot back end, and then none at all.
    for (bool portalRuns : {true, false}) {
        SCOPED_TRACE(portalRuns);
        if (portalRuns)
            startPortal({QStringLiteral("--no-screenshot")});
        else
            fake.stop();
        makeWiring();
        // Alerts pile up over both passes, so each pass measures from its own start: one for the
        // capture and one for the colour pick make two.
        const std::size_t before = alerts.shown().size();
        wiring->startCapture();
        wiring->startPickColor();
        EXPECT_FALSE(wiring->service().isCaptureToolbarVisible());
        EXPECT_TRUE(wiring->controller().overlayPanels().isEmpty());
        ASSERT_EQ(alerts.shown().size(), before + 2);
        EXPECT_EQ(alerts.shown().back().alert.messageText, QStringLiteral("Screen Capture Unavailable"));
        EXPECT_TRUE(alerts.shown().back().alert.informativeText.contains(QLatin1String("Wayland")));
        EXPECT_EQ(logLines.filter(QStringLiteral("Screen capture permission denied: ")).size(), 2);
        // Cleared so that the next pass again counts just its own two refusals.
        logLines.clear();

        PermissionsStatusService status(PermissionsStatusService::Dependencies::live(defaults.get(), &windowSystem));
        EXPECT_EQ(status.state(PermissionsStatusService::Kind::screenRecording),
                  PermissionsStatusService::State::unavailable);
        EXPECT_TRUE(status.screenRecordingReason().contains(QLatin1String("no screenshot portal")));
        // The refusal comes before any request is made, so the portal has recorded no calls.
        EXPECT_EQ(fake.calls(), QStringList());
    }
}

} // namespace
} // namespace quorvane::test
