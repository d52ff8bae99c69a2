#include <gtest/gtest.h>

#include <vector>

#include "CoreFixture.h"

namespace {
TEST(GoogleEarthLayout, ReleaseOfAllLiftsItsHeldKeysInTheKeyTablesOrder) {
  EXPECT_EQ(GoogleEarthLayout().name, "Google Earth");
  EXPECT_EQ(GoogleEarthLayout().HeldKeys(),
            (std::vector<std::string>{"UP", "DOWN", "LEFT", "RIGHT", "SHIFT", "CONTROL"}));
}

// A layout of any keys: the release of all lifts the names the program always had in their old
// order, then the others in the order the layout first names them, each once; a text that names
// no keys is left out. Each combination goes up main key first.
TEST(AnyKeysLayout, ReleaseOfAllLiftsEveryHeldNameOnceModifiersLast) {
  Layout layout;
  layout.name = "any keys";
  layout.Of(Control::CrossUp) = Action::Held({"OEM_PLUS"});
  layout.Of(Control::CrossDown) = Action::Held({"MENU+F4", "A+B"});
  layout.Of(Control::A) = Action::Held({"CONTROL+SHIFT+F", "NUMPAD8"});
  layout.Of(Control::B) = Action::Held({"OEM_PLUS", "UP"});
  layout.Of(Control::One) = Action::Tap({"F24"});  // tapped, never held
  EXPECT_EQ(layout.HeldKeys(),
            (std::vector<std::string>{"UP", "CONTROL+SHIFT+F", "OEM_PLUS", "MENU+F4", "NUMPAD8"}));

  Core core;
  core.translator.UseLayout(layout);
  core.TakeStrokes();
  core.Tick("0400");  // Down
  core.Tick("0008");  // A
  EXPECT_EQ(core.TakeStrokes(), (Strokes{"+MENU", "+F4", "+CONTROL", "+SHIFT", "+F", "+NUMPAD8"}));
  core.Tick("0000");
  EXPECT_EQ(core.TakeStrokes(),
            (Strokes{"-UP", "-F", "-SHIFT", "-CONTROL", "-OEM_PLUS", "-F4", "-MENU", "-NUMPAD8"}))
      << "every held name goes up, as the Google Earth layout's do, pressed or not";
  EXPECT_FALSE(core.translator.Keys().Sink()->AnyDown());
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

namespace {
// Marble pans on every arrow whatever modifier is held, and zooms with the keypad's + and -.
struct MarbleHeldRow {
  const char* control;
  const char* buttons;
  Strokes press;
  int32_t direction;
};

class MarbleLayoutTest : public ::testing::Test {
 protected:
  MarbleLayoutTest() {
    core.translator.UseLayout(MarbleLayout());
    core.TakeStrokes();
  }
  Core core;
  // What the release of all lifts: the layout's held keys, in the key table's order.
  const Strokes releaseAll{"-UP", "-DOWN", "-LEFT", "-RIGHT", "-ADD", "-SUBTRACT"};
};

TEST_F(MarbleLayoutTest, HeldButtonsPanWithTheArrowsAndZoomWithTheKeypad) {
  EXPECT_EQ(MarbleLayout().name, "Marble");
  const std::vector<MarbleHeldRow> rows = {
      {"Up", "0800", {"+UP"}, 0},          {"Down", "0400", {"+DOWN"}, 1},
      {"Left", "0100", {"+LEFT"}, 2},      {"Right", "0200", {"+RIGHT"}, 3},
      {"A", "0008", {"+ADD"}, 0},          {"B", "0004", {"+SUBTRACT"}, 1},
      {"Minus", "0010", {"+SUBTRACT"}, 0}, {"Plus", "1000", {"+ADD"}, 1},
  };
  for (const MarbleHeldRow& row : rows) {
    core.Tick(row.buttons);
    EXPECT_EQ(core.TakeStrokes(), row.press) << row.control;
    EXPECT_EQ(core.state.LastDirection, row.direction) << row.control;
    core.Tick(row.buttons);
    EXPECT_EQ(core.TakeStrokes(), row.press) << row.control << ", held: pressed on every tick";
    core.Tick("0000");
    EXPECT_EQ(core.TakeStrokes(), releaseAll) << row.control;
  }
  EXPECT_TRUE(core.launches.empty());
  EXPECT_TRUE(core.pauses.empty());
}

TEST_F(MarbleLayoutTest, TiltsZoomForwardsAndBackAndPanSideways) {
  core.settings.motionSensorOn = true;
  const std::vector<std::tuple<const char*, int, int, std::string>> rows = {
      {"forward", 0, 20, "ADD"},
      {"back", 0, -20, "SUBTRACT"},
      {"left", 20, 0, "LEFT"},
      {"right", -20, 0, "RIGHT"},
  };
  for (const auto& [tilt, x, y, key] : rows) {
    core.Report("31", "0000", x, y);
    EXPECT_EQ(core.TakeStrokes(), Strokes{"+" + key}) << tilt;
    EXPECT_TRUE(core.state.AnyTiltHeld()) << tilt;
    core.Report("31", "0000", 0, 0);
    EXPECT_EQ(core.TakeStrokes(), Strokes{"-" + key}) << tilt;
    EXPECT_FALSE(core.state.AnyTiltHeld()) << tilt;
  }
}

TEST_F(MarbleLayoutTest, OneGoesFullScreenTwoGoesHomeWhateverTheListSaysAndHomeLaunches) {
  core.Report("30", "0002");  // One
  EXPECT_EQ(core.TakeStrokes(), (Strokes{"+CONTROL", "+SHIFT", "+F", "-F", "-SHIFT", "-CONTROL"}));
  for (int twoChoice : {0, 1, -1}) {
    core.settings.twoButtonChoice = twoChoice;
    core.Report("30", "0000");
    core.Report("30", "0001");  // Two
    EXPECT_EQ(core.TakeStrokes(), (Strokes{"+HOME", "-HOME"})) << "Two's list at " << twoChoice;
  }
  EXPECT_EQ(core.pauses, (std::vector<int>{1000, 1000, 1000, 1000}));
  core.Report("30", "0000");
  core.Report("30", "0080");  // Home
  EXPECT_EQ(core.launches, std::vector<std::string>{"/opt/globe/globe"});
  EXPECT_TRUE(core.TakeStrokes().empty());
}

TEST(Layouts, SwitchingBetweenGoogleEarthAndMarbleLiftsWhatTheOldOneHeld) {
  Core core;
  core.Tick("0008");  // A in Google Earth: CONTROL+UP
  core.TakeStrokes();
  core.translator.UseLayout(MarbleLayout());
  EXPECT_EQ(core.TakeStrokes(), (Strokes{"-CONTROL", "-UP"}));
  core.Tick("0008");  // A in Marble
  EXPECT_EQ(core.TakeStrokes(), Strokes{"+ADD"});
  core.translator.UseLayout(GoogleEarthLayout());
  EXPECT_EQ(core.TakeStrokes(), Strokes{"-ADD"});
}
}  // namespace
