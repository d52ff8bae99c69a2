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
#include "platform/linux/UinputKeyStrokeSink.h"
#include "platform/linux/XTestKeyStrokeSink.h"

namespace {
using ::testing::HasSubstr;

TEST(UinputKeyStrokeSink, MissingDeviceNodeGivesAnErrorNamingCallPathAndReason) {
  std::string error;
  auto sink = UinputKeyStrokeSink::Open("/nonexistent/uinput", error);
  EXPECT_EQ(sink, nullptr);
  EXPECT_THAT(error, HasSubstr("open(\"/nonexistent/uinput\")"));
  EXPECT_THAT(error, HasSubstr("No such file or directory"));
}

TEST(UinputKeyStrokeSink, NodeThatIsNoUinputDeviceIsRefused) {
  std::string error;
  auto sink = UinputKeyStrokeSink::Open("/dev/null", error);
  EXPECT_EQ(sink, nullptr);
  EXPECT_THAT(error, HasSubstr("\"/dev/null\""));
}

TEST(XTestKeyStrokeSink, UnreachableDisplayGivesAnError) {
  std::string error;
  auto sink = XTestKeyStrokeSink::Open(":4711", error);
  EXPECT_EQ(sink, nullptr);
  EXPECT_THAT(error, HasSubstr("XOpenDisplay(\":4711\")"));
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
