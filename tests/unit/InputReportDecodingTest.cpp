#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "fakes/Fakes.h"

namespace {
struct DecodingCase {
  std::vector<uint8_t> report;
  uint32_t reportLength;
  const char* reportId;
  const char* buttons;
  bool accelChanges;
  int32_t accelX;
  int32_t accelY;
};

void PrintTo(const DecodingCase& c, std::ostream* os) {
  *os << "report " << c.reportId << " length " << c.reportLength;
}

class DecodingTable : public ::testing::TestWithParam<DecodingCase> {};

TEST_P(DecodingTable, TakesIdButtonsAndAccelerometerFromTheReportBytes) {
  const DecodingCase& c = GetParam();
  RecordingForms forms;
  // A previous report's values (77, -77), to see whether they are kept.
  forms.Receive({0x31, 0x00, 0x00, 130 + 77, 130 - 77});
  ASSERT_EQ(forms.link().AccelX, 77);
  InputReportBuffer input;
  std::copy(c.report.begin(), c.report.end(), input.Report.begin());
  input.ReportLength = c.reportLength;

  forms.link().HandleInputReport(input);

  EXPECT_EQ(forms.link().LastReportId, c.reportId);
  EXPECT_EQ(forms.link().LastButtons, c.buttons);
  EXPECT_EQ(forms.link().AccelX, c.accelChanges ? c.accelX : 77);
  EXPECT_EQ(forms.link().AccelY, c.accelChanges ? c.accelY : -77);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, DecodingTable,
    ::testing::Values(
        DecodingCase{{0x30, 0x08, 0x00}, 3, "30", "0800", false, 0, 0},
        DecodingCase{{0x31, 0x00, 0x80, 0x82, 0x82, 0x9D}, 6, "31", "0080", true, 0, 0},
        DecodingCase{{0x31, 0x00, 0x00, 0x00, 0xFF, 0x66}, 6, "31", "0000", true, -130, 125},
        DecodingCase{{0x33, 0x10, 0x00, 0x8C, 0x78, 0x9D}, 6, "33", "1000", true, 10, -10},
        DecodingCase{{0x20, 0x00, 0x04}, 3, "20", "0004", false, 0, 0},
        // The Y piece lies beyond the end of the text and reads as 0.
        DecodingCase{{0x31, 0x0A, 0x00, 0xFF}, 4, "31", "0A00", true, 125, -130},
        // Only part of the second button byte arrived.
        DecodingCase{{0x30, 0x0A}, 2, "30", "0A", false, 0, 0},
        // No byte count: the ID still comes from the buffer, everything else is empty.
        DecodingCase{{0x30, 0x08, 0x00}, 0, "30", "", false, 0, 0},
        DecodingCase{{0x31, 0x08, 0x00, 0x90, 0x90}, 0, "31", "", true, -130, -130},
        DecodingCase{{0x31, 0x08, 0x00, 0x90, 0x90}, 1, "31", "", true, -130, -130},
        // Motion reports carry accelerometer bits in 0x60 of both button bytes: no buttons.
        DecodingCase{{0x31, 0x20, 0x80, 0x82, 0x82}, 5, "31", "0080", true, 0, 0},
        DecodingCase{{0x31, 0x40, 0x48, 0x82, 0x82}, 5, "31", "0008", true, 0, 0},
        DecodingCase{{0x31, 0x68, 0xE2, 0x82, 0x82}, 5, "31", "0882", true, 0, 0},
        DecodingCase{{0x33, 0x60, 0x60, 0x82, 0x82}, 5, "33", "0000", true, 0, 0},
        DecodingCase{{0x31, 0x7F, 0xFF, 0x82, 0x82}, 5, "31", "1F9F", true, 0, 0},
        DecodingCase{{0x31, 0x60}, 2, "31", "00", true, -130, -130},
        // Other reports keep those bits: they are not the accelerometer's there.
        DecodingCase{{0x30, 0x60, 0x20}, 3, "30", "6020", false, 0, 0},
        DecodingCase{{0x20, 0x40, 0x60}, 3, "20", "4060", false, 0, 0}));

TEST(InputReportDecoding, WritesBytesAsTwoUppercaseDigitsWithLeadingZero) {
  RecordingForms forms;
  forms.Receive({0x30, 0x0A, 0xBC});
  EXPECT_EQ(forms.link().LastButtons, "0ABC");
}

TEST(InputReportDecoding, ButtonsOnlyReportKeepsTheLastAccelerometerValues) {
  RecordingForms forms;
  forms.Receive({0x31, 0x00, 0x00, 0x8C, 0x78});
  forms.Receive({0x30, 0x00, 0x00});
  EXPECT_EQ(forms.link().AccelX, 10);
  EXPECT_EQ(forms.link().AccelY, -10);
}

TEST(InputReportDecoding, LengthBeyondTheBufferIsCutToTheBuffer) {
  RecordingForms forms;
  InputReportBuffer input;
  input.Report.fill(0x11);
  input.Report[0] = 0x31;
  input.ReportLength = 1000;
  forms.link().HandleInputReport(input);
  EXPECT_EQ(forms.link().LastButtons, "1111");
  EXPECT_EQ(forms.link().AccelX, 0x11 - 130);
}

TEST(InputReportDecoding, EveryReportReachesTheMappingWithTheDecodedState) {
  RecordingForms forms;
  forms.mainForm.ComboBox0->setCurrentIndex(1);
  forms.Receive({0x31, 0x00, 0x00, 0x82, 0x82 + 15});  // Y 15: tilt forward
  EXPECT_EQ(forms.TakeStrokes(), (std::vector<std::string>{"+CONTROL", "+UP"}));
  forms.Receive({0x30, 0x00, 0x02});  // One
  EXPECT_EQ(forms.TakeStrokes(), (std::vector<std::string>{"+F11", "-F11"}));
}
}  // namespace

namespace {
// The typed state the rules read: how many button bytes a read brought, and the accelerometer
// of the report before for a report that has none.
TEST(DecodeInputReport, CountsTheButtonBytesThatCameAndKeepsTheAccelerometerOfOtherReports) {
  RemoteState before;
  before.accelX = 5;
  before.accelY = -5;
  InputReportBuffer input;
  input.Report = {0x30, 0x68, 0x62};
  for (const auto& [length, count] :
       std::vector<std::pair<uint32_t, uint8_t>>{{0, 0}, {1, 0}, {2, 1}, {3, 2}, {68, 2}}) {
    input.ReportLength = length;
    const RemoteState state = DecodeInputReport(input, before);
    EXPECT_EQ(state.reportId, 0x30) << length;
    EXPECT_FALSE(state.motionReport);
    EXPECT_EQ(state.buttons.count, count) << length;
    EXPECT_EQ(state.buttons.Byte(0), count > 0 ? std::optional<uint8_t>(0x68) : std::nullopt);
    EXPECT_EQ(state.buttons.Byte(1), count > 1 ? std::optional<uint8_t>(0x62) : std::nullopt);
    EXPECT_EQ(state.accelX, 5);
    EXPECT_EQ(state.accelY, -5);
  }
  input.Report = {0x33, 0x68, 0x62, 0x8C, 0x78, 0x9D};
  input.ReportLength = 6;
  const RemoteState motion = DecodeInputReport(input, before);
  EXPECT_TRUE(motion.motionReport);
  EXPECT_EQ(motion.buttons, (CoreButtons{{0x08, 0x02}, 2}));
  EXPECT_EQ(motion.accelX, 10);
  EXPECT_EQ(motion.accelY, -10);
  EXPECT_FALSE(motion.buttons.AllUp());
  EXPECT_FALSE((CoreButtons{{0x00, 0x00}, 1}).AllUp())
      << "one byte of 00 is not the remote at rest";
}
}  // namespace
