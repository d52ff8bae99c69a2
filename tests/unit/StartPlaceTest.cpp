#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/StartPlace.h"

namespace {
const char* Name(StartKind kind) {
  switch (kind) {
    case StartKind::Button:
      return "button";
    case StartKind::AtLogin:
      return "--tray";
    case StartKind::AtLoginWaitOver:
      return "--tray, wait over";
  }
  return "?";
}

const char* Name(WindowSystem system) {
  switch (system) {
    case WindowSystem::X11:
      return "X11";
    case WindowSystem::Wayland:
      return "Wayland";
    case WindowSystem::Other:
      return "other";
  }
  return "?";
}

constexpr auto kTray = StartPlace::Tray;
constexpr auto kWait = StartPlace::WaitForTray;
constexpr auto kMinimised = StartPlace::MinimisedWindow;
constexpr auto kNoSign = RestoreSign::None;
constexpr auto kStateChange = RestoreSign::WindowStateChange;
constexpr auto kFocusBack = RestoreSign::ActivationAfterDeactivation;

TEST(StartPlace, EachStartOnEachDesktopWithAndWithoutANotificationArea) {
  struct Row {
    bool tray;
    StartKind kind;
    WindowSystem system;
    StartPlan plan;
  };
  using enum StartKind;
  using enum WindowSystem;
  const std::vector<Row> rows = {
      // A notification area is used whatever the start and the window system.
      {true, Button, X11, {kTray, false, false, false, kNoSign}},
      {true, Button, Wayland, {kTray, false, false, false, kNoSign}},
      {true, AtLogin, X11, {kTray, false, false, false, kNoSign}},
      {true, AtLogin, Wayland, {kTray, false, false, false, kNoSign}},
      {true, AtLoginWaitOver, Wayland, {kTray, false, false, false, kNoSign}},
      {true, Button, Other, {kTray, false, false, false, kNoSign}},
      // --tray gives a late panel its time.
      {false, AtLogin, X11, {kWait, false, false, false, kNoSign}},
      {false, AtLogin, Wayland, {kWait, false, false, false, kNoSign}},
      // Without one the window waits minimised, saying how the link is.
      {false, Button, X11, {kMinimised, false, true, true, kStateChange}},
      {false, AtLoginWaitOver, X11, {kMinimised, false, true, true, kStateChange}},
      {false, Button, Wayland, {kMinimised, false, true, false, kFocusBack}},
      // The window after --tray was never shown; Wayland cannot map it minimised.
      {false, AtLoginWaitOver, Wayland, {kMinimised, true, true, false, kFocusBack}},
      {false, Button, Other, {kMinimised, false, true, false, kStateChange}},
      {false, AtLoginWaitOver, Other, {kMinimised, false, true, false, kStateChange}},
  };
  for (const Row& row : rows) {
    const StartPlan plan = PlanStart(row.tray, row.kind, row.system);
    EXPECT_EQ(plan, row.plan) << (row.tray ? "tray, " : "no tray, ") << Name(row.kind) << ", "
                              << Name(row.system) << ": place " << static_cast<int>(plan.place)
                              << " showFirst " << plan.showFirst << " title " << plan.titleShowsLink
                              << " icon " << plan.iconShowsLink << " restore "
                              << static_cast<int>(plan.restoreBy);
  }
}

TEST(StartPlace, QtPlatformNamesTellTheWindowSystem) {
  EXPECT_EQ(WindowSystemFromPlatformName("xcb"), WindowSystem::X11);
  EXPECT_EQ(WindowSystemFromPlatformName("wayland"), WindowSystem::Wayland);
  EXPECT_EQ(WindowSystemFromPlatformName("wayland-egl"), WindowSystem::Wayland);
  EXPECT_EQ(WindowSystemFromPlatformName("offscreen"), WindowSystem::Other);
  EXPECT_EQ(WindowSystemFromPlatformName("eglfs"), WindowSystem::Other);
  EXPECT_EQ(WindowSystemFromPlatformName(""), WindowSystem::Other);
}

// What the window is told after its own minimise (which left it minimised), event by event, and
// which event is the user's restore: "-" loses the focus, "+" gains it, "m" becomes minimised,
// "n" leaves minimised, "h" leaves the screen.
TEST(RestoreWatch, TheUsersRestoreAmongTheWindowsEvents) {
  struct Row {
    const char* name;
    RestoreSign sign;
    bool activeAtMinimise;
    bool shownAtMinimise;
    std::string events;
    int restoreAt;  // index of the event that restores, -1 for none
  };
  const std::vector<Row> rows = {
      // Qt reports the window shown for a moment before the window manager iconifies it.
      {"X11: Qt's early report, the iconify, the task bar", kStateChange, true, true, "nm-n", 3},
      {"X11: Qt's early report alone", kStateChange, true, true, "n", -1},
      // The iconify seen as the window leaving the screen, with no second report of the state.
      {"X11: the early report, the window unmapped, the task bar", kStateChange, true, true, "nhmn",
       3},
      {"X11: focus comes and goes while iconic", kStateChange, true, true, "nm-+-+", -1},
      {"X11: our own minimise alone", kStateChange, true, true, "", -1},
      // After --tray the window was never on screen: it is mapped straight into the task bar.
      {"X11: mapped iconic, then the task bar", kStateChange, false, false, "n", 0},
      {"Wayland: focus lost, then picked in the dock", kFocusBack, true, true, "-+", 1},
      {"Wayland: a shell that ignores minimise keeps the focus", kFocusBack, true, true, "", -1},
      {"Wayland: still focused, states come and go", kFocusBack, true, true, "nmnm", -1},
      {"Wayland: lost, lost again, then back", kFocusBack, true, true, "--+", 2},
      {"Wayland: unfocused at the minimise, then picked", kFocusBack, false, true, "+", 0},
      {"not waiting: nothing restores", kNoSign, true, true, "nm-n+", -1},
  };
  for (const Row& row : rows) {
    RestoreWatch watch;
    watch.Minimised(row.sign, row.activeAtMinimise, row.shownAtMinimise);
    int restoredAt = -1;
    bool minimised = true;
    for (size_t i = 0; i < row.events.size(); ++i) {
      bool restore = false;
      switch (row.events[i]) {
        case '-':
          restore = watch.ActivationChanged(false);
          break;
        case '+':
          restore = watch.ActivationChanged(true);
          break;
        case 'h':
          watch.Hidden();
          break;
        case 'm':
          restore = watch.StateChanged(minimised, true);
          minimised = true;
          break;
        case 'n':
          restore = watch.StateChanged(minimised, false);
          minimised = false;
          break;
      }
      if (restore) {
        EXPECT_EQ(restoredAt, -1) << row.name << ": restored twice";
        restoredAt = static_cast<int>(i);
      }
    }
    EXPECT_EQ(restoredAt, row.restoreAt) << row.name;
    EXPECT_EQ(watch.Watching(), row.sign != kNoSign && row.restoreAt < 0) << row.name;
  }
}

TEST(RestoreWatch, AStoppedWatchTakesNoFurtherEventForARestore) {
  RestoreWatch watch;
  watch.Minimised(kFocusBack, true, true);
  EXPECT_FALSE(watch.ActivationChanged(false));
  watch.Stop();
  EXPECT_FALSE(watch.ActivationChanged(true));
  watch.Minimised(kStateChange, false, false);
  watch.Stop();
  EXPECT_FALSE(watch.StateChanged(true, false));
}
}  // namespace
