#pragma once

// The sound interface lives in the platform layer with its player.
#include "platform/system/SoundEffects.h"
