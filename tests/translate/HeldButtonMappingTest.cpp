#include <gtest/gtest.h>

#include <vector>

#include "CoreFixture.h"

namespace {
const Strokes kReleaseAll = {"-UP", "-DOWN", "-LEFT", "-RIGHT", "-SHIFT", "-CONTROL"};

struct Tick {
  const char* buttons;
  Strokes strokes;
  int32_t direction;  // LastDirection after the tick
};

struct HeldCase {
  const char* name;
  std::vector<Tick> ticks;
};

class HeldButtonSequences : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldButtonSequences, EachTickPressesWhatIsHeldAndReleasesAllWhenIdle) {
  Core core;
  int n = 0;
  for (const Tick& tick : GetParam().ticks) {
    core.Tick(tick.buttons);
    EXPECT_EQ(core.TakeStrokes(), tick.strokes) << "tick " << n << " " << tick.buttons;
    EXPECT_EQ(core.state.LastDirection, tick.direction) << "tick " << n;
    ++n;
  }
}

// LastDirection starts at 0 in every case.
INSTANTIATE_TEST_SUITE_P(
    Buttons, HeldButtonSequences,
    ::testing::Values(
        HeldCase{"IdleReleasesAllOnEveryTick",
                 {{"0000", kReleaseAll, -1}, {"0000", kReleaseAll, -1}}},
        HeldCase{"UpRepeatsUntilIdle",
                 {{"0800", {"+UP"}, 0},
                  {"0800", {"+UP"}, 0},
                  {"0800", {"+UP"}, 0},
                  {"0000", kReleaseAll, -1}}},
        HeldCase{"RollingTheThumbKeepsTheEarlierArrow",
                 {{"0800", {"+UP"}, 0},
                  {"0A00", {"+UP", "+RIGHT"}, 3},
                  {"0200", {"+RIGHT"}, 3},
                  {"0000", kReleaseAll, -1}}},
        HeldCase{"CrossKey",
                 {{"0400", {"+DOWN"}, 1},
                  {"0100", {"+LEFT"}, 2},
                  {"0200", {"+RIGHT"}, 3},
                  {"0900", {"+UP", "+LEFT"}, 2},
                  {"0500", {"+DOWN", "+LEFT"}, 2},
                  {"0600", {"+DOWN", "+RIGHT"}, 3}}},
        HeldCase{"ZoomButtons",
                 {{"0008", {"+CONTROL", "+UP"}, 0}, {"0004", {"+CONTROL", "+DOWN"}, 1}}},
        HeldCase{"MinusAndPlus",
                 {{"0010", {"+SHIFT", "+DOWN"}, 0},
                  {"1000", {"+SHIFT", "+UP"}, 1},
                  {"1010", {"+SHIFT", "+DOWN"}, 0}}},
        HeldCase{"ButtonsInBothBytesCombine",
                 {{"0808", {"+UP", "+CONTROL", "+UP"}, 0},
                  {"1008", {"+CONTROL", "+UP", "+SHIFT", "+UP"}, 1}}},
        HeldCase{"TwoButtonsInOneByteMatchNothing", {{"1800", {}, 0}, {"0C00", {}, 0}}},
        HeldCase{"OneShotButtonsAreNotIdle", {{"0001", {}, 0}, {"0002", {}, 0}, {"0080", {}, 0}}},
        // A read that brought one button byte or none: the byte that came still acts, and a
        // first byte of 00 alone is not the remote at rest.
        HeldCase{"ShortReportsActOnTheBytesThatCame",
                 {{"", {}, 0}, {"08", {"+UP"}, 0}, {"00", {}, 0}, {"10", {"+SHIFT", "+UP"}, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeldButtonMapping, HeldTiltBlocksTheReleaseOfAll) {
  Core core;
  for (auto flag : {&MappingState::TiltCtrlUpHeld, &MappingState::TiltCtrlDownHeld,
                    &MappingState::TiltShiftRightHeld, &MappingState::TiltShiftLeftHeld}) {
    core.state.*flag = 1;
    core.state.LastDirection = 2;
    core.Tick("0000");
    EXPECT_TRUE(core.TakeStrokes().empty());
    EXPECT_EQ(core.state.LastDirection, 2);
    // Buttons still press their keys meanwhile.
    core.Tick("0800");
    EXPECT_EQ(core.TakeStrokes(), Strokes{"+UP"});
    core.state.*flag = 0;
  }
}
}  // namespace
