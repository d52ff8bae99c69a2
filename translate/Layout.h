#pragma once
// What each control of the remote sends: a layout is data, one action a control. The remote's
// own side (which bit is which button, the tilts' limits, the LED direction code of each control)
// is fixed and no layout changes it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class Control : uint8_t {
  CrossUp,
  CrossDown,
  CrossLeft,
  CrossRight,
  A,
  B,
  Minus,
  Plus,
  One,
  Two,
  Home,
  TiltForward,
  TiltBack,
  TiltLeft,
  TiltRight,
};
inline constexpr size_t kControlCount = 15;

struct Action {
  enum class Kind : uint8_t {
    Nothing,
    // A button: its keys go down on every poll tick while it is held; the release of all lifts
    // them. A tilt: down once past its press limit, up (in the same order) inside its release
    // limit.
    Held,
    // Once per press: the keys go down in order and up in the reverse order, then the
    // one-second pause.
    Tap,
    // Once per press: taps the key that the Two-button choice names, then pauses.
    TwoChoice,
    // Once per press: starts the launcher path.
    Launch,
  };
  Kind kind = Kind::Nothing;
  std::vector<std::string> keys;  // names or combinations of the key table; for Held and Tap

  static Action Held(std::vector<std::string> keys) { return {Kind::Held, std::move(keys)}; }
  static Action Tap(std::vector<std::string> keys) { return {Kind::Tap, std::move(keys)}; }
  static Action TwoChoice() { return {Kind::TwoChoice, {}}; }
  static Action Launch() { return {Kind::Launch, {}}; }
  bool OnePerPress() const {
    return kind == Kind::Tap || kind == Kind::TwoChoice || kind == Kind::Launch;
  }
  bool operator==(const Action&) const = default;
};

struct Layout {
  std::string name;
  std::array<Action, kControlCount> actions;

  // The same name and the same action for every control.
  bool operator==(const Layout&) const = default;
  const Action& Of(Control control) const { return actions[static_cast<size_t>(control)]; }
  Action& Of(Control control) { return actions[static_cast<size_t>(control)]; }
  // Every name or combination a Held action names, once each: what the release of all lifts, in
  // the order the program has always lifted its first names, then in the order the layout first
  // names the others. Texts that name no keys are left out; they type nothing.
  std::vector<std::string> HeldKeys() const;
};

// The mapping the program has always had, for Google Earth.
const Layout& GoogleEarthLayout();
// For Marble, Debian's own globe: it pans on every arrow whatever modifier is held, zooms with the
// keypad's + and - and has no key that tilts or turns the view.
const Layout& MarbleLayout();

// The LED direction code of a control (0 closing in, 1 spreading out, 2 and 3 running), or none
// for One, Two and Home. It belongs to the control, whatever the layout sends.
std::optional<int32_t> DirectionOf(Control control);
