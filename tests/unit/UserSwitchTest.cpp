#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fakes/Fakes.h"

namespace {
using ::testing::IsEmpty;

constexpr uint16_t kNintendo = 0x057E;
constexpr uint16_t kRemote = 0x0306;

// Another user's session comes to the front and goes again, as logind tells it.
class UserSwitch : public ::testing::Test {
 protected:
  TWiiForm1& link() { return forms.link(); }
  FakeSessionActivity& session() { return *forms.record.session; }
  bool HasKeyboard() { return forms.mainForm.Translator().Keys().HasSink(); }

  RecordingForms forms;
};

TEST_F(UserSwitch, ALinkStopsForTheOtherSessionAndLinksAgainWhenItIsBack) {
  auto remote = forms.hid().Add(kNintendo, kRemote);
  forms.hid().Change();
  link().Button1Click();
  forms.Receive({0x30, 0x00, 0x08});  // A held
  link().Timer1Timer();
  ASSERT_EQ(remote->suppressed, 1);

  session().Switch(false);
  EXPECT_EQ(link().Running(), 0);
  EXPECT_EQ(link().ReaderThread(), nullptr) << "the node is closed";
  EXPECT_THAT(KeysLeftDown(forms.record.strokes), IsEmpty());
  EXPECT_EQ(remote->suppressed, 0) << "the driver's keys are the other session's again";
  EXPECT_FALSE(HasKeyboard()) << "no virtual keyboard stays to type into the other session";
  EXPECT_EQ(link().State(), TWiiForm1::LinkState::Waiting);

  session().Switch(true);
  EXPECT_EQ(link().Running(), 1);
  EXPECT_TRUE(HasKeyboard());
  EXPECT_EQ(remote->reopens, 2) << "the first link and the one after the switch back";
  link().Button2Click();
}

// One pressed just before the switch: its report waits for the main thread, and the stop's wait
// would serve it while our keyboard is still there, typing into the session now in front.
TEST_F(UserSwitch, AReportWaitingForItsHandOverIsNotTypedOnceTheSessionLeft) {
  auto remote = forms.hid().Add(kNintendo, kRemote);
  forms.hid().Change();
  link().Button1Click();
  ASSERT_EQ(link().Running(), 1);
  std::atomic<bool> read{false};
  {
    std::lock_guard lock(remote->mutex);
    remote->onReadCompleted = [&] { read = true; };
  }
  remote->QueueReport({0x30, 0x00, 0x02});  // One
  // No event loop runs from here on: the report stays waiting for its hand-over.
  while (!read) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  forms.TakeStrokes();

  session().Switch(false);
  EXPECT_THAT(forms.TakeStrokes(), IsEmpty()) << "typed into the other user's session";
  EXPECT_THAT(forms.record.pauses, IsEmpty()) << "the main thread paused for it";
  EXPECT_EQ(link().ReaderThread(), nullptr);

  // Back in front, the remote's next press is typed again.
  session().Switch(true);
  ASSERT_EQ(link().Running(), 1);
  remote->QueueReport({0x30, 0x00, 0x02});
  EXPECT_TRUE(SpinUntil([&] { return !forms.record.strokes.empty(); }));
  EXPECT_EQ(forms.TakeStrokes(), (std::vector<std::string>{"+F11", "-F11"}));
  link().Button2Click();
}

TEST_F(UserSwitch, AWaitingLinkLinksNothingWhileTheOtherSessionIsInFront) {
  ASSERT_EQ(link().StartWaiting(), "");
  session().Switch(false);
  auto remote = forms.hid().Add(kNintendo, kRemote);
  forms.hid().Change();
  EXPECT_EQ(link().Running(), 0);
  EXPECT_EQ(remote->reopens, 0);
  EXPECT_EQ(link().State(), TWiiForm1::LinkState::Waiting);

  session().Switch(true);
  EXPECT_EQ(link().Running(), 1);
  link().Button2Click();
}

TEST_F(UserSwitch, AStoppedLinkStaysStoppedWhenTheSessionIsBack) {
  forms.hid().Add(kNintendo, kRemote);
  forms.hid().Change();
  session().Switch(false);
  session().Switch(true);
  EXPECT_EQ(link().State(), TWiiForm1::LinkState::Idle);
}

// Started with the desktop while another user's session is in front: nothing links, and no
// virtual keyboard is made, until this session comes to the front.
TEST(UserSwitchAtStart, ASessionInactiveAtStartLinksNothingUntilItIsActive) {
  PlatformRecord record;
  PlatformServices services = MakeRecordingServices(record);
  record.session->Switch(false);
  bool keyboardMade = false;
  services.createKeyStrokeSink = [&] {
    keyboardMade = true;
    return KeyStrokeSinkResult{std::make_unique<RecordingKeyStrokeSink>(&record.strokes), {}};
  };
  Program formProgram(std::move(services));
  TMainForm1 form(formProgram);
  MainForm1 = &form;
  auto remote = record.hid->Add(kNintendo, kRemote);
  EXPECT_EQ(form.LinkWindow().StartWaiting(), "");
  record.hid->Change();
  EXPECT_EQ(form.LinkWindow().Running(), 0);
  EXPECT_FALSE(keyboardMade);

  record.session->Switch(true);
  EXPECT_EQ(form.LinkWindow().Running(), 1);
  EXPECT_TRUE(keyboardMade);
  form.LinkWindow().Button2Click();
}

// The program as it stands before the session manager's first answer is in, with a remote
// listed.
struct BeforeTheAnswer {
  PlatformRecord record;
  std::unique_ptr<Program> formProgram;  // outlives the window
  std::unique_ptr<TMainForm1> form;
  std::shared_ptr<FakeDeviceState> remote;

  BeforeTheAnswer() {
    PlatformServices services = MakeRecordingServices(record);
    record.session->AwaitAnswer();
    formProgram = std::make_unique<Program>(std::move(services));
    form = std::make_unique<TMainForm1>(*formProgram);
    MainForm1 = form.get();
    remote = record.hid->Add(kNintendo, kRemote);
    record.hid->Change();
  }
  ~BeforeTheAnswer() { MainForm1 = nullptr; }
  TWiiForm1& link() { return form->LinkWindow(); }
};

// A start at login comes before the session manager's first answer, which may say that another
// user's session is in front: until it is in, the remote is not opened.
TEST(UserSwitchAtStart, NothingLinksBeforeTheSessionManagerHasAnswered) {
  for (const bool activeAnswer : {true, false}) {
    SCOPED_TRACE(activeAnswer ? "the answer is: in front" : "the answer is: another session");
    BeforeTheAnswer bed;
    TWiiForm1& link = bed.link();
    EXPECT_EQ(link.StartWaiting(), "");
    EXPECT_EQ(link.Running(), 0);
    EXPECT_EQ(bed.remote->reopens, 0) << "the remote was opened on a guess";
    EXPECT_EQ(bed.remote->suppressed, 0);
    EXPECT_EQ(link.State(), TWiiForm1::LinkState::Waiting);

    bed.record.session->Answer(activeAnswer);
    EXPECT_EQ(link.Running(), activeAnswer ? 1 : 0);
    EXPECT_EQ(bed.remote->reopens, activeAnswer ? 1 : 0);
    EXPECT_EQ(bed.form->Translator().Keys().HasSink(), activeAnswer);
    EXPECT_EQ(link.State(),
              activeAnswer ? TWiiForm1::LinkState::Linked : TWiiForm1::LinkState::Waiting);
    link.Button2Click();
  }
}

// The user's own start comes from the session in front: it links at once, answer or not.
TEST(UserSwitchAtStart, TheUsersOwnStartDoesNotWaitForTheAnswer) {
  BeforeTheAnswer bed;
  bed.form->Button1Click();
  EXPECT_EQ(bed.link().Running(), 1);
  EXPECT_TRUE(bed.form->TrayIconVisible());
  bed.record.session->Answer(true);
  EXPECT_EQ(bed.link().Running(), 1);
  bed.link().Button2Click();
}
}  // namespace
