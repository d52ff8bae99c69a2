// The button poll stops while nothing is held and wakes for a report that changes what it looks
// at. What it types must not change: the same reports give the same key edges as a poll that
// never stops, and what the poll used to notice (the reader's end, the battery answer) still
// arrives while it sleeps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <algorithm>
#include <set>

#include "fakes/Fakes.h"
#include "link/DevInThread.h"

namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Strokes = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kNintendo = 0x057E;
constexpr uint16_t kRemote = 0x0306;

// The strokes as the kernel's input core passes them on: a key-down of a key that is down and a
// key-up of a key that is up are dropped.
Strokes Edges(const Strokes& strokes) {
  std::set<std::string> down;
  Strokes edges;
  for (const std::string& stroke : strokes) {
    const std::string key = stroke.substr(1);
    const bool press = stroke[0] == '+';
    if (press == (down.count(key) > 0)) continue;
    if (press)
      down.insert(key);
    else
      down.erase(key);
    edges.push_back(stroke);
  }
  return edges;
}

Bytes Buttons(uint8_t first, uint8_t second) {
  return {0x30, first, second};
}

std::set<std::string> KeysDown(const Strokes& strokes) {
  std::set<std::string> down;
  for (const std::string& stroke : Edges(strokes))
    if (stroke[0] == '+')
      down.insert(stroke.substr(1));
    else
      down.erase(stroke.substr(1));
  return down;
}

Strokes operator+(Strokes first, const Strokes& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

enum class Tilt { Level, Forwards, Left };

// A 0x31 report with the remote level or tilted (AccelY or AccelX +20).
Bytes Tilted(uint8_t first, uint8_t second, Tilt tilt) {
  const auto x = static_cast<uint8_t>(tilt == Tilt::Left ? 150 : 130);
  const auto y = static_cast<uint8_t>(tilt == Tilt::Forwards ? 150 : 130);
  return {0x31, first, second, x, y};
}

class PollSleep : public ::testing::Test {
 protected:
  explicit PollSleep(bool motion = false) {
    forms.mainForm.ComboBox0->setCurrentIndex(motion ? 1 : 0);
    remote = forms.hid().Add(kNintendo, kRemote);
    forms.hid().Change();
  }
  void Start() {
    link().Button1Click();
    ASSERT_EQ(link().Running(), 1);
  }
  void Receive(const Bytes& report) {
    InputReportBuffer input;
    std::copy(report.begin(), report.end(), input.Report.begin());
    input.ReportLength = static_cast<uint32_t>(report.size());
    link().HandleInputReport(input);
  }
  // What the timer would do when it fires: nothing while it is stopped.
  void Tick() {
    if (Awake()) link().Timer1Timer();
  }
  void TickUntilAsleep() {
    for (int i = 0; i < 5 && Awake(); ++i) Tick();
  }
  bool Awake() { return link().Timer1->isActive(); }
  TWiiForm1& link() { return forms.link(); }

  RecordingForms forms;
  std::shared_ptr<FakeDeviceState> remote;
};

TEST_F(PollSleep, OnlyAHeldButtonKeepsThePollAwake) {
  struct Row {
    const char* name;
    Bytes report;
    bool awake;
  };
  const Row rows[] = {
      {"A", Buttons(0x00, 0x08), true},
      {"B", Buttons(0x00, 0x04), true},
      {"Minus", Buttons(0x00, 0x10), true},
      {"Plus", Buttons(0x10, 0x00), true},
      {"up", Buttons(0x08, 0x00), true},
      {"down and right", Buttons(0x06, 0x00), true},
      {"up and A", Buttons(0x08, 0x08), true},
      {"Home", Buttons(0x00, 0x80), false},
      {"One", Buttons(0x00, 0x02), false},
      {"Two", Buttons(0x00, 0x01), false},
      {"nothing", Buttons(0x00, 0x00), false},
      {"nothing, low bits set in mode 0x31", {0x31, 0x60, 0x60, 0x80, 0x80, 0x80}, false},
  };
  Start();
  Tick();
  ASSERT_FALSE(Awake()) << "the poll stays up after a tick with no report";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Receive(row.report);
    EXPECT_EQ(Awake(), row.awake);
    Tick();
    EXPECT_EQ(Awake(), row.awake) << "after a tick on the same buttons";
    Receive(Buttons(0x00, 0x00));
    TickUntilAsleep();
    ASSERT_FALSE(Awake());
  }
  link().Button2Click();
}

TEST_F(PollSleep, AHoldThatStartsWhileAsleepIsTypedAtOnceAndLetGoAtTheNextTick) {
  Start();
  Receive(Buttons(0x00, 0x00));
  TickUntilAsleep();
  forms.TakeStrokes();

  Receive(Buttons(0x00, 0x08));
  EXPECT_EQ(forms.TakeStrokes(), (Strokes{"+CONTROL", "+UP"})) << "typed without waiting";
  EXPECT_EQ(forms.mainForm.LastDirection, 0);
  EXPECT_TRUE(Awake());
  Receive(Buttons(0x00, 0x00));
  EXPECT_THAT(forms.TakeStrokes(), IsEmpty()) << "the release waits for the tick, as before";
  Tick();
  EXPECT_EQ(Edges(Strokes{"+CONTROL", "+UP"} + forms.TakeStrokes()),
            (Strokes{"+CONTROL", "+UP", "-UP", "-CONTROL"}));
  EXPECT_FALSE(Awake());
  EXPECT_EQ(forms.mainForm.LastDirection, -1) << "the LEDs stop echoing";

  Receive(Buttons(0x00, 0x00));
  Receive({0x31, 0x00, 0x00, 0x80, 0x80, 0x80});
  EXPECT_THAT(forms.TakeStrokes(), IsEmpty()) << "an unchanged report woke the poll";
  EXPECT_FALSE(Awake());
  link().Button2Click();
}

// From sleep a press is typed at its report, so one let go before the next tick is typed too
// (a running poll types it only if a tick falls between the two reports).
TEST_F(PollSleep, APressShorterThanATickIsTypedFromSleep) {
  Start();
  Tick();
  ASSERT_FALSE(Awake());
  forms.TakeStrokes();
  Receive(Buttons(0x00, 0x04));
  Receive(Buttons(0x00, 0x00));
  Tick();
  EXPECT_EQ(Edges(forms.TakeStrokes()), (Strokes{"+CONTROL", "+DOWN", "-DOWN", "-CONTROL"}));
  EXPECT_FALSE(Awake());
  link().Button2Click();
}

// Reports faster than the poll (a remote streaming at 100 a second, or faster) leave its period
// alone: starting a running timer again would push every tick back behind the next report.
TEST_F(PollSleep, AStreamOfReportsNeverHoldsTheTicksOff) {
  Start();
  Receive(Buttons(0x00, 0x08));
  ASSERT_TRUE(Awake());
  forms.TakeStrokes();
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 150) {
    Receive(Buttons(0x00, 0x08));
    SpinUntil([] { return false; }, 2);
  }
  const Strokes strokes = forms.TakeStrokes();
  EXPECT_GE(std::count(strokes.begin(), strokes.end(), "+UP"), 5)
      << "the poll hardly ticked under a report every 2 ms";
  link().Button2Click();
}

// The same reports and timer ticks, once with the poll that stops and once with one that never
// does, give the same key edges and leave the LEDs echoing the same direction.
TEST(PollSleepEquivalence, TheSameReportsGiveTheSameKeyEdgesAsAPollThatNeverStops) {
  struct Step {
    Bytes report;  // empty: one timer tick
  };
  const Step T{};
  struct Row {
    const char* name;
    bool motion;
    std::vector<Step> steps;
  };
  const Row rows[] = {
      {"A held and let go", false, {T, {Buttons(0, 0x08)}, T, T, T, {Buttons(0, 0)}, T, T}},
      {"cross key diagonal, then left",
       false,
       {{Buttons(0x09, 0)}, T, T, {Buttons(0x01, 0)}, T, {Buttons(0, 0)}, T}},
      {"Minus, then Plus",
       false,
       {{Buttons(0, 0x10)}, T, {Buttons(0, 0)}, T, {Buttons(0x10, 0)}, T, {Buttons(0, 0)}, T}},
      {"A, then up with it, A let go first",
       false,
       {{Buttons(0, 0x08)},
        T,
        {Buttons(0x08, 0x08)},
        T,
        {Buttons(0x08, 0)},
        T,
        {Buttons(0, 0)},
        T}},
      {"One, then A",
       false,
       {T, {Buttons(0, 0x02)}, T, {Buttons(0, 0)}, T, {Buttons(0, 0x08)}, T, {Buttons(0, 0)}, T}},
      {"tilt, then A, the tilt let go while A is held",
       true,
       {{Tilted(0, 0, Tilt::Forwards)},
        T,
        {Tilted(0, 0x08, Tilt::Forwards)},
        T,
        {Tilted(0, 0x08, Tilt::Level)},
        T,
        {Tilted(0, 0, Tilt::Level)},
        T,
        T}},
      {"tilt held and let go between two ticks",
       true,
       {T, {Tilted(0, 0, Tilt::Forwards)}, {Tilted(0, 0, Tilt::Level)}, T, T}},
      // A let go while a tilt is held leaves its keys down until the tilt goes.
      {"tilt left, A pressed and let go, then the tilt let go",
       true,
       {{Tilted(0, 0, Tilt::Left)},
        T,
        {Tilted(0, 0x08, Tilt::Left)},
        T,
        {Tilted(0, 0, Tilt::Left)},
        T,
        {Tilted(0, 0, Tilt::Level)},
        T,
        T}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<Strokes> edges;
    std::vector<std::vector<int>> directions;
    for (bool sleeps : {true, false}) {
      RecordingForms forms;
      forms.mainForm.ComboBox0->setCurrentIndex(row.motion ? 1 : 0);
      forms.hid().Add(kNintendo, kRemote);
      forms.hid().Change();
      forms.link().SetButtonPollSleeps(sleeps);
      forms.link().Button1Click();
      std::vector<int> direction;
      for (const Step& step : row.steps) {
        if (!step.report.empty()) {
          InputReportBuffer input;
          std::copy(step.report.begin(), step.report.end(), input.Report.begin());
          input.ReportLength = static_cast<uint32_t>(step.report.size());
          forms.link().HandleInputReport(input);
          continue;
        }
        if (forms.link().Timer1->isActive()) forms.link().Timer1Timer();
        direction.push_back(forms.mainForm.LastDirection);
      }
      EXPECT_EQ(forms.link().Timer1->isActive(), !sleeps) << "the poll did not sleep at the end";
      forms.link().Button2Click();
      edges.push_back(Edges(forms.TakeStrokes()));
      directions.push_back(direction);
    }
    EXPECT_THAT(edges[0], ::testing::Not(IsEmpty()));
    EXPECT_EQ(edges[0], edges[1]);
    EXPECT_EQ(directions[0], directions[1]);
  }
}

class PollSleepWithMotion : public PollSleep {
 protected:
  PollSleepWithMotion() : PollSleep(true) {}
};

// The reader tells of its end itself: a read that fails while a tilt holds keys and the poll
// sleeps lifts the keys, says so and links again, as it does while the poll runs.
TEST_F(PollSleepWithMotion, TheRemoteGoingAwayWhileThePollSleepsLiftsTheKeysAndLinksAgain) {
  Start();
  Receive(Tilted(0, 0, Tilt::Forwards));
  Tick();
  ASSERT_THAT(Edges(forms.record.strokes), ElementsAre("+CONTROL", "+UP"));
  ASSERT_FALSE(Awake()) << "a tilt alone keeps the poll awake";

  remote->FailPendingRead();
  // A link that worked and then failed is tried again after a pause.
  ASSERT_TRUE(SpinUntil([&] { return link().State() == TWiiForm1::LinkState::Relinking; }, 3000));
  EXPECT_THAT(KeysDown(forms.record.strokes), IsEmpty());
  EXPECT_THAT(forms.record.messages, ElementsAre("notify: Wiiリモコンが切断されました"));

  {
    std::lock_guard lock(remote->mutex);
    remote->failRead = false;
  }
  EXPECT_TRUE(SpinUntil([&] { return link().State() == TWiiForm1::LinkState::Linked; }, 5000));
  EXPECT_EQ(remote->reopens, 2) << "the first link and the relink";
  link().Button2Click();
}

TEST_F(PollSleep, TheBatteryAnswerReachesTheTrayWhileThePollSleeps) {
  remote->battery = 80;
  forms.mainForm.Button1Click();
  link().Timer1->stop();  // asleep before the answer can be in
  ASSERT_TRUE(SpinUntil([&] { return link().BatteryPercent().has_value(); }, 3000))
      << "the answer waited for the poll";
  EXPECT_EQ(link().BatteryPercent(), 80);
  EXPECT_EQ(forms.mainForm.TrayToolTip(), "Wii-Tarvo: Plinthar - 接続中 (電池 80%)");
  EXPECT_FALSE(Awake());
}
}  // namespace
