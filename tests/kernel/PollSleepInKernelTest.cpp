// The button poll that stops while nothing is held types what a poll that never stops types: the
// same held buttons, quick taps and overlapping presses of a virtual remote (mode 0x30, which
// reports on change, motion sensor off) give the same key events on our uinput keyboard, read back
// with evdev, in the same order. The kernel's own auto-repeats (value 2) depend on how long a key
// stays down and are left out; timing is not compared.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KernelForms.h"

namespace {
using ::testing::IsEmpty;

struct Segment {
  const char* name;
  std::vector<std::string> commands;  // to the virtual remote; each state is held by a sleep
  std::vector<Key> expected;          // presses and releases, without auto-repeats
};

constexpr int kUp = KEY_UP, kDown = KEY_DOWN, kLeft = KEY_LEFT, kRight = KEY_RIGHT;
constexpr int kCtrl = KEY_LEFTCTRL, kShift = KEY_LEFTSHIFT;

Key Down(int code) {
  return {code, 1};
}
Key Up(int code) {
  return {code, 0};
}

std::vector<std::string> Held(const char* buttons, int ms) {
  return {std::string("buttons ") + buttons, "sleep " + std::to_string(ms), "buttons 00 00",
          "sleep 200"};
}

std::vector<std::string> operator+(std::vector<std::string> first,
                                   const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

const std::vector<Segment>& Segments() {
  static const std::vector<Segment> segments = {
      {"the cross key each way",
       Held("08 00", 150) + Held("04 00", 150) + Held("01 00", 150) + Held("02 00", 150),
       {Down(kUp), Up(kUp), Down(kDown), Up(kDown), Down(kLeft), Up(kLeft), Down(kRight),
        Up(kRight)}},
      {"up-left, then straight to down-right",
       {"buttons 09 00", "sleep 300", "buttons 06 00", "sleep 300", "buttons 00 00", "sleep 200"},
       {Down(kUp), Down(kLeft), Down(kDown), Down(kRight), Up(kUp), Up(kDown), Up(kLeft),
        Up(kRight)}},
      {"A held", Held("00 08", 400), {Down(kCtrl), Down(kUp), Up(kUp), Up(kCtrl)}},
      {"B held", Held("00 04", 400), {Down(kCtrl), Down(kDown), Up(kDown), Up(kCtrl)}},
      {"Minus held", Held("00 10", 400), {Down(kShift), Down(kDown), Up(kDown), Up(kShift)}},
      {"Plus held", Held("10 00", 400), {Down(kShift), Down(kUp), Up(kUp), Up(kShift)}},
      {"three quick taps of A",
       Held("00 08", 100) + Held("00 08", 100) + Held("00 08", 100),
       {Down(kCtrl), Down(kUp), Up(kUp), Up(kCtrl), Down(kCtrl), Down(kUp), Up(kUp), Up(kCtrl),
        Down(kCtrl), Down(kUp), Up(kUp), Up(kCtrl)}},
      {"A, then up with it, A let go first",
       {"buttons 00 08", "sleep 200", "buttons 08 08", "sleep 200", "buttons 08 00", "sleep 200",
        "buttons 00 00", "sleep 200"},
       {Down(kCtrl), Down(kUp), Up(kUp), Up(kCtrl)}},
      {"Minus, then Plus with it, Minus let go first",
       {"buttons 00 10", "sleep 200", "buttons 10 10", "sleep 200", "buttons 10 00", "sleep 200",
        "buttons 00 00", "sleep 200"},
       {Down(kShift), Down(kDown), Down(kUp), Up(kUp), Up(kDown), Up(kShift)}},
  };
  return segments;
}

int SleptMs(const std::vector<std::string>& commands) {
  int ms = 0;
  for (const std::string& command : commands)
    if (command.rfind("sleep ", 0) == 0) ms += std::stoi(command.substr(6));
  return ms;
}

// Presses that come with nothing held before them: each of them finds the poll asleep.
int PressesFromRest() {
  int presses = 0;
  for (const Segment& segment : Segments()) {
    bool atRest = true;
    for (const std::string& command : segment.commands) {
      if (command.rfind("buttons ", 0) != 0) continue;
      const bool rest = command == "buttons 00 00";
      if (atRest && !rest) ++presses;
      atRest = rest;
    }
  }
  return presses;
}

std::vector<Key> WithoutRepeats(const std::vector<KeyEvent>& events) {
  std::vector<Key> keys;
  for (const KeyEvent& e : events)
    if (e.value != 2) keys.push_back({e.code, e.value});
  return keys;
}

struct PlayedRun {
  std::vector<std::vector<Key>> keys;  // one entry per segment
  int wakes = 0;                       // times the poll was seen to start again
  bool alwaysAwake = true;
};

// Plays every segment to a fresh remote and link, the poll sleeping or not.
PlayedRun Play(bool pollSleeps) {
  PlayedRun run;
  KernelForms forms;
  VirtualRemote remote;
  forms.link().SetButtonPollSleeps(pollSleeps);
  if (!forms.StartOn(remote)) {
    ADD_FAILURE() << "the link did not start: " << forms.State();
    return run;
  }
  bool wasAwake = forms.link().Timer1->isActive();
  auto watchThePoll = [&] {
    const bool awake = forms.link().Timer1->isActive();
    if (awake && !wasAwake) ++run.wakes;
    run.alwaysAwake = run.alwaysAwake && awake;
    wasAwake = awake;
    return false;
  };
  forms.SpinUntilTrue(watchThePoll, 300);
  forms.keyboard->Take();
  for (const Segment& segment : Segments()) {
    for (const std::string& command : segment.commands) remote.Command(command);
    // The remote plays the segment by itself; the margin covers a slow machine.
    forms.SpinUntilTrue(watchThePoll, SleptMs(segment.commands) + 400);
    run.keys.push_back(WithoutRepeats(forms.keyboard->Take()));
    EXPECT_THAT(forms.keyboard->KeysDown(), IsEmpty()) << segment.name << ": " << forms.State();
  }
  return run;
}

TEST(PollSleepInKernel, HeldAndTappedButtonsTypeTheSameKeyEventsAsAPollThatNeverStops) {
  const PlayedRun sleeping = Play(true);
  const PlayedRun awake = Play(false);
  ASSERT_EQ(sleeping.keys.size(), Segments().size());
  ASSERT_EQ(awake.keys.size(), Segments().size());
  for (size_t i = 0; i < Segments().size(); ++i) {
    SCOPED_TRACE(Segments()[i].name);
    EXPECT_EQ(sleeping.keys[i], awake.keys[i]);
    EXPECT_EQ(sleeping.keys[i], Segments()[i].expected);
  }
  // In the sleeping run every press from rest found the poll asleep and woke it.
  EXPECT_EQ(sleeping.wakes, PressesFromRest());
  EXPECT_TRUE(awake.alwaysAwake) << "the poll that never stops stopped";
}
}  // namespace
