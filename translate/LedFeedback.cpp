#include "translate/LedFeedback.h"

#include <array>

namespace led_feedback {
namespace {
// Rows by direction code: 0 lights closing in, 1 spreading out, 2 running LED4 to LED1,
// 3 running LED1 to LED4.
constexpr std::array<std::array<std::string_view, kFrames>, 4> kFrameTable = {{
    {"0000", "1001", "0110", "0110"},
    {"0110", "1001", "1001", "0000"},
    {"0001", "0010", "0100", "1000"},
    {"1000", "0100", "0010", "0001"},
}};
}  // namespace

std::optional<std::string_view> Frame(int32_t direction, int frame) {
  if (direction < 0 || direction >= static_cast<int32_t>(kFrameTable.size())) return std::nullopt;
  if (frame < 0 || frame >= kFrames) return std::nullopt;
  return kFrameTable[direction][frame];
}

int NextFrame(int frame) {
  return frame + 1 > kFrames - 1 ? 0 : frame + 1;
}
}  // namespace led_feedback
