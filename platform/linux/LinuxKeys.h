#pragma once
// Translation of the program's virtual-key codes to Linux key names.
#include <cstdint>
#include <span>

// The evdev key code (KEY_*) for a virtual key, or -1 when the program never types it.
int EvdevKeyForVirtualKey(uint8_t virtualKey);
// The X keysym (XK_*) for a virtual key, or 0 (NoSymbol) when the program never types it.
unsigned long KeysymForVirtualKey(uint8_t virtualKey);
// Every virtual key that has a translation, for backends that must declare their keys up front.
std::span<const uint8_t> TypedVirtualKeys();
