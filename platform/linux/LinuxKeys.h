#pragma once
// Translation of the program's virtual-key codes to Linux key names.
#include <cstdint>
#include <span>

// The evdev key code (KEY_*) for a virtual key, or -1 when the program never types it. For a key
// that types a character (TypesCharacter), the key that types it on the US layout.
int EvdevKeyForVirtualKey(uint8_t virtualKey);
// The X keysym (XK_*) for a virtual key, or 0 (NoSymbol) when the program never types it. For a key
// that types a character, the character's keysym (OEM_PLUS is XK_plus, A is XK_a).
unsigned long KeysymForVirtualKey(uint8_t virtualKey);
// Whether the key stands for the character of its keysym rather than for a place on the keyboard:
// the backends then look for the key that types that character on the user's layout, unshifted or
// with SHIFT, and fall back to the US key's place when the layout has no such key.
//
// Letters (lowercase, as a letter key types it), digits, and the punctuation keys, each the
// character Windows gives it on the US layout: OEM_PLUS '+', OEM_MINUS '-', OEM_COMMA ',',
// OEM_PERIOD '.', OEM_1 ';', OEM_2 '/', OEM_3 '`', OEM_4 '[', OEM_5 '\', OEM_6 ']', OEM_7 '\''. So
// OEM_PLUS types '+' on every layout: SHIFT and '=' on us, the '+' key alone on de; OEM_2 is
// SHIFT and '7' on de; '1' is SHIFT and '&' on fr. A character that needs AltGr on the layout ('['
// on de) goes out as the US key's place, which types what that layout has there. OEM_102 is a
// place (the key beside the left SHIFT of 102-key keyboards), as Windows defines it.
bool TypesCharacter(uint8_t virtualKey);
// Every virtual key that has a translation, for backends that must declare their keys up front.
std::span<const uint8_t> TypedVirtualKeys();
