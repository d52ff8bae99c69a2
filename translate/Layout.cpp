#include "translate/Layout.h"

#include <algorithm>

#include "translate/KeyTable.h"

namespace {
// The release of all has always lifted these names in this order (the golden key stream holds it
// for Google Earth); every other name follows, in the order the layout first names it.
constexpr std::string_view kFirstReleased[] = {
    "UP",  "DOWN",     "LEFT",    "RIGHT",     "SPACE",           "RETURN",    "ESCAPE",
    "TAB", "SHIFT",    "CONTROL", "SHIFT+TAB", "CONTROL+L",       "CONTROL+M", "F11",
    "ADD", "SUBTRACT", "F",       "HOME",      "CONTROL+SHIFT+F",
};
}  // namespace

std::vector<std::string> Layout::HeldKeys() const {
  std::vector<std::string> named;
  for (const Action& action : actions) {
    if (action.kind != Action::Kind::Held) continue;
    for (const std::string& key : action.keys)
      if (ParseKeyCombination(key).Ok() &&
          std::find(named.begin(), named.end(), key) == named.end())
        named.push_back(key);
  }
  std::vector<std::string> keys;
  for (std::string_view name : kFirstReleased)
    if (std::find(named.begin(), named.end(), name) != named.end()) keys.emplace_back(name);
  for (const std::string& key : named)
    if (std::find(std::begin(kFirstReleased), std::end(kFirstReleased), key) ==
        std::end(kFirstReleased))
      keys.push_back(key);
  return keys;
}

const Layout& GoogleEarthLayout() {
  static const Layout layout = [] {
    Layout l;
    l.name = "Google Earth";
    l.Of(Control::CrossUp) = Action::Held({"UP"});
    l.Of(Control::CrossDown) = Action::Held({"DOWN"});
    l.Of(Control::CrossLeft) = Action::Held({"LEFT"});
    l.Of(Control::CrossRight) = Action::Held({"RIGHT"});
    l.Of(Control::A) = Action::Held({"CONTROL", "UP"});      // zoom in
    l.Of(Control::B) = Action::Held({"CONTROL", "DOWN"});    // zoom out
    l.Of(Control::Minus) = Action::Held({"SHIFT", "DOWN"});  // the globe three-dimensional
    l.Of(Control::Plus) = Action::Held({"SHIFT", "UP"});     // the globe flat
    l.Of(Control::One) = Action::Tap({"F11"});               // full screen
    l.Of(Control::Two) = Action::TwoChoice();                // grid or overview map
    l.Of(Control::Home) = Action::Launch();
    l.Of(Control::TiltForward) = Action::Held({"CONTROL", "UP"});
    l.Of(Control::TiltBack) = Action::Held({"CONTROL", "DOWN"});
    l.Of(Control::TiltLeft) = Action::Held({"SHIFT", "LEFT"});  // rotates
    l.Of(Control::TiltRight) = Action::Held({"SHIFT", "RIGHT"});
    return l;
  }();
  return layout;
}

// The keypad's keys, since the main keyboard's + needs SHIFT on many keyboard layouts. Minus and
// Plus zoom too, as their signs say: with no view to tilt, a zoom under either thumb serves best.
// Two goes to Marble's home view, the way back for a user who is lost on the globe.
const Layout& MarbleLayout() {
  static const Layout layout = [] {
    Layout l;
    l.name = "Marble";
    l.Of(Control::CrossUp) = Action::Held({"UP"});
    l.Of(Control::CrossDown) = Action::Held({"DOWN"});
    l.Of(Control::CrossLeft) = Action::Held({"LEFT"});
    l.Of(Control::CrossRight) = Action::Held({"RIGHT"});
    l.Of(Control::A) = Action::Held({"ADD"});
    l.Of(Control::B) = Action::Held({"SUBTRACT"});
    l.Of(Control::Minus) = Action::Held({"SUBTRACT"});
    l.Of(Control::Plus) = Action::Held({"ADD"});
    l.Of(Control::One) = Action::Tap({"CONTROL+SHIFT+F"});
    l.Of(Control::Two) = Action::Tap({"HOME"});
    l.Of(Control::Home) = Action::Launch();
    l.Of(Control::TiltForward) = Action::Held({"ADD"});
    l.Of(Control::TiltBack) = Action::Held({"SUBTRACT"});
    l.Of(Control::TiltLeft) = Action::Held({"LEFT"});
    l.Of(Control::TiltRight) = Action::Held({"RIGHT"});
    return l;
  }();
  return layout;
}

// Minus counts as 0 and Plus as 1 although Minus sends DOWN in Google Earth, and the left tilt 3
// where the cross key's Left is 2: the LED echo follows the globe, not the arrow.
std::optional<int32_t> DirectionOf(Control control) {
  switch (control) {
    case Control::CrossUp:
    case Control::A:
    case Control::Minus:
    case Control::TiltForward:
      return 0;
    case Control::CrossDown:
    case Control::B:
    case Control::Plus:
    case Control::TiltBack:
      return 1;
    case Control::CrossLeft:
    case Control::TiltRight:
      return 2;
    case Control::CrossRight:
    case Control::TiltLeft:
      return 3;
    case Control::One:
    case Control::Two:
    case Control::Home:
      break;
  }
  return std::nullopt;
}
