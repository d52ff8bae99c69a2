#pragma once
// Where each button of the remote sits in the two core-button bytes.
#include <array>
#include <cstdint>
#include <optional>

#include "translate/Layout.h"

struct ButtonPlace {
  uint8_t byte;  // 0: the first core-button byte, 1: the second
  uint8_t bit;
};

inline constexpr std::optional<ButtonPlace> PlaceOf(Control control) {
  switch (control) {
    case Control::CrossLeft:
      return ButtonPlace{0, 0x01};
    case Control::CrossRight:
      return ButtonPlace{0, 0x02};
    case Control::CrossDown:
      return ButtonPlace{0, 0x04};
    case Control::CrossUp:
      return ButtonPlace{0, 0x08};
    case Control::Plus:
      return ButtonPlace{0, 0x10};
    case Control::Two:
      return ButtonPlace{1, 0x01};
    case Control::One:
      return ButtonPlace{1, 0x02};
    case Control::B:
      return ButtonPlace{1, 0x04};
    case Control::A:
      return ButtonPlace{1, 0x08};
    case Control::Minus:
      return ButtonPlace{1, 0x10};
    case Control::Home:
      return ButtonPlace{1, 0x80};
    default:
      return std::nullopt;  // the tilts
  }
}

inline constexpr std::array<Control, 11> kButtons = {
    Control::CrossUp, Control::CrossDown, Control::CrossLeft, Control::CrossRight,
    Control::A,       Control::B,         Control::Minus,     Control::Plus,
    Control::One,     Control::Two,       Control::Home,
};
