#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <cstdlib>
#include <tuple>
#include <vector>

#include "platform/linux/KeyboardLayout.h"
#include "platform/linux/LinuxKeys.h"
#include "platform/linux/UinputKeyStrokeSink.h"
#include "platform/linux/XTestKeyStrokeSink.h"

namespace {
using ::testing::HasSubstr;

TEST(UinputKeyStrokeSink, MissingDeviceNodeGivesAnErrorNamingCallPathAndReason) {
  auto opened = UinputKeyStrokeSink::Open("/nonexistent/uinput");
  EXPECT_EQ(opened.value, nullptr);
  ASSERT_TRUE(opened.error.has_value());
  EXPECT_EQ(opened.error->code, ENOENT);
  EXPECT_EQ(opened.error->Describe(), "open(\"/nonexistent/uinput\"): No such file or directory");
}

TEST(UinputKeyStrokeSink, NodeThatIsNoUinputDeviceIsRefused) {
  auto opened = UinputKeyStrokeSink::Open("/dev/null");
  EXPECT_EQ(opened.value, nullptr);
  ASSERT_TRUE(opened.error.has_value());
  EXPECT_EQ(opened.error->call, "libevdev_uinput_create_from_device");
  EXPECT_EQ(opened.error->object, "/dev/null");
  EXPECT_NE(opened.error->code, 0);
}

TEST(XTestKeyStrokeSink, UnreachableDisplayGivesAnError) {
  auto opened = XTestKeyStrokeSink::Open(":4711");
  EXPECT_EQ(opened.value, nullptr);
  ASSERT_TRUE(opened.error.has_value());
  EXPECT_THAT(opened.error->Describe(), HasSubstr("XOpenDisplay(\":4711\")"));
}

TEST(DesktopKeyStrokeSink, WithNeitherBackendTheMessageTellsHowToGetAccess) {
  if (::access("/dev/uinput", W_OK) == 0) GTEST_SKIP() << "/dev/uinput is usable here";
  const char* display = std::getenv("DISPLAY");
  const std::string savedDisplay = display ? display : "";
  ::unsetenv("DISPLAY");
  KeyStrokeSinkResult result = CreateDesktopKeyStrokeSink();
  if (display) ::setenv("DISPLAY", savedDisplay.c_str(), 1);

  EXPECT_EQ(result.sink, nullptr);
  EXPECT_THAT(result.error, HasSubstr("/dev/uinput"));
  EXPECT_THAT(result.error, HasSubstr("udevルール"));
  EXPECT_THAT(result.error, HasSubstr("modprobe uinput"));
}
}  // namespace

// Each Windows virtual-key code the program types, with the evdev key and the X keysym that a
// keyboard sends for it. The keypad's + and - are the keypad's own keys, never the main keyboard's
// (those need SHIFT on many layouts, and the = key is no minus). Keys that stand for a character
// (letters, digits, punctuation) have the character's keysym and the US keyboard's key.
TEST(LinuxKeys, EveryTypedKeyGoesOutAsTheKeyboardsOwnKey) {
  struct Row {
    uint8_t windowsCode;
    int evdevKey;
    unsigned long keysym;
    bool character = false;
  };
  std::vector<Row> rows = {
      {0x08, KEY_BACKSPACE, XK_BackSpace},
      {0x09, KEY_TAB, XK_Tab},
      {0x0D, KEY_ENTER, XK_Return},
      {0x10, KEY_LEFTSHIFT, XK_Shift_L},
      {0x11, KEY_LEFTCTRL, XK_Control_L},
      {0x12, KEY_LEFTALT, XK_Alt_L},
      {0x13, KEY_PAUSE, XK_Pause},
      {0x14, KEY_CAPSLOCK, XK_Caps_Lock},
      {0x1B, KEY_ESC, XK_Escape},
      {0x20, KEY_SPACE, XK_space},
      {0x21, KEY_PAGEUP, XK_Page_Up},
      {0x22, KEY_PAGEDOWN, XK_Page_Down},
      {0x23, KEY_END, XK_End},
      {0x24, KEY_HOME, XK_Home},
      {0x25, KEY_LEFT, XK_Left},
      {0x26, KEY_UP, XK_Up},
      {0x27, KEY_RIGHT, XK_Right},
      {0x28, KEY_DOWN, XK_Down},
      {0x2C, KEY_SYSRQ, XK_Print},
      {0x2D, KEY_INSERT, XK_Insert},
      {0x2E, KEY_DELETE, XK_Delete},
      {0x5B, KEY_LEFTMETA, XK_Super_L},
      {0x5C, KEY_RIGHTMETA, XK_Super_R},
      {0x5D, KEY_COMPOSE, XK_Menu},
      {0x6A, KEY_KPASTERISK, XK_KP_Multiply},
      {0x6B, KEY_KPPLUS, XK_KP_Add},
      {0x6C, KEY_KPCOMMA, XK_KP_Separator},
      {0x6D, KEY_KPMINUS, XK_KP_Subtract},
      {0x6E, KEY_KPDOT, XK_KP_Decimal},
      {0x6F, KEY_KPSLASH, XK_KP_Divide},
      {0x90, KEY_NUMLOCK, XK_Num_Lock},
      {0x91, KEY_SCROLLLOCK, XK_Scroll_Lock},
      {0xA0, KEY_LEFTSHIFT, XK_Shift_L},
      {0xA1, KEY_RIGHTSHIFT, XK_Shift_R},
      {0xA2, KEY_LEFTCTRL, XK_Control_L},
      {0xA3, KEY_RIGHTCTRL, XK_Control_R},
      {0xA4, KEY_LEFTALT, XK_Alt_L},
      {0xA5, KEY_RIGHTALT, XK_Alt_R},
      {0xA6, KEY_BACK, XF86XK_Back},
      {0xA7, KEY_FORWARD, XF86XK_Forward},
      {0xA8, KEY_REFRESH, XF86XK_Refresh},
      {0xA9, KEY_STOP, XF86XK_Stop},
      {0xAA, KEY_SEARCH, XF86XK_Search},
      {0xAB, KEY_BOOKMARKS, XF86XK_Favorites},
      {0xAC, KEY_HOMEPAGE, XF86XK_HomePage},
      {0xAD, KEY_MUTE, XF86XK_AudioMute},
      {0xAE, KEY_VOLUMEDOWN, XF86XK_AudioLowerVolume},
      {0xAF, KEY_VOLUMEUP, XF86XK_AudioRaiseVolume},
      {0xB0, KEY_NEXTSONG, XF86XK_AudioNext},
      {0xB1, KEY_PREVIOUSSONG, XF86XK_AudioPrev},
      {0xB2, KEY_STOPCD, XF86XK_AudioStop},
      {0xB3, KEY_PLAYPAUSE, XF86XK_AudioPlay},
      {0xB4, KEY_MAIL, XF86XK_Mail},
      {0xB5, KEY_MEDIA, XF86XK_AudioMedia},
      {0xB6, KEY_COMPUTER, XF86XK_MyComputer},
      {0xB7, KEY_CALC, XF86XK_Calculator},
      {0xBA, KEY_SEMICOLON, XK_semicolon, true},
      {0xBB, KEY_EQUAL, XK_plus, true},
      {0xBC, KEY_COMMA, XK_comma, true},
      {0xBD, KEY_MINUS, XK_minus, true},
      {0xBE, KEY_DOT, XK_period, true},
      {0xBF, KEY_SLASH, XK_slash, true},
      {0xC0, KEY_GRAVE, XK_grave, true},
      {0xDB, KEY_LEFTBRACE, XK_bracketleft, true},
      {0xDC, KEY_BACKSLASH, XK_backslash, true},
      {0xDD, KEY_RIGHTBRACE, XK_bracketright, true},
      {0xDE, KEY_APOSTROPHE, XK_apostrophe, true},
      {0xE2, KEY_102ND, XK_less},
  };
  // The kernel numbers the digit row 1..9 then 0, and the function keys in two runs.
  const int digitKeys[] = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};
  for (int i = 0; i < 10; ++i)
    rows.push_back({static_cast<uint8_t>('0' + i), digitKeys[i], XK_0 + unsigned(i), true});
  const int letterKeys[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                            KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                            KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
  for (int i = 0; i < 26; ++i)
    rows.push_back({static_cast<uint8_t>('A' + i), letterKeys[i], XK_a + unsigned(i), true});
  const int keypadKeys[] = {KEY_KP0, KEY_KP1, KEY_KP2, KEY_KP3, KEY_KP4,
                            KEY_KP5, KEY_KP6, KEY_KP7, KEY_KP8, KEY_KP9};
  for (int i = 0; i < 10; ++i)
    rows.push_back({static_cast<uint8_t>(0x60 + i), keypadKeys[i], XK_KP_0 + unsigned(i)});
  const int functionKeys[] = {KEY_F1,  KEY_F2,  KEY_F3,  KEY_F4,  KEY_F5,  KEY_F6,
                              KEY_F7,  KEY_F8,  KEY_F9,  KEY_F10, KEY_F11, KEY_F12,
                              KEY_F13, KEY_F14, KEY_F15, KEY_F16, KEY_F17, KEY_F18,
                              KEY_F19, KEY_F20, KEY_F21, KEY_F22, KEY_F23, KEY_F24};
  for (int i = 0; i < 24; ++i)
    rows.push_back({static_cast<uint8_t>(0x70 + i), functionKeys[i], XK_F1 + unsigned(i)});

  std::vector<uint8_t> codes;
  for (const Row& row : rows) {
    EXPECT_EQ(EvdevKeyForVirtualKey(row.windowsCode), row.evdevKey) << int(row.windowsCode);
    EXPECT_EQ(KeysymForVirtualKey(row.windowsCode), row.keysym) << int(row.windowsCode);
    EXPECT_EQ(TypesCharacter(row.windowsCode), row.character) << int(row.windowsCode);
    codes.push_back(row.windowsCode);
  }
  // The uinput keyboard declares exactly these keys up front, or the kernel drops the others.
  EXPECT_THAT(std::vector<uint8_t>(TypedVirtualKeys().begin(), TypedVirtualKeys().end()),
              ::testing::UnorderedElementsAreArray(codes));
  // Codes the program never types have no key.
  for (uint8_t other :
       {uint8_t{0x00}, uint8_t{0x0C}, uint8_t{0x5F}, uint8_t{0x88}, uint8_t{0xDF}, uint8_t{0xFF}}) {
    EXPECT_EQ(EvdevKeyForVirtualKey(other), -1) << int(other);
    EXPECT_EQ(KeysymForVirtualKey(other), 0u) << int(other);
    EXPECT_FALSE(TypesCharacter(other)) << int(other);
  }
}

// The key and the SHIFT that type a character on a layout: the US '+' is SHIFT and '=', the
// German '+' has a key of its own and its '/' is SHIFT and 7, the French digits need SHIFT, and
// a character behind AltGr (the German '[') is not found.
TEST(KeyboardLayout, CharactersGoOutOnTheirKeyWithShiftWhereTheLayoutNeedsIt) {
  struct Case {
    const char* layout;
    unsigned long keysym;
    KeyOnLayout key;
  };
  const Case cases[] = {
      {"us", XK_plus, {KEY_EQUAL, true}},
      {"us", XK_minus, {KEY_MINUS, false}},
      {"us", XK_semicolon, {KEY_SEMICOLON, false}},
      {"us", XK_l, {KEY_L, false}},
      {"de", XK_plus, {KEY_RIGHTBRACE, false}},
      {"de", XK_minus, {KEY_SLASH, false}},
      {"de", XK_slash, {KEY_7, true}},
      {"de", XK_semicolon, {KEY_COMMA, true}},
      {"de", XK_z, {KEY_Y, false}},
      {"de", XK_bracketleft, {-1, false}},
      {"fr", XK_1, {KEY_1, true}},
      {"fr", XK_m, {KEY_SEMICOLON, false}},
      {"fr", XK_comma, {KEY_M, false}},
      {"fr", XK_period, {KEY_COMMA, true}},
      {"no-such-layout", XK_plus, {-1, false}},
  };
  for (const Case& c : cases) {
    const KeyOnLayout key = KeyForCharacter({c.layout, ""}, static_cast<uint32_t>(c.keysym));
    EXPECT_EQ(key.evdevKey, c.key.evdevKey) << c.layout << " " << c.keysym;
    EXPECT_EQ(key.shift, c.key.shift) << c.layout << " " << c.keysym;
  }
  // The layout compiled once gives the same keys.
  const uint32_t keysyms[] = {XK_plus, XK_slash, XK_bracketleft};
  EXPECT_EQ(KeysForCharacters({"de", ""}, keysyms),
            (std::vector<KeyOnLayout>{{KEY_RIGHTBRACE, false}, {KEY_7, true}, {-1, false}}));
}

struct LayoutCase {
  KeyboardLayoutName layout;
  int l;
  int m;
};

TEST(KeyboardLayout, LettersGoOutOnTheKeyThatTypesThemInTheLayout) {
  const std::vector<LayoutCase> cases = {
      {{"us", ""}, KEY_L, KEY_M},       {{"fr", ""}, KEY_L, KEY_SEMICOLON},
      {{"de", ""}, KEY_L, KEY_M},       {{"fr", "bepo"}, KEY_O, KEY_APOSTROPHE},
      {{"no-such-layout", ""}, -1, -1},
  };
  for (const LayoutCase& c : cases) {
    const std::string name = c.layout.layout + "(" + c.layout.variant + ")";
    EXPECT_EQ(EvdevKeyForKeysym(c.layout, XK_l), c.l) << name;
    EXPECT_EQ(EvdevKeyForKeysym(c.layout, XK_m), c.m) << name;
  }
}

TEST(KeyboardLayout, SystemLayoutIsTheFirstOfDefaultKeyboard) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"XKBMODEL=\"pc105\"\nXKBLAYOUT=\"fr\"\nXKBVARIANT=\"\"\n", "fr", ""},
      {"XKBLAYOUT=\"fr,us\"\nXKBVARIANT=\"bepo,\"\n", "fr", "bepo"},
      {"XKBLAYOUT=de\n", "de", ""},
      {"# nothing set\n", "us", ""},
      {"XKBLAYOUT=\"\"\n", "us", ""},
  };
  for (const auto& [text, layout, variant] : cases) {
    const KeyboardLayoutName name = ParseDefaultKeyboard(text);
    EXPECT_EQ(name.layout, layout) << text;
    EXPECT_EQ(name.variant, variant) << text;
  }
  EXPECT_EQ(SystemKeyboardLayout("/nonexistent/keyboard").layout, "us");
}
