#pragma once
// The names that layouts give keys. A key is named by its Windows virtual-key name without "VK_"
// ("UP", "CONTROL", "F11", "OEM_PLUS", "A", "0"), one name a key and case-sensitively; a
// combination is names joined with "+" ("CONTROL+SHIFT+F"): the modifiers first, in the order
// they go down, then the one key they modify. Since "+" joins names, the main keyboard's '+' key
// is OEM_PLUS and the keypad's is ADD.
//
// ALT and WIN are not taken for MENU and LWIN: one spelling a key means that every text the
// program accepts is also the text it writes back, byte for byte, and a settings line written
// with another spelling is reported rather than silently rewritten.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct KeyName {
  std::string_view name;
  uint8_t virtualKey;
};

// Every key the program can type, one row each, in the order a list of keys shows them: arrows
// and the keys around them, modifiers, letters, digits, function keys, the keypad, punctuation,
// locks, then the media and browser keys.
std::span<const KeyName> KeyNames();

// The virtual key of one key's name, or 0 (no key has code 0) when the table has no such name.
uint8_t VirtualKeyOfName(std::string_view name);
// The name of a virtual key, or "" when the program does not type it.
std::string_view NameOfVirtualKey(uint8_t virtualKey);
// SHIFT, CONTROL, MENU and the Windows keys, either side: the keys that may come before a
// combination's main key.
bool IsModifierKey(uint8_t virtualKey);

// The keys of one name or combination: pressed in this order, released in the reverse order.
struct KeyCombination {
  // Every modifier at most once, and the main key.
  static constexpr size_t kMaxKeys = 12;
  std::array<uint8_t, kMaxKeys> keys{};
  uint8_t count = 0;

  std::span<const uint8_t> Keys() const { return {keys.data(), count}; }
  friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

// Why a text names no keys.
enum class KeyNameError : uint8_t {
  None,
  Empty,        // ""
  EmptyPart,    // "CONTROL++L", "+L", "CONTROL+"
  UnknownName,  // "CONTROL+ALT", "up", "KP_ADD"
  TwoMainKeys,  // "A+B", "L+CONTROL": a key that is no modifier before the last one
  RepeatedKey,  // "SHIFT+SHIFT+F", "CONTROL+CONTROL"
};

struct KeyCombinationParse {
  KeyCombination combination;  // empty unless error is None
  KeyNameError error = KeyNameError::None;
  std::string_view part;  // the offending name, for UnknownName, TwoMainKeys and
                          // RepeatedKey; points into the parsed text
  bool Ok() const { return error == KeyNameError::None; }
};

// A name or a combination as a layout writes it.
KeyCombinationParse ParseKeyCombination(std::string_view text);
// The text ParseKeyCombination reads back as `combination`; "" for an empty one.
std::string FormatKeyCombination(const KeyCombination& combination);
