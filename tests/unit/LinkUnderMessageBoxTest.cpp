// The link while the user reads a message box. A box runs its own event loop, so whatever that
// loop serves (a device change, a session switch, a stop) may reach the link while the box is up.
// The message seam here serves such an event from inside its box, as a real box's loop would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <utility>

#include "fakes/Fakes.h"
#include "link/DevInThread.h"
#include "link/RemoteLink.h"

namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using State = RemoteLink::LinkState;

// Records what the user is told; the first box shown runs `whileShown` before it returns.
class BoxMessages final : public UserMessages {
 public:
  void Beep() override { told.push_back("beep"); }
  void ShowMessage(const std::string& text) override { Box("message: " + text); }
  void ShowError(const std::string& text) override { Box("error: " + text); }
  bool AskYesNo(const std::string& text) override {
    Box("ask: " + text);
    return false;
  }
  int Choose(const std::string& text, const std::vector<std::string>& choices) override {
    Box("choose: " + text);
    return static_cast<int>(choices.size()) - 1;
  }
  void Notify(const std::string& text) override { told.push_back("notify: " + text); }

  std::vector<std::string> told;
  std::function<void()> whileShown;

 private:
  void Box(std::string line) {
    told.push_back(std::move(line));
    if (auto event = std::exchange(whileShown, nullptr)) event();
  }
};

// The link alone on a fake remote, a fake session and the box-running messages.
struct LinkUnderABox {
  LinkUnderABox() {
    auto hid = std::make_unique<FakeHidController>();
    controller = hid.get();
    remote = controller->Add(0x057E, 0x0306);
    auto activity = std::make_unique<FakeSessionActivity>();
    session = activity.get();
    const auto recordingKeys = [this] {
      return KeyStrokeSinkResult{std::make_unique<RecordingKeyStrokeSink>(&strokes), {}};
    };
    link.emplace(
        LinkServices{std::move(hid), recordingKeys, messages, translator, std::move(activity)});
    QObject::connect(&*link, &RemoteLink::RemoteLost, [this] { ++lost; });
    controller->Change();
  }
  ~LinkUnderABox() { link.reset(); }

  bool BoxShown() const { return !messages.told.empty(); }
  // Waits until the reader of the link just made has ended by itself and the link has dealt
  // with that.
  bool LinkEnded() {
    return SpinUntil([&] { return link->State() != State::Linked; });
  }

  std::vector<std::string> strokes;
  std::vector<std::string> launches;
  std::vector<int> pauses;
  RecordingLauncher launcher{&launches};
  RecordingPause pause{&pauses};
  BoxMessages messages;
  InputTranslator translator{launcher, pause};
  FakeHidController* controller = nullptr;
  FakeSessionActivity* session = nullptr;
  std::shared_ptr<FakeDeviceState> remote;
  int lost = 0;
  std::optional<RemoteLink> link;
};

// A remote that drops right after connecting (low battery, not trusted) ends three links in a
// row before any report; its removal comes from udev a moment later, while the user reads why.
TEST(LinkUnderAMessageBox, TheRemotesRemovalInsideTheThirdFailedLinksBoxLosesItOnce) {
  LinkUnderABox bed;
  {
    std::lock_guard lock(bed.remote->mutex);
    bed.remote->readCannotStart = true;  // every link's reader ends at once, with no report
    bed.remote->readError = ErrnoError("read", "/dev/fake0", EIO);
  }
  bed.messages.whileShown = [&] {
    bed.controller->Remove(bed.remote);
    bed.controller->Change();
  };
  bed.link->Start();
  ASSERT_EQ(bed.link->State(), State::Linked);
  ASSERT_TRUE(bed.LinkEnded());
  // Each device change while a relink is due links again at once.
  for (int link = 2; link <= 3; ++link) {
    ASSERT_EQ(bed.link->State(), State::Relinking) << "link " << link;
    bed.controller->Change();
    ASSERT_TRUE(bed.LinkEnded()) << "link " << link;
  }
  ASSERT_TRUE(SpinUntil([&] { return bed.BoxShown() && !bed.messages.whileShown; }));
  SpinUntil([] { return false; }, 100);

  EXPECT_THAT(
      bed.messages.told,
      ElementsAre("message: Wiiリモコンから読み取れません: 装置との読み書きに失敗しました"));
  EXPECT_EQ(bed.lost, 3) << "one loss per link";
  EXPECT_EQ(bed.link->State(), State::Waiting);
  EXPECT_EQ(bed.link->Linked().ReaderThread, nullptr);
  bed.link->Stop();
  EXPECT_EQ(bed.link->State(), State::Idle);
}

// The grab of the driver's keys is refused at the start (another program's grab, or no
// permission), and while the user reads why, the link is stopped: by the user, by a switch to
// another user's session, or by the remote switching off.
TEST(LinkUnderAMessageBox, AStopInsideTheRefusedGrabsBoxLeavesNothingOfTheLinkBehind) {
  const struct {
    const char* stop;
    std::function<void(LinkUnderABox&)> inTheBox;
    State after;
  } rows[] = {
      {"Stop", [](LinkUnderABox& bed) { bed.link->Stop(); }, State::Idle},
      {"another session in front", [](LinkUnderABox& bed) { bed.session->Switch(false); },
       State::Waiting},
      {"the remote gone",
       [](LinkUnderABox& bed) {
         bed.controller->Remove(bed.remote);
         bed.controller->Change();
       },
       State::Waiting},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stop);
    LinkUnderABox bed;
    bed.remote->driverKeysRefusal = "EVIOCGRAB(\"/dev/input/event7\"): Device or resource busy";
    bed.remote->battery = 70;
    bed.messages.whileShown = [&] { row.inTheBox(bed); };
    bed.link->Start();
    ASSERT_TRUE(SpinUntil([&] { return bed.BoxShown() && !bed.messages.whileShown; }));
    SpinUntil([] { return false; }, 100);  // a battery reading would be back by now

    EXPECT_THAT(bed.messages.told,
                ElementsAre("message: EVIOCGRAB(\"/dev/input/event7\"): Device or resource busy"));
    EXPECT_EQ(bed.link->State(), row.after);
    EXPECT_EQ(bed.link->Linked().ReaderThread, nullptr);
    EXPECT_EQ(bed.remote->suppressed, 0) << "the driver's keys stay held back";
    EXPECT_EQ(bed.link->Linked().BatteryPercent, std::nullopt) << "a stopped link read the battery";
    bed.link->Stop();
  }
}

// The third relink in a row fails (the node cannot be opened yet) and is told; inside its box the
// node becomes openable and a device change links the remote. That link is the one running, and
// a stop ends it.
TEST(LinkUnderAMessageBox, ALinkMadeInsideTheThirdFailedRelinksBoxRunsAndStopEndsIt) {
  LinkUnderABox bed;
  bed.remote->openError = ErrnoError("open", "/dev/fake0", ENODEV);
  bed.messages.whileShown = [&] {
    bed.remote->openError.reset();
    bed.controller->Change();
  };
  ASSERT_EQ(bed.link->StartWaiting(), "");
  ASSERT_EQ(bed.link->State(), State::Relinking) << "the first relink failed";
  bed.controller->Change();
  ASSERT_EQ(bed.link->State(), State::Relinking) << "the second relink failed";
  bed.controller->Change();  // the third
  ASSERT_TRUE(SpinUntil([&] { return bed.BoxShown() && !bed.messages.whileShown; }));

  EXPECT_THAT(bed.messages.told,
              ElementsAre("message: /dev/fake0 を開けません: 装置がつながっていません。"));
  EXPECT_EQ(bed.link->State(), State::Linked);
  EXPECT_TRUE(bed.link->Running());
  TDevInThread* const reader = bed.link->Linked().ReaderThread;
  bed.controller->Change();  // another device comes
  EXPECT_EQ(bed.link->Linked().ReaderThread, reader) << "a second reader started over the first";
  bed.remote->QueueReport({0x30, 0x00, 0x08});  // A held
  ASSERT_TRUE(SpinUntil([&] { return bed.link->Linked().LastButtons == "0008"; }));
  bed.link->Linked().ProcessHeldButtons();
  ASSERT_THAT(KeysLeftDown(bed.strokes), ElementsAre("CONTROL", "UP"));

  bed.link->Stop();
  EXPECT_EQ(bed.link->Linked().ReaderThread, nullptr) << "the reader outlived the stop";
  EXPECT_THAT(KeysLeftDown(bed.strokes), IsEmpty()) << "a key stays down after the stop";
  const size_t strokesAtStop = bed.strokes.size();
  bed.remote->QueueReport({0x30, 0x00, 0x02});  // One
  SpinUntil([] { return false; }, 100);
  EXPECT_EQ(bed.strokes.size(), strokesAtStop) << "typed after the stop";
  bed.controller->Change();  // a device change while stopped starts nothing
  EXPECT_EQ(bed.link->Linked().ReaderThread, nullptr);
  EXPECT_EQ(bed.link->State(), State::Idle);
}
}  // namespace
