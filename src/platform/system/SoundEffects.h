#pragma once

namespace quorvane {

// The interface sounds, throttled and silenced by the "SoundEffects" setting
// in the player the application installs.
enum class SoundEffect { cardCreated, cardDeleted, clipboardCopy, clipboardPaste };

class SoundEffectsService {
public:
    virtual ~SoundEffectsService() = default;
    virtual void play(SoundEffect effect) = 0;
};

} // namespace quorvane
