#pragma once

#include <QString>

namespace quorvane {

// Plays named sounds of the freedesktop sound theme.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // False when the sound could not be played (unknown name, no device).
    virtual bool play(const QString& name) = 0;
    virtual void beep() = 0;
};

} // namespace quorvane
