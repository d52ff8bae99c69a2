#include "translate/OneShotButtons.h"

namespace {
constexpr int kOneShotPauseMs = 1000;
}  // namespace

void OneShotButtons::OnReport(const std::string& secondByte) {
  const bool pressed = secondByte != previousByte_;
  previousByte_ = secondByte;
  if (!pressed) return;
  if (secondByte == "80") {  // Home
    launcher_.Launch(choices_.launcherPath);
  } else if (secondByte == "02") {  // One
    keys_.TapKey("F11");
    pause_.Sleep(kOneShotPauseMs);
  } else if (secondByte == "01") {  // Two
    const int choice = choices_.twoButtonChoice;
    if (choice == 0) keys_.TapKey("CONTROL+L");
    if (choice == 1) keys_.TapKey("CONTROL+M");
    pause_.Sleep(kOneShotPauseMs);
  }
}
