// The per-report mapping: tilt holds zoom and rotate keys with press and release thresholds, and
// the one-shot buttons Home, One and Two act on every report that shows them.
#include <QComboBox>
#include <QLineEdit>
#include <array>

#include "link/ReportText.h"
#include "link/Wiiwindow1.h"
#include "shell/Mainwindow1.h"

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
  uint8_t TMainForm1::*flag;
};

// Tilting left rotates with SHIFT+LEFT yet reports direction 3, the reverse of the plain arrows:
// the LED echo runs the way the globe turns.
const std::array<TiltRule, 4> kTiltRules = {{
    {Axis::Y, +1, 14, 5, "CONTROL", "UP", 0, &TMainForm1::TiltCtrlUpHeld},
    {Axis::Y, -1, 14, 5, "CONTROL", "DOWN", 1, &TMainForm1::TiltCtrlDownHeld},
    {Axis::X, +1, 18, 5, "SHIFT", "LEFT", 3, &TMainForm1::TiltShiftLeftHeld},
    {Axis::X, -1, 18, 5, "SHIFT", "RIGHT", 2, &TMainForm1::TiltShiftRightHeld},
}};

constexpr int kOneShotPauseMs = 1000;
}  // namespace

void TMainForm1::ProcessReport(std::string LastReportId, std::string LastButtons) {
  if (ComboBox0->currentIndex() == 1 && (LastReportId == "31" || LastReportId == "33"))
    ApplyTiltRules();
  HandleOneShotButtons(Piece(LastButtons, 3, 2));
}

void TMainForm1::ApplyTiltRules() {
  for (const TiltRule& rule : kTiltRules) {
    const int32_t value = rule.sign * (rule.axis == Axis::X ? WiiForm1->AccelX : WiiForm1->AccelY);
    uint8_t& held = this->*rule.flag;
    if (value > rule.pressAbove && held == 0) {
      held = 1;
      WiiForm1->PressKey(rule.modifier);
      WiiForm1->PressKey(rule.arrow);
      LastDirection = rule.direction;
    } else if (value < rule.releaseBelow && held == 1) {
      held = 0;
      WiiForm1->ReleaseKey(rule.modifier);
      WiiForm1->ReleaseKey(rule.arrow);
      LastDirection = -1;
    }
  }
}

void TMainForm1::TapKey(const std::string& keyName) {
  WiiForm1->PressKey(keyName);
  WiiForm1->ReleaseKey(keyName);
}

void TMainForm1::HandleOneShotButtons(const std::string& secondByte) {
  if (secondByte == "80") {  // Home
    services_.launcher->Launch(Edit1->text().toStdString());
  } else if (secondByte == "02") {  // One
    TapKey("F11");
    // The pause is all that keeps a held One from tapping again at once.
    services_.pause->Sleep(kOneShotPauseMs);
  } else if (secondByte == "01") {  // Two
    const int choice = ComboBox1->currentIndex();
    if (choice == 0) TapKey("CONTROL+L");
    if (choice == 1) TapKey("CONTROL+M");
    services_.pause->Sleep(kOneShotPauseMs);
  }
}
