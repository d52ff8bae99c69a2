#include "platform/linux/LinuxKeys.h"

#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include <array>

#include "platform/VirtualKeys.h"

namespace {
struct KeyTranslation {
  uint8_t virtualKey;
  int evdevKey;
  unsigned long keysym;
};

// The generic SHIFT and CONTROL go out as the left-hand keys: that is what a keyboard sends.
constexpr std::array<KeyTranslation, 17> kTranslations = {{
    {vk::Tab, KEY_TAB, XK_Tab},
    {vk::Return, KEY_ENTER, XK_Return},
    {vk::Shift, KEY_LEFTSHIFT, XK_Shift_L},
    {vk::Control, KEY_LEFTCTRL, XK_Control_L},
    {vk::Escape, KEY_ESC, XK_Escape},
    {vk::Space, KEY_SPACE, XK_space},
    {vk::Left, KEY_LEFT, XK_Left},
    {vk::Up, KEY_UP, XK_Up},
    {vk::Right, KEY_RIGHT, XK_Right},
    {vk::Down, KEY_DOWN, XK_Down},
    {vk::Home, KEY_HOME, XK_Home},
    {vk::F, KEY_F, XK_f},
    {vk::L, KEY_L, XK_l},
    {vk::M, KEY_M, XK_m},
    {vk::Add, KEY_KPPLUS, XK_KP_Add},
    {vk::Subtract, KEY_KPMINUS, XK_KP_Subtract},
    {vk::F11, KEY_F11, XK_F11},
}};

constexpr std::array<uint8_t, kTranslations.size()> kTypedKeys = [] {
  std::array<uint8_t, kTranslations.size()> keys{};
  for (size_t i = 0; i < kTranslations.size(); ++i) keys[i] = kTranslations[i].virtualKey;
  return keys;
}();

const KeyTranslation* Find(uint8_t virtualKey) {
  for (const auto& t : kTranslations)
    if (t.virtualKey == virtualKey) return &t;
  return nullptr;
}
}  // namespace

int EvdevKeyForVirtualKey(uint8_t virtualKey) {
  const KeyTranslation* t = Find(virtualKey);
  return t ? t->evdevKey : -1;
}

unsigned long KeysymForVirtualKey(uint8_t virtualKey) {
  const KeyTranslation* t = Find(virtualKey);
  return t ? t->keysym : 0;
}

std::span<const uint8_t> TypedVirtualKeys() {
  return kTypedKeys;
}
