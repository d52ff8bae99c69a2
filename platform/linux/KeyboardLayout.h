#pragma once
// The system's keyboard layout, for the virtual keyboard: uinput sends key positions, so a letter
// must go out on the key that types it in the user's layout (on AZERTY the m is where QWERTY has
// the semicolon).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// A key of the layout and whether SHIFT must be down for it to type the character asked for.
struct KeyOnLayout {
  int evdevKey = -1;  // -1: the layout has no key for it, unshifted or with SHIFT
  bool shift = false;
  friend bool operator==(const KeyOnLayout&, const KeyOnLayout&) = default;
};
// The key that types `keysym` in the layout's first group: unshifted when a key does, else with
// SHIFT alone. A character that needs AltGr or another modifier is not found.
KeyOnLayout KeyForCharacter(const KeyboardLayoutName& layout, uint32_t keysym);
// KeyForCharacter for each keysym, the layout compiled once.
std::vector<KeyOnLayout> KeysForCharacters(const KeyboardLayoutName& layout,
                                           std::span<const uint32_t> keysyms);
