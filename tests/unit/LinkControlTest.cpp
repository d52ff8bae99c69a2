#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <atomic>
#include <cerrno>
#include <set>
#include <thread>

#include "fakes/Fakes.h"
#include "link/DevInThread.h"

namespace {
using ::testing::Contains;
using ::testing::ElementsAre;
using Strokes = std::vector<std::string>;

constexpr uint16_t kNintendo = 0x057E;
constexpr uint16_t kRemote = 0x0306;

class LinkControl : public ::testing::Test {
 protected:
  LinkControl() { forms.mainForm.installEventFilter(&closes); }

  std::shared_ptr<FakeDeviceState> AddRemote() { return forms.hid().Add(kNintendo, kRemote); }
  std::shared_ptr<FakeDeviceState> AddOther(uint16_t vendor = 0x046D, uint16_t product = 0xC52B) {
    return forms.hid().Add(vendor, product);
  }
  QStringList Lines() {
    QStringList lines;
    for (int i = 0; i < link().ListBox0->count(); ++i) lines << link().ListBox0->item(i)->text();
    return lines;
  }
  TWiiForm1& link() { return forms.link(); }
  // How many messages the user has been shown (not the notifications).
  long MessagesTold() {
    return std::count_if(forms.record.messages.begin(), forms.record.messages.end(),
                         [](const std::string& m) { return m.rfind("message: ", 0) == 0; });
  }

  RecordingForms forms;
  CloseCounter closes;
};

TEST_F(LinkControl, DeviceChangeListsEveryDeviceWithNothingSelected) {
  AddOther(0x046D, 0xC52B);
  AddRemote();
  AddOther(0x0A5C, 0x0003);
  forms.hid().Change();
  EXPECT_EQ(Lines(), (QStringList{"Vendor=046D Product=C52B", "Vendor=057E Product=0306",
                                  "Vendor=0A5C Product=0003"}));
  EXPECT_EQ(link().Devices().size(), 3u);
  EXPECT_EQ(link().ListBox0->currentRow(), -1);
}

// The settings window, which owns the link, says what to do next in the same message.
TEST_F(LinkControl, StartWithoutTheRemoteBeepsAndSaysItIsNotRegistered) {
  AddOther();
  forms.hid().Change();
  link().Button1Click();
  // Told once the start has run to its end, from the event loop.
  ASSERT_TRUE(SpinUntil([&] { return forms.record.messages.size() >= 2; }));
  ASSERT_EQ(forms.record.messages.size(), 2u);
  EXPECT_EQ(forms.record.messages[0], "beep");
  EXPECT_THAT(
      forms.record.messages[1],
      ::testing::StartsWith(
          "choose: Wiiリモコン(Nintendo RVL-CNT-01)がBluetoothデバイス登録されていません。\n\n"));
  EXPECT_EQ(link().Running(), 0);
  EXPECT_FALSE(link().Timer1->isActive());
  EXPECT_FALSE(link().Timer2->isActive());
  EXPECT_EQ(link().ReaderThread(), nullptr);
}

TEST_F(LinkControl, StartRunsTheLinkOnTheRemotesLineAndStopEndsIt) {
  AddOther();
  AddOther(0x1234, 0x5678);
  auto remote = AddRemote();
  forms.hid().Change();

  link().Button1Click();

  EXPECT_EQ(link().ListBox0->currentRow(), 2);
  EXPECT_EQ(link().InRepSizeEdit->text(), "21");
  EXPECT_EQ(link().OutRepSizeEdit->text(), "21");
  EXPECT_EQ(link().Running(), 1);
  EXPECT_TRUE(link().Timer1->isActive());
  EXPECT_TRUE(link().Timer2->isActive());
  EXPECT_EQ(link().Timer2->interval(), 100);
  EXPECT_NE(link().ReaderThread(), nullptr);
  EXPECT_EQ(remote->suppressed, 1);
  QCoreApplication::processEvents();  // the link tells the user from the event loop
  EXPECT_TRUE(forms.record.messages.empty());

  link().Button2Click();

  EXPECT_EQ(link().Running(), 0);
  EXPECT_FALSE(link().Timer1->isActive());
  EXPECT_FALSE(link().Timer2->isActive());
  EXPECT_EQ(link().ReaderThread(), nullptr);
  EXPECT_EQ(remote->suppressed, 0);
}

TEST_F(LinkControl, WithTwoRemoteLinesTheSearchStartsAtTheSecondLine) {
  struct Case {
    std::vector<bool> isRemote;
    int chosenRow;
  };
  for (const Case& c : {Case{{true, false, true}, 2}, Case{{true, true}, 1}, Case{{true}, 0},
                        Case{{false, true}, 1}}) {
    RecordingForms local;
    for (bool remote : c.isRemote) local.hid().Add(kNintendo, remote ? kRemote : 0x0330);
    local.hid().Change();
    local.link().Button1Click();
    EXPECT_EQ(local.link().ListBox0->currentRow(), c.chosenRow);
    local.link().Button2Click();
  }
}

TEST_F(LinkControl, OutputIntervalComesFromEdit0OrDefaultsTo100) {
  AddRemote();
  forms.hid().Change();
  for (const auto& [typed, kept, interval] : std::vector<std::tuple<QString, QString, int>>{
           {"0", "", 100}, {"-5", "", 100}, {"ab", "", 100}, {"250", "250", 250}}) {
    link().Edit0->setText(typed);
    EXPECT_EQ(link().Edit0->text(), kept) << typed.toStdString();
    link().Button1Click();
    EXPECT_EQ(link().Timer2->interval(), interval) << typed.toStdString();
    EXPECT_EQ(link().Edit0->text(), QString::number(interval));
    link().Button2Click();
  }
}

TEST_F(LinkControl, DeviceWithoutOutputReportsRunsWithoutThePeriodicReport) {
  auto remote = AddRemote();
  remote->caps = {22, 0};
  forms.hid().Change();
  link().Button1Click();
  EXPECT_EQ(link().OutRepSizeEdit->text(), "0");
  EXPECT_EQ(link().Running(), 1);
  EXPECT_FALSE(link().Timer2->isActive());
  link().Button2Click();
}

TEST_F(LinkControl, AnotherDeviceComingOrGoingLeavesTheLinkRunning) {
  auto remote = AddRemote();
  forms.hid().Change();
  link().Button1Click();
  TDevInThread* reader = link().ReaderThread();
  forms.Receive({0x30, 0x00, 0x08});  // A held
  link().Timer1Timer();
  auto keyboard = AddOther();
  forms.hid().Change();
  forms.hid().Remove(keyboard);
  forms.hid().Change();
  link().Timer1Timer();
  link().Timer2Timer();
  EXPECT_EQ(link().Running(), 1);
  EXPECT_EQ(link().ReaderThread(), reader);
  EXPECT_TRUE(link().Timer1->isActive());
  EXPECT_EQ(link().ListBox0->count(), 1);
  EXPECT_EQ(KeysLeftDown(forms.record.strokes), (std::set<std::string>{"CONTROL", "UP"}))
      << "a key went up while A was held";
  EXPECT_EQ(remote->writes.size(), 1u) << "the periodic report did not go on";
  link().Button2Click();
}

TEST_F(LinkControl, TheRemoteGoingAwayLiftsTheKeysAndWaitsForItsReturn) {
  auto remote = AddRemote();
  forms.hid().Change();
  link().Button1Click();
  forms.Receive({0x30, 0x00, 0x08});
  link().Timer1Timer();
  forms.hid().Remove(remote);
  forms.hid().Change();
  EXPECT_EQ(link().Running(), 0);
  EXPECT_EQ(link().State(), TWiiForm1::LinkState::Waiting);
  EXPECT_THAT(KeysLeftDown(forms.record.strokes), ::testing::IsEmpty());
  EXPECT_THAT(forms.record.messages, ::testing::ElementsAre("notify: Wiiリモコンが切断されました"));
  EXPECT_FALSE(link().Timer1->isActive());

  auto back = AddRemote();
  forms.hid().Change();
  EXPECT_EQ(link().State(), TWiiForm1::LinkState::Linked);
  back->QueueReport({0x30, 0x00, 0x08});
  ASSERT_TRUE(SpinUntil([&] { return link().LastButtons == "0008"; }));
  forms.TakeStrokes();
  link().Timer1Timer();
  EXPECT_EQ(forms.TakeStrokes(), (Strokes{"+CONTROL", "+UP"}));
  link().Button2Click();
  EXPECT_EQ(link().State(), TWiiForm1::LinkState::Idle);
}

TEST_F(LinkControl, WithoutReconnectingTheRemoteGoingAwayStopsTheLink) {
  auto remote = AddRemote();
  forms.hid().Change();
  link().SetAutoReconnect(false);
  link().Button1Click();
  forms.hid().Remove(remote);
  forms.hid().Change();
  AddRemote();
  forms.hid().Change();
  EXPECT_EQ(link().State(), TWiiForm1::LinkState::Idle);
}

TEST_F(LinkControl, AWiiRemotePlusLinksWhenNoWiiRemoteIsListed) {
  AddOther(0x057E, 0x0330);
  forms.hid().Change();
  link().Button1Click();
  EXPECT_EQ(link().Running(), 1);
  link().Button2Click();
  AddRemote();
  forms.hid().Change();
  link().Button1Click();
  EXPECT_EQ(Lines().at(link().ListBox0->currentRow()), "Vendor=057E Product=0306");
  link().Button2Click();
}

// The user is told the node and the reason in the window's language, never the system's English
// inside a Japanese sentence; only a refused permission gets the advice about the udev rules,
// which would send anybody else looking in the wrong place.
TEST(LinkOpenFailure, IsToldWithItsCauseAndTheLinkDoesNotStart) {
  const struct {
    int code;
    const char* told;
  } rows[] = {
      {EACCES,
       "message: /dev/fake0 を開けません: 権限がありません。"
       "パッケージのudevルールを入れてから、ログインし直してください。"},
      {EPERM,
       "message: /dev/fake0 を開けません: この操作は許可されていません。"
       "パッケージのudevルールを入れてから、ログインし直してください。"},
      {ENODEV, "message: /dev/fake0 を開けません: 装置がつながっていません。"},
      {ENXIO, "message: /dev/fake0 を開けません: (No such device or address)。"},
  };
  for (const auto& row : rows) {
    RecordingForms forms;
    auto remote = forms.hid().Add(kNintendo, kRemote);
    remote->openError = ErrnoError("open", "/dev/fake0", row.code);
    forms.hid().Change();
    forms.link().Button1Click();
    EXPECT_EQ(forms.link().Running(), 0) << row.told;
    ASSERT_TRUE(SpinUntil([&] { return !forms.record.messages.empty(); })) << row.told;
    EXPECT_THAT(forms.record.messages, ElementsAre(row.told));
  }
}

// A relink is nobody's request: whatever makes it fail counts as a failed attempt, and the
// program stays.
TEST_F(LinkControl, ARelinkThatThrowsCountsAsAFailureAndNeverClosesTheProgram) {
  auto remote = AddRemote();
  forms.hid().Change();
  link().Button1Click();
  forms.hid().Remove(remote);
  forms.hid().Change();
  ASSERT_EQ(link().State(), TWiiForm1::LinkState::Waiting);

  AddRemote()->checkOutFails = true;  // back, but its line cannot be checked out
  forms.hid().Change();
  EXPECT_EQ(closes.closes, 0) << "an automatic relink ended the program";
  EXPECT_EQ(link().State(), TWiiForm1::LinkState::Relinking);
  // The third failure in a row is told in the user's words.
  ASSERT_TRUE(SpinUntil([&] { return MessagesTold() > 0; }, 10000));
  EXPECT_THAT(
      forms.record.messages,
      Contains("message: Wiiリモコンにつなげません: 一覧で選んだ行の装置を開けませんでした"));
  EXPECT_EQ(MessagesTold(), 1);
  EXPECT_EQ(closes.closes, 0);
  link().Button2Click();
}

TEST_F(LinkControl, ReadsThatKeepFailingRelinkAndAreToldOnceAfterThreeFailures) {
  auto remote = AddRemote();
  forms.hid().Change();
  link().Button1Click();
  forms.Receive({0x30, 0x00, 0x08});
  link().Timer1Timer();
  {
    std::lock_guard lock(remote->mutex);
    remote->readCannotStart = true;  // the node stays listed, but nothing can be read
    remote->readError = ErrnoError("read", "/dev/fake0", EIO);
  }
  remote->FailPendingRead();
  ASSERT_TRUE(SpinUntil([&] { return link().State() != TWiiForm1::LinkState::Linked; }));
  EXPECT_THAT(KeysLeftDown(forms.record.strokes), ::testing::IsEmpty());
  // Relinks follow with a growing pause; each fails at once.
  ASSERT_TRUE(SpinUntil([&] { return MessagesTold() > 0; }, 10000));
  SpinUntil([] { return false; }, 500);
  EXPECT_EQ(MessagesTold(), 1);
  EXPECT_THAT(forms.record.messages,
              Contains("message: Wiiリモコンから読み取れません: 装置との読み書きに失敗しました"))
      << "the read's own error, not a guess about the udev rules";
  EXPECT_EQ(remote->reopens, 4) << "the first link and three relinks";
  link().Button2Click();
}

TEST_F(LinkControl, SecondStartKeepsTheOneReaderAndStopWhileIdleDoesNothing) {
  link().Button2Click();
  AddRemote();
  forms.hid().Change();
  link().Button1Click();
  TDevInThread* reader = link().ReaderThread();
  link().Button1Click();
  EXPECT_EQ(link().ReaderThread(), reader);
  link().Button2Click();
  link().Button2Click();
  EXPECT_EQ(link().Running(), 0);
}

TEST_F(LinkControl, StartOnALineWhoseCheckOutFailedClosesTheSettingsWindow) {
  AddRemote()->checkOutFails = true;
  forms.hid().Change();
  link().Button1Click();
  EXPECT_EQ(closes.closes, 1);
  EXPECT_EQ(link().Running(), 0);
}

TEST_F(LinkControl, StartWithoutAWayToTypeSaysWhyAndDoesNotStart) {
  PlatformRecord record;
  PlatformServices services = MakeRecordingServices(record);
  services.createKeyStrokeSink = [] {
    return KeyStrokeSinkResult{nullptr, "cannot open /dev/uinput"};
  };
  Program formProgram(std::move(services));
  TMainForm1 form(formProgram);
  MainForm1 = &form;
  form.LinkWindow();  // watches the device list from here on
  record.hid->Add(kNintendo, kRemote);
  record.hid->Change();
  WiiForm1->Button1Click();
  ASSERT_TRUE(SpinUntil([&] { return !record.messages.empty(); }));
  EXPECT_THAT(record.messages, ElementsAre("error: cannot open /dev/uinput"));
  EXPECT_EQ(WiiForm1->Running(), 0);
}

TEST_F(LinkControl, ReportsFromTheRemoteBecomeKeysThroughThePoll) {
  auto remote = AddRemote();
  forms.hid().Change();
  link().Button1Click();
  remote->QueueReport({0x30, 0x00, 0x08});  // A
  ASSERT_TRUE(SpinUntil([&] { return link().LastButtons == "0008"; }));
  forms.TakeStrokes();
  link().Timer1Timer();
  EXPECT_EQ(forms.TakeStrokes(), (Strokes{"+CONTROL", "+UP"}));
  link().Button2Click();
}

TEST_F(LinkControl, StopLiftsTheKeysThatAreStillHeldAndForgetsTheTilts) {
  AddRemote();
  forms.hid().Change();
  forms.mainForm.ComboBox0->setCurrentIndex(1);
  link().Button1Click();
  forms.Receive({0x30, 0x08, 0x00});
  link().Timer1Timer();
  forms.Receive({0x31, 0x00, 0x00, 130, 130 + 20});
  forms.TakeStrokes();

  link().Button2Click();

  EXPECT_THAT(forms.TakeStrokes(), ::testing::UnorderedElementsAre("-UP", "-CONTROL"));
  EXPECT_FALSE(forms.mainForm.Translator().State().AnyTiltHeld());

  // The next link, motion sensor off: A pressed and let go leaves nothing down, since no stale
  // tilt flag holds back the release.
  forms.mainForm.ComboBox0->setCurrentIndex(0);
  link().Button1Click();
  forms.Receive({0x30, 0x00, 0x08});
  link().Timer1Timer();
  forms.Receive({0x30, 0x00, 0x00});
  link().Timer1Timer();
  EXPECT_THAT(KeysLeftDown(forms.record.strokes), ::testing::IsEmpty());
  link().Button2Click();
}

TEST_F(LinkControl, StartDropsWhatTheRemoteSentBefore) {
  auto remote = AddRemote();
  forms.hid().Change();
  link().Button1Click();
  forms.Receive({0x30, 0x00, 0x08});  // A held as the link stops
  link().Button2Click();
  remote->QueueReport({0x30, 0x00, 0x80});  // Home, while nobody reads
  forms.TakeStrokes();

  link().Button1Click();
  EXPECT_EQ(link().LastButtons, "");
  link().Timer1Timer();
  EXPECT_TRUE(forms.TakeStrokes().empty()) << "the poll pressed a button from before the start";
  remote->QueueReport({0x30, 0x00, 0x00});
  ASSERT_TRUE(SpinUntil([&] { return link().LastButtons == "0000"; }));
  EXPECT_TRUE(forms.record.launches.empty()) << "a Home press from before the start launched";
  link().Button2Click();
}

TEST_F(LinkControl, RemoteGoneWithTheMotionSensorOnKeepsTheProgramRunning) {
  auto remote = AddRemote();
  forms.hid().Change();
  link().Button1Click();
  link().Timer0->start();
  forms.hid().Remove(remote);
  forms.hid().Change();
  link().Timer0Timer();
  link().Timer2Timer();
  link().SetLeds("1001");
  EXPECT_EQ(closes.closes, 0);
  EXPECT_TRUE(remote->writes.empty());
  EXPECT_TRUE(link().Timer0->isActive());
}

TEST(LinkLifetime, DestroyingTheWindowsWhileLinkedStopsTheLinkFirst) {
  std::shared_ptr<FakeDeviceState> remote;
  {
    RecordingForms forms;
    remote = forms.hid().Add(kNintendo, kRemote);
    forms.hid().Change();
    forms.link().Button1Click();
    remote->QueueReport({0x30, 0x08, 0x00});
    ASSERT_EQ(remote->suppressed, 1);
    // Leaving the scope destroys both windows with the reader still running.
  }
  EXPECT_EQ(remote->suppressed, 0);
  EXPECT_EQ(WiiForm1, nullptr);
}

TEST_F(LinkControl, ThousandStartsAndStopsWhileReportsFlow) {
  auto remote = AddRemote();
  forms.hid().Change();
  std::atomic<bool> feeding{true};
  std::thread feeder([&] {
    for (uint8_t i = 0; feeding; ++i) {
      remote->QueueReport({0x30, 0x00, static_cast<uint8_t>(i & 0x0C)});
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  for (int cycle = 0; cycle < 1000; ++cycle) {
    link().Button1Click();
    QCoreApplication::processEvents();
    link().Timer1Timer();
    link().Button2Click();
    ASSERT_EQ(link().ReaderThread(), nullptr);
    ASSERT_THAT(KeysLeftDown(forms.record.strokes), ::testing::IsEmpty()) << "cycle " << cycle;
  }
  feeding = false;
  feeder.join();
  EXPECT_EQ(link().Running(), 0);
}
}  // namespace

// A launcher that runs a nested event loop, as a desktop's file opener may, and lets the test act
// while it spins. (It spins by hand: a QEventLoop would return at once after an earlier test's
// close asked the application to quit.)
class SpinningLauncher final : public ProgramLauncher {
 public:
  explicit SpinningLauncher(std::function<void()> whileSpinning)
      : whileSpinning_(std::move(whileSpinning)) {}
  void Launch(const std::string&) override {
    bool done = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
          whileSpinning_();
          done = true;
        },
        Qt::QueuedConnection);
    SpinUntil([&] { return done; });
  }
  void OpenAddress(const std::string&) override {}

 private:
  std::function<void()> whileSpinning_;
};

TEST(LinkNestedStop, DeviceChangeDuringAHandlersEventLoopStopsWithoutWaitingForItself) {
  PlatformRecord record;
  PlatformServices services = MakeRecordingServices(record);
  uint8_t runningAfterStop = 1;
  bool readerGoneDuringHandOver = false;
  QPointer<TDevInThread> reader;
  std::shared_ptr<FakeDeviceState> remote;
  services.launcher = std::make_unique<SpinningLauncher>([&] {
    record.hid->Remove(remote);  // the remote goes while Home's launch is in progress
    record.hid->Change();
    runningAfterStop = WiiForm1->Running();
    readerGoneDuringHandOver = reader.isNull();
  });
  Program formProgram(std::move(services));
  TMainForm1 form(formProgram);
  MainForm1 = &form;
  form.LinkWindow().OpenKeyStrokeSink();
  remote = record.hid->Add(kNintendo, kRemote);
  record.hid->Change();
  WiiForm1->Button1Click();
  ASSERT_EQ(WiiForm1->Running(), 1);
  reader = WiiForm1->ReaderThread();

  remote->QueueReport({0x30, 0x00, 0x80});  // Home
  ASSERT_TRUE(SpinUntil([&] { return runningAfterStop == 0; }))
      << "the stop inside the hand-over did not return";
  EXPECT_FALSE(readerGoneDuringHandOver) << "the reader went while its hand-over still ran";
  EXPECT_EQ(WiiForm1->ReaderThread(), nullptr);
  EXPECT_TRUE(SpinUntil([&] { return reader.isNull(); }))
      << "the reader did not end after the hand-over returned";
}

TEST(LinkDriverKeys, AnInputDeviceMadeWhileLinkedIsHeldBackToo) {
  RecordingForms forms;
  auto remote = forms.hid().Add(kNintendo, kRemote);
  forms.hid().Change();
  forms.link().Button1Click();
  {
    std::lock_guard lock(remote->mutex);
    remote->suppressed = 0;  // as if the driver's key device had come after the grab
  }
  forms.hid().InputDeviceAdded();
  EXPECT_EQ(remote->suppressed, 1);
  forms.link().Button2Click();
  EXPECT_EQ(remote->suppressed, 0);
  forms.hid().InputDeviceAdded();  // nothing is held back while stopped
  EXPECT_EQ(remote->suppressed, 0);
}

// A grab let go for a held key and refused when it is taken back (another program holds the
// node) is told as a refusal at the start is: once, after the event that found it, and never
// again however often it is refused.
TEST(LinkDriverKeys, ARefusedRetakeIsToldOnceAfterTheEventThatFoundIt) {
  RecordingForms forms;
  auto remote = forms.hid().Add(kNintendo, kRemote);
  forms.hid().Change();
  forms.link().Button1Click();
  std::function<void(const std::string&)> refused;
  {
    std::lock_guard lock(remote->mutex);
    refused = remote->driverKeysRefused;
  }
  ASSERT_TRUE(refused) << "the link is never told of a refused retake";
  const std::string busy = R"(EVIOCGRAB("/dev/input/event7"): Device or resource busy)";
  refused(busy);
  EXPECT_THAT(forms.record.messages, ::testing::IsEmpty()) << "told inside the event";
  ASSERT_TRUE(SpinUntil([&] { return !forms.record.messages.empty(); }));

  refused(busy);
  remote->driverKeysRefusal = busy;  // and refused again at the next input device
  forms.hid().InputDeviceAdded();
  SpinUntil([] { return false; }, 50);
  EXPECT_THAT(forms.record.messages, ElementsAre("message: " + busy));

  forms.link().Button2Click();
  std::lock_guard lock(remote->mutex);
  EXPECT_FALSE(remote->driverKeysRefused) << "a stopped link is still told";
}
