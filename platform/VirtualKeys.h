#pragma once
// Windows virtual-key codes of the keys that the program types. The key table speaks in these
// codes on every platform; each key-stroke backend translates them to its own key names.
#include <cstdint>

namespace vk {
inline constexpr uint8_t Tab = 0x09;
inline constexpr uint8_t Return = 0x0D;
inline constexpr uint8_t Shift = 0x10;
inline constexpr uint8_t Control = 0x11;
inline constexpr uint8_t Escape = 0x1B;
inline constexpr uint8_t Space = 0x20;
inline constexpr uint8_t Home = 0x24;
inline constexpr uint8_t Left = 0x25;
inline constexpr uint8_t Up = 0x26;
inline constexpr uint8_t Right = 0x27;
inline constexpr uint8_t Down = 0x28;
inline constexpr uint8_t F = 0x46;
inline constexpr uint8_t L = 0x4C;
inline constexpr uint8_t M = 0x4D;
// The numeric keypad's + and -: they type the same on every layout and need no SHIFT.
inline constexpr uint8_t Add = 0x6B;
inline constexpr uint8_t Subtract = 0x6D;
inline constexpr uint8_t F11 = 0x7A;
}  // namespace vk
