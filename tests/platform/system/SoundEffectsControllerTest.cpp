/*
 * Checks when a sound effect reaches the player: the setting must be on and the same effect must
 * not have sounded too recently. A recording player takes the place of the real one, and a manual
 * clock moves time by exact amounts, so nothing here waits. The controller only borrows the
 * player, settings and clock, which the fixture keeps alive longer than the test's local
 * controller.
 */
#include "platform/settings/AppDefaults.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"
#include "platform/settings/Defaults.h"
#include "platform/system/SoundEffectsController.h"
#include "platform/system/SoundPlayer.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "support/TempDir.h"

#include <QSet>

using namespace quorvane;

namespace {

class RecordingSoundPlayer final : public SoundPlayer {
public:
    bool play(const QString& name) override
    {
        // Recorded before the answer, so a name that fails is listed too.
        played << name;
        return !missing.contains(name);
    }
    void beep() override { ++beeps; }

    QStringList played;
    QSet<QString> missing;
    int beeps = 0;
};

class SoundEffectsControllerTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        defaults->registerDefaults(AppDefaults::registered());
    }
    ManualScheduler scheduler;
    ManualClock clock;
    RecordingSoundPlayer player;
    std::unique_ptr<Defaults> defaults;
};

} // namespace

TEST_F(SoundEffectsControllerTest, ThrottleIsPerEffect)
{
    SoundEffectsController sounds(&player, defaults.get(), &clock);
    // Effect, seconds after the previous step, whether it sounds.
    struct Step {
        SoundEffect effect;
        double after;
        bool plays;
    };
    // Counted from the first step, the times are 0, 0.05, 0.10, 0.13, 0.13, 0.249 and 0.25 s. If
    // the silent cardDeleted at 0.10 restarted the wait, the one at 0.13 would be silent too.
    const Step steps[] = {
        {SoundEffect::cardDeleted, 0.0, true},
        {SoundEffect::cardCreated, 0.05, true},   // another effect is not throttled
        {SoundEffect::cardDeleted, 0.05, false},  // 0.10 s after the first
        {SoundEffect::cardDeleted, 0.03, true},   // 0.13 s: the suppressed one did not count
        {SoundEffect::clipboardCopy, 0.0, true},
        {SoundEffect::clipboardCopy, 0.119, false},
        {SoundEffect::clipboardCopy, 0.001, true}, // exactly 0.12 s
    };
    int expected = 0;
    for (const Step& s : steps) {
        clock.advance(s.after);
        sounds.play(s.effect);
        expected += s.plays;
        EXPECT_EQ(player.played.size(), expected) << static_cast<int>(s.effect) << " at " << clock.monotonicSeconds();
    }
    // cardCreated and clipboardCopy share the sound "message" and here come only 0.08 s apart, yet
    // both play: the throttle goes by effect, not by sound name.
    EXPECT_EQ(player.played, (QStringList{"trash-empty", "message", "trash-empty", "message", "message"}));
}

TEST_F(SoundEffectsControllerTest, AWallClockSetBackDoesNotSilenceSounds)
{
    SoundEffectsController sounds(&player, defaults.get(), &clock);
    sounds.play(SoundEffect::clipboardPaste);
    // Wall time now lies a day before the first sound. Only the monotonic 0.2 s may count, and
    // that is past the 0.12 s limit.
    clock.setNow(clock.now().addDays(-1));
    clock.advance(0.2);
    sounds.play(SoundEffect::clipboardPaste);
    EXPECT_EQ(player.played.size(), 2);
}

TEST_F(SoundEffectsControllerTest, SwitchedOffNothingPlaysAndNothingIsRecorded)
{
    SoundEffectsController sounds(&player, defaults.get(), &clock);
    // Set after the controller was built, so play() has to read the setting on each call.
    defaults->set(SettingsKeys::soundEffects, false);
    sounds.play(SoundEffect::cardCreated);
    EXPECT_TRUE(player.played.isEmpty());
    EXPECT_FALSE(sounds.lastPlayedAt(SoundEffect::cardCreated).has_value());
    defaults->set(SettingsKeys::soundEffects, true);
    // The clock has not moved since the silent attempt; had that one been recorded, this sound
    // would be throttled.
    sounds.play(SoundEffect::cardCreated);
    EXPECT_EQ(player.played.size(), 1);
}

TEST_F(SoundEffectsControllerTest, AMissingSoundBeeps)
{
    player.missing << QStringLiteral("trash-empty");
    SoundEffectsController sounds(&player, defaults.get(), &clock);
    sounds.play(SoundEffect::cardDeleted);
    sounds.play(SoundEffect::cardCreated);
    // Two effects played, one beep: it replaces only the sound the player could not find.
    EXPECT_EQ(player.beeps, 1);
}
