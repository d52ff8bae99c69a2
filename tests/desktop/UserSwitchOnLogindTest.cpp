// A user switch as logind tells it: the real session backend on python3-dbusmock's logind, the
// link on the fake HID layer. Another user's session in front means no link, no grab and no
// virtual keyboard; this session back in front links again what was linked or waiting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MockLogind.h"
#include "fakes/Fakes.h"
#include "platform/linux/LogindSession.h"

namespace {
using ::testing::IsEmpty;

constexpr uint16_t kNintendo = 0x057E;
constexpr uint16_t kRemote = 0x0306;

// Both windows on the recording services, with the session logind tells in place of the fake.
struct FormsOnLogind {
  FormsOnLogind(MockLogind& mock, const QString& connection) {
    PlatformServices services = MakeRecordingServices(record);
    auto logind =
        std::make_unique<LogindSession>([&mock, connection] { return mock.Connect(connection); });
    session = logind.get();
    services.createSession = [logind = std::make_shared<std::unique_ptr<SessionActivity>>(
                                  std::move(logind))] { return std::move(*logind); };
    services.createKeyStrokeSink = [this] {
      ++keyboardsMade;
      return KeyStrokeSinkResult{std::make_unique<RecordingKeyStrokeSink>(&record.strokes), {}};
    };
    formProgram = std::make_unique<Program>(std::move(services));
    form = std::make_unique<TMainForm1>(*formProgram);
    MainForm1 = form.get();
  }
  ~FormsOnLogind() { MainForm1 = nullptr; }

  TWiiForm1& link() { return form->LinkWindow(); }
  bool HasKeyboard() { return form->Translator().Keys().HasSink(); }
  void Receive(std::initializer_list<uint8_t> bytes) {
    InputReportBuffer input;
    std::copy(bytes.begin(), bytes.end(), input.Report.begin());
    input.ReportLength = static_cast<uint32_t>(bytes.size());
    link().HandleInputReport(input);
  }

  PlatformRecord record;
  LogindSession* session = nullptr;  // owned by the link
  int keyboardsMade = 0;
  std::unique_ptr<Program> formProgram;  // outlives the window
  std::unique_ptr<TMainForm1> form;
};

TEST(UserSwitchOnLogind, NothingLinksWhileAnotherSessionIsInFrontAndTheLinkComesBackWithIt) {
  if (const std::string missing = MockLogind::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  struct Row {
    const char* what;
    bool activeAtStart;
    bool linkedBeforeSwitch;     // linked, with A held; else waiting, and the remote comes later
    int keyboardsMadeWhileAway;  // made before the switch, while this session was in front
  };
  const Row rows[] = {
      {"linked -> inactive -> active", true, true, 1},
      {"waiting -> inactive, a remote arrives -> active", true, false, 1},
      {"inactive at start, a remote arrives -> active", false, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MockLogind mock;
    ASSERT_TRUE(mock.StartLogind(row.activeAtStart));
    FormsOnLogind forms(mock, QStringLiteral("user-switch-link"));
    ASSERT_TRUE(SpinUntil([&] { return forms.session->Answered(); }))
        << "logind's answer never came";
    std::shared_ptr<FakeDeviceState> remote;
    if (row.linkedBeforeSwitch) {
      remote = forms.record.hid->Add(kNintendo, kRemote);
      forms.record.hid->Change();
      forms.link().Button1Click();
      ASSERT_EQ(forms.link().Running(), 1);
      forms.Receive({0x30, 0x00, 0x08});  // A held
      forms.link().Timer1Timer();
      ASSERT_THAT(KeysLeftDown(forms.record.strokes), ::testing::Not(IsEmpty()));
      ASSERT_EQ(remote->suppressed, 1);
    } else {
      ASSERT_EQ(forms.link().StartWaiting(), "");
    }
    if (row.activeAtStart) {
      mock.ChangeActive(MockLogind::kSessionPath, false);
      ASSERT_TRUE(SpinUntil([&] { return !forms.session->Active(); }))
          << "the switch away never reached the session";
    }
    if (!row.linkedBeforeSwitch) {
      remote = forms.record.hid->Add(kNintendo, kRemote);
      forms.record.hid->Change();
    }

    EXPECT_EQ(forms.link().Running(), 0) << "linked while another session is in front";
    EXPECT_EQ(forms.link().ReaderThread(), nullptr) << "the node is still open";
    EXPECT_THAT(KeysLeftDown(forms.record.strokes), IsEmpty()) << "a key stays down";
    EXPECT_EQ(remote->suppressed, 0) << "the driver's keys are still grabbed";
    EXPECT_FALSE(forms.HasKeyboard()) << "a virtual keyboard stays for the other session";
    EXPECT_EQ(forms.keyboardsMade, row.keyboardsMadeWhileAway);
    EXPECT_EQ(remote->reopens, row.linkedBeforeSwitch ? 1 : 0);
    EXPECT_EQ(forms.link().State(), TWiiForm1::LinkState::Waiting);

    mock.ChangeActive(MockLogind::kSessionPath, true);
    EXPECT_TRUE(SpinUntil([&] { return forms.link().Running() == 1; }))
        << "no link once this session is back in front";
    EXPECT_TRUE(forms.HasKeyboard());
    EXPECT_EQ(forms.keyboardsMade, row.keyboardsMadeWhileAway + 1);
    EXPECT_EQ(remote->reopens, row.linkedBeforeSwitch ? 2 : 1);
    EXPECT_EQ(remote->suppressed, 1);
    forms.link().Button2Click();
  }
}
}  // namespace
