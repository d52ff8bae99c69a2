#include "translate/OneShotButtons.h"

#include "translate/ButtonPlaces.h"

namespace {
constexpr int kOneShotPauseMs = 1000;

// The button that a byte holding exactly one button's bit shows, if any.
std::optional<Control> ButtonAlone(uint8_t byteIndex, uint8_t value) {
  for (Control control : kButtons) {
    const ButtonPlace place = *PlaceOf(control);
    if (place.byte == byteIndex && place.bit == value) return control;
  }
  return std::nullopt;
}
}  // namespace

void OneShotButtons::OnReport(const CoreButtons& buttons) {
  for (uint8_t b = 0; b < 2; ++b) {
    const std::optional<uint8_t> byte = buttons.Byte(b);
    const bool pressed = byte != previous_[b];
    previous_[b] = byte;
    if (!pressed || !byte) continue;
    if (const std::optional<Control> control = ButtonAlone(b, *byte)) Act(layout_.Of(*control));
  }
}

void OneShotButtons::Act(const Action& action) {
  switch (action.kind) {
    case Action::Kind::Launch:
      launcher_.Launch(choices_.launcherPath);
      return;
    case Action::Kind::Tap:
      for (const std::string& key : action.keys) keys_.PressKey(key);
      for (auto key = action.keys.rbegin(); key != action.keys.rend(); ++key)
        keys_.ReleaseKey(*key);
      pause_.Sleep(kOneShotPauseMs);
      return;
    case Action::Kind::TwoChoice: {
      // 0 toggles the grid, 1 the overview map; with nothing chosen only the pause is left.
      const int choice = choices_.twoButtonChoice;
      if (choice == 0) keys_.TapKey("CONTROL+L");
      if (choice == 1) keys_.TapKey("CONTROL+M");
      pause_.Sleep(kOneShotPauseMs);
      return;
    }
    case Action::Kind::Held:
    case Action::Kind::Nothing:
      return;
  }
}
