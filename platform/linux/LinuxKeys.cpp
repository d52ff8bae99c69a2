#include "platform/linux/LinuxKeys.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include <array>

#include "platform/VirtualKeys.h"

namespace {
enum class Placement : uint8_t { Place, Character };

struct KeyTranslation {
  uint8_t virtualKey;
  int evdevKey;
  unsigned long keysym;
  Placement placement = Placement::Place;
};

constexpr Placement kChar = Placement::Character;

// The generic SHIFT, CONTROL and MENU go out as the left-hand keys: that is what a keyboard sends.
constexpr KeyTranslation kTranslations[] = {
    {vk::Back, KEY_BACKSPACE, XK_BackSpace},
    {vk::Tab, KEY_TAB, XK_Tab},
    {vk::Return, KEY_ENTER, XK_Return},
    {vk::Shift, KEY_LEFTSHIFT, XK_Shift_L},
    {vk::Control, KEY_LEFTCTRL, XK_Control_L},
    {vk::Menu, KEY_LEFTALT, XK_Alt_L},
    {vk::Pause, KEY_PAUSE, XK_Pause},
    {vk::Capital, KEY_CAPSLOCK, XK_Caps_Lock},
    {vk::Escape, KEY_ESC, XK_Escape},
    {vk::Space, KEY_SPACE, XK_space},
    {vk::Prior, KEY_PAGEUP, XK_Prior},
    {vk::Next, KEY_PAGEDOWN, XK_Next},
    {vk::End, KEY_END, XK_End},
    {vk::Home, KEY_HOME, XK_Home},
    {vk::Left, KEY_LEFT, XK_Left},
    {vk::Up, KEY_UP, XK_Up},
    {vk::Right, KEY_RIGHT, XK_Right},
    {vk::Down, KEY_DOWN, XK_Down},
    {vk::Snapshot, KEY_SYSRQ, XK_Print},
    {vk::Insert, KEY_INSERT, XK_Insert},
    {vk::Delete, KEY_DELETE, XK_Delete},
    {'0', KEY_0, XK_0, kChar},
    {'1', KEY_1, XK_1, kChar},
    {'2', KEY_2, XK_2, kChar},
    {'3', KEY_3, XK_3, kChar},
    {'4', KEY_4, XK_4, kChar},
    {'5', KEY_5, XK_5, kChar},
    {'6', KEY_6, XK_6, kChar},
    {'7', KEY_7, XK_7, kChar},
    {'8', KEY_8, XK_8, kChar},
    {'9', KEY_9, XK_9, kChar},
    {'A', KEY_A, XK_a, kChar},
    {'B', KEY_B, XK_b, kChar},
    {'C', KEY_C, XK_c, kChar},
    {'D', KEY_D, XK_d, kChar},
    {'E', KEY_E, XK_e, kChar},
    {'F', KEY_F, XK_f, kChar},
    {'G', KEY_G, XK_g, kChar},
    {'H', KEY_H, XK_h, kChar},
    {'I', KEY_I, XK_i, kChar},
    {'J', KEY_J, XK_j, kChar},
    {'K', KEY_K, XK_k, kChar},
    {'L', KEY_L, XK_l, kChar},
    {'M', KEY_M, XK_m, kChar},
    {'N', KEY_N, XK_n, kChar},
    {'O', KEY_O, XK_o, kChar},
    {'P', KEY_P, XK_p, kChar},
    {'Q', KEY_Q, XK_q, kChar},
    {'R', KEY_R, XK_r, kChar},
    {'S', KEY_S, XK_s, kChar},
    {'T', KEY_T, XK_t, kChar},
    {'U', KEY_U, XK_u, kChar},
    {'V', KEY_V, XK_v, kChar},
    {'W', KEY_W, XK_w, kChar},
    {'X', KEY_X, XK_x, kChar},
    {'Y', KEY_Y, XK_y, kChar},
    {'Z', KEY_Z, XK_z, kChar},
    {vk::LWin, KEY_LEFTMETA, XK_Super_L},
    {vk::RWin, KEY_RIGHTMETA, XK_Super_R},
    {vk::Apps, KEY_COMPOSE, XK_Menu},
    {vk::Numpad0, KEY_KP0, XK_KP_0},
    {vk::Numpad0 + 1, KEY_KP1, XK_KP_1},
    {vk::Numpad0 + 2, KEY_KP2, XK_KP_2},
    {vk::Numpad0 + 3, KEY_KP3, XK_KP_3},
    {vk::Numpad0 + 4, KEY_KP4, XK_KP_4},
    {vk::Numpad0 + 5, KEY_KP5, XK_KP_5},
    {vk::Numpad0 + 6, KEY_KP6, XK_KP_6},
    {vk::Numpad0 + 7, KEY_KP7, XK_KP_7},
    {vk::Numpad0 + 8, KEY_KP8, XK_KP_8},
    {vk::Numpad0 + 9, KEY_KP9, XK_KP_9},
    {vk::Multiply, KEY_KPASTERISK, XK_KP_Multiply},
    {vk::Add, KEY_KPPLUS, XK_KP_Add},
    {vk::Separator, KEY_KPCOMMA, XK_KP_Separator},
    {vk::Subtract, KEY_KPMINUS, XK_KP_Subtract},
    {vk::Decimal, KEY_KPDOT, XK_KP_Decimal},
    {vk::Divide, KEY_KPSLASH, XK_KP_Divide},
    {vk::F1, KEY_F1, XK_F1},
    {vk::F1 + 1, KEY_F2, XK_F2},
    {vk::F1 + 2, KEY_F3, XK_F3},
    {vk::F1 + 3, KEY_F4, XK_F4},
    {vk::F1 + 4, KEY_F5, XK_F5},
    {vk::F1 + 5, KEY_F6, XK_F6},
    {vk::F1 + 6, KEY_F7, XK_F7},
    {vk::F1 + 7, KEY_F8, XK_F8},
    {vk::F1 + 8, KEY_F9, XK_F9},
    {vk::F1 + 9, KEY_F10, XK_F10},
    {vk::F1 + 10, KEY_F11, XK_F11},
    {vk::F1 + 11, KEY_F12, XK_F12},
    {vk::F1 + 12, KEY_F13, XK_F13},
    {vk::F1 + 13, KEY_F14, XK_F14},
    {vk::F1 + 14, KEY_F15, XK_F15},
    {vk::F1 + 15, KEY_F16, XK_F16},
    {vk::F1 + 16, KEY_F17, XK_F17},
    {vk::F1 + 17, KEY_F18, XK_F18},
    {vk::F1 + 18, KEY_F19, XK_F19},
    {vk::F1 + 19, KEY_F20, XK_F20},
    {vk::F1 + 20, KEY_F21, XK_F21},
    {vk::F1 + 21, KEY_F22, XK_F22},
    {vk::F1 + 22, KEY_F23, XK_F23},
    {vk::F1 + 23, KEY_F24, XK_F24},
    {vk::NumLock, KEY_NUMLOCK, XK_Num_Lock},
    {vk::Scroll, KEY_SCROLLLOCK, XK_Scroll_Lock},
    {vk::LShift, KEY_LEFTSHIFT, XK_Shift_L},
    {vk::RShift, KEY_RIGHTSHIFT, XK_Shift_R},
    {vk::LControl, KEY_LEFTCTRL, XK_Control_L},
    {vk::RControl, KEY_RIGHTCTRL, XK_Control_R},
    {vk::LMenu, KEY_LEFTALT, XK_Alt_L},
    {vk::RMenu, KEY_RIGHTALT, XK_Alt_R},
    {vk::BrowserBack, KEY_BACK, XF86XK_Back},
    {vk::BrowserForward, KEY_FORWARD, XF86XK_Forward},
    {vk::BrowserRefresh, KEY_REFRESH, XF86XK_Refresh},
    {vk::BrowserStop, KEY_STOP, XF86XK_Stop},
    {vk::BrowserSearch, KEY_SEARCH, XF86XK_Search},
    {vk::BrowserFavorites, KEY_BOOKMARKS, XF86XK_Favorites},
    {vk::BrowserHome, KEY_HOMEPAGE, XF86XK_HomePage},
    {vk::VolumeMute, KEY_MUTE, XF86XK_AudioMute},
    {vk::VolumeDown, KEY_VOLUMEDOWN, XF86XK_AudioLowerVolume},
    {vk::VolumeUp, KEY_VOLUMEUP, XF86XK_AudioRaiseVolume},
    {vk::MediaNextTrack, KEY_NEXTSONG, XF86XK_AudioNext},
    {vk::MediaPrevTrack, KEY_PREVIOUSSONG, XF86XK_AudioPrev},
    {vk::MediaStop, KEY_STOPCD, XF86XK_AudioStop},
    {vk::MediaPlayPause, KEY_PLAYPAUSE, XF86XK_AudioPlay},
    {vk::LaunchMail, KEY_MAIL, XF86XK_Mail},
    {vk::LaunchMediaSelect, KEY_MEDIA, XF86XK_AudioMedia},
    {vk::LaunchApp1, KEY_COMPUTER, XF86XK_MyComputer},
    {vk::LaunchApp2, KEY_CALC, XF86XK_Calculator},
    {vk::Oem1, KEY_SEMICOLON, XK_semicolon, kChar},
    {vk::OemPlus, KEY_EQUAL, XK_plus, kChar},
    {vk::OemComma, KEY_COMMA, XK_comma, kChar},
    {vk::OemMinus, KEY_MINUS, XK_minus, kChar},
    {vk::OemPeriod, KEY_DOT, XK_period, kChar},
    {vk::Oem2, KEY_SLASH, XK_slash, kChar},
    {vk::Oem3, KEY_GRAVE, XK_grave, kChar},
    {vk::Oem4, KEY_LEFTBRACE, XK_bracketleft, kChar},
    {vk::Oem5, KEY_BACKSLASH, XK_backslash, kChar},
    {vk::Oem6, KEY_RIGHTBRACE, XK_bracketright, kChar},
    {vk::Oem7, KEY_APOSTROPHE, XK_apostrophe, kChar},
    {vk::Oem102, KEY_102ND, XK_less},
};
constexpr size_t kCount = std::size(kTranslations);

constexpr std::array<uint8_t, kCount> kTypedKeys = [] {
  std::array<uint8_t, kCount> keys{};
  for (size_t i = 0; i < kCount; ++i) keys[i] = kTranslations[i].virtualKey;
  return keys;
}();

// Each code's row, or null: by code, at once, for every stroke.
const std::array<const KeyTranslation*, 256> kByCode = [] {
  std::array<const KeyTranslation*, 256> rows{};
  for (const KeyTranslation& t : kTranslations) rows[t.virtualKey] = &t;
  return rows;
}();
}  // namespace

int EvdevKeyForVirtualKey(uint8_t virtualKey) {
  const KeyTranslation* t = kByCode[virtualKey];
  return t ? t->evdevKey : -1;
}

unsigned long KeysymForVirtualKey(uint8_t virtualKey) {
  const KeyTranslation* t = kByCode[virtualKey];
  return t ? t->keysym : 0;
}

bool TypesCharacter(uint8_t virtualKey) {
  const KeyTranslation* t = kByCode[virtualKey];
  return t && t->placement == Placement::Character;
}

std::span<const uint8_t> TypedVirtualKeys() {
  return kTypedKeys;
}
