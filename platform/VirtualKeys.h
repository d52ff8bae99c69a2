#pragma once
// Windows virtual-key codes of the keys that the program types. The key table speaks in these
// codes on every platform; each key-stroke backend translates them to its own key names. Letters
// and digits are their own ASCII capitals and digits ('A' is 0x41, '0' is 0x30).
#include <cstdint>

namespace vk {
inline constexpr uint8_t Back = 0x08;
inline constexpr uint8_t Tab = 0x09;
inline constexpr uint8_t Return = 0x0D;
inline constexpr uint8_t Shift = 0x10;
inline constexpr uint8_t Control = 0x11;
inline constexpr uint8_t Menu = 0x12;  // ALT
inline constexpr uint8_t Pause = 0x13;
inline constexpr uint8_t Capital = 0x14;  // CAPS LOCK
inline constexpr uint8_t Escape = 0x1B;
inline constexpr uint8_t Space = 0x20;
inline constexpr uint8_t Prior = 0x21;  // PAGE UP
inline constexpr uint8_t Next = 0x22;   // PAGE DOWN
inline constexpr uint8_t End = 0x23;
inline constexpr uint8_t Home = 0x24;
inline constexpr uint8_t Left = 0x25;
inline constexpr uint8_t Up = 0x26;
inline constexpr uint8_t Right = 0x27;
inline constexpr uint8_t Down = 0x28;
inline constexpr uint8_t Snapshot = 0x2C;  // PRINT SCREEN
inline constexpr uint8_t Insert = 0x2D;
inline constexpr uint8_t Delete = 0x2E;
inline constexpr uint8_t F = 0x46;
inline constexpr uint8_t L = 0x4C;
inline constexpr uint8_t M = 0x4D;
inline constexpr uint8_t LWin = 0x5B;  // SUPER
inline constexpr uint8_t RWin = 0x5C;
inline constexpr uint8_t Apps = 0x5D;     // the context-menu key
inline constexpr uint8_t Numpad0 = 0x60;  // to Numpad0 + 9
inline constexpr uint8_t Multiply = 0x6A;
// The numeric keypad's + and -: they type the same on every layout and need no SHIFT.
inline constexpr uint8_t Add = 0x6B;
inline constexpr uint8_t Separator = 0x6C;
inline constexpr uint8_t Subtract = 0x6D;
inline constexpr uint8_t Decimal = 0x6E;
inline constexpr uint8_t Divide = 0x6F;
inline constexpr uint8_t F1 = 0x70;  // to F1 + 23 (F24)
inline constexpr uint8_t F11 = 0x7A;
inline constexpr uint8_t NumLock = 0x90;
inline constexpr uint8_t Scroll = 0x91;  // SCROLL LOCK
inline constexpr uint8_t LShift = 0xA0;
inline constexpr uint8_t RShift = 0xA1;
inline constexpr uint8_t LControl = 0xA2;
inline constexpr uint8_t RControl = 0xA3;
inline constexpr uint8_t LMenu = 0xA4;
inline constexpr uint8_t RMenu = 0xA5;
inline constexpr uint8_t BrowserBack = 0xA6;
inline constexpr uint8_t BrowserForward = 0xA7;
inline constexpr uint8_t BrowserRefresh = 0xA8;
inline constexpr uint8_t BrowserStop = 0xA9;
inline constexpr uint8_t BrowserSearch = 0xAA;
inline constexpr uint8_t BrowserFavorites = 0xAB;
inline constexpr uint8_t BrowserHome = 0xAC;
inline constexpr uint8_t VolumeMute = 0xAD;
inline constexpr uint8_t VolumeDown = 0xAE;
inline constexpr uint8_t VolumeUp = 0xAF;
inline constexpr uint8_t MediaNextTrack = 0xB0;
inline constexpr uint8_t MediaPrevTrack = 0xB1;
inline constexpr uint8_t MediaStop = 0xB2;
inline constexpr uint8_t MediaPlayPause = 0xB3;
inline constexpr uint8_t LaunchMail = 0xB4;
inline constexpr uint8_t LaunchMediaSelect = 0xB5;
inline constexpr uint8_t LaunchApp1 = 0xB6;
inline constexpr uint8_t LaunchApp2 = 0xB7;
// The punctuation keys. Windows names four of them by the character they type on every layout
// (OEM_PLUS, OEM_COMMA, OEM_MINUS, OEM_PERIOD) and the rest by the US keyboard's key.
inline constexpr uint8_t Oem1 = 0xBA;  // ;:
inline constexpr uint8_t OemPlus = 0xBB;
inline constexpr uint8_t OemComma = 0xBC;
inline constexpr uint8_t OemMinus = 0xBD;
inline constexpr uint8_t OemPeriod = 0xBE;
inline constexpr uint8_t Oem2 = 0xBF;    // /?
inline constexpr uint8_t Oem3 = 0xC0;    // `~
inline constexpr uint8_t Oem4 = 0xDB;    // [{
inline constexpr uint8_t Oem5 = 0xDC;    // \|
inline constexpr uint8_t Oem6 = 0xDD;    // ]}
inline constexpr uint8_t Oem7 = 0xDE;    // '"
inline constexpr uint8_t Oem102 = 0xE2;  // the extra key beside the left SHIFT of 102-key keyboards
}  // namespace vk
