/*
 * Feeds raw input reports and hand-called ticks to a RemoteLink built on fakes, then compares the
 * recorded key strokes, remote writes and link states with fixed expectations. The fixture owns
 * the recorders and the link writes into them, so a test can clear them between phases. The last
 * test needs no fixture: it checks the relink delay as a plain function of the failure count.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "fakes/Fakes.h"
#include "link/RemoteLink.h"

namespace {
using ::testing::ElementsAre;
using Strokes = std::vector<std::string>;

// The link on its own: the input core, the recording seams and a fake remote, and no window at
// all, so nothing that a report or a poll tick does can reach the settings window.
class LinkWithoutWindows : public ::testing::Test {
 protected:
  LinkWithoutWindows() {
    // The raw pointer is taken before the move below hands the controller to the link, so tests
    // can still add and remove remotes.
    auto hid = std::make_unique<FakeHidController>();
    controller = hid.get();
    remote = controller->Add(0x057E, 0x0306);
    const auto recordingKeys = [this] {
      return KeyStrokeSinkResult{std::make_unique<RecordingKeyStrokeSink>(&strokes), {}};
    };
    link.emplace(LinkServices{std::move(hid), recordingKeys, messages, translator});
    controller->Change();
  }
  ~LinkWithoutWindows() override { link.reset(); }

  void Receive(std::initializer_list<uint8_t> bytes) {
    InputReportBuffer input;
    std::copy(bytes.begin(), bytes.end(), input.Report.begin());
    input.ReportLength = static_cast<uint32_t>(bytes.size());
    link->Linked().HandleInputReport(input);
  }

  // Declaration order matters: the recorders point at these vectors, and the translator and link
  // are built from the recorders, so each is destroyed before what it uses.
  Strokes strokes;
  std::vector<std::string> launches;
  std::vector<int> pauses;
  std::vector<std::string> told;
  RecordingLauncher launcher{&launches};
  RecordingPause pause{&pauses};
  RecordingMessages messages{&told};
  InputTranslator translator{launcher, pause};
  FakeHidController* controller = nullptr;
  std::shared_ptr<FakeDeviceState> remote;
  std::optional<RemoteLink> link;
};

TEST_F(LinkWithoutWindows, AHeldButtonsReportAndItsPollTickTypeWithNoSettingsWindow) {
  ASSERT_EQ(MainForm1, nullptr) << "no settings window may exist for this test to mean anything";
  translator.Choices().motionSensorOn = true;
  link->Start();
  ASSERT_TRUE(link->Running()) << ::testing::PrintToString(told);
  link->Linked().StartLedClock();

  Receive({0x31, 0x00, 0x08, 130, 130 + 20});  // A held, the remote tilted forwards
  link->Linked().ProcessHeldButtons();
  // The recorder keeps repeated key-downs, so the pair shows up twice over the report and the
  // tick.
  EXPECT_THAT(strokes, ElementsAre("+CONTROL", "+UP", "+CONTROL", "+UP"));
  EXPECT_EQ(link->Linked().LastButtons, "0008");
  EXPECT_EQ(translator.State().LastDirection, 0);

  // Cleared so that the checks below see only the LED frame and the key-ups from Stop.
  strokes.clear();
  remote->writes.clear();
  link->Linked().LedClockTick();
  ASSERT_EQ(remote->writes.size(), 1u) << "the LED frame goes to the remote";
  EXPECT_EQ(remote->writes[0][0], 0x11);
  link->Stop();
  EXPECT_THAT(strokes, ::testing::UnorderedElementsAre("-UP", "-CONTROL"));
}

TEST_F(LinkWithoutWindows, TheStateIsStoredThroughStartStopAndWaiting) {
  EXPECT_EQ(link->State(), RemoteLink::LinkState::Idle);
  link->Start();
  EXPECT_EQ(link->State(), RemoteLink::LinkState::Linked);
  controller->Remove(remote);
  controller->Change();
  EXPECT_EQ(link->State(), RemoteLink::LinkState::Waiting) << "the remote went; reconnect is on";
  link->Stop();
  EXPECT_EQ(link->State(), RemoteLink::LinkState::Idle);
}

// The delay is 500 ms doubled per failure, so 2 failures give 2000; from 3 on there is none,
// however large the count.
TEST(RelinkBackOff, DoublesFromHalfASecondUntilTheUserIsTold) {
  const struct {
    int failures;
    std::optional<int> delayMs;
  } rows[] = {
      {0, 500}, {1, 1000}, {2, 2000}, {3, std::nullopt}, {4, std::nullopt}, {100, std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(RelinkDelayMs(row.failures), row.delayMs) << row.failures;
}
}  // namespace
