// The pairing's steps against a Bluetooth service in memory: which calls go out in which order for
// each situation a user meets, how it ends, and that nothing is left running afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "fakes/FakeBluetooth.h"
#include "fakes/Fakes.h"
#include "pairing/RemotePairing.h"

namespace {
using Step = RemotePairing::Step;
using Calls = std::vector<std::string>;

const char kHci0[] = "/org/bluez/hci0";
const char kHidUuid[] = "00001124-0000-1000-8000-00805f9b34fb";
const char kPnpUuid[] = "00001200-0000-1000-8000-00805f9b34fb";
const char kSerialUuid[] = "00001101-0000-1000-8000-00805f9b34fb";
// What BlueZ reads from a Wii Remote while it pairs it: its Device ID and its services.
const FakeBluetooth::Records kRemoteRecords{"usb:v057Ep0306d0600", {kHidUuid, kPnpUuid}, 0};
// A keyboard's Device ID (Logitech K380) with the HID service, as an impostor offers it.
const FakeBluetooth::Records kKeyboardRecords{"usb:v046DpB342d0100", {kHidUuid, kPnpUuid}, 0};

// Runs the event loop for a while, for answers that are owed.
void Settle(int ms) {
  SpinUntil([] { return false; }, ms);
}

BluetoothDevice Device(const std::string& id, std::optional<std::string> name, bool paired = false,
                       std::optional<bool> bonded = std::nullopt) {
  BluetoothDevice device;
  device.path = std::string(kHci0) + "/" + id;
  device.adapter = kHci0;
  device.address = "00:19:1D:00:00:0" + id.substr(id.size() - 1);
  device.name = std::move(name);
  device.deviceClass = 0x002504;
  device.paired = paired;
  device.bonded = bonded;
  device.hasRssi = true;
  if (paired) {  // its records were read when it was paired
    device.modalias = kRemoteRecords.modalias;
    device.uuids = kRemoteRecords.uuids;
  }
  return device;
}

BluetoothDevice OfClass(BluetoothDevice device, uint32_t deviceClass) {
  device.deviceClass = deviceClass;
  return device;
}

BluetoothDevice Remote(const std::string& id, bool paired = false,
                       std::optional<bool> bonded = std::nullopt) {
  return Device(id, "Nintendo RVL-CNT-01", paired, bonded);
}

struct Bed {
  FakeBluetooth bluetooth;
  std::vector<HidDeviceInfo> remotesListed;  // the remotes' hidraw nodes the link lists
  // Short waits: asking again, giving up and the node's wait keep their order.
  std::unique_ptr<RemotePairing> pairing;
  std::vector<Step> steps;

  Bed() {
    bluetooth.adapters = {{kHci0, "AA:BB:CC:DD:EE:FF", true, false}};
    bluetooth.records = {{"dev_1", kRemoteRecords}, {"dev_2", kRemoteRecords}};
    pairing = std::make_unique<RemotePairing>(
        bluetooth, [this] { return remotesListed; }, RemotePairing::Times{150, 400, 300});
    QObject::connect(pairing.get(), &RemotePairing::StepChanged,
                     [this](Step step, const QString&) { steps.push_back(step); });
  }
  bool Reach(Step step) {
    return SpinUntil([&] { return pairing->CurrentStep() == step; }, 3000);
  }
  bool Called(const std::string& name) {
    return SpinUntil([&] { return !bluetooth.CallsNamed(name).empty(); }, 3000);
  }
  // A remote's hidraw node appears, as the link's device watch reports it; by default the node
  // of dev_1, whose HID unique id the kernel writes in lower case.
  void NodeAppears(const std::string& uniq = "00:19:1d:00:00:01", uint16_t product = 0x0306) {
    remotesListed.push_back(
        {0x057E, product, "/dev/hidraw" + std::to_string(remotesListed.size()), uniq});
    pairing->DeviceListChanged();
  }
  void Found(const BluetoothDevice& device) {
    ASSERT_TRUE(Reach(Step::PressSync));
    bluetooth.Announce(device);
  }
  void ConnectsAndAppears() {
    ASSERT_TRUE(Called("Connect"));
    NodeAppears();
  }
};

struct Case {
  const char* name;
  std::function<void(Bed&)> before;  // the service's state before the pairing starts
  std::function<void(Bed&)> during;  // what happens while it runs
  Calls calls;
  Step end;
  std::string errorName;  // of the failure, empty when none
  std::string textHas;    // a piece of the failure's text
};

// Trusted last: only once its records and its node showed it to be a remote.
const Calls kPairedAndConnected = {"List",
                                   "RegisterAgent",
                                   "SetDiscoveryFilter hci0",
                                   "StartDiscovery hci0",
                                   "StopDiscovery hci0",
                                   "Pair dev_1",
                                   "Connect dev_1",
                                   "SetTrusted on dev_1",
                                   "UnregisterAgent"};

// A remote paired and bonded before: no Pair.
const Calls kTrustedAndConnected = {"List",
                                    "RegisterAgent",
                                    "SetDiscoveryFilter hci0",
                                    "StartDiscovery hci0",
                                    "StopDiscovery hci0",
                                    "Connect dev_1",
                                    "SetTrusted on dev_1",
                                    "UnregisterAgent"};

Calls Until(const std::string& last, const Calls& calls) {
  Calls until;
  for (const std::string& call : calls) {
    until.push_back(call);
    if (call == last) break;
  }
  return until;
}

Calls Then(Calls calls, std::initializer_list<const char*> more) {
  calls.insert(calls.end(), more.begin(), more.end());
  return calls;
}

std::function<void(Bed&)> PairFailsWith(const std::string& error) {
  return [error](Bed& bed) { bed.bluetooth.failures["Pair"] = {error, "from the fake"}; };
}

// Whatever failed after Pair, the device is removed: nothing half paired stays.
const Calls kPairFailed =
    Then(Until("Pair dev_1", kPairedAndConnected), {"RemoveDevice dev_1", "UnregisterAgent"});
const Calls kConnectedThenRemoved =
    Then(Until("Connect dev_1", kPairedAndConnected), {"RemoveDevice dev_1", "UnregisterAgent"});

const std::vector<Case> kCases = {
    {"FoundAndPaired",
     {},
     [](Bed& bed) {
       bed.Found(Remote("dev_1"));
       bed.ConnectsAndAppears();
     },
     kPairedAndConnected,
     Step::Ready,
     "",
     ""},
    {"TheWiiRemotePlusToo",
     [](Bed& bed) {
       bed.bluetooth.records["dev_1"] = {"usb:v057Ep0330d0100", {kHidUuid}, 0};
     },
     [](Bed& bed) {
       bed.Found(OfClass(Device("dev_1", "Nintendo RVL-CNT-01-TR"), 0x000508));
       ASSERT_TRUE(bed.Called("Connect"));
       bed.NodeAppears("00:19:1d:00:00:01", 0x0330);
     },
     kPairedAndConnected, Step::Ready, "", ""},
    {"AlreadyPairedAndBondedIsOnlyTrustedAndConnected",
     [](Bed& bed) { bed.bluetooth.knownDevices = {Remote("dev_1", true, true)}; },
     [](Bed& bed) {
       bed.Found(Remote("dev_1", true, true));
       bed.ConnectsAndAppears();
     },
     kTrustedAndConnected, Step::Ready, "", ""},
    {"PairedButNotBondedIsRemovedAndPairedAgain",
     [](Bed& bed) { bed.bluetooth.knownDevices = {Remote("dev_1", true, false)}; },
     [](Bed& bed) {
       bed.Found(Remote("dev_1", true, false));
       ASSERT_TRUE(bed.Called("RemoveDevice"));
       ASSERT_TRUE(bed.Reach(Step::PressSync));
       bed.bluetooth.Announce(Remote("dev_1"));  // BlueZ hears it again as a new device
       bed.ConnectsAndAppears();
     },
     {"List", "RegisterAgent", "SetDiscoveryFilter hci0", "StartDiscovery hci0",
      "RemoveDevice dev_1", "StopDiscovery hci0", "Pair dev_1", "Connect dev_1",
      "SetTrusted on dev_1", "UnregisterAgent"},
     Step::Ready,
     "",
     ""},
    {"PoweredOffIsSwitchedOn", [](Bed& bed) { bed.bluetooth.adapters[0].powered = false; },
     [](Bed& bed) {
       bed.Found(Remote("dev_1"));
       bed.ConnectsAndAppears();
     },
     Then({"List", "SetPowered on hci0"},
          {"RegisterAgent", "SetDiscoveryFilter hci0", "StartDiscovery hci0", "StopDiscovery hci0",
           "Pair dev_1", "Connect dev_1", "SetTrusted on dev_1", "UnregisterAgent"}),
     Step::Ready, "", ""},
    // SYNC on a remote that is connected drops it first: its node going and coming back is the
    // success as much as a new remote's.
    {"ARemoteConnectedBeforeCountsOnceItsNodeIsBack",
     [](Bed& bed) {
       bed.bluetooth.knownDevices = {Remote("dev_1", true, true)};
       bed.remotesListed = {{0x057E, 0x0306, "/dev/hidraw0", "00:19:1d:00:00:01"}};
     },
     [](Bed& bed) {
       ASSERT_TRUE(bed.Reach(Step::PressSync));
       bed.remotesListed.clear();  // SYNC pressed: the remote lets go of its connection
       bed.pairing->DeviceListChanged();
       bed.Found(Remote("dev_1", true, true));
       bed.ConnectsAndAppears();
     },
     kTrustedAndConnected, Step::Ready, "", ""},
    {"TheFirstPoweredAdapterOfTwo",
     [](Bed& bed) {
       bed.bluetooth.adapters = {{"/org/bluez/hci0", "AA:00", false, false},
                                 {"/org/bluez/hci1", "AA:01", true, false}};
     },
     [](Bed& bed) {
       ASSERT_TRUE(bed.Reach(Step::PressSync));
       BluetoothDevice remote = Remote("dev_1");
       remote.path = "/org/bluez/hci1/dev_1";
       remote.adapter = "/org/bluez/hci1";
       bed.bluetooth.Announce(remote);
       bed.ConnectsAndAppears();
     },
     {"List", "RegisterAgent", "SetDiscoveryFilter hci1", "StartDiscovery hci1",
      "StopDiscovery hci1", "Pair dev_1", "Connect dev_1", "SetTrusted on dev_1",
      "UnregisterAgent"},
     Step::Ready,
     "",
     ""},
    {"NoAdapter",
     [](Bed& bed) { bed.bluetooth.adapters.clear(); },
     {},
     {"List"},
     Step::Failed,
     "",
     "アダプターが見つかりません"},
    {"NoBlueZ",
     [](Bed& bed) {
       bed.bluetooth.listError = FakeBluetooth::Refusal{"org.freedesktop.DBus.Error.ServiceUnknown",
                                                        "The name org.bluez was not provided"};
     },
     {},
     {"List"},
     Step::Failed,
     "org.freedesktop.DBus.Error.ServiceUnknown",
     "systemctl enable --now bluetooth"},
    {"PowerRefused",
     [](Bed& bed) {
       bed.bluetooth.adapters[0].powered = false;
       bed.bluetooth.failures["SetPowered on"] = {"org.bluez.Error.Blocked",
                                                  "Blocked through rfkill"};
     },
     {},
     {"List", "SetPowered on hci0"},
     Step::Failed,
     "org.bluez.Error.Blocked",
     "rfkill unblock bluetooth"},
    {"PowerNotPermitted",
     [](Bed& bed) {
       bed.bluetooth.adapters[0].powered = false;
       bed.bluetooth.failures["SetPowered on"] = {"org.freedesktop.DBus.Error.AccessDenied",
                                                  "Rejected send message"};
     },
     {},
     {"List", "SetPowered on hci0"},
     Step::Failed,
     "org.freedesktop.DBus.Error.AccessDenied",
     "adduser"},
    {"AnotherProgramDiscovering",
     [](Bed& bed) {
       bed.bluetooth.adapters[0].discovering = true;
       bed.bluetooth.failures["StartDiscovery"] = {"org.bluez.Error.InProgress",
                                                   "Operation already in progress"};
     },
     [](Bed& bed) {
       bed.Found(Remote("dev_1"));
       bed.ConnectsAndAppears();
     },
     kPairedAndConnected, Step::Ready, "", ""},
    {"NothingFoundAsksAgainThenGivesUp",
     {},
     // The order of the steps on the way is AsksAgainBeforeGivingUp's.
     {},
     {"List", "RegisterAgent", "SetDiscoveryFilter hci0", "StartDiscovery hci0",
      "StopDiscovery hci0", "UnregisterAgent"},
     Step::Failed,
     "",
     "見つかりませんでした"},
    {"PairAuthenticationFailed", PairFailsWith("org.bluez.Error.AuthenticationFailed"),
     [](Bed& bed) { bed.Found(Remote("dev_1")); }, kPairFailed, Step::Failed,
     "org.bluez.Error.AuthenticationFailed", "登録を解除し"},
    {"PairAuthenticationCanceled", PairFailsWith("org.bluez.Error.AuthenticationCanceled"),
     [](Bed& bed) { bed.Found(Remote("dev_1")); }, kPairFailed, Step::Failed,
     "org.bluez.Error.AuthenticationCanceled", "登録を解除し"},
    {"PairConnectionAttemptFailed", PairFailsWith("org.bluez.Error.ConnectionAttemptFailed"),
     [](Bed& bed) { bed.Found(Remote("dev_1")); }, kPairFailed, Step::Failed,
     "org.bluez.Error.ConnectionAttemptFailed", "近づけ"},
    {"ConnectFails",
     [](Bed& bed) {
       bed.bluetooth.failures["Connect"] = {"org.bluez.Error.Failed", "br-connection-refused"};
     },
     [](Bed& bed) { bed.Found(Remote("dev_1")); }, kConnectedThenRemoved, Step::Failed,
     "org.bluez.Error.Failed", "接続できませんでした"},
    // A remote that opens its HID channels itself as soon as its records are read: BlueZ 5.66
    // answers the Connect that meets its connection with "br-connection-busy". The connection is
    // the remote's own, so its node still ends the pairing.
    {"AConnectBusyWithTheRemotesOwnConnectionWaitsForItsNode",
     [](Bed& bed) {
       bed.bluetooth.failures["Connect"] = {"org.bluez.Error.Failed", "br-connection-busy", EBUSY};
     },
     [](Bed& bed) {
       bed.Found(Remote("dev_1"));
       bed.ConnectsAndAppears();
     },
     kPairedAndConnected, Step::Ready, "", ""},
    {"TheAgentIsAskedForAPin", [](Bed& bed) { bed.bluetooth.held.insert("Pair"); },
     [](Bed& bed) {
       bed.Found(Remote("dev_1"));
       ASSERT_TRUE(bed.Called("Pair"));
       bed.bluetooth.AskForPin(Remote("dev_1").path);
     },
     Then(Until("Pair dev_1", kPairedAndConnected),
          {"CancelPairing dev_1", "RemoveDevice dev_1", "UnregisterAgent"}),
     Step::Failed, "org.bluez.Error.Rejected", "wiimote"},
    {"CancelWhileSearching",
     {},
     [](Bed& bed) {
       ASSERT_TRUE(bed.Reach(Step::PressSync));
       bed.pairing->Cancel();
     },
     {"List", "RegisterAgent", "SetDiscoveryFilter hci0", "StartDiscovery hci0",
      "StopDiscovery hci0", "UnregisterAgent"},
     Step::Cancelled,
     "",
     ""},
    {"CancelWhilePairing", [](Bed& bed) { bed.bluetooth.held.insert("Pair"); },
     [](Bed& bed) {
       bed.Found(Remote("dev_1"));
       ASSERT_TRUE(bed.Called("Pair"));
       bed.pairing->Cancel();
     },
     Then(Until("Pair dev_1", kPairedAndConnected),
          {"CancelPairing dev_1", "RemoveDevice dev_1", "UnregisterAgent"}),
     Step::Cancelled, "", ""},
    {"CancelBeforeTheAgentIsRegisteredUndoesIt",
     [](Bed& bed) { bed.bluetooth.held.insert("RegisterAgent"); },
     [](Bed& bed) {
       ASSERT_TRUE(bed.Called("RegisterAgent"));
       bed.pairing->Cancel();
       bed.bluetooth.Answer("RegisterAgent");
       ASSERT_TRUE(bed.Called("UnregisterAgent"));
     },
     {"List", "RegisterAgent", "UnregisterAgent"},
     Step::Cancelled,
     "",
     ""},
    {"CancelBeforeDiscoveryStartsStopsIt",
     [](Bed& bed) { bed.bluetooth.held.insert("StartDiscovery"); },
     [](Bed& bed) {
       ASSERT_TRUE(bed.Called("StartDiscovery"));
       bed.pairing->Cancel();
       bed.bluetooth.Answer("StartDiscovery");
       ASSERT_TRUE(bed.Called("StopDiscovery"));
     },
     {"List", "RegisterAgent", "SetDiscoveryFilter hci0", "StartDiscovery hci0", "UnregisterAgent",
      "StopDiscovery hci0"},
     Step::Cancelled,
     "",
     ""},
    {"TwoRemotesTheFirstIsPairedTheOtherLeftAlone",
     {},
     [](Bed& bed) {
       bed.Found(Remote("dev_1"));
       bed.bluetooth.Announce(Remote("dev_2"));
       bed.ConnectsAndAppears();
     },
     kPairedAndConnected,
     Step::Ready,
     "",
     ""},
    {"TheNameArrivesLate",
     {},
     [](Bed& bed) {
       bed.Found(Device("dev_1", std::nullopt));
       bed.bluetooth.Announce(Device("dev_2", "Keyboard K380"));
       Settle(50);
       ASSERT_TRUE(bed.bluetooth.CallsNamed("StopDiscovery").empty());
       bed.bluetooth.Announce(Remote("dev_1"));
       bed.ConnectsAndAppears();
     },
     kPairedAndConnected,
     Step::Ready,
     "",
     ""},
    {"AKnownRemoteNotHeardByTheDiscoveryIsNotTaken",
     [](Bed& bed) {
       BluetoothDevice cached = Remote("dev_1");
       cached.hasRssi = false;
       bed.bluetooth.knownDevices = {cached};
     },
     [](Bed& bed) {
       BluetoothDevice cached = Remote("dev_1");
       cached.hasRssi = false;
       bed.Found(cached);  // a property change of a remote out of reach
       Settle(50);
       ASSERT_TRUE(bed.bluetooth.CallsNamed("Pair").empty());
       bed.bluetooth.Announce(Remote("dev_1"));  // now the inquiry hears it
       bed.ConnectsAndAppears();
     },
     kPairedAndConnected, Step::Ready, "", ""},
    {"ConnectedButNoHidrawNodeIsRemovedAndNeverTrusted",
     {},
     [](Bed& bed) { bed.Found(Remote("dev_1")); },
     kConnectedThenRemoved,
     Step::Failed,
     "",
     "hidraw"},
    // Named as a remote, classed as a keyboard or a mouse: never taken, and the search goes on.
    {"AKeyboardOrAMouseNamedAsARemoteIsSkipped",
     {},
     [](Bed& bed) {
       bed.Found(OfClass(Remote("dev_2"), 0x002540));
       bed.bluetooth.Announce(OfClass(Remote("dev_3"), 0x002580));
       bed.bluetooth.Announce(OfClass(Remote("dev_4"), 0x002544));  // a keyboard and a joystick
       Settle(50);
       ASSERT_TRUE(bed.bluetooth.CallsNamed("StopDiscovery").empty()) << "an impostor was taken";
       bed.bluetooth.Announce(Remote("dev_1"));
       bed.ConnectsAndAppears();
     },
     kPairedAndConnected,
     Step::Ready,
     "",
     ""},
    {"AForeignModaliasIsRemovedWithoutConnect",
     [](Bed& bed) { bed.bluetooth.records["dev_1"] = kKeyboardRecords; },
     [](Bed& bed) { bed.Found(Remote("dev_1")); }, kPairFailed, Step::Failed, "", "v046DpB342"},
    {"NoHidServiceIsRemovedWithoutConnect",
     [](Bed& bed) {
       bed.bluetooth.records["dev_1"] = {kRemoteRecords.modalias, {kSerialUuid, kPnpUuid}, 0};
     },
     [](Bed& bed) { bed.Found(Remote("dev_1")); }, kPairFailed, Step::Failed, "", "HID"},
    // Its class unknown while discovery heard it; the records that Pair read show a keyboard.
    {"AKeyboardsClassLearntInPairIsRemovedWithoutConnect",
     [](Bed& bed) {
       bed.bluetooth.records["dev_1"] = {kRemoteRecords.modalias, {kHidUuid}, 0x2540};
     },
     [](Bed& bed) { bed.Found(OfClass(Remote("dev_1"), 0)); }, kPairFailed, Step::Failed, "",
     "0x002540"},
    // Another remote's node, and a node of another device with this one's address: neither is
    // the node of the remote being paired.
    {"AForeignNodeIsRemovedAndNeverTrusted",
     {},
     [](Bed& bed) {
       bed.Found(Remote("dev_1"));
       ASSERT_TRUE(bed.Called("Connect"));
       bed.NodeAppears("00:19:1d:00:00:09");
       bed.remotesListed.push_back({0x046D, 0xB342, "/dev/hidraw7", "00:19:1d:00:00:01"});
       bed.pairing->DeviceListChanged();
     },
     kConnectedThenRemoved,
     Step::Failed,
     "",
     "00:19:1d:00:00:09"},
    {"TheNodesUniqueIdInUpperCaseCountsToo",
     {},
     [](Bed& bed) {
       bed.Found(Remote("dev_1"));
       ASSERT_TRUE(bed.Called("Connect"));
       bed.NodeAppears("00:19:1D:00:00:01");
     },
     kPairedAndConnected,
     Step::Ready,
     "",
     ""},
    {"CancelAfterPairRemoves",
     {},
     [](Bed& bed) {
       bed.Found(Remote("dev_1"));
       ASSERT_TRUE(bed.Reach(Step::Connected));
       bed.pairing->Cancel();
     },
     kConnectedThenRemoved,
     Step::Cancelled,
     "",
     ""},
    {"TrustRefusedIsRemoved",
     [](Bed& bed) {
       bed.bluetooth.failures["SetTrusted on"] = {"org.bluez.Error.Failed", "from the fake"};
     },
     [](Bed& bed) {
       bed.Found(Remote("dev_1"));
       bed.ConnectsAndAppears();
     },
     Then(Until("SetTrusted on dev_1", kPairedAndConnected),
          {"RemoveDevice dev_1", "UnregisterAgent"}),
     Step::Failed, "org.bluez.Error.Failed", "信頼済み"},
    // Paired by the user before this pairing: a failure never removes it.
    {"ARemotePairedBeforeIsKept",
     [](Bed& bed) { bed.bluetooth.knownDevices = {Remote("dev_1", true, true)}; },
     [](Bed& bed) { bed.Found(Remote("dev_1", true, true)); },
     Then(Until("Connect dev_1", kTrustedAndConnected), {"UnregisterAgent"}), Step::Failed, "",
     "hidraw"},
    {"ARemotePairedBeforeIsKeptOnCancel",
     [](Bed& bed) { bed.bluetooth.knownDevices = {Remote("dev_1", true, true)}; },
     [](Bed& bed) {
       bed.Found(Remote("dev_1", true, true));
       ASSERT_TRUE(bed.Reach(Step::Connected));
       bed.pairing->Cancel();
     },
     Then(Until("Connect dev_1", kTrustedAndConnected), {"UnregisterAgent"}), Step::Cancelled, "",
     ""},
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class RemotePairingFlow : public ::testing::TestWithParam<Case> {};

TEST_P(RemotePairingFlow, CallsEndAndLeavesNothingRunning) {
  const Case& c = GetParam();
  Bed bed;
  if (c.before) c.before(bed);
  bed.pairing->Start();
  if (c.during) c.during(bed);
  ASSERT_TRUE(SpinUntil([&] { return !bed.pairing->Running(); }, 3000))
      << "still at step " << static_cast<int>(bed.pairing->CurrentStep());
  Settle(30);  // the clean-up's answers

  EXPECT_EQ(bed.bluetooth.calls, c.calls);
  EXPECT_EQ(bed.pairing->CurrentStep(), c.end) << bed.pairing->FailureText().toStdString();
  EXPECT_EQ(bed.pairing->FailureName().toStdString(), c.errorName);
  EXPECT_THAT(bed.pairing->FailureText().toStdString(), ::testing::HasSubstr(c.textHas));
  EXPECT_FALSE(bed.bluetooth.discoveryRunning) << "discovery left running";
  EXPECT_FALSE(bed.bluetooth.agentRegistered) << "agent left registered";
  EXPECT_FALSE(bed.bluetooth.pairingRunning) << "pairing left running";
  if (c.end == Step::Ready) {
    ASSERT_TRUE(bed.pairing->Remote());
    EXPECT_EQ(ShortPath(bed.pairing->Remote()->path), "dev_1") << "not the first remote found";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RemotePairingFlow, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The dialog tells the user to press SYNC again before it gives up, not after.
TEST(RemotePairingTimes, AsksAgainBeforeGivingUp) {
  Bed bed;
  bed.pairing->Start();
  ASSERT_TRUE(SpinUntil([&] { return !bed.pairing->Running(); }, 3000));
  EXPECT_THAT(bed.steps, ::testing::ElementsAre(Step::Preparing, Step::PressSync,
                                                Step::PressSyncAgain, Step::Failed));
}

// A pairing deleted while BlueZ still owes it answers (the dialog closed) cleans up and ignores
// the late answers.
TEST(RemotePairingLife, DeletedWhilePairingCleansUpAndIgnoresLateAnswers) {
  Bed bed;
  bed.bluetooth.held.insert("Pair");
  bed.pairing->Start();
  bed.Found(Remote("dev_1"));
  ASSERT_TRUE(bed.Called("Pair"));
  bed.pairing.reset();
  Settle(30);
  EXPECT_EQ(bed.bluetooth.calls,
            Then(Until("Pair dev_1", kPairedAndConnected),
                 {"CancelPairing dev_1", "RemoveDevice dev_1", "UnregisterAgent"}));
  EXPECT_FALSE(bed.bluetooth.discoveryRunning);
  EXPECT_FALSE(bed.bluetooth.agentRegistered);
  bed.bluetooth.Announce(Remote("dev_2"));  // the handler is gone with the pairing
}

// The agent lets only the device being paired connect its HID service, and nothing once the
// pairing is over.
TEST(RemotePairingAgent, AuthorisesOnlyTheDeviceBeingPaired) {
  Bed bed;
  bed.pairing->Start();
  bed.Found(OfClass(Remote("dev_2"), 0x002540));  // skipped: never named to the agent
  bed.bluetooth.Announce(Remote("dev_1"));
  bed.ConnectsAndAppears();
  ASSERT_TRUE(bed.Reach(Step::Ready));
  EXPECT_EQ(bed.bluetooth.authorizedWhilePairing, std::vector<std::string>{"dev_1"});
  EXPECT_EQ(bed.bluetooth.authorizedDevice, "") << "still authorised after the pairing";
}

// A second pairing after a failed one starts afresh: the first one's late answers do not count.
TEST(RemotePairingLife, ASecondPairingAfterAFailureStartsAfresh) {
  Bed bed;
  bed.bluetooth.failures["Pair"] = {"org.bluez.Error.AuthenticationFailed", "x"};
  bed.pairing->Start();
  bed.Found(Remote("dev_1"));
  ASSERT_TRUE(SpinUntil([&] { return bed.pairing->CurrentStep() == Step::Failed; }, 3000));
  bed.bluetooth.failures.clear();
  bed.bluetooth.calls.clear();
  bed.pairing->Start();
  bed.Found(Remote("dev_1"));
  bed.ConnectsAndAppears();
  ASSERT_TRUE(bed.Reach(Step::Ready));
  EXPECT_TRUE(bed.pairing->FailureName().isEmpty());
  Settle(30);
  EXPECT_EQ(bed.bluetooth.calls, kPairedAndConnected);
}
}  // namespace
