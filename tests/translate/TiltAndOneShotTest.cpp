#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "CoreFixture.h"

namespace {
class TiltMapping : public ::testing::Test {
 protected:
  // One motion report 0x31 with no button down and the given tilt.
  Strokes Tilt(int x, int y) {
    core.Report("31", "0000", x, y);
    return core.TakeStrokes();
  }

  MappingState& form() { return core.state; }
  Core core;
};

struct ThresholdStep {
  int x;
  int y;
  Strokes strokes;
  int32_t direction;  // LastDirection after the step
};

struct ThresholdCase {
  const char* name;
  std::vector<ThresholdStep> steps;
};

class TiltThresholds : public TiltMapping, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(TiltThresholds, PressAboveTheOuterLimitReleaseInsideTheInnerOne) {
  int step = 0;
  for (const ThresholdStep& s : GetParam().steps) {
    EXPECT_EQ(Tilt(s.x, s.y), s.strokes) << "step " << step;
    EXPECT_EQ(form().LastDirection, s.direction) << "step " << step;
    ++step;
  }
  EXPECT_FALSE(form().AnyTiltHeld());
}

// Each case starts with LastDirection 0, as a new settings window has it.
INSTANTIATE_TEST_SUITE_P(
    Axes, TiltThresholds,
    ::testing::Values(ThresholdCase{"Forward",
                                    {{0, 14, {}, 0},
                                     {0, 15, {"+CONTROL", "+UP"}, 0},
                                     {0, 5, {}, 0},
                                     {0, 14, {}, 0},
                                     {0, 4, {"-CONTROL", "-UP"}, -1}}},
                      ThresholdCase{"Backward",
                                    {{0, -14, {}, 0},
                                     {0, -15, {"+CONTROL", "+DOWN"}, 1},
                                     {0, -5, {}, 1},
                                     {0, -4, {"-CONTROL", "-DOWN"}, -1}}},
                      ThresholdCase{"Right",
                                    {{18, 0, {}, 0},
                                     {19, 0, {"+SHIFT", "+LEFT"}, 3},
                                     {5, 0, {}, 3},
                                     {4, 0, {"-SHIFT", "-LEFT"}, -1}}},
                      ThresholdCase{"Left",
                                    {{-18, 0, {}, 0},
                                     {-19, 0, {"+SHIFT", "+RIGHT"}, 2},
                                     {-5, 0, {}, 2},
                                     {-4, 0, {"-SHIFT", "-RIGHT"}, -1}}},
                      ThresholdCase{"HeldTiltPressesOnce",
                                    {{0, 20, {"+CONTROL", "+UP"}, 0},
                                     {0, 20, {}, 0},
                                     {0, 25, {}, 0},
                                     {0, 0, {"-CONTROL", "-UP"}, -1}}},
                      ThresholdCase{"ForwardToBackwardInOneReport",
                                    {{0, 20, {"+CONTROL", "+UP"}, 0},
                                     {0, -20, {"-CONTROL", "-UP", "+CONTROL", "+DOWN"}, 1},
                                     {0, 0, {"-CONTROL", "-DOWN"}, -1}}},
                      ThresholdCase{
                          "BothAxesInOneReport",
                          {{20, 20, {"+CONTROL", "+UP", "+SHIFT", "+LEFT"}, 3},
                           // The release of one axis says -1 although the other still holds.
                           {20, 0, {"-CONTROL", "-UP"}, -1},
                           {0, 0, {"-SHIFT", "-LEFT"}, -1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TiltMapping, FlagsFollowTheHeldTilts) {
  Tilt(20, -20);
  EXPECT_EQ(form().TiltCtrlDownHeld, 1);
  EXPECT_EQ(form().TiltShiftLeftHeld, 1);
  EXPECT_EQ(form().TiltCtrlUpHeld, 0);
  EXPECT_EQ(form().TiltShiftRightHeld, 0);
}

class OneShotButtons : public TiltMapping {
 protected:
  void Buttons(uint8_t first, uint8_t second) {
    char text[5];
    std::snprintf(text, sizeof text, "%02X%02X", first, second);
    core.Report("30", text);
  }
};

TEST_F(OneShotButtons, OneTapsF11ThenPausesForASecond) {
  Buttons(0x00, 0x02);
  EXPECT_EQ(core.TakeStrokes(), (Strokes{"+F11", "-F11"}));
  EXPECT_EQ(core.pauses, std::vector<int>{1000});
}

TEST_F(OneShotButtons, TwoTapsTheChosenToggleThenPausesWhateverTheChoice) {
  const std::vector<std::pair<int, Strokes>> cases = {
      {0, {"+CONTROL", "+L", "-L", "-CONTROL"}},
      {1, {"+CONTROL", "+M", "-M", "-CONTROL"}},
      {-1, {}},
  };
  for (const auto& [choice, strokes] : cases) {
    core.settings.twoButtonChoice = choice;
    core.pauses.clear();
    Buttons(0x00, 0x00);
    Buttons(0x00, 0x01);
    EXPECT_EQ(core.TakeStrokes(), strokes) << "choice " << choice;
    EXPECT_EQ(core.pauses, std::vector<int>{1000}) << "choice " << choice;
  }
}

// A remote streaming motion reports shows a held button in about a hundred reports a second.
TEST_F(OneShotButtons, HeldOneOrTwoTapsOncePerPress) {
  for (uint8_t button : {0x02, 0x01}) {
    for (int report = 0; report < 100; ++report)
      core.Report("31", button == 0x02 ? "0002" : "0001");
    core.Report("31", "0000");
    core.Report("31", button == 0x02 ? "0002" : "0001");
  }
  EXPECT_EQ(core.TakeStrokes(), (Strokes{"+F11", "-F11", "+F11", "-F11", "+CONTROL", "+L", "-L",
                                         "-CONTROL", "+CONTROL", "+L", "-L", "-CONTROL"}));
  EXPECT_EQ(core.pauses, (std::vector<int>{1000, 1000, 1000, 1000}));
}

TEST_F(OneShotButtons, HomeLaunchesTheCurrentPathOncePerPressWithoutPause) {
  core.settings.launcherPath = "/opt/globe/globe";
  for (int report = 0; report < 15; ++report) Buttons(0x00, 0x80);
  Buttons(0x00, 0x00);
  core.settings.launcherPath = "";
  Buttons(0x00, 0x80);
  EXPECT_EQ(core.launches, (std::vector<std::string>{"/opt/globe/globe", ""}));
  EXPECT_TRUE(core.pauses.empty());
  EXPECT_TRUE(core.TakeStrokes().empty());
}

TEST_F(OneShotButtons, APressIsAChangeOfTheWholeSecondByte) {
  // Home after One without a release in between is a new press; a button joining Home in the
  // same byte and leaving again is a press of Home again.
  const std::vector<std::pair<std::string, size_t>> sequence = {
      {"0002", 0}, {"0080", 1}, {"0082", 1}, {"0080", 2}, {"0880", 2}, {"0080", 2}};
  for (const auto& [buttons, launches] : sequence) {
    core.Report("30", buttons);
    EXPECT_EQ(core.launches.size(), launches) << buttons;
  }
}

TEST_F(OneShotButtons, ANewLinkLetsTheFirstPressActWhateverCameBefore) {
  Buttons(0x00, 0x80);
  core.translator.LinkStopped();
  core.translator.LinkStarted();
  Buttons(0x00, 0x80);
  EXPECT_EQ(core.launches.size(), 2u);
}

TEST_F(OneShotButtons, ASecondButtonInTheSameByteDefeatsTheAction) {
  for (uint8_t second : {0x82, 0x0A, 0x03, 0x81}) {
    Buttons(0x00, second);
    EXPECT_TRUE(core.TakeStrokes().empty()) << int(second);
  }
  EXPECT_TRUE(core.launches.empty());
  EXPECT_TRUE(core.pauses.empty());
}

TEST_F(OneShotButtons, TwoTapLiftsTheControlThatATiltHolds) {
  core.settings.twoButtonChoice = 0;
  Tilt(0, 20);
  core.Report("31", "0001", 0, 20);  // Two while still tilted
  EXPECT_EQ(core.TakeStrokes(), (Strokes{"+CONTROL", "+L", "-L", "-CONTROL"}));
  EXPECT_EQ(form().TiltCtrlUpHeld, 1);
  // The tilt does not press CONTROL again while its flag stays set; its UP stays down.
  EXPECT_TRUE(Tilt(0, 20).empty());
}

TEST_F(OneShotButtons, TiltRulesRunBeforeTheOneShotButtons) {
  core.Report("31", "0002", 0, 15);
  EXPECT_EQ(core.TakeStrokes(), (Strokes{"+CONTROL", "+UP", "+F11", "-F11"}));
}
}  // namespace
