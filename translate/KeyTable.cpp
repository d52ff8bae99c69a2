#include "translate/KeyTable.h"

#include <algorithm>

#include "platform/VirtualKeys.h"

namespace {
constexpr KeyName kKeyNames[] = {
    {"UP", vk::Up},
    {"DOWN", vk::Down},
    {"LEFT", vk::Left},
    {"RIGHT", vk::Right},
    {"PRIOR", vk::Prior},
    {"NEXT", vk::Next},
    {"HOME", vk::Home},
    {"END", vk::End},
    {"INSERT", vk::Insert},
    {"DELETE", vk::Delete},
    {"SPACE", vk::Space},
    {"RETURN", vk::Return},
    {"ESCAPE", vk::Escape},
    {"TAB", vk::Tab},
    {"BACK", vk::Back},
    {"SHIFT", vk::Shift},
    {"CONTROL", vk::Control},
    {"MENU", vk::Menu},
    {"LWIN", vk::LWin},
    {"RWIN", vk::RWin},
    {"LSHIFT", vk::LShift},
    {"RSHIFT", vk::RShift},
    {"LCONTROL", vk::LControl},
    {"RCONTROL", vk::RControl},
    {"LMENU", vk::LMenu},
    {"RMENU", vk::RMenu},
    {"APPS", vk::Apps},
    {"A", 'A'},
    {"B", 'B'},
    {"C", 'C'},
    {"D", 'D'},
    {"E", 'E'},
    {"F", 'F'},
    {"G", 'G'},
    {"H", 'H'},
    {"I", 'I'},
    {"J", 'J'},
    {"K", 'K'},
    {"L", 'L'},
    {"M", 'M'},
    {"N", 'N'},
    {"O", 'O'},
    {"P", 'P'},
    {"Q", 'Q'},
    {"R", 'R'},
    {"S", 'S'},
    {"T", 'T'},
    {"U", 'U'},
    {"V", 'V'},
    {"W", 'W'},
    {"X", 'X'},
    {"Y", 'Y'},
    {"Z", 'Z'},
    {"0", '0'},
    {"1", '1'},
    {"2", '2'},
    {"3", '3'},
    {"4", '4'},
    {"5", '5'},
    {"6", '6'},
    {"7", '7'},
    {"8", '8'},
    {"9", '9'},
    {"F1", vk::F1},
    {"F2", vk::F1 + 1},
    {"F3", vk::F1 + 2},
    {"F4", vk::F1 + 3},
    {"F5", vk::F1 + 4},
    {"F6", vk::F1 + 5},
    {"F7", vk::F1 + 6},
    {"F8", vk::F1 + 7},
    {"F9", vk::F1 + 8},
    {"F10", vk::F1 + 9},
    {"F11", vk::F1 + 10},
    {"F12", vk::F1 + 11},
    {"F13", vk::F1 + 12},
    {"F14", vk::F1 + 13},
    {"F15", vk::F1 + 14},
    {"F16", vk::F1 + 15},
    {"F17", vk::F1 + 16},
    {"F18", vk::F1 + 17},
    {"F19", vk::F1 + 18},
    {"F20", vk::F1 + 19},
    {"F21", vk::F1 + 20},
    {"F22", vk::F1 + 21},
    {"F23", vk::F1 + 22},
    {"F24", vk::F1 + 23},
    {"NUMPAD0", vk::Numpad0},
    {"NUMPAD1", vk::Numpad0 + 1},
    {"NUMPAD2", vk::Numpad0 + 2},
    {"NUMPAD3", vk::Numpad0 + 3},
    {"NUMPAD4", vk::Numpad0 + 4},
    {"NUMPAD5", vk::Numpad0 + 5},
    {"NUMPAD6", vk::Numpad0 + 6},
    {"NUMPAD7", vk::Numpad0 + 7},
    {"NUMPAD8", vk::Numpad0 + 8},
    {"NUMPAD9", vk::Numpad0 + 9},
    {"ADD", vk::Add},
    {"SUBTRACT", vk::Subtract},
    {"MULTIPLY", vk::Multiply},
    {"DIVIDE", vk::Divide},
    {"DECIMAL", vk::Decimal},
    {"SEPARATOR", vk::Separator},
    {"OEM_PLUS", vk::OemPlus},
    {"OEM_MINUS", vk::OemMinus},
    {"OEM_COMMA", vk::OemComma},
    {"OEM_PERIOD", vk::OemPeriod},
    {"OEM_1", vk::Oem1},
    {"OEM_2", vk::Oem2},
    {"OEM_3", vk::Oem3},
    {"OEM_4", vk::Oem4},
    {"OEM_5", vk::Oem5},
    {"OEM_6", vk::Oem6},
    {"OEM_7", vk::Oem7},
    {"OEM_102", vk::Oem102},
    {"SNAPSHOT", vk::Snapshot},
    {"SCROLL", vk::Scroll},
    {"PAUSE", vk::Pause},
    {"CAPITAL", vk::Capital},
    {"NUMLOCK", vk::NumLock},
    {"VOLUME_MUTE", vk::VolumeMute},
    {"VOLUME_DOWN", vk::VolumeDown},
    {"VOLUME_UP", vk::VolumeUp},
    {"MEDIA_PLAY_PAUSE", vk::MediaPlayPause},
    {"MEDIA_STOP", vk::MediaStop},
    {"MEDIA_PREV_TRACK", vk::MediaPrevTrack},
    {"MEDIA_NEXT_TRACK", vk::MediaNextTrack},
    {"BROWSER_BACK", vk::BrowserBack},
    {"BROWSER_FORWARD", vk::BrowserForward},
    {"BROWSER_REFRESH", vk::BrowserRefresh},
    {"BROWSER_STOP", vk::BrowserStop},
    {"BROWSER_SEARCH", vk::BrowserSearch},
    {"BROWSER_FAVORITES", vk::BrowserFavorites},
    {"BROWSER_HOME", vk::BrowserHome},
    {"LAUNCH_MAIL", vk::LaunchMail},
    {"LAUNCH_MEDIA_SELECT", vk::LaunchMediaSelect},
    {"LAUNCH_APP1", vk::LaunchApp1},
    {"LAUNCH_APP2", vk::LaunchApp2},
};
constexpr size_t kNameCount = std::size(kKeyNames);

// The rows sorted by name, for the lookup on every poll tick of a held key.
constexpr std::array<KeyName, kNameCount> kByName = [] {
  std::array<KeyName, kNameCount> rows{};
  std::copy(std::begin(kKeyNames), std::end(kKeyNames), rows.begin());
  std::sort(rows.begin(), rows.end(),
            [](const KeyName& a, const KeyName& b) { return a.name < b.name; });
  return rows;
}();

// Each code's name, or "": by code, at once.
constexpr std::array<std::string_view, 256> kByCode = [] {
  std::array<std::string_view, 256> names{};
  for (const KeyName& row : kKeyNames) names[row.virtualKey] = row.name;
  return names;
}();

constexpr bool EveryNameAndCodeOnce() {
  for (size_t i = 1; i < kNameCount; ++i)
    if (kByName[i - 1].name == kByName[i].name) return false;
  for (size_t i = 0; i < kNameCount; ++i) {
    if (kKeyNames[i].virtualKey == 0) return false;
    for (size_t j = i + 1; j < kNameCount; ++j)
      if (kKeyNames[i].virtualKey == kKeyNames[j].virtualKey) return false;
  }
  return true;
}
static_assert(EveryNameAndCodeOnce(), "a key's name or code is in the table twice");
}  // namespace

std::span<const KeyName> KeyNames() {
  return kKeyNames;
}

uint8_t VirtualKeyOfName(std::string_view name) {
  const auto* row =
      std::lower_bound(kByName.begin(), kByName.end(), name,
                       [](const KeyName& r, std::string_view n) { return r.name < n; });
  return row != kByName.end() && row->name == name ? row->virtualKey : 0;
}

std::string_view NameOfVirtualKey(uint8_t virtualKey) {
  return kByCode[virtualKey];
}

bool IsModifierKey(uint8_t virtualKey) {
  switch (virtualKey) {
    case vk::Shift:
    case vk::Control:
    case vk::Menu:
    case vk::LWin:
    case vk::RWin:
    case vk::LShift:
    case vk::RShift:
    case vk::LControl:
    case vk::RControl:
    case vk::LMenu:
    case vk::RMenu:
      return true;
    default:
      return false;
  }
}

KeyCombinationParse ParseKeyCombination(std::string_view text) {
  KeyCombinationParse result;
  auto fail = [&](KeyNameError error, std::string_view part) {
    result.combination = {};
    result.error = error;
    result.part = part;
    return result;
  };
  if (text.empty()) return fail(KeyNameError::Empty, text);
  KeyCombination& keys = result.combination;
  size_t start = 0;
  for (;;) {
    const size_t plus = text.find('+', start);
    const std::string_view part =
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    if (part.empty()) return fail(KeyNameError::EmptyPart, part);
    const uint8_t key = VirtualKeyOfName(part);
    if (key == 0) return fail(KeyNameError::UnknownName, part);
    // Only the last key may be one that modifies nothing.
    if (keys.count > 0 && !IsModifierKey(keys.keys[keys.count - 1]))
      return fail(KeyNameError::TwoMainKeys, part);
    if (std::find(keys.keys.begin(), keys.keys.begin() + keys.count, key) !=
        keys.keys.begin() + keys.count)
      return fail(KeyNameError::RepeatedKey, part);
    // Every modifier at most once and a main key: the array cannot overflow.
    keys.keys[keys.count++] = key;
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return result;
}

std::string FormatKeyCombination(const KeyCombination& combination) {
  std::string text;
  for (uint8_t key : combination.Keys()) {
    if (!text.empty()) text += '+';
    text += NameOfVirtualKey(key);
  }
  return text;
}
