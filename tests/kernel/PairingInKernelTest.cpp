// Pairing from the program against the real kernel. BlueZ is a mock on a private system bus, so
// no radio is needed; when the program asks it to connect the remote, the bed makes the remote's
// HID device on the Bluetooth bus, as the kernel does once BlueZ has connected a real one: hidraw,
// udev and hid-wiimote see what they would see, the HID unique id (HID_UNIQ) the device's address
// in lower case as BlueZ hands it to the kernel. That node, and nothing before it, ends the
// pairing, and the link that the pairing starts types on the program's uinput keyboard. A node
// whose unique id is another address is not the remote's: the pairing removes the device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BedDevices.h"
#include "KernelHarness.h"
#include "XServer.h"
#include "XWindows.h"
#include "pairing/MockBluez.h"
#include "sni/SessionBus.h"

namespace {
using ::testing::Contains;

const QString kAddress = QStringLiteral("00:19:1D:AA:00:01");
const std::string kOtherUniq = "00:19:1d:aa:00:02";
const char kRemoteName[] = "Nintendo RVL-CNT-01";
const std::string kKeyboardName = "WiiTarvo_QZ virtual keyboard";
const std::string kPairTitle = "Pair a Wii Remote - ";

// The program started with --pair on a private X server with a tray, against the mock BlueZ, up to
// the Connect that a remote heard in the search leads to.
class ProgramPairingToConnect {
 public:
  ProgramPairingToConnect() {
    ::setenv("LANG", "C.UTF-8", 1);  // the dialog's lines in English, whatever the machine's
    ::unsetenv("LC_ALL");
    ::unsetenv("LANGUAGE");
    bluez.AddAdapter();
  }

  // Starts the program and waits until it calls Connect; a fatal failure says where it stopped.
  void StartAndConnect() {
    ASSERT_NE(desktop.TrayOwner(20000), 0u) << "trayer did not take the notification area";
    const QString program = folder.filePath(QStringLiteral("WiiTarvo_QZ"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(WIITARVO_PROGRAM), program));
    running =
        std::make_unique<ChildProcess>(std::vector<std::string>{program.toStdString(), "--pair"},
                                       server.name(), folder.path().toStdString());
    ASSERT_TRUE(WaitFor([&] { return bluez.Received("StartDiscovery"); }, 20000))
        << "no discovery started";
    bluez.AddRemote(kAddress, QString::fromLatin1(kRemoteName), 0x002504,
                    {QStringLiteral("heard")});
    ASSERT_TRUE(WaitFor([&] { return bluez.Received("Connect"); }, 20000)) << "never connected";
  }

  MockBluez bluez;
  PrivateXServer server;
  ChildProcess trayHost{
      {"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"},
      server.name()};
  XDesktop desktop{server.name()};
  QTemporaryDir folder;
  std::unique_ptr<ChildProcess> running;
};

TEST(PairingInKernel, TheRemotesNodeEndsThePairingAndTheLinkTypes) {
  ProgramPairingToConnect bed;
  ASSERT_NO_FATAL_FAILURE(bed.StartAndConnect());
  MockBluez& bluez = bed.bluez;
  XDesktop& desktop = bed.desktop;
  const std::string line = std::string(kRemoteName) + " (" + kAddress.toStdString() + ")";
  const unsigned long dialog = desktop.FindWindow(kPairTitle + "Connected: " + line, 15000);
  ASSERT_NE(dialog, 0u) << "the dialog did not say the remote was connected";
  // Connected but with no node yet: the pairing waits, and nothing links or types.
  WaitFor([] { return false; }, 1000);
  EXPECT_TRUE(desktop.HasTitle(dialog, kPairTitle + "Connected: " + line)) << desktop.Title(dialog);
  EXPECT_EQ(InputDevicesNamed(kKeyboardName), 0) << "a keyboard before the remote was there";

  BedDevice remote("virtual_remote",
                   {"--bus", "bluetooth", "--uniq", kAddress.toLower().toStdString()});
  EXPECT_TRUE(
      WaitFor([&] { return desktop.HasTitle(dialog, kPairTitle + "The remote is ready"); }, 15000))
      << desktop.Title(dialog);
  EvdevReader keyboard(kKeyboardName, 15000);
  const std::vector<Key> keys = HoldAUntilTypedAndLetGo(remote, keyboard);
  EXPECT_THAT(keys, Contains(Key{KEY_LEFTCTRL, 1}));
  EXPECT_THAT(keys, Contains(Key{KEY_UP, 1}));
  EXPECT_THAT(keys, Contains(Key{KEY_UP, 0}));
  EXPECT_TRUE(keyboard.KeysDown().empty());
  EXPECT_FALSE(ProgramReports(remote.Outputs(), "00").empty())
      << "the link never wrote its periodic report to the remote";
  EXPECT_EQ(bluez.Calls(),
            (std::vector<std::string>{"RegisterAgent", "SetDiscoveryFilter", "StartDiscovery",
                                      "StopDiscovery", "Pair", "Connect",
                                      "Set Device1.Trusted True", "UnregisterAgent"}));
  EXPECT_TRUE(bed.running->Running()) << "the program ended on its own";
}

// After Connect a remote's node appears whose HID unique id is another address (another remote
// switched on meanwhile, or a device that only calls itself one): never trusted, removed, and the
// program links nothing and types nothing.
TEST(PairingInKernel, ANodeOfAnotherAddressIsNotTheRemotesAndTheDeviceIsRemoved) {
  ProgramPairingToConnect bed;
  ASSERT_NO_FATAL_FAILURE(bed.StartAndConnect());
  MockBluez& bluez = bed.bluez;
  BedDevice other("virtual_remote", {"--bus", "bluetooth", "--uniq", kOtherUniq});
  ASSERT_TRUE(WaitFor([&] { return !other.Node().empty(); }, 15000)) << "no node of the other";
  // The pairing waits its 15 s for this remote's node, then removes the device.
  ASSERT_TRUE(WaitFor([&] { return bluez.Received("RemoveDevice"); }, 30000)) << "never removed";
  const std::vector<std::string> calls = {
      "RegisterAgent", "SetDiscoveryFilter", "StartDiscovery", "StopDiscovery", "Pair",
      "Connect",       "RemoveDevice",       "UnregisterAgent"};
  WaitFor([&] { return bluez.Calls() == calls; }, 5000);
  EXPECT_EQ(bluez.Calls(), calls);
  EXPECT_THROW(bluez.Property(DevicePath(kAddress), QStringLiteral("org.bluez.Device1"),
                              QStringLiteral("Paired")),
               std::runtime_error)
      << "the device is still known to BlueZ";
  EXPECT_EQ(InputDevicesNamed(kKeyboardName), 0) << "the program typed for another's node";
  EXPECT_TRUE(bed.running->Running()) << "the program ended on its own";
}
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  try {
    // A bus of its own stands in for the system bus; the program inherits its address.
    PrivateSessionBus bus;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kernel_pairing_tests: %s\n", error.what());
    return 1;
  }
}
