/*
 * Turns interface events into named theme sounds, with a beep when the player cannot play one. The
 * setting is checked first, then the time since the same effect last played.
 */
#include "platform/system/SoundEffectsController.h"

#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/system/SoundPlayer.h"
#include "platform/time/Clock.h"

namespace quorvane {

SoundEffectsController::SoundEffectsController(SoundPlayer* player, Defaults* defaults, Clock* clock)
    : m_player(player), m_defaults(defaults), m_clock(clock)
{
}

QString SoundEffectsController::soundName(SoundEffect effect)
{
    return effect == SoundEffect::cardDeleted ? QStringLiteral("trash-empty") : QStringLiteral("message");
}

std::optional<double> SoundEffectsController::lastPlayedAt(SoundEffect effect) const
{
    const auto it = m_lastPlayedAt.constFind(static_cast<int>(effect));
    if (it == m_lastPlayedAt.constEnd())
        return std::nullopt;
    return *it;
}

void SoundEffectsController::play(SoundEffect effect)
{
    const Defaults& settings = m_defaults ? *m_defaults : Defaults::standard();
    if (!settings.boolValue(SettingsKeys::soundEffects))
        return;
    const double now = (m_clock ? *m_clock : Clock::shared()).monotonicSeconds();
    // A dropped call does not restart the interval: after a sound at 10.00, one at 10.05 is
    // dropped and one at 10.13 plays. Different effects do not hold each other back.
    if (const auto last = lastPlayedAt(effect); last && now - *last < minInterval)
        return;
    m_lastPlayedAt.insert(static_cast<int>(effect), now);
    if (!m_player->play(soundName(effect)))
        m_player->beep();
}

} // namespace quorvane
