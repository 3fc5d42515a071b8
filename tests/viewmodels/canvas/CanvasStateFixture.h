/*
 * Gives the canvas tests a CanvasState whose time, settings and notifications the test controls.
 * SetUp creates the store and the observers before the state that is built on them. From then on,
 * settings writes collect in writtenKeys, animation ticks in ticks and change signals in
 * changedCount, while advance() runs the canvas timers.
 */
#pragma once

#include "platform/notifications/NotificationCenter.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "support/TempDir.h"
#include "viewmodels/canvas/CanvasSettingsKeys.h"
#include "viewmodels/canvas/CanvasState.h"

#include <QSizeF>
#include <QStringList>

#include <memory>
#include <vector>

namespace quorvane::test {

// A CanvasState over its own settings file, manual time and notification
// centre. The settings store gets a scheduler of its own so that the
// canvas's timers are the only ones the canvas scheduler holds.
class CanvasStateTest : public TempDirTest {
protected:
    struct Tick {
        double scale;
        QSizeF offset;
    };

    void SetUp() override
    {
        TempDirTest::SetUp();
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &defaultsScheduler);
        QObject::connect(defaults.get(), &Defaults::valueChanged, [this](const QString& key) {
            writtenKeys.push_back(key);
        });
        // Registered before a state exists, so no sender can be named here. The handler compares
        // with the current state instead, which keeps it valid after makeState() replaces that
        // state.
        tickObserver = notifications.addObserver(
            NotificationNames::canvasViewportAnimationTick, nullptr, [this](const Notification& n) {
                EXPECT_EQ(n.sender, state.get());
                ticks.push_back({n.userInfo.value(QStringLiteral("scale")).toDouble(),
                                 QSizeF(n.userInfo.value(QStringLiteral("offsetWidth")).toDouble(),
                                        n.userInfo.value(QStringLiteral("offsetHeight")).toDouble())});
            });
        makeState();
    }

    void TearDown() override
    {
        state.reset();
        notifications.removeObserver(tickObserver);
    }

    // Replaces the state but keeps the settings store, writtenKeys and ticks; a test that counts
    // writes clears the list itself. load() is not called, so the new state starts with its
    // defaults.
    void makeState()
    {
        // The new state is constructed before the assignment destroys the old one, so for a moment
        // both exist on the same scheduler.
        state = std::make_unique<CanvasState>(*defaults, scheduler, clock, notifications);
        changedCount = 0;
        QObject::connect(state.get(), &CanvasState::changed, [this] { ++changedCount; });
    }

    // How many saves wrote the viewport settings (each save writes all four keys).
    int saveCount() const
    {
        int writes = 0;
        for (const QString& key : writtenKeys) {
            if (key == CanvasSettingsKeys::canvasScale)
                ++writes;
        }
        return writes;
    }

    void advance(double seconds) { scheduler.advance(seconds); }

    ManualClock clock;
    // Holds a pointer to the clock, which therefore has to be declared first.
    ManualScheduler scheduler{&clock};
    // advance() leaves this scheduler alone, so work the settings store schedules here does not
    // run by itself; tests that need the file call sync().
    ManualScheduler defaultsScheduler;
    NotificationCenter notifications;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<CanvasState> state;
    QStringList writtenKeys;
    std::vector<Tick> ticks;
    int changedCount = 0;
    ObserverToken tickObserver = 0;
};

} // namespace quorvane::test
