#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QListWidget>

#include "fakes/Fakes.h"

namespace {
using Bytes = std::vector<uint8_t>;
using ::testing::ElementsAre;

// The link running on a remote, with its writes recorded.
class OutputReports : public ::testing::Test {
 protected:
  OutputReports() {
    remote = forms.hid().Add(0x057E, 0x0306);
    forms.hid().Change();
    link().Button1Click();
  }
  ~OutputReports() override { link().Button2Click(); }
  TWiiForm1& link() { return forms.link(); }
  Bytes Head(const Bytes& write, size_t n) { return Bytes(write.begin(), write.begin() + n); }
  std::vector<uint8_t> Modes() {
    std::vector<uint8_t> modes;
    for (const Bytes& w : std::exchange(remote->writes, {})) modes.push_back(w.at(2));
    return modes;
  }

  RecordingForms forms;
  std::shared_ptr<FakeDeviceState> remote;
};

TEST_F(OutputReports, EveryLedPatternLightsItsLedsAndNeverTheRumble) {
  // LED1..LED4 are bits 4..7 of the LED byte; bit 0 would start the rumble motor.
  for (int lit = 0; lit < 16; ++lit) {
    std::string pattern;
    uint8_t ledByte = 0;
    for (int led = 0; led < 4; ++led) {
      const bool on = (lit >> led) & 1;
      pattern += on ? '1' : '0';
      if (on) ledByte |= static_cast<uint8_t>(1u << (4 + led));
    }
    link().SetLeds(pattern);
    ASSERT_EQ(remote->writes.size(), 1u) << pattern;
    const Bytes write = std::exchange(remote->writes, {})[0];
    EXPECT_EQ(Head(write, 2), (Bytes{0x11, ledByte})) << pattern;
    EXPECT_EQ(write.size(), 22u) << "the device's full output report length";
  }
}

TEST_F(OutputReports, TextsOutsideThePatternTableSendNothing) {
  for (const char* pattern : {"", "100", "10000", "1 00", "2000", " 1000"}) link().SetLeds(pattern);
  EXPECT_TRUE(remote->writes.empty());
}

TEST_F(OutputReports, ModeReportsAskForButtonsWithOrWithoutAccelerometer) {
  link().SetReportModeAccel();
  link().SetReportModeButtons();
  ASSERT_EQ(remote->writes.size(), 2u);
  EXPECT_EQ(Head(remote->writes[0], 3), (Bytes{0x12, 0x00, 0x31}));
  EXPECT_EQ(Head(remote->writes[1], 3), (Bytes{0x12, 0x00, 0x30}));
  EXPECT_THAT(remote->writeCalls, ElementsAre("open", "write", "close", "open", "write", "close"));
}

TEST_F(OutputReports, WriteLengthFollowsTheDeviceAndIsCutToTheBuffer) {
  for (const auto& [outputLength, written] :
       std::vector<std::pair<uint16_t, size_t>>{{22, 22}, {0, 0}, {64, 64}, {300, 64}}) {
    {
      std::lock_guard lock(remote->mutex);  // the reader reads the lengths meanwhile
      remote->caps.OutputReportByteLength = outputLength;
    }
    link().SetReportModeAccel();
    EXPECT_EQ(std::exchange(remote->writes, {}).at(0).size(), written) << outputLength;
  }
}

TEST_F(OutputReports, ModeAlternatesAndGoesOnWhereItStoodAfterARestart) {
  for (int i = 0; i < 3; ++i) link().Timer0Timer();
  EXPECT_EQ(Modes(), (std::vector<uint8_t>{0x31, 0x30, 0x31}));
  link().Button2Click();
  link().Button1Click();
  link().Timer0Timer();
  link().Timer0Timer();
  link().Button2Click();
  EXPECT_EQ(Modes(), (std::vector<uint8_t>{0x30, 0x31}));
}

TEST_F(OutputReports, PeriodicReportCarriesTheCounterLittleEndian) {
  link().Button1Click();
  link().Timer2Timer();
  link().OutCounter = 258;
  link().Timer2Timer();
  link().Button2Click();

  ASSERT_EQ(remote->writes.size(), 2u);
  EXPECT_EQ(Head(remote->writes[0], 5), (Bytes{0x00, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Head(remote->writes[1], 5), (Bytes{0x00, 0x02, 0x01, 0x00, 0x00}));
  EXPECT_EQ(remote->writes[1].size(), 22u);
  EXPECT_EQ(link().OutCounter, 259u);
  EXPECT_THAT(remote->writeCalls, ElementsAre("write", "write")) << "no open or close around it";
}

TEST_F(OutputReports, EachStartResetsTheCounter) {
  link().Button2Click();
  link().OutCounter = 7;
  link().Button1Click();
  EXPECT_EQ(link().OutCounter, 0u);
  link().Button2Click();
}

TEST_F(OutputReports, ReportsGoToTheLinkedRemoteWhateverLineIsSelected) {
  auto other = forms.hid().Add(0x057E, 0x0306);
  forms.hid().Change();  // another remote arrives; the link stays on the first
  for (int row : {1, -1, 0}) {
    link().ListBox0->setCurrentRow(row);
    link().SetLeds("1000");
  }
  EXPECT_EQ(remote->writes.size(), 3u);
  EXPECT_TRUE(other->writes.empty());
}

TEST_F(OutputReports, NoLinkWritesNothing) {
  link().Button2Click();
  link().ListBox0->setCurrentRow(0);
  link().SetLeds("1001");
  link().SetReportModeAccel();
  link().Timer2Timer();
  EXPECT_TRUE(remote->writes.empty());
}
}  // namespace
