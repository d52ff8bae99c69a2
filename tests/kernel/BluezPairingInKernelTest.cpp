// Pairing from the program on the real Bluetooth stack: `WiiTarvo_QZ --pair` on an X server with
// a tray host, Debian's bluetoothd on the machine's system bus with its Wii Remote plugin, the
// kernel's HIDP and hid-wiimote, and a remote (bt_remote) on the far side of btvirt's emulated
// link. Nothing here makes the remote's HID device: bluetoothd and the kernel do, as they do for
// the hardware. The case script (tests/vm/cases/57-bluez-*.sh) starts the stack and the remote and
// hands this test the remote's command fifo and log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BedDevices.h"
#include "KernelHarness.h"
#include "XServer.h"
#include "XWindows.h"

namespace {
using ::testing::Contains;

const std::string kKeyboardName = "WiiTarvo_QZ virtual keyboard";
const std::string kPairTitle = "Pair a Wii Remote - ";

// The remote of the case script: commands through its fifo, events read back from its log.
class BtRemote {
 public:
  BtRemote()
      : fifo_(EnvOr("BT_REMOTE_FIFO", "")),
        log_(EnvOr("BT_REMOTE_LOG", "")),
        address_(EnvOr("BT_REMOTE_ADDRESS", "")) {
    if (fifo_.empty() || log_.empty() || address_.empty())
      throw std::runtime_error("BT_REMOTE_FIFO, BT_REMOTE_LOG and BT_REMOTE_ADDRESS are needed");
  }
  void Command(const std::string& line) {
    std::ofstream out(fifo_, std::ios::app);
    out << line << "\n";
  }
  // Whether an event line of the log contains `text`.
  bool Logged(const std::string& text) const {
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("event ", 0) == 0 && line.find(text) != std::string::npos) return true;
    return false;
  }
  const std::string& address() const { return address_; }
  std::string lowerAddress() const {
    return QString::fromStdString(address_).toLower().toStdString();
  }
  std::string devicePath() const {
    return "/org/bluez/hci0/dev_" +
           QString::fromStdString(address_).replace(':', '_').toStdString();
  }

 private:
  std::string fifo_, log_, address_;
};

// A property of bluetoothd's device; invalid while bluetoothd does not know the device.
QVariant DeviceProperty(const BtRemote& remote, const char* name) {
  QDBusInterface props(QStringLiteral("org.bluez"), QString::fromStdString(remote.devicePath()),
                       QStringLiteral("org.freedesktop.DBus.Properties"),
                       QDBusConnection::systemBus());
  QDBusReply<QVariant> reply = props.call(
      QStringLiteral("Get"), QStringLiteral("org.bluez.Device1"), QString::fromLatin1(name));
  return reply.isValid() ? reply.value() : QVariant();
}

bool AdapterDiscovering() {
  QDBusInterface props(QStringLiteral("org.bluez"), QStringLiteral("/org/bluez/hci0"),
                       QStringLiteral("org.freedesktop.DBus.Properties"),
                       QDBusConnection::systemBus());
  QDBusReply<QVariant> reply = props.call(
      QStringLiteral("Get"), QStringLiteral("org.bluez.Adapter1"), QStringLiteral("Discovering"));
  return reply.isValid() && reply.value().toBool();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The hidraw nodes whose HID device has this unique id (HID_UNIQ), with the driver bound to it.
struct Node {
  std::string node, driver, id;
};
std::vector<Node> NodesOfUniq(const std::string& uniq) {
  std::vector<Node> found;
  for (const QString& name :
       QDir(QStringLiteral("/sys/class/hidraw")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const std::string uevent =
        ReadText("/sys/class/hidraw/" + name.toStdString() + "/device/uevent");
    if (uevent.find("HID_UNIQ=" + uniq + "\n") == std::string::npos) continue;
    Node n{"/dev/" + name.toStdString(), "", HidIdOf("/dev/" + name.toStdString())};
    const size_t at = uevent.find("DRIVER=");
    if (at != std::string::npos) n.driver = uevent.substr(at + 7, uevent.find('\n', at) - at - 7);
    found.push_back(n);
  }
  return found;
}

class BluezPairing : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("LANG", "C.UTF-8", 1);  // the dialog's lines in English, whatever the machine's
    ::unsetenv("LC_ALL");
    ::unsetenv("LANGUAGE");
    trayHost_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                 "request", "--height", "24"},
        server_.name());
    desktop_ = std::make_unique<XDesktop>(server_.name());
    ASSERT_NE(desktop_->TrayOwner(20000), 0u) << "trayer did not take the notification area";
    program_ = folder_.filePath(QStringLiteral("WiiTarvo_QZ")).toStdString();
    ASSERT_TRUE(QFile::copy(QStringLiteral(WIITARVO_PROGRAM), QString::fromStdString(program_)));
  }

  // Starts `--pair`, holds the remote's SYNC once the program discovers, and waits for the dialog
  // to say the remote is ready. Returns the dialog's window.
  unsigned long PairFromTheProgram() {
    running_ = std::make_unique<ChildProcess>(std::vector<std::string>{program_, "--pair"},
                                              server_.name(), folder_.path().toStdString());
    EXPECT_TRUE(WaitFor([] { return AdapterDiscovering(); }, 20000)) << "no discovery started";
    remote_.Command("sync");
    // The inquiry lasts about 10 s and names are resolved after it, then the pairing runs.
    const unsigned long dialog = desktop_->FindWindow(kPairTitle + "The remote is ready", 60000);
    EXPECT_NE(dialog, 0u) << "the dialog never said the remote was ready";
    return dialog;
  }

  BtRemote remote_;
  PrivateXServer server_;
  std::unique_ptr<ChildProcess> trayHost_;
  std::unique_ptr<XDesktop> desktop_;
  QTemporaryDir folder_;
  std::string program_;
  std::unique_ptr<ChildProcess> running_;
};

TEST_F(BluezPairing, ThePluginsPinPairsTheKernelMakesTheRemotesDeviceAndTheLinkTypes) {
  PairFromTheProgram();
  EXPECT_TRUE(remote_.Logged("pin request from")) << "the remote was never asked for the PIN";
  EXPECT_TRUE(remote_.Logged("paired with")) << "no link key";
  EXPECT_EQ(DeviceProperty(remote_, "Paired").toBool(), true);
  EXPECT_EQ(DeviceProperty(remote_, "Bonded").toBool(), true);
  EXPECT_EQ(DeviceProperty(remote_, "Trusted").toBool(), true);
  EXPECT_EQ(DeviceProperty(remote_, "Connected").toBool(), true);
  EXPECT_EQ(DeviceProperty(remote_, "Modalias").toString().toStdString(), "usb:v057Ep0306d0600");
  const std::vector<Node> nodes = NodesOfUniq(remote_.lowerAddress());
  ASSERT_EQ(nodes.size(), 1u) << "no single hidraw node of the remote's address";
  EXPECT_EQ(nodes[0].driver, "wiimote");
  EXPECT_EQ(nodes[0].id, "0005:0000057E:00000306");

  EvdevReader keyboard(kKeyboardName, 15000);
  const std::vector<Key> keys = HoldAUntilTypedAndLetGo(remote_, keyboard);
  EXPECT_THAT(keys, Contains(Key{KEY_LEFTCTRL, 1}));
  EXPECT_THAT(keys, Contains(Key{KEY_UP, 1}));
  EXPECT_THAT(keys, Contains(Key{KEY_UP, 0}));
  EXPECT_TRUE(keyboard.KeysDown().empty());
  EXPECT_TRUE(running_->Running()) << "the program ended on its own";
}

// A paired remote that drops its link (switched off, out of reach) and comes back by itself, as a
// button press on it does: it pages the host and opens its HID channels, bluetoothd accepts it as
// bonded and trusted, and the kernel makes its HID device anew. The link waits meanwhile and
// resumes on the new node: what was held as the link went is let go, nothing is typed twice, and
// a press after the return types once.
TEST_F(BluezPairing, ARemoteThatComesBackByItselfIsLinkedAgainWithNothingLeftDown) {
  PairFromTheProgram();
  ASSERT_EQ(DeviceProperty(remote_, "Trusted").toBool(), true);
  EvdevReader keyboard(kKeyboardName, 15000);
  HoldAUntilTypedAndLetGo(remote_, keyboard);

  remote_.Command("buttons 00 08");  // A held as the link goes
  ASSERT_TRUE(WaitFor(
      [&] {
        keyboard.Poll();
        return !keyboard.KeysDown().empty();
      },
      5000))
      << "the held A typed nothing";
  remote_.Command("disconnect");
  ASSERT_TRUE(WaitFor([&] { return NodesOfUniq(remote_.lowerAddress()).empty(); }, 15000))
      << "the remote's node stayed after its link was dropped";
  EXPECT_TRUE(WaitFor(
      [&] {
        keyboard.Poll();
        return keyboard.KeysDown().empty();
      },
      5000))
      << "a key stayed down after the remote went";
  EXPECT_EQ(DeviceProperty(remote_, "Connected").toBool(), false);
  keyboard.Take();

  remote_.Command("buttons 00 00");
  remote_.Command("connect");
  ASSERT_TRUE(WaitFor([&] { return NodesOfUniq(remote_.lowerAddress()).size() == 1; }, 30000))
      << "no node after the remote came back";
  EXPECT_EQ(NodesOfUniq(remote_.lowerAddress())[0].driver, "wiimote");
  EXPECT_TRUE(WaitFor([&] { return DeviceProperty(remote_, "Connected").toBool(); }, 5000));
  WaitFor([] { return false; }, 1500);  // the link finds the node again
  keyboard.Poll();
  EXPECT_THAT(Keys(keyboard.Take()), ::testing::IsEmpty()) << "typed before any press";

  const std::vector<Key> keys = HoldAUntilTypedAndLetGo(remote_, keyboard);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), Key{KEY_UP, 1}), 1)
      << ::testing::PrintToString(keys);
  EXPECT_THAT(keys, Contains(Key{KEY_UP, 0}));
  EXPECT_TRUE(keyboard.KeysDown().empty());
  EXPECT_TRUE(running_->Running()) << "the program ended on its own";
}

// A remote that was never paired with this machine and pages it by itself (pressing a button of
// a remote paired elsewhere): under bluetoothd's ClassicBondedOnly=true its HID channels are
// refused, no HID device or hidraw node appears, and the program, running as usual, links nothing
// and goes on. The case script quotes what bluetoothd logged.
TEST_F(BluezPairing, ARemoteNeverPairedThatConnectsByItselfIsRefused) {
  running_ = std::make_unique<ChildProcess>(std::vector<std::string>{program_}, server_.name(),
                                            folder_.path().toStdString());
  WaitFor([] { return false; }, 3000);  // the program has started and watches for remotes
  remote_.Command("connect");
  ASSERT_TRUE(WaitFor(
      [&] { return remote_.Logged("connected ") || remote_.Logged("connection failed"); }, 15000))
      << "the page was never answered";
  WaitFor([&] { return remote_.Logged("channel 0011 refused") || remote_.Logged("disconnected"); },
          15000);
  EXPECT_FALSE(remote_.Logged("hid open"))
      << "the HID channels of an unbonded remote were accepted";
  EXPECT_TRUE(NodesOfUniq(remote_.lowerAddress()).empty()) << "a node of an unbonded remote";
  EXPECT_EQ(InputDevicesNamed(kKeyboardName), 0) << "the program linked an unbonded remote";
  EXPECT_EQ(DeviceProperty(remote_, "Paired").toBool(), false);
  EXPECT_TRUE(running_->Running()) << "the program ended on its own";
}

// A remote that opens its HID channels of its own while the pairing runs, before the program has
// trusted it, with A held from the start: at once when the pairing gives it its link key, before
// bluetoothd has read its records (bluetoothd refuses them then, and the case script quotes its
// log). Nothing is typed until the pairing has checked the device and trusted it, and the pairing
// still ends with the remote ready and typing.
TEST_F(BluezPairing, ChannelsOpenedBeforeTrustWithAHeldTypeNothingBeforeTrust) {
  remote_.Command("buttons 00 08");
  remote_.Command("open-hid-when-paired");
  running_ = std::make_unique<ChildProcess>(std::vector<std::string>{program_, "--pair"},
                                            server_.name(), folder_.path().toStdString());
  ASSERT_TRUE(WaitFor([] { return AdapterDiscovering(); }, 20000)) << "no discovery started";
  remote_.Command("sync");
  std::unique_ptr<EvdevReader> keyboard;
  bool trusted = false, typedBeforeTrust = false;
  const int64_t deadline = MonotonicMilliseconds() + 60000;
  while (!trusted && MonotonicMilliseconds() < deadline) {
    if (!keyboard && InputDevicesNamed(kKeyboardName) > 0)
      keyboard = std::make_unique<EvdevReader>(kKeyboardName, 2000);
    bool typed = false;
    if (keyboard) {
      keyboard->Poll();
      typed = !keyboard->Take().empty() || !keyboard->KeysDown().empty();
    }
    // Read after the keys: a key seen while Trusted still reads false came before the trust.
    trusted = DeviceProperty(remote_, "Trusted").toBool();
    if (!trusted) typedBeforeTrust = typedBeforeTrust || typed;
    WaitFor([] { return false; }, 50);
  }
  EXPECT_TRUE(remote_.Logged("opening the HID channels of its own"));
  EXPECT_TRUE(trusted) << "never trusted";
  EXPECT_FALSE(typedBeforeTrust) << "a key was typed before the remote was trusted";
  EXPECT_NE(desktop_->FindWindow(kPairTitle + "The remote is ready", 20000), 0u);
  // Held all along: once trusted, the link types it.
  if (!keyboard) keyboard = std::make_unique<EvdevReader>(kKeyboardName, 15000);
  const std::vector<Key> keys = HoldAUntilTypedAndLetGo(remote_, *keyboard);
  EXPECT_THAT(keys, Contains(Key{KEY_UP, 1}));
  EXPECT_TRUE(keyboard->KeysDown().empty());
  EXPECT_TRUE(running_->Running()) << "the program ended on its own";
}

// The impostor: a device that calls itself a remote, with a keyboard's class and a keyboard's
// Device ID. The pairing never pairs or trusts it, on the real stack as on the mock.
TEST_F(BluezPairing, ADeviceNamedAsARemoteWithAKeyboardsClassIsNeverPairedOrTrusted) {
  running_ = std::make_unique<ChildProcess>(std::vector<std::string>{program_, "--pair"},
                                            server_.name(), folder_.path().toStdString());
  ASSERT_TRUE(WaitFor([] { return AdapterDiscovering(); }, 20000)) << "no discovery started";
  remote_.Command("sync");
  ASSERT_TRUE(WaitFor(
      [&] { return DeviceProperty(remote_, "Name").toString() == "Nintendo RVL-CNT-01"; }, 30000))
      << "the impostor was never found";
  // Long enough for a pairing of a real remote, which takes some seconds here.
  bool everPaired = false, everTrusted = false;
  const int64_t until = MonotonicMilliseconds() + 15000;
  while (MonotonicMilliseconds() < until) {
    everPaired = everPaired || DeviceProperty(remote_, "Paired").toBool();
    everTrusted = everTrusted || DeviceProperty(remote_, "Trusted").toBool();
    WaitFor([] { return false; }, 100);
  }
  EXPECT_FALSE(everPaired);
  EXPECT_FALSE(everTrusted);
  EXPECT_FALSE(remote_.Logged("paired with")) << "a link key for the impostor";
  EXPECT_TRUE(NodesOfUniq(remote_.lowerAddress()).empty());
  EXPECT_EQ(InputDevicesNamed(kKeyboardName), 0);
  EXPECT_TRUE(running_->Running()) << "the program ended on its own";
}

// Removing the pairing from the dialog, as a user does with the keyboard (the log has the
// dialog's first focus: Tab goes to the list of paired remotes, Down picks the remote, Tab goes to
// the remove button, space presses it, and R answers the question with its Remove button):
// bluetoothd forgets the remote and drops its link, the remote's node goes, and when the remote
// pages the machine again it is not linked: no node, no key.
TEST_F(BluezPairing, RemovingThePairingFromTheDialogEndsTheLinkAndTheRemoteCannotComeBack) {
  const unsigned long dialog = PairFromTheProgram();
  ASSERT_NE(dialog, 0u);
  EvdevReader keyboard(kKeyboardName, 15000);
  ASSERT_THAT(HoldAUntilTypedAndLetGo(remote_, keyboard), Contains(Key{KEY_UP, 1}));

  desktop_->TapKey(dialog, "Tab");
  desktop_->TapKey(dialog, "Down");
  desktop_->TapKey(dialog, "Tab");
  desktop_->TapKey(dialog, "space");
  const unsigned long question = desktop_->FindWindow("Pair a Wii Remote", 10000);
  ASSERT_NE(question, 0u) << "the dialog did not ask before it removed the pairing";
  desktop_->TapKey(question, "r");
  ASSERT_TRUE(WaitFor([&] { return !DeviceProperty(remote_, "Address").isValid(); }, 10000))
      << "bluetoothd still knows the remote";
  EXPECT_TRUE(WaitFor([&] { return NodesOfUniq(remote_.lowerAddress()).empty(); }, 10000))
      << "the remote's node stayed after its pairing was removed";
  EXPECT_TRUE(WaitFor([&] { return remote_.Logged("disconnected"); }, 10000))
      << "the remote's link stayed";
  keyboard.Poll();
  keyboard.Take();

  remote_.Command("connect");
  ASSERT_TRUE(WaitFor([&] { return remote_.Logged("page "); }, 5000));
  WaitFor([] { return false; }, 8000);  // as long as a paired remote took to come back
  EXPECT_TRUE(NodesOfUniq(remote_.lowerAddress()).empty()) << "the removed remote came back";
  EXPECT_FALSE(DeviceProperty(remote_, "Paired").toBool());
  keyboard.Poll();
  EXPECT_THAT(Keys(keyboard.Take()), ::testing::IsEmpty());
  EXPECT_TRUE(running_->Running()) << "the program ended on its own";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The machine's system bus, where the real bluetoothd runs.
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  QCoreApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
