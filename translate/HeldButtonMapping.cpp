#include "translate/HeldButtonMapping.h"

#include <array>
#include <string_view>

#include "translate/ReportText.h"

namespace {
struct HeldButtonRule {
  std::string_view byteText;  // the whole byte, as two uppercase hexadecimal digits
  std::array<const char*, 2> keys;
  int32_t direction;
};

constexpr std::array<HeldButtonRule, 8> kCrossKeyRules = {{
    {"08", {"UP"}, 0},
    {"04", {"DOWN"}, 1},
    {"01", {"LEFT"}, 2},
    {"02", {"RIGHT"}, 3},
    {"09", {"UP", "LEFT"}, 2},
    {"0A", {"UP", "RIGHT"}, 3},
    {"05", {"DOWN", "LEFT"}, 2},
    {"06", {"DOWN", "RIGHT"}, 3},
}};

constexpr std::array<HeldButtonRule, 2> kZoomRules = {{
    {"08", {"CONTROL", "UP"}, 0},    // A
    {"04", {"CONTROL", "DOWN"}, 1},  // B
}};

// Minus sends DOWN yet counts as direction 0, Plus the reverse: the LED echo follows the
// globe's tilt, not the arrow.
constexpr HeldButtonRule kMinusRule = {"10", {"SHIFT", "DOWN"}, 0};  // second byte
constexpr HeldButtonRule kPlusRule = {"10", {"SHIFT", "UP"}, 1};     // first byte

constexpr std::array<const char*, 6> kAllHeldKeys = {"UP",    "DOWN",  "LEFT",
                                                     "RIGHT", "SHIFT", "CONTROL"};

template <size_t N>
const HeldButtonRule* Match(const std::array<HeldButtonRule, N>& rules, const std::string& byte) {
  for (const HeldButtonRule& rule : rules)
    if (rule.byteText == byte) return &rule;
  return nullptr;
}
}  // namespace

bool HeldButtonMapping::Tick(const std::string& buttons) {
  const std::string firstByte = Piece(buttons, 1, 2);
  const std::string secondByte = Piece(buttons, 3, 2);

  bool acted = false;
  auto act = [&](const HeldButtonRule* rule) {
    if (!rule) return;
    for (const char* key : rule->keys)
      if (key) keys_.PressKey(key);
    state_.LastDirection = rule->direction;
    acted = true;
  };

  if (!state_.AnyTiltHeld() && buttons == "0000") {
    for (const char* key : kAllHeldKeys) keys_.ReleaseKey(key);
    state_.LastDirection = -1;
  }
  act(Match(kCrossKeyRules, firstByte));
  act(Match(kZoomRules, secondByte));
  if (secondByte == kMinusRule.byteText)
    act(&kMinusRule);
  else if (firstByte == kPlusRule.byteText)
    act(&kPlusRule);
  return acted;
}
