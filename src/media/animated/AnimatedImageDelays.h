#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

namespace quorvane::AnimatedImageDelays {

// The delay a frame gets when its file gives none, or one too small to mean
// anything (browsers treat 10 ms or less the same way).
inline constexpr double defaultDelay = 0.1;
inline constexpr double tinyDelayLimit = 0.01;

// The stored delay of each frame in seconds, read from the container without
// decoding pixels: GIF graphic-control extensions, animated WebP frame
// durations. A frame without a stored delay reads as 0. None when the data is
// neither format or is malformed before the first frame.
std::optional<std::vector<double>> storedDelays(const QByteArray& data);

// The delay a frame plays at: the stored one, or the default when it is
// missing (0), not a number, or 10 ms or less.
double effectiveDelay(double stored);

} // namespace quorvane::AnimatedImageDelays
