#include "platform/linux/KeyboardLayout.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace {
// xkbcommon's keycodes are evdev codes plus 8, as in X.
constexpr int kEvdevOffset = 8;

std::string Unquoted(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

std::string FirstOfList(const std::string& list) {
  return list.substr(0, list.find(','));
}

struct ContextFree {
  void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapFree {
  void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
}  // namespace

KeyboardLayoutName ParseDefaultKeyboard(std::string_view text) {
  KeyboardLayoutName name;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = FirstOfList(Unquoted(line.substr(equals + 1)));
    if (key == "XKBLAYOUT" && !value.empty()) name.layout = value;
    if (key == "XKBVARIANT") name.variant = value;
  }
  return name;
}

KeyboardLayoutName SystemKeyboardLayout(const std::string& path) {
  std::ifstream file(path);
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  return ParseDefaultKeyboard(text.str());
}

namespace {
using UniqueKeymap = std::unique_ptr<xkb_keymap, KeymapFree>;

UniqueKeymap CompileKeymap(const KeyboardLayoutName& layout) {
  std::unique_ptr<xkb_context, ContextFree> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  if (!context) return nullptr;
  // An unknown layout falls back to the plain key positions; that needs no word on stderr.
  xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
  const xkb_rule_names names{nullptr, nullptr, layout.layout.c_str(),
                             layout.variant.empty() ? nullptr : layout.variant.c_str(), nullptr};
  return UniqueKeymap(
      xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

// The first key whose `level` in the first group is `keysym`; with `shiftOnly`, only where SHIFT
// alone selects that level.
int FindKey(xkb_keymap* keymap, uint32_t keysym, xkb_level_index_t level, bool shiftOnly) {
  const xkb_mod_mask_t shift = xkb_mod_mask_t{1}
                               << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
  const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
  for (xkb_keycode_t keycode = xkb_keymap_min_keycode(keymap); keycode <= last; ++keycode) {
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, level, &syms);
    if (std::find(syms, syms + count, keysym) == syms + count) continue;
    if (shiftOnly) {
      xkb_mod_mask_t masks[8];
      const size_t maskCount =
          xkb_keymap_key_get_mods_for_level(keymap, keycode, 0, level, masks, std::size(masks));
      if (std::find(masks, masks + maskCount, shift) == masks + maskCount) continue;
    }
    return static_cast<int>(keycode) - kEvdevOffset;
  }
  return -1;
}
}  // namespace

int EvdevKeyForKeysym(const KeyboardLayoutName& layout, uint32_t keysym) {
  const UniqueKeymap keymap = CompileKeymap(layout);
  return keymap ? FindKey(keymap.get(), keysym, 0, false) : -1;
}

namespace {
KeyOnLayout FindCharacter(xkb_keymap* keymap, uint32_t keysym) {
  if (const int key = FindKey(keymap, keysym, 0, false); key >= 0) return {key, false};
  if (const int key = FindKey(keymap, keysym, 1, true); key >= 0) return {key, true};
  return {};
}
}  // namespace

KeyOnLayout KeyForCharacter(const KeyboardLayoutName& layout, uint32_t keysym) {
  const UniqueKeymap keymap = CompileKeymap(layout);
  return keymap ? FindCharacter(keymap.get(), keysym) : KeyOnLayout{};
}

std::vector<KeyOnLayout> KeysForCharacters(const KeyboardLayoutName& layout,
                                           std::span<const uint32_t> keysyms) {
  std::vector<KeyOnLayout> keys(keysyms.size());
  const UniqueKeymap keymap = CompileKeymap(layout);
  if (!keymap) return keys;
  for (size_t i = 0; i < keysyms.size(); ++i) keys[i] = FindCharacter(keymap.get(), keysyms[i]);
  return keys;
}
