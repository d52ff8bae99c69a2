#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "fakes/Fakes.h"

// The settings window's side of the mapping: the controls that the input core reads, and the
// decoded reports that reach it.
namespace {
using Strokes = std::vector<std::string>;

constexpr uint8_t kRest = 130;

class TiltMapping : public ::testing::Test {
 protected:
  TiltMapping() { forms.mainForm.ComboBox0->setCurrentIndex(1); }

  // One motion report 0x31 with no button down and the given tilt.
  Strokes Tilt(int x, int y) {
    forms.Receive(
        {0x31, 0x00, 0x00, static_cast<uint8_t>(kRest + x), static_cast<uint8_t>(kRest + y)});
    return forms.TakeStrokes();
  }

  TMainForm1& form() { return forms.mainForm; }
  RecordingForms forms;
};

TEST_F(TiltMapping, Report33IsReadLikeReport31) {
  forms.Receive({0x33, 0x00, 0x00, kRest, kRest + 15});
  EXPECT_EQ(forms.TakeStrokes(), (Strokes{"+CONTROL", "+UP"}));
}

TEST_F(TiltMapping, NoTiltKeysWithTheMotionSensorOffOrUnset) {
  for (int choice : {0, -1}) {
    form().ComboBox0->setCurrentIndex(choice);
    EXPECT_TRUE(Tilt(40, 40).empty()) << "choice " << choice;
    EXPECT_FALSE(form().Translator().State().AnyTiltHeld());
  }
}

TEST_F(TiltMapping, ButtonsOnlyReportRunsNoTiltRule) {
  // An earlier motion report left AccelY at 40 (the sensor off then, so it pressed nothing).
  form().ComboBox0->setCurrentIndex(0);
  forms.Receive({0x31, 0x00, 0x00, kRest, kRest + 40});
  form().ComboBox0->setCurrentIndex(1);
  ASSERT_EQ(forms.link().AccelY, 40);
  forms.Receive({0x30, 0x00, 0x00});
  EXPECT_TRUE(forms.TakeStrokes().empty());
}

TEST_F(TiltMapping, TwoAndHomeReadTheirChoiceAndPathFromTheWindowAtEachPress) {
  form().ComboBox1->setCurrentIndex(1);
  form().Edit1->setText(QStringLiteral("/opt/globe/globe"));
  forms.Receive({0x30, 0x00, 0x01});
  forms.Receive({0x30, 0x00, 0x80});
  form().ComboBox1->setCurrentIndex(-1);
  form().Edit1->setText(QString());
  forms.Receive({0x30, 0x00, 0x01});
  forms.Receive({0x30, 0x00, 0x80});
  EXPECT_EQ(forms.TakeStrokes(), (Strokes{"+CONTROL", "+M", "-M", "-CONTROL"}));
  EXPECT_EQ(forms.record.launches, (std::vector<std::string>{"/opt/globe/globe", ""}));
}

// Motion reports with the accelerometer's bits (0x20, 0x40, 0x60) in either button byte, mapped
// through the poll tick that follows them.
struct LowBitsCase {
  std::vector<uint8_t> report;
  Strokes strokes;  // from the report and one poll tick after it
  size_t launches;
};

class AccelerometerBitsInButtons : public ::testing::TestWithParam<LowBitsCase> {};

TEST_P(AccelerometerBitsInButtons, AreNoButtons) {
  RecordingForms forms;
  forms.mainForm.ComboBox0->setCurrentIndex(1);
  InputReportBuffer input;
  std::copy(GetParam().report.begin(), GetParam().report.end(), input.Report.begin());
  input.ReportLength = static_cast<uint32_t>(GetParam().report.size());
  forms.link().HandleInputReport(input);
  forms.link().Timer1Timer();
  EXPECT_EQ(forms.TakeStrokes(), GetParam().strokes);
  EXPECT_EQ(forms.record.launches.size(), GetParam().launches);
}

const Strokes kReleaseAll = {"-UP", "-DOWN", "-LEFT", "-RIGHT", "-SHIFT", "-CONTROL"};

INSTANTIATE_TEST_SUITE_P(
    Rows, AccelerometerBitsInButtons,
    ::testing::Values(LowBitsCase{{0x31, 0x60, 0x60, kRest, kRest}, kReleaseAll, 0},
                      LowBitsCase{{0x31, 0x20, 0x00, kRest, kRest}, kReleaseAll, 0},
                      LowBitsCase{{0x31, 0x00, 0x40, kRest, kRest}, kReleaseAll, 0},
                      LowBitsCase{{0x31, 0x20, 0x48, kRest, kRest}, {"+CONTROL", "+UP"}, 0},
                      LowBitsCase{{0x31, 0x68, 0x00, kRest, kRest}, {"+UP"}, 0},
                      LowBitsCase{{0x33, 0x40, 0x70, kRest, kRest}, {"+SHIFT", "+DOWN"}, 0},
                      LowBitsCase{{0x31, 0x60, 0xA0, kRest, kRest}, {}, 1},
                      LowBitsCase{{0x31, 0x40, 0x62, kRest, kRest}, {"+F11", "-F11"}, 0}));

TEST(HeldButtonPoll, PollPassesTheLatestStateWhateverTheReportId) {
  RecordingForms forms;
  // No report yet, and a report of an ID that no rule knows.
  for (std::optional<uint8_t> reportId : {std::optional<uint8_t>{}, std::optional<uint8_t>{0x20}}) {
    RemoteState remote;
    remote.reportId = reportId;
    remote.buttons = {{0x08, 0x00}, 2};
    forms.link().Link().Linked().SetRemoteState(remote);
    forms.link().Timer1Timer();
  }
  EXPECT_EQ(forms.TakeStrokes(), (Strokes{"+UP", "+UP"}));
}
}  // namespace
