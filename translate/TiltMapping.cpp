#include "translate/TiltMapping.h"

#include <array>

namespace {
enum class Axis { X, Y };

// A rule presses when sign * value rises above pressAbove and releases when it falls below
// releaseBelow; in between the held state stays as it is.
struct TiltRule {
  Axis axis;
  int sign;
  int pressAbove;
  int releaseBelow;
  const char* modifier;
  const char* arrow;
  int32_t direction;
  decltype(&MappingState::TiltCtrlUpHeld) flag;  // uint8_t MappingState::*, the rule's held flag
};

// Tilting left rotates with SHIFT+LEFT yet reports direction 3, the reverse of the plain arrows:
// the LED echo runs the way the globe turns.
constexpr std::array<TiltRule, 4> kTiltRules = {{
    {Axis::Y, +1, 14, 5, "CONTROL", "UP", 0, &MappingState::TiltCtrlUpHeld},
    {Axis::Y, -1, 14, 5, "CONTROL", "DOWN", 1, &MappingState::TiltCtrlDownHeld},
    {Axis::X, +1, 18, 5, "SHIFT", "LEFT", 3, &MappingState::TiltShiftLeftHeld},
    {Axis::X, -1, 18, 5, "SHIFT", "RIGHT", 2, &MappingState::TiltShiftRightHeld},
}};
}  // namespace

void TiltMapping::Apply(int32_t accelX, int32_t accelY) {
  for (const TiltRule& rule : kTiltRules) {
    const int32_t value = rule.sign * (rule.axis == Axis::X ? accelX : accelY);
    uint8_t& held = state_.*rule.flag;
    if (value > rule.pressAbove && held == 0) {
      held = 1;
      keys_.PressKey(rule.modifier);
      keys_.PressKey(rule.arrow);
      state_.LastDirection = rule.direction;
    } else if (value < rule.releaseBelow && held == 1) {
      held = 0;
      keys_.ReleaseKey(rule.modifier);
      keys_.ReleaseKey(rule.arrow);
      state_.LastDirection = -1;
    }
  }
}
