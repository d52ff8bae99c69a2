// A link that lives on, against the real kernel: udev replaying the remote's node and another HID
// device plugged in and out leave a running link alone; the remote switched off and on again
// while the program sits in the tray links again by itself with the same settings; a Wii Remote
// Plus links; and a device that takes the remote's hidraw number never gets a report meant for
// the remote. Both windows run in this process on the real hidraw, udev and uinput backends.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BedDevices.h"
#include "KernelForms.h"

namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Waiting for the remote to be listed, or with the next attempt already scheduled: which one
// depends on whether the reader or udev told of the departure first.
bool AwaitsTheRemote(TWiiForm1::LinkState state) {
  return state == TWiiForm1::LinkState::Waiting || state == TWiiForm1::LinkState::Relinking;
}

const QString kRemoteLine = QStringLiteral("Vendor=057E Product=0306");
const QString kPlusLine = QStringLiteral("Vendor=057E Product=0330");
const QString kKeyboardLine = QStringLiteral("Vendor=1209 Product=0001");  // uhid_keyboard's ids

// Presses and releases of one key, without the auto-repeats (value 2) of a held key.
std::vector<Key> EdgesOf(const std::vector<Key>& keys, int code) {
  std::vector<Key> edges;
  for (const Key& k : keys)
    if (k.code == code && k.value != 2) edges.push_back(k);
  return edges;
}
std::vector<Key> Edges(const std::vector<Key>& keys) {
  std::vector<Key> edges;
  for (const Key& k : keys)
    if (k.value != 2) edges.push_back(k);
  return edges;
}

bool IsDown(KernelForms& forms, int code) {
  const std::vector<int> down = forms.keyboard->KeysDown();
  return std::find(down.begin(), down.end(), code) != down.end();
}
bool AHeldKeysDown(KernelForms& forms) {
  return IsDown(forms, KEY_LEFTCTRL) && IsDown(forms, KEY_UP);
}

int RowOf(KernelForms& forms, const QString& line) {
  for (int i = 0; i < forms.link().ListBox0->count(); ++i)
    if (forms.link().ListBox0->item(i)->text() == line) return i;
  return -1;
}

bool Listed(KernelForms& forms, const QString& line) {
  return RowOf(forms, line) >= 0;
}

QString CurrentLine(KernelForms& forms) {
  const QListWidgetItem* item = forms.link().ListBox0->currentItem();
  return item ? item->text() : QString();
}

// Starts the link as a user does, from the settings window with the motion sensor as chosen, once
// the list has settled; the window then sits in the tray. Returns when the reader hands reports
// over. With the motion sensor off a remote reports only changes, so a report with nothing pressed
// is sent until one arrives.
bool StartInTray(KernelForms& forms, BedDevice& remote, bool motion) {
  if (!forms.SpinUntilTrue([&] { return Listed(forms, kRemoteLine) || Listed(forms, kPlusLine); },
                           15000))
    return false;
  forms.Spin(700);  // udev announces a new node a little after it exists
  forms.form().ComboBox0->setCurrentIndex(motion ? 1 : 0);
  forms.form().Button1Click();
  if (forms.link().Running() != 1 || forms.form().isVisible()) return false;
  if (!forms.keyboard)
    forms.keyboard = std::make_unique<EvdevReader>(UinputKeyStrokeSink::kDeviceName);
  const uint64_t before = forms.link().ReportCount;
  return forms.SpinUntilTrue(
      [&] {
        if (!motion) remote.Command("send 30 00 00");
        forms.Spin(50);
        return forms.link().ReportCount > before;
      },
      10000);
}

// Holds A on the remote and waits until CONTROL and UP are down; then forgets those events.
bool HoldA(KernelForms& forms, BedDevice& remote) {
  remote.Command("buttons 00 08");
  const bool down = forms.SpinUntilTrue([&] { return AHeldKeysDown(forms); }, 5000);
  forms.keyboard->Take();
  return down;
}

// Counts every moment the link was not the one it was when this was made: stopped, or reading
// through another reader or another device object.
class LinkWatch {
 public:
  explicit LinkWatch(KernelForms& forms)
      : forms_(forms),
        reader_(forms.link().ReaderThread()),
        device_(reader_ ? reader_->Device : nullptr) {}
  void Check() {
    TWiiForm1& link = forms_.link();
    if (link.Running() != 1 || link.ReaderThread() != reader_ || !reader_ ||
        reader_->Device != device_)
      ++breaks;
  }
  bool SpinUntil(const std::function<bool()>& condition, int ms) {
    return forms_.SpinUntilTrue(
        [&] {
          Check();
          return condition();
        },
        ms);
  }
  void Spin(int ms) {
    SpinUntil([] { return false; }, ms);
  }
  int breaks = 0;

 private:
  KernelForms& forms_;
  TDevInThread* reader_;
  HidDevice* device_;
};

// The descriptors this process reads the remote's node through: the reader's.
std::vector<OpenDescriptor> ReadDescriptorsOn(const std::string& node) {
  std::vector<OpenDescriptor> reading;
  for (const OpenDescriptor& d : DescriptorsOn("self", node))
    if (d.accessMode == O_RDONLY) reading.push_back(d);
  return reading;
}

// Marks every line of the device list, to tell afterwards whether the list was made anew.
void MarkListLines(KernelForms& forms) {
  for (int i = 0; i < forms.link().ListBox0->count(); ++i)
    forms.link().ListBox0->item(i)->setData(Qt::UserRole, QStringLiteral("before"));
}
bool ListMadeAnew(KernelForms& forms) {
  for (int i = 0; i < forms.link().ListBox0->count(); ++i)
    if (forms.link().ListBox0->item(i)->data(Qt::UserRole).toString() == "before") return false;
  return true;
}

size_t Count(const std::vector<BedDevice::Output>& outputs) {
  return outputs.size();
}

// udev replays the remote's node while A is held: a change event (a rule reload, a tool that
// asks) is no device change at all, and a replayed add (a coldplug, a package's trigger) makes the
// list anew but finds the remote still there. Either way the same reader keeps reading through
// the same descriptor, the held keys stay down, and a new press types.
TEST(LinkLivesOn, UdevReplayingTheRemotesNodeLeavesTheLinkAlone) {
  struct Row {
    const char* action;
    bool listMadeAnew;
  };
  for (const Row& row : {Row{"--action=change", false}, Row{"--action=add", true}}) {
    SCOPED_TRACE(row.action);
    KernelForms forms;
    BedDevice remote("virtual_remote", {"--bus", "usb"});
    ASSERT_TRUE(StartInTray(forms, remote, false)) << forms.State();
    ASSERT_TRUE(HoldA(forms, remote)) << forms.State();
    const std::string node = remote.Node();
    const std::vector<OpenDescriptor> reading = ReadDescriptorsOn(node);
    ASSERT_EQ(reading.size(), 1u) << "the reader's descriptor on " << node;
    MarkListLines(forms);
    LinkWatch watch(forms);

    QProcess trigger;
    trigger.start("udevadm",
                  {"trigger", "--verbose", "--settle", row.action, "--subsystem-match=hidraw"});
    ASSERT_TRUE(watch.SpinUntil([&] { return trigger.state() == QProcess::NotRunning; }, 30000));
    const std::string triggered = trigger.readAllStandardOutput().toStdString();
    ASSERT_NE(triggered.find("/hidraw/" + node.substr(5)), std::string::npos)
        << "udevadm replayed the remote's node: " << triggered;
    watch.Spin(1000);  // the announcement reaches the program after udevd has handled it

    EXPECT_EQ(watch.breaks, 0) << forms.State();
    EXPECT_EQ(ReadDescriptorsOn(node), reading);
    EXPECT_EQ(ListMadeAnew(forms), row.listMadeAnew);
    EXPECT_THAT(Edges(Keys(forms.keyboard->Take())), IsEmpty()) << "no key went up or down again";
    EXPECT_TRUE(AHeldKeysDown(forms));

    remote.Command("buttons 00 00");
    EXPECT_TRUE(forms.SpinUntilTrue([&] { return forms.keyboard->KeysDown().empty(); }, 5000));
    remote.Command("buttons 00 08");
    EXPECT_TRUE(forms.SpinUntilTrue([&] { return AHeldKeysDown(forms); }, 5000))
        << "a new press types: " << forms.State();
    const std::vector<Key> keys = Keys(forms.keyboard->Take());
    EXPECT_THAT(EdgesOf(keys, KEY_LEFTCTRL),
                ElementsAre(Key{KEY_LEFTCTRL, 0}, Key{KEY_LEFTCTRL, 1}));
    EXPECT_THAT(EdgesOf(keys, KEY_UP), ElementsAre(Key{KEY_UP, 0}, Key{KEY_UP, 1}));
  }
}

// A keyboard plugged in and out while A is held, with the motion sensor on: the program sees it
// come and go (its list grows and shrinks), and the link goes on as it was. CONTROL and UP stay
// down with no key-up between, and the LED, mode and periodic reports go on to the remote, none
// of them to the keyboard.
TEST(LinkLivesOn, AKeyboardPluggedInAndOutLeavesHeldKeysAndReportsAlone) {
  KernelForms forms;
  BedDevice remote("virtual_remote", {"--bus", "usb"});
  ASSERT_TRUE(StartInTray(forms, remote, true)) << forms.State();
  ASSERT_TRUE(HoldA(forms, remote)) << forms.State();
  const std::string node = remote.Node();
  const std::vector<OpenDescriptor> reading = ReadDescriptorsOn(node);
  ASSERT_EQ(reading.size(), 1u);
  LinkWatch watch(forms);

  auto keyboard = std::make_unique<BedDevice>("uhid_keyboard", std::vector<std::string>{});
  ASSERT_TRUE(watch.SpinUntil([&] { return Listed(forms, kKeyboardLine); }, 10000))
      << "the program saw the keyboard come";
  const std::string keyboardNode = keyboard->Node();
  EXPECT_FALSE(keyboardNode.empty());
  EXPECT_NE(keyboardNode, node);
  watch.Spin(500);
  keyboard->Command("destroy");
  ASSERT_TRUE(watch.SpinUntil([&] { return !Listed(forms, kKeyboardLine); }, 10000))
      << "the program saw the keyboard go";
  const int64_t gone = MonotonicMilliseconds();
  // Every kind of report the link writes reaches the remote after the keyboard went.
  const bool allKinds = watch.SpinUntil(
      [&] {
        const auto after = remote.Outputs(gone);
        return !ProgramReports(after, "11").empty() && !ProgramReports(after, "12").empty() &&
               !ProgramReports(after, "00").empty();
      },
      10000);
  watch.Spin(500);
  const auto after = remote.Outputs(gone);
  std::printf(
      "reports to the remote in the %lld ms after the keyboard went: LED %zu, mode %zu, "
      "periodic %zu\n",
      static_cast<long long>(MonotonicMilliseconds() - gone), Count(ProgramReports(after, "11")),
      Count(ProgramReports(after, "12")), Count(ProgramReports(after, "00")));
  EXPECT_TRUE(allKinds) << "LED, mode and periodic reports after the keyboard went";

  EXPECT_EQ(watch.breaks, 0) << forms.State();
  EXPECT_EQ(ReadDescriptorsOn(node), reading);
  EXPECT_THAT(Edges(Keys(forms.keyboard->Take())), IsEmpty()) << "CONTROL and UP stayed down";
  EXPECT_TRUE(AHeldKeysDown(forms));
  EXPECT_THAT(ProgramReports(keyboard->Outputs()), IsEmpty()) << "nothing of the link's";
  for (const auto& out : keyboard->Outputs())
    std::printf("keyboard output report: %s\n", out.hex.c_str());
}

// The remote switched off and on again while the program sits in the tray with A held: it links
// again by itself, and a held A types again with nobody touching the window. The settings stay:
// the mode timer runs with the motion sensor on and only then, the LEDs echo the direction, and
// hid-wiimote's own keys of the new connection are held back. With reconnecting off, nothing
// links. The time from the remote's return to its first key is printed as a figure.
TEST(Relink, TheRemoteBackWhileInTheTrayTypesAgainByItself) {
  struct Row {
    const char* name;
    bool motion;
    bool reconnect;
  };
  const Row rows[] = {
      {"motion_on", true, true},
      {"motion_off", false, true},
      {"reconnect_off", true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KernelForms forms;
    BedDevice remote("virtual_remote", {"--bus", "bluetooth"});
    ASSERT_TRUE(StartInTray(forms, remote, row.motion)) << forms.State();
    forms.form().R1->setChecked(row.reconnect);  // the tray menu's check item
    ASSERT_TRUE(HoldA(forms, remote)) << forms.State();

    remote.Command("destroy");
    ASSERT_TRUE(forms.SpinUntilTrue([&] { return forms.link().Running() == 0; }, 10000));
    EXPECT_TRUE(forms.SpinUntilTrue([&] { return forms.keyboard->KeysDown().empty(); }, 3000))
        << "the keys go up as the remote goes";
    if (row.reconnect)
      EXPECT_TRUE(AwaitsTheRemote(forms.link().State())) << forms.State();
    else
      EXPECT_EQ(forms.link().State(), TWiiForm1::LinkState::Idle);
    forms.keyboard->Take();
    const int64_t switchedOff = remote.LastEvent("destroy");

    remote.Command("create");  // A is still held
    ASSERT_TRUE(
        forms.SpinUntilTrue([&] { return remote.LastEvent("create") > switchedOff; }, 5000));
    const int64_t created = remote.LastEvent("create");
    // With the motion sensor on, the program's mode reports bring the held A; with it off the
    // remote reports only changes, so A is reported again and again until it counts.
    const bool typed = forms.SpinUntilTrue(
        [&] {
          if (!row.motion) remote.Command("send 30 00 08");
          forms.Spin(50);
          return IsDown(forms, KEY_UP);
        },
        row.reconnect ? 10000 : 4000);
    const std::vector<KeyEvent> events = forms.keyboard->Take();
    const std::vector<Key> keys = Keys(events);
    EXPECT_FALSE(forms.form().isVisible()) << "the window stays in the tray";

    if (!row.reconnect) {
      EXPECT_FALSE(typed);
      EXPECT_EQ(forms.link().Running(), 0);
      EXPECT_THAT(Edges(keys), IsEmpty());
      EXPECT_THAT(ProgramReports(remote.Outputs(created)), IsEmpty()) << "nothing linked";
      continue;
    }
    ASSERT_TRUE(typed) << forms.State();
    for (const KeyEvent& e : events)
      if (e.code == KEY_UP && e.value == 1) {
        std::printf("figure relink_ms %s %lld\n", row.name,
                    static_cast<long long>(e.microseconds / 1000 - created));
        break;
      }
    EXPECT_THAT(EdgesOf(keys, KEY_LEFTCTRL), ElementsAre(Key{KEY_LEFTCTRL, 1}));
    EXPECT_THAT(EdgesOf(keys, KEY_UP), ElementsAre(Key{KEY_UP, 1}));
    EXPECT_EQ(forms.link().Running(), 1);

    // The LEDs echo the direction again; mode reports come with the motion sensor on only.
    EXPECT_TRUE(forms.SpinUntilTrue(
        [&] { return !ProgramReports(remote.Outputs(created), "11").empty(); }, 5000));
    forms.Spin(300);
    EXPECT_EQ(ProgramReports(remote.Outputs(created), "12").empty(), !row.motion);

    // hid-wiimote's key device of the new connection types nothing while linked.
    forms.driver = std::make_unique<EvdevReader>("Nintendo Wii Remote", 10000);
    forms.driver->Take();
    remote.Command("buttons 00 00");
    EXPECT_TRUE(forms.SpinUntilTrue([&] { return forms.keyboard->KeysDown().empty(); }, 5000));
    remote.Command("buttons 00 08");
    EXPECT_TRUE(forms.SpinUntilTrue([&] { return AHeldKeysDown(forms); }, 5000));
    remote.Command("buttons 00 00");
    EXPECT_TRUE(forms.SpinUntilTrue([&] { return forms.keyboard->KeysDown().empty(); }, 5000));
    forms.Spin(300);
    // A, held as the remote came back, was down when the link took the driver's key device: its
    // release must reach every reader. Nothing else may.
    EXPECT_THAT(Keys(forms.driver->Take()), ::testing::IsSubsetOf({Key{BTN_SOUTH, 0}}))
        << "the driver's keys are held back";
    const std::vector<Key> after = Keys(forms.keyboard->Take());
    EXPECT_THAT(EdgesOf(after, KEY_UP),
                ElementsAre(Key{KEY_UP, 0}, Key{KEY_UP, 1}, Key{KEY_UP, 0}));
  }
}

// The key-downs among `keys`: what would type something.
std::vector<Key> PressesOf(const std::vector<Key>& keys) {
  std::vector<Key> presses;
  for (const Key& key : keys)
    if (key.value == 1) presses.push_back(key);
  return presses;
}

// The same return, with the remote slow to answer hid-wiimote just after it connects: the link is
// back before the driver has made its key device. That device, made while the link runs, types
// nothing of its own either.
TEST(Relink, DriverKeysMadeAfterTheLinkCameBackAreHeldBackToo) {
  KernelForms forms;
  BedDevice remote("virtual_remote", {"--bus", "bluetooth"});
  ASSERT_TRUE(StartInTray(forms, remote, true)) << forms.State();
  ASSERT_TRUE(HoldA(forms, remote)) << forms.State();
  remote.Command("destroy");
  ASSERT_TRUE(forms.SpinUntilTrue([&] { return forms.link().Running() == 0; }, 10000));
  remote.Command("answers hold");
  remote.Command("create");
  ASSERT_TRUE(forms.SpinUntilTrue([&] { return IsDown(forms, KEY_UP); }, 10000))
      << "linked again: " << forms.State();
  if (InputDevicesNamed("Nintendo Wii Remote") != 0)
    GTEST_SKIP() << "hid-wiimote stopped waiting for the answer (after a second) before the link "
                    "was back, so its key device came first";
  remote.Command("answers go");
  forms.driver = std::make_unique<EvdevReader>("Nintendo Wii Remote", 10000);
  // The node can be opened before udevd has run its rules and announced it, and the link holds it
  // back only once announced: a press in between would be the driver's to pass on. Under
  // emulation udevd can take over half a second for that.
  QProcess settle;
  settle.start("udevadm", {"settle", "--timeout=10"});
  ASSERT_TRUE(forms.SpinUntilTrue([&] { return settle.state() == QProcess::NotRunning; }, 15000));
  forms.Spin(300);  // the announcement reaches the link after udevd has handled it
  forms.driver->Take();
  remote.Command("buttons 00 00");
  EXPECT_TRUE(forms.SpinUntilTrue([&] { return forms.keyboard->KeysDown().empty(); }, 5000));
  remote.Command("buttons 00 08");
  EXPECT_TRUE(forms.SpinUntilTrue([&] { return AHeldKeysDown(forms); }, 5000));
  remote.Command("buttons 00 00");
  EXPECT_TRUE(forms.SpinUntilTrue([&] { return forms.keyboard->KeysDown().empty(); }, 5000));
  forms.Spin(300);
  // The link holds the device back once udev announces it; the driver may have passed on a
  // report before that, but it presses nothing of its own afterwards.
  EXPECT_THAT(PressesOf(Keys(forms.driver->Take())), IsEmpty())
      << "the driver's keys are held back";
  EXPECT_EQ(forms.link().Running(), 1);
}

// A Wii Remote Plus (057E:0330) alone links and types; hid-wiimote binds it too.
TEST(RemotePlus, AloneLinksAndTypes) {
  KernelForms forms;
  BedDevice plus("virtual_remote", {"--bus", "bluetooth", "--product", "0330"});
  ASSERT_TRUE(StartInTray(forms, plus, false)) << forms.State();
  EXPECT_EQ(CurrentLine(forms), kPlusLine);
  ASSERT_TRUE(HoldA(forms, plus)) << forms.State();
  // While A is held the LEDs show its direction.
  EXPECT_TRUE(
      forms.SpinUntilTrue([&] { return !ProgramReports(plus.Outputs(), "11").empty(); }, 5000))
      << "the LEDs of the Plus echo the direction";
  plus.Command("buttons 00 00");
  EXPECT_TRUE(forms.SpinUntilTrue([&] { return forms.keyboard->KeysDown().empty(); }, 5000));
}

// With both kinds there, the Wii Remote is linked whatever the order of the list, and only it
// gets reports and types; when it goes, the link waits and takes the Plus by itself.
TEST(RemotePlus, TheWiiRemoteComesFirstAndThePlusTakesOverWhenItGoes) {
  KernelForms forms;
  BedDevice plus("virtual_remote", {"--bus", "usb", "--product", "0330"});
  ASSERT_TRUE(forms.SpinUntilTrue([&] { return Listed(forms, kPlusLine); }, 15000));
  BedDevice remote("virtual_remote", {"--bus", "usb"});
  ASSERT_TRUE(forms.SpinUntilTrue([&] { return Listed(forms, kRemoteLine); }, 15000));
  ASSERT_LT(RowOf(forms, kPlusLine), RowOf(forms, kRemoteLine)) << "the Plus is listed first";
  ASSERT_TRUE(StartInTray(forms, remote, false)) << forms.State();
  EXPECT_EQ(CurrentLine(forms), kRemoteLine);
  const int64_t started = MonotonicMilliseconds();

  plus.Command("buttons 00 08");
  forms.Spin(500);
  EXPECT_THAT(forms.keyboard->KeysDown(), IsEmpty()) << "the Plus is not linked";
  plus.Command("buttons 00 00");
  ASSERT_TRUE(HoldA(forms, remote)) << forms.State();
  EXPECT_TRUE(forms.SpinUntilTrue(
      [&] { return !ProgramReports(remote.Outputs(started), "11").empty(); }, 5000));
  remote.Command("buttons 00 00");
  EXPECT_TRUE(forms.SpinUntilTrue([&] { return forms.keyboard->KeysDown().empty(); }, 5000));
  EXPECT_THAT(ProgramReports(plus.Outputs()), IsEmpty());

  remote.Command("destroy");
  ASSERT_TRUE(forms.SpinUntilTrue(
      [&] { return forms.link().Running() == 1 && CurrentLine(forms) == kPlusLine; }, 10000))
      << "the link takes the Plus: " << forms.State();
  const int64_t relinked = MonotonicMilliseconds();
  plus.Command("buttons 00 08");
  EXPECT_TRUE(forms.SpinUntilTrue([&] { return AHeldKeysDown(forms); }, 5000)) << forms.State();
  EXPECT_TRUE(forms.SpinUntilTrue(
      [&] { return !ProgramReports(plus.Outputs(relinked), "11").empty(); }, 5000));
  plus.Command("buttons 00 00");
  EXPECT_TRUE(forms.SpinUntilTrue([&] { return forms.keyboard->KeysDown().empty(); }, 5000));
  EXPECT_FALSE(forms.form().isVisible());
}

// The remote goes and at once another device takes its hidraw number, while the motion sensor,
// the LEDs and the periodic report keep writing: that device gets nothing, neither in the moment
// before the link learns that the remote went nor afterwards. The other device is made from the
// remote's own uhid file at once, ten times over, each time when the link has just written its
// periodic report; the remote comes back each time and the link goes on writing to it.
TEST(OtherDeviceAtTheRemotesNode, MadeAtOnceGetsNoReport) {
  KernelForms forms;
  BedDevice remote("virtual_remote", {"--bus", "usb"});
  ASSERT_TRUE(StartInTray(forms, remote, true)) << forms.State();
  ASSERT_TRUE(HoldA(forms, remote)) << forms.State();
  const std::string node = remote.Node();
  // The kernel keeps a number while a descriptor of the device that had it is open, so the other
  // device takes the remote's number only when the link has closed its own in time.
  int sameNumber = 0;
  for (int swap = 1; swap <= 10; ++swap) {
    SCOPED_TRACE("swap " + std::to_string(swap));
    const int64_t since = MonotonicMilliseconds();
    ASSERT_TRUE(forms.SpinUntilTrue(
        [&] {
          return forms.link().Running() == 1 &&
                 !ProgramReports(remote.Outputs(since), "00").empty();
        },
        10000))
        << "the link writes to the remote: " << forms.State();
    remote.Command("destroy");
    remote.Command("create 1234 5678");
    ASSERT_TRUE(forms.SpinUntilTrue([&] { return forms.link().Running() == 0; }, 10000));
    // uhid makes the device on a work queue, a moment after the create.
    ASSERT_TRUE(forms.SpinUntilTrue([&] { return !remote.Node().empty(); }, 5000));
    if (remote.Node() == node) ++sameNumber;
    forms.Spin(300);  // the timers go on firing while the link waits
    EXPECT_TRUE(AwaitsTheRemote(forms.link().State())) << forms.State();
    remote.Command("destroy");
    remote.Command("create");
  }
  std::printf("the other device took the remote's number in %d of 10 swaps\n", sameNumber);
  EXPECT_GE(sameNumber, 1) << "never at the remote's old number: nothing was shown";
  EXPECT_THAT(remote.OutputsWhile("create 1234:5678", "destroy"), IsEmpty())
      << "a device at the remote's old number got a report";
}

// The same with a keyboard that another process plugs in as the remote goes: it gets no report,
// and none later, once the remote is back at a new number and linked again.
TEST(OtherDeviceAtTheRemotesNode, AKeyboardOfAnotherProcessGetsNoReport) {
  KernelForms forms;
  BedDevice remote("virtual_remote", {"--bus", "usb"});
  ASSERT_TRUE(StartInTray(forms, remote, true)) << forms.State();
  ASSERT_TRUE(HoldA(forms, remote)) << forms.State();
  const std::string node = remote.Node();
  remote.Command("destroy");
  BedDevice keyboard("uhid_keyboard", {});
  ASSERT_TRUE(forms.SpinUntilTrue([&] { return !keyboard.Node().empty(); }, 5000));
  EXPECT_EQ(keyboard.Node(), node) << "the keyboard took the remote's number";
  ASSERT_TRUE(forms.SpinUntilTrue([&] { return forms.link().Running() == 0; }, 10000));
  forms.Spin(1000);
  EXPECT_THAT(forms.keyboard->KeysDown(), IsEmpty());
  EXPECT_TRUE(AwaitsTheRemote(forms.link().State())) << forms.State();
  EXPECT_THAT(keyboard.Outputs(), IsEmpty())
      << "the keyboard at the remote's old node got a report";

  remote.Command("create");
  const int64_t back = MonotonicMilliseconds();
  EXPECT_TRUE(forms.SpinUntilTrue(
      [&] { return ProgramReports(remote.Outputs(back), "12").size() >= 10; }, 10000))
      << "the link writes to the remote again: " << forms.State();
  EXPECT_NE(remote.Node(), node);
  forms.Spin(500);
  EXPECT_THAT(keyboard.Outputs(), IsEmpty()) << "nor later, with the remote linked again";
}

// A remote that drops right after it connects (low battery, not trusted) ends three links in a
// row before any report. The third is told in a box, and udev's removal of the remote comes a
// moment after the failed read, while the user reads it.
class RelinkUnderABox : public ::testing::Test, public KernelForms {
 protected:
  RelinkUnderABox() : KernelForms(false, 500) {}
};

TEST_F(RelinkUnderABox, ARemoteThatVanishesAfterEachOfThreeLinksIsToldOnceAndLinksOnItsReturn) {
  VirtualRemote remote;  // on USB no driver talks to it: nothing is read before it goes
  ASSERT_TRUE(SpinUntilTrue([&] { return RemoteListed(); }, 15000)) << State();
  Spin(700);  // udev's announcement of the new node, as in StartOn
  link().Button1Click();
  ASSERT_EQ(link().Running(), 1) << State();
  for (int linkNumber = 1; linkNumber <= 3; ++linkNumber) {
    SCOPED_TRACE("link " + std::to_string(linkNumber));
    if (linkNumber > 1) {
      remote.Command("create");  // back: the device change links it again
      ASSERT_TRUE(SpinUntilTrue([&] { return link().Running() == 1; }, 15000)) << State();
    }
    remote.Command("destroy");
    ASSERT_TRUE(SpinUntilTrue([&] { return link().Running() == 0 && !RemoteListed(); }, 5000))
        << State();
  }
  Spin(700);  // the box is read

  const long told =
      std::count_if(record.messages.begin(), record.messages.end(),
                    [](const std::string& m) { return m.rfind("message: ", 0) == 0; });
  EXPECT_EQ(told, 1) << ::testing::PrintToString(record.messages);
  EXPECT_THAT(record.messages,
              ::testing::Contains(::testing::HasSubstr("Wiiリモコンから読み取れません")));
  EXPECT_EQ(link().ReaderThread(), nullptr);
  EXPECT_TRUE(AwaitsTheRemote(link().State()));
  remote.Command("create");
  EXPECT_TRUE(SpinUntilTrue([&] { return link().Running() == 1; }, 15000))
      << "the remote's return links it again: " << State();
  link().Button2Click();
}
}  // namespace
