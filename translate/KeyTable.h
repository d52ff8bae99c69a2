#pragma once
// The names that the mappings give keys, and the strokes of each. A combination is a name of its
// own: "+" is not parsed, and names match whole and case-sensitively.
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/VirtualKeys.h"

struct KeyTableRow {
  std::string_view name;
  std::array<uint8_t, 3> keys;  // pressed in this order, released in the reverse order
  uint8_t keyCount;
};

inline constexpr std::array<KeyTableRow, 19> kKeyTable = {{
    {"UP", {vk::Up}, 1},
    {"DOWN", {vk::Down}, 1},
    {"LEFT", {vk::Left}, 1},
    {"RIGHT", {vk::Right}, 1},
    {"SPACE", {vk::Space}, 1},
    {"RETURN", {vk::Return}, 1},
    {"ESCAPE", {vk::Escape}, 1},
    {"TAB", {vk::Tab}, 1},
    {"SHIFT", {vk::Shift}, 1},
    {"CONTROL", {vk::Control}, 1},
    {"SHIFT+TAB", {vk::Shift, vk::Tab}, 2},
    {"CONTROL+L", {vk::Control, vk::L}, 2},
    {"CONTROL+M", {vk::Control, vk::M}, 2},
    {"F11", {vk::F11}, 1},
    {"ADD", {vk::Add}, 1},
    {"SUBTRACT", {vk::Subtract}, 1},
    {"F", {vk::F}, 1},
    {"HOME", {vk::Home}, 1},
    {"CONTROL+SHIFT+F", {vk::Control, vk::Shift, vk::F}, 3},
}};

// The first row whose name equals `name`, or null.
inline const KeyTableRow* FindKeyTableRow(std::string_view name) {
  for (const KeyTableRow& row : kKeyTable)
    if (row.name == name) return &row;
  return nullptr;
}
