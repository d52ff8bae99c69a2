#include "platform/linux/KeyboardLayout.h"

#include <xkbcommon/xkbcommon.h>

#include <fstream>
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

int EvdevKeyForKeysym(const KeyboardLayoutName& layout, uint32_t keysym) {
  std::unique_ptr<xkb_context, ContextFree> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  if (!context) return -1;
  // An unknown layout falls back to the plain key positions; that needs no word on stderr.
  xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
  const xkb_rule_names names{nullptr, nullptr, layout.layout.c_str(),
                             layout.variant.empty() ? nullptr : layout.variant.c_str(), nullptr};
  std::unique_ptr<xkb_keymap, KeymapFree> keymap(
      xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) return -1;
  const xkb_keycode_t last = xkb_keymap_max_keycode(keymap.get());
  for (xkb_keycode_t keycode = xkb_keymap_min_keycode(keymap.get()); keycode <= last; ++keycode) {
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap.get(), keycode, 0, 0, &syms);
    for (int i = 0; i < count; ++i)
      if (syms[i] == keysym) return static_cast<int>(keycode) - kEvdevOffset;
  }
  return -1;
}
