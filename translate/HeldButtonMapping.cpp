// The buttons that act while held (cross key, A, B, Minus, Plus): their keys are pressed again on
// every poll tick and all go up together once the remote is idle.
#include <array>
#include <initializer_list>
#include <string_view>

#include "link/ReportText.h"
#include "link/Wiiwindow1.h"
#include "shell/Mainwindow1.h"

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

void TMainForm1::ProcessHeldButtons(std::string /*LastReportId*/, std::string LastButtons) {
  const std::string firstByte = Piece(LastButtons, 1, 2);
  const std::string secondByte = Piece(LastButtons, 3, 2);

  auto act = [this](const HeldButtonRule* rule) {
    if (!rule) return;
    for (const char* key : rule->keys)
      if (key) WiiForm1->PressKey(key);
    LastDirection = rule->direction;
  };

  if (!AnyTiltHeld() && LastButtons == "0000") {
    for (const char* key : kAllHeldKeys) WiiForm1->ReleaseKey(key);
    LastDirection = -1;
  }
  act(Match(kCrossKeyRules, firstByte));
  act(Match(kZoomRules, secondByte));
  if (secondByte == kMinusRule.byteText)
    act(&kMinusRule);
  else if (firstByte == kPlusRule.byteText)
    act(&kPlusRule);
}
