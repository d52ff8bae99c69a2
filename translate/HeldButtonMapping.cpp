#include "translate/HeldButtonMapping.h"

#include <array>

#include "translate/ButtonPlaces.h"

namespace {
// A byte holding exactly these buttons, and nothing else, presses them, in this order.
struct ByteRow {
  std::array<Control, 2> controls;
  uint8_t count;
  uint8_t byte;   // which of the two button bytes
  uint8_t value;  // the buttons' bits together
};

constexpr ByteRow Row(Control control) {
  return {{control}, 1, PlaceOf(control)->byte, PlaceOf(control)->bit};
}
// A diagonal of the cross key acts as its upright part and then its sideways part.
constexpr ByteRow Row(Control upright, Control sideways) {
  return {{upright, sideways},
          2,
          PlaceOf(upright)->byte,
          static_cast<uint8_t>(PlaceOf(upright)->bit | PlaceOf(sideways)->bit)};
}

// Four groups, in order; in each the first row whose byte matches acts (whatever its action),
// and every group runs whatever the groups before it did. A second button in a byte defeats
// the byte's rows: only the cross key's diagonals are combinations.
constexpr ByteRow kCrossRows[] = {
    Row(Control::CrossUp),
    Row(Control::CrossDown),
    Row(Control::CrossLeft),
    Row(Control::CrossRight),
    Row(Control::CrossUp, Control::CrossLeft),
    Row(Control::CrossUp, Control::CrossRight),
    Row(Control::CrossDown, Control::CrossLeft),
    Row(Control::CrossDown, Control::CrossRight),
};
constexpr ByteRow kZoomRows[] = {Row(Control::A), Row(Control::B)};
// Minus beats Plus: with both down only Minus acts.
constexpr ByteRow kMinusPlusRows[] = {Row(Control::Minus), Row(Control::Plus)};
// Held only in a layout that says so; Google Earth has them act once per press.
constexpr ByteRow kOneShotRows[] = {Row(Control::One), Row(Control::Two), Row(Control::Home)};

template <size_t N>
const ByteRow* Match(const ByteRow (&rows)[N], const CoreButtons& buttons) {
  for (const ByteRow& row : rows)
    if (row.byte < buttons.count && buttons.bytes[row.byte] == row.value) return &row;
  return nullptr;
}
}  // namespace

void HeldButtonMapping::LayoutChanged() {
  for (size_t i = 0; i < kControlCount; ++i) {
    heldKeys_[i].clear();
    for (const std::string& key : layout_.actions[i].keys)
      heldKeys_[i].push_back(ParseKeyCombination(key).combination);
  }
  releaseOrder_.clear();
  for (const std::string& key : layout_.HeldKeys())
    releaseOrder_.push_back(ParseKeyCombination(key).combination);
}

bool HeldButtonMapping::Hold(Control control) {
  const Action& action = layout_.Of(control);
  if (action.kind != Action::Kind::Held) return false;
  for (const KeyCombination& keys : heldKeys_[static_cast<size_t>(control)]) keys_.Press(keys);
  if (const auto direction = DirectionOf(control)) state_.LastDirection = *direction;
  return true;
}

bool HeldButtonMapping::Tick(const CoreButtons& buttons) {
  if (!state_.AnyTiltHeld() && buttons.AllUp()) {
    for (const KeyCombination& keys : releaseOrder_) keys_.Release(keys);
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
