#include <gtest/gtest.h>

#include "fakes/Fakes.h"

namespace {
// The link running on a fake remote; each tick's LED report is read back as its pattern.
class LedFeedback : public ::testing::Test {
 protected:
  LedFeedback() {
    remote = forms.hid().Add(0x057E, 0x0306);
    forms.hid().Change();
    forms.link().Button1Click();
  }
  ~LedFeedback() override { forms.link().Button2Click(); }

  // Ticks once; the pattern sent, or "" when nothing was.
  std::string Tick() {
    remote->writes.clear();
    forms.mainForm.Timer1Timer();
    if (remote->writes.empty()) return "";
    const uint8_t led = remote->writes.back().at(1);
    std::string pattern;
    for (int bit = 4; bit < 8; ++bit) pattern += (led >> bit) & 1 ? '1' : '0';
    return pattern;
  }
  std::vector<std::string> Ticks(int n) {
    std::vector<std::string> sent;
    for (int i = 0; i < n; ++i) sent.push_back(Tick());
    return sent;
  }
  TMainForm1& form() { return forms.mainForm; }

  RecordingForms forms;
  std::shared_ptr<FakeDeviceState> remote;
};

TEST_F(LedFeedback, EachDirectionPlaysItsRowFrameByFrame) {
  const std::vector<std::pair<int, std::vector<std::string>>> rows = {
      {0, {"0000", "1001", "0110", "0110", "0000"}},
      {1, {"0110", "1001", "1001", "0000", "0110"}},
      {2, {"0001", "0010", "0100", "1000", "0001"}},
      {3, {"1000", "0100", "0010", "0001", "1000"}},
  };
  for (const auto& [direction, frames] : rows) {
    form().SetLedFrameClock(0);
    form().LastDirection = direction;
    EXPECT_EQ(Ticks(5), frames) << "direction " << direction;
  }
}

TEST_F(LedFeedback, NewDirectionJoinsAtTheCurrentFrame) {
  Ticks(2);  // direction 0, frames 0 and 1
  form().LastDirection = 3;
  EXPECT_EQ(Ticks(3), (std::vector<std::string>{"0010", "0001", "1000"}));
}

TEST_F(LedFeedback, NoDirectionSendsNothingWhileTheClockMovesOn) {
  form().LastDirection = 2;
  Tick();
  EXPECT_EQ(Tick(), "0010");
  form().LastDirection = -1;
  EXPECT_EQ(Ticks(3), (std::vector<std::string>{"", "", ""}));
  form().LastDirection = 2;
  EXPECT_EQ(Tick(), "0010");
}

TEST_F(LedFeedback, StoppedLinkSendsNothingAndHoldsTheClock) {
  Tick();
  forms.link().Button2Click();
  const int clock = form().LedFrameClock();
  EXPECT_EQ(Ticks(5), (std::vector<std::string>(5, "")));
  EXPECT_EQ(form().LedFrameClock(), clock);
}

TEST_F(LedFeedback, FirstStartOfARunPlaysDirectionZero) {
  EXPECT_EQ(form().LastDirection, 0);
  EXPECT_EQ(Ticks(2), (std::vector<std::string>{"0000", "1001"}));
}
}  // namespace
