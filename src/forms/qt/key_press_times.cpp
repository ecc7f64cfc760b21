/*
 * Maps a key's stamp onto our clock by the least stamp-to-arrival delay seen, held in offset_.
 */
#include "forms/qt/key_press_times.h"

#include <algorithm>

namespace orbita::forms {

std::optional<std::int64_t> KeyPressTimes::pressedAt(std::uint64_t stamp, std::int64_t nowMs)
{
    if (stamp == 0)
        return std::nullopt;
    const std::int64_t delay = nowMs - std::int64_t(stamp);
    if (offset_)
        *offset_ += std::max<std::int64_t>(nowMs - lastNowMs_, 0) * DriftMsPerSecond / 1000;
    lastNowMs_ = nowMs;
    if (!offset_ || delay < *offset_ || delay - *offset_ > MaxQueuedMs) {
        offset_ = delay;
        return std::nullopt;
    }
    // Offset 500: stamp 1000 arriving at 1700 waited 200, so it counts as 1500.
    return std::int64_t(stamp) + *offset_;
}

}  // namespace orbita::forms
