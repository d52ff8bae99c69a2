#include <gtest/gtest.h>

#include <vector>

#include "CoreFixture.h"

namespace {
TEST(GoogleEarthLayout, ReleaseOfAllLiftsItsHeldKeysInTheKeyTablesOrder) {
  EXPECT_EQ(GoogleEarthLayout().name, "Google Earth");
  EXPECT_EQ(GoogleEarthLayout().HeldKeys(),
            (std::vector<std::string>{"UP", "DOWN", "LEFT", "RIGHT", "SHIFT", "CONTROL"}));
}

// Another layout on the same rules: what a control sends comes from the layout alone, its LED
// code and its byte from the remote.
class OtherLayout : public ::testing::Test {
 protected:
  OtherLayout() {
    Layout layout;
    layout.name = "test";
    layout.Of(Control::CrossUp) = Action::Held({"TAB"});
    layout.Of(Control::CrossLeft) = Action::Held({"SHIFT+TAB"});
    layout.Of(Control::A) = Action::Tap({"SPACE"});
    layout.Of(Control::B) = Action::Launch();
    layout.Of(Control::Plus) = Action::Held({"ESCAPE"});
    layout.Of(Control::One) = Action::Held({"RETURN"});
    layout.Of(Control::Two) = Action::Tap({"CONTROL", "RETURN"});
    layout.Of(Control::TiltForward) = Action::Launch();
    layout.Of(Control::TiltLeft) = Action::Held({"F11"});
    // Minus, Home and the other tilts: nothing.
    core.translator.UseLayout(layout);
    core.TakeStrokes();
  }
  Core core;
};

TEST_F(OtherLayout, HeldButtonsPressTheLayoutsKeysWithTheControlsLedCode) {
  core.Tick("0800");
  EXPECT_EQ(core.TakeStrokes(), Strokes{"+TAB"});
  EXPECT_EQ(core.state.LastDirection, 0);
  core.Tick("0900");  // Up and Left: the upright part first, the code of the sideways part
  EXPECT_EQ(core.TakeStrokes(), (Strokes{"+TAB", "+SHIFT", "+TAB"}));
  EXPECT_EQ(core.state.LastDirection, 2);
  core.Tick("0002");  // One, held on every tick now; it has no LED code of its own
  EXPECT_EQ(core.TakeStrokes(), Strokes{"+RETURN"});
  EXPECT_EQ(core.state.LastDirection, 2);
  core.Tick("0000");
  EXPECT_EQ(core.TakeStrokes(), (Strokes{"-RETURN", "-ESCAPE", "-TAB", "-TAB", "-SHIFT", "-F11"}))
      << "the layout's held keys, in the key table's order";
}

TEST_F(OtherLayout, ControlsWithNothingActNeitherHeldNorOnce) {
  EXPECT_FALSE(core.translator.ProcessHeldButtons(Buttons("0400")));  // Down
  // Minus does nothing yet still beats Plus.
  EXPECT_FALSE(core.translator.ProcessHeldButtons(Buttons("1010")));
  EXPECT_TRUE(core.translator.ProcessHeldButtons(Buttons("1000")));
  core.Report("30", "0080");  // Home
  core.Report("31", "0000", -30, -30);
  EXPECT_EQ(core.TakeStrokes(), Strokes{"+ESCAPE"});
  EXPECT_TRUE(core.launches.empty());
  EXPECT_FALSE(core.state.AnyTiltHeld());
}

TEST_F(OtherLayout, OncePerPressActionsActOnTheReportNotOnTheTick) {
  for (int report = 0; report < 20; ++report) core.Report("31", "0008");  // A held
  EXPECT_FALSE(core.translator.ProcessHeldButtons(Buttons("0008")));
  core.Report("30", "0000");
  core.Report("30", "0001");  // Two: a tap of two keys, the second up first
  core.Report("30", "0004");  // B
  EXPECT_EQ(core.TakeStrokes(),
            (Strokes{"+SPACE", "-SPACE", "+CONTROL", "+RETURN", "-RETURN", "-CONTROL"}));
  EXPECT_EQ(core.pauses, (std::vector<int>{1000, 1000}));
  EXPECT_EQ(core.launches, std::vector<std::string>{"/opt/globe/globe"});
}

TEST_F(OtherLayout, ATiltActsOncePerPassOfItsLimitAndHoldsNothing) {
  for (int y : {15, 20, 10, 15, 4, 15}) core.Report("31", "0000", 0, y);
  EXPECT_EQ(core.launches.size(), 2u) << "pressed at 15, again only after falling below 5";
  EXPECT_FALSE(core.state.AnyTiltHeld()) << "a launch holds no key: the release of all may run";
  core.Tick("0000");
  EXPECT_EQ(core.TakeStrokes().size(), 6u);
  // A held tilt of this layout keeps the flag and the code of its control.
  core.Report("31", "0000", 20, 0);
  EXPECT_EQ(core.TakeStrokes(), Strokes{"+F11"});
  EXPECT_EQ(core.state.LastDirection, 3);
  EXPECT_EQ(core.state.TiltShiftLeftHeld, 1);
}

TEST(Layouts, AChangeOfLayoutLiftsWhatTheOldOneHeld) {
  Core core;
  core.Report("31", "0000", 0, 20);
  core.Tick("0800");
  core.TakeStrokes();
  core.translator.UseLayout(Layout{});
  EXPECT_EQ(core.TakeStrokes(), (Strokes{"-CONTROL", "-UP"}));
  EXPECT_FALSE(core.state.AnyTiltHeld());
  core.Tick("0000");
  EXPECT_TRUE(core.TakeStrokes().empty()) << "a layout that holds nothing has nothing to release";
}
}  // namespace
