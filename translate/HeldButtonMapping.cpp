#include "translate/HeldButtonMapping.h"

#include <array>

#include "translate/ButtonPlaces.h"

namespace {
// A byte holding exactly these buttons, and nothing else, presses them, in this order.
struct ByteRow {
  std::array<Control, 2> controls;
  uint8_t count;

  constexpr uint8_t Byte() const { return PlaceOf(controls[0])->byte; }
  constexpr uint8_t Value() const {
    uint8_t value = 0;
    for (uint8_t i = 0; i < count; ++i) value |= PlaceOf(controls[i])->bit;
    return value;
  }
};

// Four groups, in order; in each the first row whose byte matches acts (whatever its action),
// and every group runs whatever the groups before it did. A second button in a byte defeats
// the byte's rows: only the cross key's diagonals are combinations, and a diagonal acts as its
// upright part and then its sideways part.
constexpr ByteRow kCrossRows[] = {
    {{Control::CrossUp}, 1},
    {{Control::CrossDown}, 1},
    {{Control::CrossLeft}, 1},
    {{Control::CrossRight}, 1},
    {{Control::CrossUp, Control::CrossLeft}, 2},
    {{Control::CrossUp, Control::CrossRight}, 2},
    {{Control::CrossDown, Control::CrossLeft}, 2},
    {{Control::CrossDown, Control::CrossRight}, 2},
};
constexpr ByteRow kZoomRows[] = {{{Control::A}, 1}, {{Control::B}, 1}};
// Minus beats Plus: with both down only Minus acts.
constexpr ByteRow kMinusPlusRows[] = {{{Control::Minus}, 1}, {{Control::Plus}, 1}};
// Held only in a layout that says so; Google Earth has them act once per press.
constexpr ByteRow kOneShotRows[] = {{{Control::One}, 1}, {{Control::Two}, 1}, {{Control::Home}, 1}};

template <size_t N>
const ByteRow* Match(const ByteRow (&rows)[N], const CoreButtons& buttons) {
  for (const ByteRow& row : rows)
    if (buttons.Byte(row.Byte()) == row.Value()) return &row;
  return nullptr;
}
}  // namespace

bool HeldButtonMapping::Hold(Control control) {
  const Action& action = layout_.Of(control);
  if (action.kind != Action::Kind::Held) return false;
  for (const std::string& key : action.keys) keys_.PressKey(key);
  if (const auto direction = DirectionOf(control)) state_.LastDirection = *direction;
  return true;
}

bool HeldButtonMapping::Tick(const CoreButtons& buttons) {
  if (!state_.AnyTiltHeld() && buttons.AllUp()) {
    for (const std::string& key : releaseOrder_) keys_.ReleaseKey(key);
    state_.LastDirection = -1;
  }
  bool acted = false;
  for (const ByteRow* row : {Match(kCrossRows, buttons), Match(kZoomRows, buttons),
                             Match(kMinusPlusRows, buttons), Match(kOneShotRows, buttons)}) {
    if (!row) continue;
    for (uint8_t i = 0; i < row->count; ++i)
      if (Hold(row->controls[i])) acted = true;
  }
  return acted;
}
