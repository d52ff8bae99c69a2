#pragma once
// The system's keyboard layout, for the virtual keyboard: uinput sends key positions, so a letter
// must go out on the key that types it in the user's layout (on AZERTY the m is where QWERTY has
// the semicolon).
#include <cstdint>
#include <string>
#include <string_view>

struct KeyboardLayoutName {
  std::string layout = "us";
  std::string variant;
};

// XKBLAYOUT and XKBVARIANT of an /etc/default/keyboard text; the first of a list; "us" when absent.
KeyboardLayoutName ParseDefaultKeyboard(std::string_view text);
// The layout of /etc/default/keyboard, or "us" when the file cannot be read.
KeyboardLayoutName SystemKeyboardLayout(const std::string& path = "/etc/default/keyboard");
// The evdev key (KEY_*) that types `keysym` unshifted in the layout's first group, or -1 when the
// layout has none or is unknown.
int EvdevKeyForKeysym(const KeyboardLayoutName& layout, uint32_t keysym);
