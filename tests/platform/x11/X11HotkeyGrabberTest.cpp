/*
 * Tests global hotkeys end to end: xdotool presses keys on a real X server, X11HotkeyGrabber
 * receives those it has grabbed, and GlobalHotkeyManager turns them into actions that the fixture
 * collects in performed. Grabs begin with manager->start(), so a test that needs another client to
 * hold a key first takes it before that call. Qt's event loop brings in the X events, while the
 * manual scheduler has to be run by hand, which waitForActions() and settle() both do.
 */
#include "platform/settings/AppDefaults.h"
#include "support/ManualScheduler.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"
#include "platform/x11/GlobalHotkeyManager.h"
#include "platform/x11/KeyCodes.h"
#include "platform/x11/X11HotkeyGrabber.h"
#include "platform/x11/XConnection.h"
#include "support/TempDir.h"

#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace quorvane;

// Runs on an X server of its own (see tests/CMakeLists.txt), driven by xdotool.
namespace {

class X11HotkeyGrabberTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        ASSERT_FALSE(qgetenv("DISPLAY").isEmpty());
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        defaults->registerDefaults(AppDefaults::registered());
        grabber = std::make_unique<X11HotkeyGrabber>();
        ASSERT_TRUE(grabber->isAvailable());
        manager = std::make_unique<GlobalHotkeyManager>(grabber.get(), defaults.get(), &scheduler);
        QObject::connect(manager.get(), &GlobalHotkeyManager::triggered,
                         [this](GlobalShortcutAction a) { performed << a; });
    }

    // ASSERT_EQ needs a function returning void, and a failure leaves only this helper: the test
    // is marked failed but goes on.
    static void xdotool(const QStringList& args)
    {
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
    }

    // Lets the grabber read what the server sent until `count` actions ran.
    bool waitForActions(int count, int timeoutMs = 5000)
    {
        // qWaitFor() turns the event loop between polls, but that does not run the ManualScheduler
        // given to the manager and the settings, so its due work is run here each time.
        return QTest::qWaitFor([&] {
            scheduler.runPending();
            return performed.size() >= count;
        }, timeoutMs);
    }

    // Settles the event queue: a round trip through the server and a few turns.
    void settle()
    {
        // The reply shows that the server has answered a request made after the keys were sent;
        // the 50 ms then let the grabber read its events. Used before checking that nothing more
        // ran, where there is no event to wait for.
        XConnection x;
        free(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
        QTest::qWait(50);
        scheduler.runPending();
    }

    // Members are destroyed in reverse order, so the manager goes before the grabber, settings and
    // scheduler it was given pointers to.
    ManualScheduler scheduler;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<X11HotkeyGrabber> grabber;
    std::unique_ptr<GlobalHotkeyManager> manager;
    QList<GlobalShortcutAction> performed;
};

} // namespace

TEST_F(X11HotkeyGrabberTest, DefaultCombinationsFireTheirActions)
{
    manager->start();
    for (GlobalShortcutAction a : allGlobalShortcutActions)
        ASSERT_TRUE(manager->isRegistered(a));
    // Pressed in the order of allGlobalShortcutActions, which the comparison below relies on.
    xdotool({"key", "shift+super+c", "shift+super+g", "shift+super+o", "shift+super+x", "shift+super+z"});
    ASSERT_TRUE(waitForActions(5));
    EXPECT_EQ(performed, (QList<GlobalShortcutAction>(allGlobalShortcutActions.begin(),
                                                       allGlobalShortcutActions.end())));
    // Ctrl+Shift+C belongs to other applications.
    xdotool({"key", "ctrl+shift+c", "super+c"});
    settle();
    EXPECT_EQ(performed.size(), 5);
}

TEST_F(X11HotkeyGrabberTest, CapsLockAndNumLockStillMatch)
{
    ASSERT_NE(grabber->numLockMask(), 0) << "the test server maps Num Lock";
    manager->start();
    // X compares a grab's modifiers exactly, lock keys included, so each lock state needs a grab
    // of its own. Starting with both locks off, the three presses come with Caps Lock, with both,
    // and with Num Lock alone.
    xdotool({"key", "Caps_Lock", "shift+super+c", "Num_Lock", "shift+super+g", "Caps_Lock", "shift+super+x"});
    ASSERT_TRUE(waitForActions(3));
    EXPECT_EQ(performed, (QList{GlobalShortcutAction::toggleCanvas, GlobalShortcutAction::toggleGhost,
                                GlobalShortcutAction::screenCapture}));
}

TEST_F(X11HotkeyGrabberTest, ACombinationHeldByAnotherClientLeavesTheOthersWorking)
{
    XConnection other;
    ASSERT_TRUE(other.isValid());
    // The other client holds Shift+Super+G plainly (no lock variants).
    const auto g = KeyCodes::xKeycodeForVirtualKey(5);
    // The server lets one client hold a given key and modifier pair, so this has to come before
    // manager->start(). The checked form hands back an error here; null means the grab was taken.
    xcb_generic_error_t* error = xcb_request_check(
        other.get(), xcb_grab_key_checked(other.get(), 1, other.root(), XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4,
                                          xcb_keycode_t(*g), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    ASSERT_EQ(error, nullptr);

    manager->start();
    EXPECT_EQ(manager->registrationStatus(GlobalShortcutAction::toggleGhost), HotkeyGrabStatus::refused);
    EXPECT_TRUE(manager->isRegistered(GlobalShortcutAction::toggleCanvas));
    EXPECT_TRUE(manager->isRegistered(GlobalShortcutAction::pickColor));

    // Not even with Caps Lock on: the partial grab was given back.
    xdotool({"key", "shift+super+g", "Caps_Lock", "shift+super+g", "Caps_Lock", "shift+super+z"});
    ASSERT_TRUE(waitForActions(1));
    // Waiting for one action could end before an unwanted one arrives, so let the rest come in
    // before comparing.
    settle();
    EXPECT_EQ(performed, QList{GlobalShortcutAction::pickColor});

    // Once the other client lets go, a reload takes it.
    xcb_ungrab_key(other.get(), xcb_keycode_t(*g), other.root(), XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4);
    // Requests from different connections have no fixed order. Waiting for this reply makes sure
    // the server has handled the ungrab before the manager asks for the key.
    free(xcb_get_input_focus_reply(other.get(), xcb_get_input_focus(other.get()), nullptr));
    manager->reloadFromDefaults();
    EXPECT_TRUE(manager->isRegistered(GlobalShortcutAction::toggleGhost));
}

TEST_F(X11HotkeyGrabberTest, AHeldKeyRunsItsActionOnce)
{
    manager->start();
    xdotool({"keydown", "shift+super+c"});
    // Wait for the server's autorepeat to arrive (several presses seen).
    const bool repeated = QTest::qWaitFor([&] { return grabber->rawPressCount() >= 3; }, 5000);
    // Released before the assertion, so a failure does not leave the key held down on the server.
    xdotool({"keyup", "shift+super+c"});
    ASSERT_TRUE(repeated) << "the server autorepeats held keys";
    settle();
    EXPECT_EQ(performed, QList{GlobalShortcutAction::toggleCanvas});
    // A fresh press after the release has to count again, bringing the total to two.
    xdotool({"key", "shift+super+c"});
    ASSERT_TRUE(waitForActions(2));
}

TEST_F(X11HotkeyGrabberTest, PausedKeysReachTheOtherClients)
{
    manager->start();
    manager->pause();
    XConnection other;
    // Uses a second client as a probe: the server would refuse it the grab if the manager still
    // held the combination. From here on the press below goes to this client.
    xcb_generic_error_t* error = xcb_request_check(
        other.get(), xcb_grab_key_checked(other.get(), 1, other.root(), XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4,
                                          xcb_keycode_t(*KeyCodes::xKeycodeForVirtualKey(8)),
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    EXPECT_EQ(error, nullptr) << "the paused manager holds nothing";
    free(error);
    xdotool({"key", "shift+super+c"});
    settle();
    EXPECT_TRUE(performed.isEmpty());
}

TEST_F(X11HotkeyGrabberTest, NumLockMovedToAnotherModifierIsGrabbedAgain)
{
    manager->start();
    ASSERT_EQ(grabber->numLockMask(), XCB_MOD_MASK_2);

    // Move Num Lock from Mod2 to Mod3, as a keyboard setup tool would.
    XConnection x;
    xcb_get_modifier_mapping_reply_t* map =
        xcb_get_modifier_mapping_reply(x.get(), xcb_get_modifier_mapping(x.get()), nullptr);
    ASSERT_NE(map, nullptr);
    const int per = map->keycodes_per_modifier;
    // Copied out, since the reply that owns the keycodes is freed next. The map has 8 rows of per
    // keycodes: Shift, Lock, Control, then Mod1 to Mod5.
    std::vector<xcb_keycode_t> codes(xcb_get_modifier_mapping_keycodes(map),
                                     xcb_get_modifier_mapping_keycodes(map) + 8 * per);
    free(map);
    for (int k = 0; k < per; ++k)
        std::swap(codes[4 * per + k], codes[5 * per + k]); // Mod2 and Mod3
    // The reply carries a status of its own, because the server can answer and still refuse the
    // new map, for instance while an affected key is down.
    xcb_set_modifier_mapping_reply_t* set = xcb_set_modifier_mapping_reply(
        x.get(), xcb_set_modifier_mapping(x.get(), per, codes.data()), nullptr);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->status, XCB_MAPPING_STATUS_SUCCESS);
    free(set);

    // The change was made on another connection, so the grabber learns of it only by an event,
    // which needs the loop to turn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grabber->numLockMask() == XCB_MOD_MASK_3; }, 5000));
    EXPECT_TRUE(manager->isRegistered(GlobalShortcutAction::toggleCanvas));
    // Num Lock now adds Mod3 to the key state, so a grab made for the old Mod2 would not match
    // this press.
    xdotool({"key", "Num_Lock", "shift+super+c"});
    ASSERT_TRUE(waitForActions(1));
    EXPECT_EQ(performed, QList{GlobalShortcutAction::toggleCanvas});
}

TEST_F(X11HotkeyGrabberTest, KeyCodesOutsideTheTableAreNotGrabbed)
{
    // The flags alone would pass here, so the refusal comes from key 52. The next line turns it
    // round: key 8 is used for a grab above, but without flags there is no modifier.
    EXPECT_EQ(grabber->grab(1, {52, 0x120000}), HotkeyGrabStatus::unmappedKey);
    EXPECT_EQ(grabber->grab(1, {8, 0}), HotkeyGrabStatus::noModifier);
    // 0x1E0000 sets bits 17 to 20, and the four bits yield four X modifiers.
    EXPECT_EQ(X11HotkeyGrabber::xModifiersForFlags(0x1E0000),
              XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
}
