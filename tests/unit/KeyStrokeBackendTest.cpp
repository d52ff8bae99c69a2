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
// (those need SHIFT on many layouts, and the = key is no minus).
TEST(LinuxKeys, EveryTypedKeyGoesOutAsTheKeyboardsOwnKey) {
  struct Row {
    uint8_t windowsCode;
    int evdevKey;
    unsigned long keysym;
  };
  const std::vector<Row> rows = {
      {0x09, KEY_TAB, XK_Tab},
      {0x0D, KEY_ENTER, XK_Return},
      {0x10, KEY_LEFTSHIFT, XK_Shift_L},
      {0x11, KEY_LEFTCTRL, XK_Control_L},
      {0x1B, KEY_ESC, XK_Escape},
      {0x20, KEY_SPACE, XK_space},
      {0x25, KEY_LEFT, XK_Left},
      {0x26, KEY_UP, XK_Up},
      {0x27, KEY_RIGHT, XK_Right},
      {0x28, KEY_DOWN, XK_Down},
      {0x24, KEY_HOME, XK_Home},
      {0x46, KEY_F, XK_f},
      {0x4C, KEY_L, XK_l},
      {0x4D, KEY_M, XK_m},
      {0x6B, KEY_KPPLUS, XK_KP_Add},
      {0x6D, KEY_KPMINUS, XK_KP_Subtract},
      {0x7A, KEY_F11, XK_F11},
  };
  std::vector<uint8_t> codes;
  for (const Row& row : rows) {
    EXPECT_EQ(EvdevKeyForVirtualKey(row.windowsCode), row.evdevKey) << int(row.windowsCode);
    EXPECT_EQ(KeysymForVirtualKey(row.windowsCode), row.keysym) << int(row.windowsCode);
    codes.push_back(row.windowsCode);
  }
  // The uinput keyboard declares exactly these keys up front, or the kernel drops the others.
  EXPECT_THAT(std::vector<uint8_t>(TypedVirtualKeys().begin(), TypedVirtualKeys().end()),
              ::testing::UnorderedElementsAreArray(codes));
  // Codes the program never types have no key.
  for (uint8_t other :
       {uint8_t{0x00}, uint8_t{0x6C}, uint8_t{0xBB}, uint8_t{0xBD}, uint8_t{0xFF}}) {
    EXPECT_EQ(EvdevKeyForVirtualKey(other), -1) << int(other);
    EXPECT_EQ(KeysymForVirtualKey(other), 0u) << int(other);
  }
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
