#include "translate/TiltMapping.h"

#include <array>

namespace {
enum class Axis { X, Y };

// A tilt presses when sign * value rises above pressAbove and releases when it falls below
// releaseBelow; in between it stays as it is.
struct TiltRule {
  Control control;
  Axis axis;
  int sign;
  int pressAbove;
  int releaseBelow;
  decltype(&MappingState::TiltCtrlUpHeld) flag;  // uint8_t MappingState::*, held keys' flag
};

// The flags are named after the keys the tilts hold in the Google Earth layout.
constexpr std::array<TiltRule, 4> kTiltRules = {{
    {Control::TiltForward, Axis::Y, +1, 14, 5, &MappingState::TiltCtrlUpHeld},
    {Control::TiltBack, Axis::Y, -1, 14, 5, &MappingState::TiltCtrlDownHeld},
    {Control::TiltLeft, Axis::X, +1, 18, 5, &MappingState::TiltShiftLeftHeld},
    {Control::TiltRight, Axis::X, -1, 18, 5, &MappingState::TiltShiftRightHeld},
}};
}  // namespace

void TiltMapping::Apply(int32_t accelX, int32_t accelY) {
  for (size_t i = 0; i < kTiltRules.size(); ++i) {
    const TiltRule& rule = kTiltRules[i];
    const Action& action = layout_.Of(rule.control);
    const int32_t value = rule.sign * (rule.axis == Axis::X ? accelX : accelY);
    if (action.kind == Action::Kind::Held) {
      uint8_t& held = state_.*rule.flag;
      if (value > rule.pressAbove && held == 0) {
        held = 1;
        for (const std::string& key : action.keys) keys_.PressKey(key);
        state_.LastDirection = *DirectionOf(rule.control);
      } else if (value < rule.releaseBelow && held == 1) {
        held = 0;
        // Released in the order they were pressed: the modifier first.
        for (const std::string& key : action.keys) keys_.ReleaseKey(key);
        state_.LastDirection = -1;
      }
    } else if (action.OnePerPress()) {
      if (value > rule.pressAbove && !tilted_[i]) {
        tilted_[i] = true;
        oneShot_.Act(action);
      } else if (value < rule.releaseBelow) {
        tilted_[i] = false;
      }
    }
  }
}
