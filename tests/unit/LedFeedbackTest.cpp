#include <gtest/gtest.h>

#include <QComboBox>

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
  // A tick of the LED timer `ms` after the one before, as the running timer gives it.
  std::string TickAfter(int ms) {
    forms.record.now += std::chrono::milliseconds(ms);
    return Tick();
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
    forms.link().Link().Linked().SetLedFrame(0);
    form().LastDirection = direction;
    EXPECT_EQ(Ticks(5), frames) << "direction " << direction;
  }
}

TEST_F(LedFeedback, NewDirectionJoinsAtTheCurrentFrame) {
  Ticks(2);  // direction 0, frames 0 and 1
  form().LastDirection = 3;
  EXPECT_EQ(Ticks(3), (std::vector<std::string>{"0010", "0001", "1000"}));
}

// With no direction the LEDs keep their pattern and the clock sleeps; the next direction finds
// the frame and the next tick where a clock that never slept would have them.
TEST_F(LedFeedback, NoDirectionSendsNothingAndTheSleepingClockKeepsTime) {
  forms.link().Link().Linked().StartLedClock();
  form().LastDirection = 2;
  EXPECT_EQ(TickAfter(200), "0001");
  EXPECT_EQ(TickAfter(200), "0010");
  form().LastDirection = -1;
  EXPECT_EQ(TickAfter(200), "");
  ASSERT_FALSE(form().Timer1()->isActive()) << "nothing to echo: the clock sleeps";

  // 650 ms later the cross key's Left shows direction 2 again; asleep, the clock missed the ticks
  // at 200, 400 and 600 ms.
  forms.record.now += std::chrono::milliseconds(650);
  forms.Receive({0x30, 0x01, 0x00});
  forms.link().Timer1Timer();
  ASSERT_EQ(form().LastDirection, 2);
  ASSERT_TRUE(form().Timer1()->isActive());
  EXPECT_EQ(form().Timer1()->interval(), 150) << "the next tick keeps the old 200 ms grid";
  EXPECT_EQ(TickAfter(150), "0100") << "the frame a running clock would show now";
  EXPECT_EQ(form().Timer1()->interval(), 200);
  EXPECT_EQ(TickAfter(200), "1000");
}

TEST_F(LedFeedback, StoppedLinkSendsNothingAndHoldsTheClock) {
  Tick();
  forms.link().Button2Click();
  const int clock = forms.link().Link().Linked().LedFrame();
  EXPECT_EQ(Ticks(5), (std::vector<std::string>(5, "")));
  EXPECT_EQ(forms.link().Link().Linked().LedFrame(), clock);
}

TEST_F(LedFeedback, FirstStartOfARunPlaysDirectionZero) {
  EXPECT_EQ(form().LastDirection, 0);
  EXPECT_EQ(Ticks(2), (std::vector<std::string>{"0000", "1001"}));
}

// Started from the settings window, the LED clock sleeps once there is no direction to echo, and
// the first mapping that shows one again wakes it, whether a held button or a tilt shows it.
class LedClock : public ::testing::TestWithParam<bool> {
 protected:
  LedClock() {
    forms.mainForm.ComboBox0->setCurrentIndex(Tilting() ? 1 : 0);
    remote = forms.hid().Add(0x057E, 0x0306);
    forms.hid().Change();
    forms.mainForm.Button1Click();
  }
  ~LedClock() override { forms.mainForm.S1Click(); }
  bool Tilting() const { return GetParam(); }
  // The buttons let go, the remote level: the button poll's tick releases everything.
  void LetGo() {
    forms.Receive({0x31, 0x00, 0x00, 0x80, 0x80, 0x80});
    forms.link().Timer1Timer();
  }
  // A held by the button, or the remote tilted forwards (AccelY +20).
  void ShowDirection() {
    if (Tilting())
      forms.Receive({0x31, 0x00, 0x00, 0x80, 0x94, 0x80});
    else
      forms.Receive({0x31, 0x00, 0x08, 0x80, 0x80, 0x80});
  }
  size_t LedReportsOfATick() {
    remote->writes.clear();
    forms.mainForm.Timer1Timer();
    return remote->writes.size();
  }
  bool ClockRuns() { return forms.mainForm.Timer1()->isActive(); }

  RecordingForms forms;
  std::shared_ptr<FakeDeviceState> remote;
};

TEST_P(LedClock, SleepsWithoutADirectionAndWakesForTheNextOne) {
  ASSERT_EQ(forms.link().Running(), 1);
  ASSERT_TRUE(ClockRuns());
  LetGo();
  ASSERT_EQ(forms.mainForm.LastDirection, -1);
  EXPECT_EQ(LedReportsOfATick(), 0u);
  EXPECT_FALSE(ClockRuns()) << "a tick with nothing to echo puts the clock to sleep";

  ShowDirection();
  EXPECT_EQ(forms.mainForm.LastDirection, 0);
  EXPECT_TRUE(ClockRuns()) << "the direction woke the clock";
  EXPECT_EQ(LedReportsOfATick(), 1u);
  EXPECT_EQ(LedReportsOfATick(), 1u);
  EXPECT_TRUE(ClockRuns()) << "the clock runs on while there is a direction";
}

TEST_P(LedClock, RestoringTheWindowStopsTheClockForGood) {
  LetGo();
  LedReportsOfATick();
  ASSERT_FALSE(ClockRuns());
  forms.mainForm.S1Click();
  ASSERT_EQ(forms.link().Running(), 0);
  forms.mainForm.LastDirection = -1;
  forms.link().Button1Click();  // the link alone, as the settings window never started it
  ShowDirection();
  EXPECT_FALSE(ClockRuns()) << "only the settings window's start runs the LED clock";
  forms.link().Button2Click();
}

INSTANTIATE_TEST_SUITE_P(HeldButtonOrTilt, LedClock, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tilt" : "HeldButton"; });
}  // namespace
