#pragma once
// The remote's LEDs echo the last direction as a four-frame running light, one frame per tick.
#include <cstdint>
#include <optional>
#include <string_view>

namespace led_feedback {
inline constexpr int kFrames = 4;

// The LED pattern (LED1 first, "1" lit) of `frame` for a direction code, or nothing for a code
// without a row (-1 after a release).
std::optional<std::string_view> Frame(int32_t direction, int frame);
// The frame after `frame`; the clock runs whatever the direction, so a new direction joins at the
// current frame.
int NextFrame(int frame);
}  // namespace led_feedback
