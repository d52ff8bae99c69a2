// The link against a remote that behaves as one does in the hand: in mode 0x31 it streams about
// 100 reports a second with the accelerometer's low bits in bits 0x60 of both button bytes, it
// answers every mode switch at once, and what it sends while the link is stopped waits in the
// kernel's queue. Whatever the stream looks like, each key goes down once and up once, a one-shot
// button acts once per press, and nothing from before a stop or a lost remote is acted on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>

#include <QComboBox>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "KernelForms.h"

namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<Key> Only(const std::vector<Key>& keys, int code) {
  std::vector<Key> picked;
  for (const Key& k : keys)
    if (k.code == code) picked.push_back(k);
  return picked;
}

// Presses and releases, without the auto-repeats (value 2) that a held key brings.
std::vector<Key> Edges(const std::vector<Key>& keys) {
  std::vector<Key> edges;
  for (const Key& k : keys)
    if (k.value != 2) edges.push_back(k);
  return edges;
}

bool IsDown(KernelForms& forms, int code) {
  const std::vector<int> down = forms.keyboard->KeysDown();
  return std::find(down.begin(), down.end(), code) != down.end();
}

// Starts the link the way a user does: the settings window's start, with the motion sensor as
// chosen, once the device list has settled. Returns when the reader hands reports over. With the
// motion sensor on, the program's mode switches bring the remote's answers; with it off, nothing
// comes unless something changes, so a report with nothing pressed is sent until one arrives.
bool StartFromWindow(KernelForms& forms, VirtualRemote& remote, bool motion) {
  if (!forms.SpinUntilTrue([&] { return forms.RemoteListed(); }, 15000)) return false;
  // udev announces the node a little after it exists; that device change stops a running link.
  forms.Spin(700);
  if (!forms.RemoteListed()) return false;
  forms.form().ComboBox0->setCurrentIndex(motion ? 1 : 0);
  forms.form().Button1Click();
  if (forms.link().Running() != 1) return false;
  if (!forms.keyboard)
    forms.keyboard = std::make_unique<EvdevReader>(UinputKeyStrokeSink::kDeviceName);
  const uint64_t before = forms.link().ReportCount;
  return forms.SpinUntilTrue(
      [&] {
        if (!motion) remote.Command("send 30 00 00");
        forms.Spin(50);
        return forms.link().ReportCount > before;
      },
      10000);
}

// A start after a stop or a lost remote: the settings window's start, then a moment for the
// reader to take up the device before anything is pressed. A link that waits for its lost remote
// links again by itself once the remote is back (a start then changes nothing), so this waits
// for the link rather than expecting it at once.
bool Restart(KernelForms& forms, bool motion) {
  forms.form().ComboBox0->setCurrentIndex(motion ? 1 : 0);
  forms.form().Button1Click();
  if (!forms.SpinUntilTrue([&] { return forms.link().Running() == 1; }, 10000)) return false;
  forms.Spin(300);
  return true;
}

// A held: CONTROL and UP go down once (repeats aside) and up once, after A is let go, whether
// the low bits stay set or change from report to report. With the motion sensor on, the
// program's mode switches bring 0x30 answers between the 0x31 reports; a remote that another
// program left in mode 0x31 sends nothing but 0x31 reports to a link with the motion sensor off.
TEST(RealRemote, HeldAPressesAndReleasesEachKeyOnceWhateverTheLowBits) {
  struct Row {
    const char* name;
    const char* lowBits;
    bool motion;
    const char* mode;
  };
  const Row rows[] = {
      {"motion on, low bits steady", "lowbits steady 60", true, "mode 30"},
      {"motion on, low bits varying", "lowbits vary", true, "mode 30"},
      {"motion off, remote left in 0x31, low bits steady", "lowbits steady 60", false, "mode 31"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KernelForms forms;
    VirtualRemote remote;
    remote.Command(row.lowBits);
    remote.Command(row.mode);
    ASSERT_TRUE(StartFromWindow(forms, remote, row.motion)) << forms.State();
    forms.Spin(100);
    forms.keyboard->Take();

    remote.Command("buttons 00 08");
    const bool pressed = forms.SpinUntilTrue([&] { return IsDown(forms, KEY_UP); }, 3000);
    forms.Spin(300);  // held over many reports
    const int64_t letGo = MonotonicMicroseconds();
    remote.Command("buttons 00 00");
    forms.SpinUntilTrue([&] { return forms.keyboard->KeysDown().empty(); }, 3000);
    forms.Spin(300);  // the stream goes on with nothing pressed: nothing may go down again

    const std::vector<KeyEvent> events = forms.keyboard->Take();
    const std::vector<Key> keys = Keys(events);
    EXPECT_TRUE(pressed) << forms.State();
    EXPECT_THAT(Edges(Only(keys, KEY_LEFTCTRL)),
                ElementsAre(Key{KEY_LEFTCTRL, 1}, Key{KEY_LEFTCTRL, 0}));
    EXPECT_THAT(Edges(Only(keys, KEY_UP)), ElementsAre(Key{KEY_UP, 1}, Key{KEY_UP, 0}));
    for (const KeyEvent& e : events) {
      EXPECT_TRUE(e.code == KEY_LEFTCTRL || e.code == KEY_UP) << "no other key: " << e.code;
      if (e.value == 0) {
        EXPECT_GT(e.microseconds, letGo) << "a key went up while A was held";
      }
    }
    EXPECT_THAT(forms.keyboard->KeysDown(), IsEmpty());
  }
}

// Home and One held for 150 ms, over about fifteen reports whose low bits change every time:
// one launch, one F11 tap. With the real pause, the reports sent during the pause wait in the
// kernel and reach the program afterwards; One is still held in many of them.
TEST(RealRemote, OneShotButtonHeldActsOncePerPress) {
  struct Row {
    const char* name;
    const char* press;
    bool realPause;
    size_t launches;
    std::vector<Key> f11;
  };
  const Row rows[] = {
      {"Home", "buttons 00 80", false, 1, {}},
      {"One", "buttons 00 02", false, 0, {{KEY_F11, 1}, {KEY_F11, 0}}},
      {"One, real pause", "buttons 00 02", true, 0, {{KEY_F11, 1}, {KEY_F11, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KernelForms forms(row.realPause);
    VirtualRemote remote;
    remote.Command("lowbits vary");
    ASSERT_TRUE(StartFromWindow(forms, remote, true)) << forms.State();
    forms.Spin(100);
    forms.keyboard->Take();
    forms.record.launches.clear();

    remote.Command(row.press);
    remote.Command("sleep 150");
    remote.Command("buttons 00 00");
    // Long enough for a second act to show: past the pause and the reports queued during it.
    forms.Spin(row.realPause ? 2500 : 800);

    EXPECT_EQ(forms.record.launches.size(), row.launches);
    EXPECT_EQ(Only(Keys(forms.keyboard->Take()), KEY_F11), row.f11);
  }
}

// The remote went away with A held, and comes back with nothing pressed: the link that follows,
// started again or linked again by itself, presses nothing, and A works again.
TEST(RealRemote, StartAfterTheRemoteWentAwayWithAHeldPressesNothing) {
  KernelForms forms;
  VirtualRemote remote;
  ASSERT_TRUE(StartFromWindow(forms, remote, false)) << forms.State();
  remote.Command("buttons 00 08");
  ASSERT_TRUE(forms.SpinUntilTrue([&] { return IsDown(forms, KEY_UP); }, 3000)) << forms.State();
  remote.Command("destroy");
  ASSERT_TRUE(forms.SpinUntilTrue([&] { return forms.link().Running() == 0; }, 10000));
  forms.keyboard->Take();           // the keys lifted as the remote went
  remote.Command("buttons 00 00");  // let go while switched off: no report
  remote.Command("create");
  ASSERT_TRUE(forms.SpinUntilTrue([&] { return forms.RemoteListed(); }, 15000));
  forms.Spin(700);

  ASSERT_TRUE(Restart(forms, false)) << forms.State();
  EXPECT_THAT(Edges(Keys(forms.keyboard->Take())), IsEmpty()) << forms.State();
  EXPECT_THAT(forms.keyboard->KeysDown(), IsEmpty());

  remote.Command("buttons 00 08");
  EXPECT_TRUE(forms.SpinUntilTrue([&] { return IsDown(forms, KEY_UP); }, 3000))
      << "the restarted link reads the remote: " << forms.State();
}

// Home pressed and let go while the settings window is shown waits in the kernel's queue; the
// next start drops it, whether two reports wait or a full queue of the stream follows them.
TEST(RealRemote, HomePressedWhileStoppedLaunchesNothingAtTheNextStart) {
  for (bool fullQueue : {false, true}) {
    SCOPED_TRACE(fullQueue ? "a full queue" : "two reports");
    KernelForms forms;
    VirtualRemote remote;
    ASSERT_TRUE(StartFromWindow(forms, remote, false)) << forms.State();
    forms.form().S1Click();
    ASSERT_EQ(forms.link().Running(), 0);

    remote.Command("buttons 00 80");
    remote.Command("sleep 100");
    remote.Command("buttons 00 00");
    if (fullQueue) remote.Command("mode 31");  // a second of the stream: far more than 64
    forms.Spin(fullQueue ? 1300 : 300);
    forms.record.launches.clear();

    ASSERT_TRUE(Restart(forms, false)) << forms.State();
    EXPECT_THAT(forms.record.launches, IsEmpty());

    remote.Command("buttons 00 80");
    remote.Command("sleep 100");
    remote.Command("buttons 00 00");
    EXPECT_TRUE(forms.SpinUntilTrue([&] { return !forms.record.launches.empty(); }, 3000))
        << "a press after the start launches: " << forms.State();
  }
}

// A forward tilt holds CONTROL+UP when the link stops; the stop lifts it. Started again with the
// motion sensor off, A presses CONTROL+UP and letting go of A lifts them: no tilt is remembered.
TEST(RealRemote, TiltHeldAtStopLeavesNothingDownAfterAStartWithoutMotion) {
  KernelForms forms;
  VirtualRemote remote;
  ASSERT_TRUE(StartFromWindow(forms, remote, true)) << forms.State();
  remote.Command("accel 82 a0 82");  // AccelY 30: tilted forwards
  ASSERT_TRUE(forms.SpinUntilTrue(
      [&] { return IsDown(forms, KEY_UP) && IsDown(forms, KEY_LEFTCTRL); }, 3000))
      << forms.State();
  forms.form().S1Click();
  ASSERT_EQ(forms.link().Running(), 0);
  EXPECT_THAT(forms.keyboard->KeysDown(), IsEmpty()) << "the stop lifts the tilt's keys";

  ASSERT_TRUE(Restart(forms, false)) << forms.State();
  forms.keyboard->Take();
  remote.Command("buttons 00 08");
  EXPECT_TRUE(forms.SpinUntilTrue([&] { return IsDown(forms, KEY_UP); }, 3000)) << forms.State();
  remote.Command("buttons 00 00");
  forms.SpinUntilTrue([&] { return forms.keyboard->KeysDown().empty(); }, 3000);
  forms.Spin(300);
  EXPECT_THAT(forms.keyboard->KeysDown(), IsEmpty()) << forms.State();
  const std::vector<Key> keys = Keys(forms.keyboard->Take());
  EXPECT_THAT(Edges(Only(keys, KEY_LEFTCTRL)),
              ElementsAre(Key{KEY_LEFTCTRL, 1}, Key{KEY_LEFTCTRL, 0}));
  EXPECT_THAT(Edges(Only(keys, KEY_UP)), ElementsAre(Key{KEY_UP, 1}, Key{KEY_UP, 0}));
}
}  // namespace
