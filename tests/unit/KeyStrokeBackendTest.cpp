#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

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
  EXPECT_THAT(result.error, HasSubstr("udev rule"));
  EXPECT_THAT(result.error, HasSubstr("modprobe uinput"));
}
}  // namespace
