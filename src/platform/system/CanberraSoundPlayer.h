#pragma once

#include "platform/system/SoundPlayer.h"

struct ca_context;

namespace quorvane {

// Sounds through libcanberra. The context opens on the first play and is
// never closed; a missing device is logged once and every later play just
// fails.
class CanberraSoundPlayer final : public SoundPlayer {
public:
    CanberraSoundPlayer();
    ~CanberraSoundPlayer() override;
    CanberraSoundPlayer(const CanberraSoundPlayer&) = delete;
    CanberraSoundPlayer& operator=(const CanberraSoundPlayer&) = delete;

    bool play(const QString& name) override;
    // The theme's "bell".
    void beep() override;

    // The last libcanberra result (0 is success).
    int lastResult() const { return m_lastResult; }

private:
    bool ensureContext();

    ca_context* m_context = nullptr;
    bool m_failed = false;
    bool m_loggedPlayFailure = false;
    int m_lastResult = 0;
};

} // namespace quorvane
