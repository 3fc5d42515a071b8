#pragma once

#include "platform/system/SoundEffects.h"

#include <QHash>
#include <QString>

namespace quorvane {

class Clock;
class Defaults;
class SoundPlayer;

// The interface sounds: silenced by "SoundEffects", each effect at most once
// per 0.12 s on the monotonic clock (a clock set back must not mute them).
class SoundEffectsController final : public SoundEffectsService {
public:
    static constexpr double minInterval = 0.12;

    // Not owned; nullptr settings and clock mean the shared ones.
    explicit SoundEffectsController(SoundPlayer* player, Defaults* defaults = nullptr, Clock* clock = nullptr);

    void play(SoundEffect effect) override;

    // The freedesktop sound name of an effect.
    static QString soundName(SoundEffect effect);
    // When the effect last played, in monotonic seconds.
    std::optional<double> lastPlayedAt(SoundEffect effect) const;

private:
    SoundPlayer* m_player;
    Defaults* m_defaults;
    Clock* m_clock;
    QHash<int, double> m_lastPlayedAt;
};

} // namespace quorvane
