// The pairing through the BlueZ backend on a real bus, against a mock BlueZ: for each situation,
// the calls BlueZ received and in which order (from the mock's log), how the pairing ended, and
// what the service was left with (no agent of ours, discovery as it was).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusConnection>
#include <functional>
#include <memory>

#include "MockBluez.h"
#include "fakes/Fakes.h"
#include "pairing/RemotePairing.h"
#include "platform/Bluetooth.h"
#include "platform/linux/BluezBluetooth.h"

namespace {
using Step = RemotePairing::Step;
using Calls = std::vector<std::string>;

// The mock's AddRemote puts its devices under hci0, so the adapter that the tests inspect must be
// that same one.
const QString kAdapter = QStringLiteral("/org/bluez/hci0");
// DevicePath turns this into /org/bluez/hci0/dev_00_19_1D_AA_00_01, the path the checks below look
// for.
const QString kAddress = QStringLiteral("00:19:1D:AA:00:01");
const QString kOtherAddress = QStringLiteral("00:19:1D:AA:00:02");
const QString kRemoteName = QStringLiteral("Nintendo RVL-CNT-01");
// The HID service. The cases show that a remote's records must list it: a right Device ID with
// only the serial and PnP services is still removed.
const QString kHidUuid = QStringLiteral("00001124-0000-1000-8000-00805f9b34fb");
const QString kPnpUuid = QStringLiteral("00001200-0000-1000-8000-00805f9b34fb");
const QString kSerialUuid = QStringLiteral("00001101-0000-1000-8000-00805f9b34fb");
// A Logitech K380 keyboard's Device ID and class.
const QString kKeyboardModalias = QStringLiteral("usb:v046DpB342d0100");
constexpr uint32_t kKeyboardClass = 0x002540;

// The condition never holds, so this spins for the whole time. It gives a wrong step the chance to
// happen before a test checks that it did not.
void Settle(int ms) {
  SpinUntil([] { return false; }, ms);
}

// One pairing with all it needs. The members are destroyed from the last to the first, so the
// pairing goes before the Bluetooth it refers to, and the mock process goes after both. Two
// lambdas hold this object's address, so a Bed must stay where it was built.
struct Bed {
  std::unique_ptr<MockBluez> mock;
  std::unique_ptr<Bluetooth> bluetooth;
  std::vector<HidDeviceInfo> remotesListed;  // the remotes' hidraw nodes the link lists
  std::unique_ptr<RemotePairing> pairing;
  std::vector<Step> steps;

  // The mock's constructor returns only when org.bluez is on the bus, so the backend made after it
  // finds the service. Without BlueZ the mock stays null, and then only the pairing itself may be
  // used, not the helpers that reach the mock.
  explicit Bed(bool withBlueZ) {
    if (withBlueZ) mock = std::make_unique<MockBluez>();
    bluetooth = CreateSystemBluetooth();
    // The callback copies remotesListed at each call, so a node that a test adds later is seen the
    // next time the pairing asks.
    pairing = std::make_unique<RemotePairing>(
        *bluetooth, [this] { return remotesListed; }, RemotePairing::Times{1000, 2500, 3000});
    // Connected before a test can call Start, so the recorded steps begin with Preparing.
    QObject::connect(pairing.get(), &RemotePairing::StepChanged,
                     [this](Step step, const QString&) { steps.push_back(step); });
  }
  // Looks at the present step and not at the recorded ones: a step that was already left does not
  // count, and the wait then runs into its timeout.
  bool Reach(Step step, int timeoutMs = 10000) {
    return SpinUntil([&] { return pairing->CurrentStep() == step; }, timeoutMs);
  }
  // Waits for the call to show up in the mock's log, where the mock's own Received reads the log
  // just once.
  bool Received(const std::string& call) {
    return SpinUntil([&] { return mock->Received(call); }, 10000);
  }
  // The remote's hidraw node appears once BlueZ connected it, as the link's device watch says.
  void NodeAppearsOnConnect() {
    // A failed ASSERT here leaves only this helper; the case that called it runs on.
    ASSERT_TRUE(Reach(Step::Connected)) << pairing->FailureText().toStdString();
    // The node carries the address in lower case, 00:19:1d:aa:00:01, while BlueZ's side has
    // capitals, so the pairing has to match the two without regard to case. The entry must be in
    // the list before DeviceListChanged makes the pairing look.
    remotesListed.push_back({0x057E, 0x0306, "/dev/hidraw0", kAddress.toLower().toStdString()});
    pairing->DeviceListChanged();
  }
  // A remote that BlueZ knew before, heard by the discovery now.
  void HearWhenSearching(const QString& device) {
    // Waiting for PressSync makes sure the discovery runs before the device is heard.
    ASSERT_TRUE(Reach(Step::PressSync)) << pairing->FailureText().toStdString();
    mock->Hear(device);
  }
  void AppearWhenSearching(const QString& address, const QString& name) {
    ASSERT_TRUE(Reach(Step::PressSync)) << pairing->FailureText().toStdString();
    // With the "heard" flag the device is reported as it is added. Cases that must prepare a
    // device first leave the flag out and call Hear afterwards.
    mock->AddRemote(address, name, kRemoteDeviceClass, {QStringLiteral("heard")});
  }
  // The mock calls the agent at this path, so it has to equal the one the backend registers,
  // process id included.
  QString AgentPath() const {
    return QStringLiteral("/org/wiitarvo/pairing_agent_%1").arg(::getpid());
  }
};

// One row of the table below. The test runs before, Start and during, waits for the end, and then
// compares calls, end and errorName before it runs after. An empty function is skipped, and an
// empty errorName means that the pairing must report no D-Bus error name.
struct Case {
  const char* name;
  std::function<void(Bed&)> before;  // after the adapter is there, before the pairing starts
  std::function<void(Bed&)> during;
  Calls calls;
  Step end;
  std::string errorName;
  std::function<void(Bed&)> after;  // further checks of the service's state
};

// Whether the adapter discovers; an adapter that is not there does not.
bool Discovering(MockBluez& mock) {
  // Property throws when BlueZ answers with an error, as it does in the NoAdapter case, where hci0
  // was removed before the start.
  try {
    return mock
        .Property(kAdapter, QStringLiteral("org.bluez.Adapter1"), QStringLiteral("Discovering"))
        .toBool();
  } catch (const std::runtime_error&) {
    return false;
  }
}

// Trusted last, once the records and the node showed a remote.
const Calls kPaired = {
    "RegisterAgent", "SetDiscoveryFilter",       "StartDiscovery", "StopDiscovery", "Pair",
    "Connect",       "Set Device1.Trusted True", "UnregisterAgent"};
// Whatever failed after Pair, the device is removed.
const Calls kPairFailed = {"RegisterAgent", "SetDiscoveryFilter", "StartDiscovery", "StopDiscovery",
                           "Pair",          "RemoveDevice",       "UnregisterAgent"};
// The remote's node never came, so there is no "Set Device1.Trusted True": a device is trusted
// only after its node is seen.
const Calls kConnectedThenRemoved = {
    "RegisterAgent", "SetDiscoveryFilter", "StartDiscovery", "StopDiscovery", "Pair",
    "Connect",       "RemoveDevice",       "UnregisterAgent"};
// Without a Pair there is nothing to undo, so RemoveDevice must not appear either.
const Calls kNothingTaken = {"RegisterAgent", "SetDiscoveryFilter", "StartDiscovery",
                             "StopDiscovery", "UnregisterAgent"};

// Builds a before step. The lambda keeps the bare pointer and runs much later, so the error name
// must be a string literal or live as long.
std::function<void(Bed&)> PairFailsWith(const char* error) {
  return [error](Bed& bed) {
    // Added with no flags, so the device is not heard until the failing Pair is in place.
    const QString remote = bed.mock->AddRemote(kAddress, kRemoteName, kRemoteDeviceClass, {});
    bed.mock->Fail(remote, QStringLiteral("org.bluez.Device1"), QStringLiteral("Pair"),
                   QString::fromLatin1(error));
  };
}

// The during step for cases whose before step has already added the device at kAddress.
void HearTheRemote(Bed& bed) {
  bed.HearWhenSearching(DevicePath(kAddress));
}

// BlueZ answers a Connect with its generic Failed and a word for why.
std::function<void(Bed&)> ConnectFailsWith(const char* words) {
  return [words](Bed& bed) {
    // As in PairFailsWith, the device stays unheard until its Connect has been replaced.
    const QString remote = bed.mock->AddRemote(kAddress, kRemoteName, kRemoteDeviceClass, {});
    bed.mock->Fail(remote, QStringLiteral("org.bluez.Device1"), QStringLiteral("Connect"),
                   QStringLiteral("org.bluez.Error.Failed"), QString(), QString::fromLatin1(words));
  };
}

// BlueZ no longer has the device: no pairing, no trust, nothing that could connect again.
void DeviceIsGone(Bed& bed) {
  // Get on an object that BlueZ no longer exports returns an error, and Property turns that into
  // the exception expected here.
  EXPECT_THROW(bed.mock->Property(DevicePath(kAddress), QStringLiteral("org.bluez.Device1"),
                                  QStringLiteral("Paired")),
               std::runtime_error)
      << "the device is still there";
}

// The device must also still exist: if it had been removed, Property would throw and the test
// would fail.
void DeviceIsUntouched(Bed& bed) {
  const QString device = QStringLiteral("org.bluez.Device1");
  EXPECT_FALSE(bed.mock->Property(DevicePath(kAddress), device, QStringLiteral("Paired")).toBool());
  EXPECT_FALSE(
      bed.mock->Property(DevicePath(kAddress), device, QStringLiteral("Trusted")).toBool());
  EXPECT_FALSE(
      bed.mock->Property(DevicePath(kAddress), device, QStringLiteral("Connected")).toBool());
}

// A device named as a remote, with these records for Pair to read.
std::function<void(Bed&)> ImpostorHeard(uint32_t heardClass, const QString& modalias,
                                        const QStringList& uuids, uint32_t recordsClass) {
  // Captures copies, since the arguments are gone by the time the test runs this step.
  return [=](Bed& bed) {
    ASSERT_TRUE(bed.Reach(Step::PressSync)) << bed.pairing->FailureText().toStdString();
    // The order matters: the device is added silently, given its records and only then heard.
    // Heard first, it could be paired before the records were there. heardClass is what the
    // discovery sees and recordsClass what Pair brings, for instance 0 first and 0x002540
    // afterwards.
    const QString device = bed.mock->AddRemote(kAddress, kRemoteName, heardClass, {});
    bed.mock->Records(device, modalias, uuids, recordsClass);
    bed.mock->Hear(device);
  };
}

// Paired alone is not enough: a remote that is not trusted or not connected fails here too.
void RemoteIsPairedTrustedConnected(Bed& bed) {
  const QString remote = DevicePath(kAddress);
  const QString device = QStringLiteral("org.bluez.Device1");
  EXPECT_TRUE(bed.mock->Property(remote, device, QStringLiteral("Paired")).toBool());
  EXPECT_TRUE(bed.mock->Property(remote, device, QStringLiteral("Trusted")).toBool());
  EXPECT_TRUE(bed.mock->Property(remote, device, QStringLiteral("Connected")).toBool());
}

// Built before main from the constants above, which must therefore stay above it in this file.
// Each row gives the name, before, during, the exact calls, the last step, the error name and
// after.
const std::vector<Case> kCases = {
    {"FoundAndPaired",
     {},
     [](Bed& bed) {
       bed.AppearWhenSearching(kAddress, kRemoteName);
       bed.NodeAppearsOnConnect();
     },
     kPaired,
     Step::Ready,
     "",
     RemoteIsPairedTrustedConnected},
    {"AlreadyPairedAndBonded",
     [](Bed& bed) {
       // The bond is already there, so the expected calls go from StopDiscovery straight to
       // Connect, with no Pair.
       bed.mock->AddRemote(kAddress, kRemoteName, kRemoteDeviceClass,
                           {QStringLiteral("paired"), QStringLiteral("bonded")});
     },
     [](Bed& bed) {
       HearTheRemote(bed);
       bed.NodeAppearsOnConnect();
     },
     {"RegisterAgent", "SetDiscoveryFilter", "StartDiscovery", "StopDiscovery", "Connect",
      "Set Device1.Trusted True", "UnregisterAgent"},
     Step::Ready,
     "",
     RemoteIsPairedTrustedConnected},
    {"PairedButNotBonded",
     [](Bed& bed) {
       // Paired but with no bond kept: the pairing has to remove the device and pair it anew,
       // which is why RemoveDevice comes before StopDiscovery here.
       bed.mock->AddRemote(kAddress, kRemoteName, kRemoteDeviceClass,
                           {QStringLiteral("paired"), QStringLiteral("unbonded")});
     },
     [](Bed& bed) {
       HearTheRemote(bed);
       // The old device must be gone before the same address is added again, or the removal could
       // hit the new one.
       ASSERT_TRUE(bed.Received("RemoveDevice"));
       // Still in SYNC mode: the running discovery hears it again, as a new device.
       bed.AppearWhenSearching(kAddress, kRemoteName);
       bed.NodeAppearsOnConnect();
     },
     {"RegisterAgent", "SetDiscoveryFilter", "StartDiscovery", "RemoveDevice", "StopDiscovery",
      "Pair", "Connect", "Set Device1.Trusted True", "UnregisterAgent"},
     Step::Ready,
     "",
     RemoteIsPairedTrustedConnected},
    {"PoweredOffIsSwitchedOn",
     [](Bed& bed) {
       // Update goes through the mock's own interface, so this change does not show up among the
       // pairing's calls.
       bed.mock->Update(kAdapter, QStringLiteral("org.bluez.Adapter1"),
                        {{QStringLiteral("Powered"), false}});
     },
     [](Bed& bed) {
       bed.AppearWhenSearching(kAddress, kRemoteName);
       bed.NodeAppearsOnConnect();
     },
     {"Set Adapter1.Powered True", "RegisterAgent", "SetDiscoveryFilter", "StartDiscovery",
      "StopDiscovery", "Pair", "Connect", "Set Device1.Trusted True", "UnregisterAgent"},
     Step::Ready,
     "",
     [](Bed& bed) {
       // The adapter is left switched on after the pairing; nothing sets it back.
       EXPECT_TRUE(
           bed.mock
               ->Property(kAdapter, QStringLiteral("org.bluez.Adapter1"), QStringLiteral("Powered"))
               .toBool());
     }},
    {"NoAdapter",
     [](Bed& bed) {
       // Takes away the adapter that the test has just added, so BlueZ answers but has nothing to
       // pair with. The pairing must fail without one of the logged calls, not even RegisterAgent.
       bed.mock->Call(QStringLiteral("/"), QStringLiteral("org.bluez.Mock"),
                      QStringLiteral("RemoveAdapter"), {QStringLiteral("hci0")});
     },
     {},
     {},
     Step::Failed,
     "",
     {}},
    {"PowerRefused",
     [](Bed& bed) {
       bed.mock->Update(kAdapter, QStringLiteral("org.bluez.Adapter1"),
                        {{QStringLiteral("Powered"), false}});
       // Switching on is a Set on the Properties interface, whose arguments are two strings and a
       // variant, hence "ssv". The refusal comes before RegisterAgent, so there is no agent to
       // unregister either.
       bed.mock->Fail(kAdapter, QStringLiteral("org.freedesktop.DBus.Properties"),
                      QStringLiteral("Set"), QStringLiteral("org.bluez.Error.Blocked"),
                      QStringLiteral("ssv"));
     },
     {},
     {"Set Adapter1.Powered True"},
     Step::Failed,
     "org.bluez.Error.Blocked",
     {}},
    {"AnotherProgramDiscovering", [](Bed& bed) { bed.mock->ShareDiscovery(); },
     [](Bed& bed) {
       bed.AppearWhenSearching(kAddress, kRemoteName);
       bed.NodeAppearsOnConnect();
     },
     kPaired, Step::Ready, "",
     [](Bed& bed) {
       // The one case in which discovery must still run at the end; the shared test leaves out its
       // own check for it by name. Our StopDiscovery is still expected, but it may end only our
       // part.
       EXPECT_TRUE(Discovering(*bed.mock)) << "the other program's discovery was stopped";
     }},
    {"NothingFound",
     {},
     {},
     {"RegisterAgent", "SetDiscoveryFilter", "StartDiscovery", "StopDiscovery", "UnregisterAgent"},
     Step::Failed,
     "",
     [](Bed& bed) {
       // ElementsAre compares the whole list, so the search must ask for SYNC a second time
       // exactly once before it gives up.
       EXPECT_THAT(bed.steps, ::testing::ElementsAre(Step::Preparing, Step::PressSync,
                                                     Step::PressSyncAgain, Step::Failed));
     }},
    {"PairAuthenticationFailed",
     PairFailsWith("org.bluez.Error.AuthenticationFailed"),
     HearTheRemote,
     kPairFailed,
     Step::Failed,
     "org.bluez.Error.AuthenticationFailed",
     {}},
    {"PairAuthenticationCanceled",
     PairFailsWith("org.bluez.Error.AuthenticationCanceled"),
     HearTheRemote,
     kPairFailed,
     Step::Failed,
     "org.bluez.Error.AuthenticationCanceled",
     {}},
    {"PairConnectionAttemptFailed",
     PairFailsWith("org.bluez.Error.ConnectionAttemptFailed"),
     HearTheRemote,
     kPairFailed,
     Step::Failed,
     "org.bluez.Error.ConnectionAttemptFailed",
     {}},
    {"TheAgentIsAskedForAPin",
     [](Bed& bed) {
       const QString remote = bed.mock->AddRemote(kAddress, kRemoteName, kRemoteDeviceClass, {});
       // The mock is given this process's bus name and the agent's path, so that its Pair can ask
       // our agent for a PIN.
       bed.mock->PairAsksAgent(remote, QDBusConnection::systemBus().baseService(), bed.AgentPath());
     },
     HearTheRemote,
     {"RegisterAgent", "SetDiscoveryFilter", "StartDiscovery", "StopDiscovery", "Pair",
      "CancelPairing", "RemoveDevice", "UnregisterAgent"},
     Step::Failed,
     "org.bluez.Error.Rejected",
     [](Bed& bed) {
       // PinAnswer holds what the agent replied. An error name shows that it refused; a PIN would
       // stand here instead.
       EXPECT_EQ(bed.mock->PinAnswer(DevicePath(kAddress)).toStdString(),
                 "org.bluez.Error.Rejected")
           << "the agent gave BlueZ a PIN";
     }},
    {"CancelWhileSearching",
     {},
     [](Bed& bed) {
       ASSERT_TRUE(bed.Reach(Step::PressSync));
       // Nothing was heard yet, so the expected clean-up only stops the discovery and unregisters
       // the agent.
       bed.pairing->Cancel();
     },
     {"RegisterAgent", "SetDiscoveryFilter", "StartDiscovery", "StopDiscovery", "UnregisterAgent"},
     Step::Cancelled,
     "",
     {}},
    {"CancelWhilePairing",
     [](Bed& bed) {
       const QString remote = bed.mock->AddRemote(kAddress, kRemoteName, kRemoteDeviceClass, {});
       // The one-second sleep keeps Pair unanswered, so that Cancel falls while the call is still
       // pending.
       bed.mock->Slow(remote, QStringLiteral("org.bluez.Device1"), QStringLiteral("Pair"), 1.0);
     },
     [](Bed& bed) {
       HearTheRemote(bed);
       // Without this wait Cancel could come before Pair was sent, and CancelPairing would then be
       // missing from the calls.
       ASSERT_TRUE(bed.Received("Pair"));
       bed.pairing->Cancel();
     },
     {"RegisterAgent", "SetDiscoveryFilter", "StartDiscovery", "StopDiscovery", "Pair",
      "CancelPairing", "RemoveDevice", "UnregisterAgent"},
     Step::Cancelled,
     "",
     DeviceIsGone},
    {"TwoRemotesTheFirstIsPairedTheOtherLeftAlone",
     {},
     [](Bed& bed) {
       ASSERT_TRUE(bed.Reach(Step::PressSync));
       // Both remotes are heard in the same search, this one first, and only this one may be
       // taken. Its node is also the only one that appears.
       bed.mock->AddRemote(kAddress, kRemoteName, kRemoteDeviceClass, {QStringLiteral("heard")});
       bed.mock->AddRemote(kOtherAddress, kRemoteName, kRemoteDeviceClass,
                           {QStringLiteral("heard")});
       bed.NodeAppearsOnConnect();
     },
     kPaired,
     Step::Ready,
     "",
     [](Bed& bed) {
       RemoteIsPairedTrustedConnected(bed);
       const QString other = DevicePath(kOtherAddress);
       const QString device = QStringLiteral("org.bluez.Device1");
       // The other device must still exist, since Property throws for a missing one, and must
       // carry none of the three marks.
       EXPECT_FALSE(bed.mock->Property(other, device, QStringLiteral("Paired")).toBool());
       EXPECT_FALSE(bed.mock->Property(other, device, QStringLiteral("Trusted")).toBool());
       EXPECT_FALSE(bed.mock->Property(other, device, QStringLiteral("Connected")).toBool());
     }},
    {"TheNameArrivesLate",
     {},
     [](Bed& bed) {
       // Heard with the right class but no name yet, so the pairing has to hold back.
       bed.AppearWhenSearching(kAddress, QString());
       Settle(300);
       // StopDiscovery is the first call after a device is taken, so its absence shows that the
       // search still runs. This Received is the mock's own and reads the log once, without
       // waiting.
       ASSERT_FALSE(bed.mock->Received("StopDiscovery")) << "taken before its name was known";
       // The name alone, with no second hearing, must be enough for the device to be taken.
       bed.mock->Name(DevicePath(kAddress), kRemoteName);
       bed.NodeAppearsOnConnect();
     },
     kPaired,
     Step::Ready,
     "",
     RemoteIsPairedTrustedConnected},
    // Named as a remote, with a keyboard's class and Device ID: never paired, never trusted,
    // never connected; the search gives up and leaves the device as it was.
    {"AKeyboardNamedAsARemoteIsNeverTaken",
     {},
     ImpostorHeard(kKeyboardClass, kKeyboardModalias, {kHidUuid, kPnpUuid}, kKeyboardClass),
     kNothingTaken,
     Step::Failed,
     "",
     DeviceIsUntouched},
    // The same keyboard heard with no class: Pair reads its class and Device ID, and it is
    // removed without a Connect.
    {"AKeyboardWhoseClassComesWithItsRecordsIsRemoved",
     {},
     ImpostorHeard(0, kKeyboardModalias, {kHidUuid, kPnpUuid}, kKeyboardClass),
     kPairFailed,
     Step::Failed,
     "",
     DeviceIsGone},
    {"AGamepadWithAForeignDeviceIdIsRemoved",
     {},
     ImpostorHeard(kRemoteDeviceClass, kKeyboardModalias, {kHidUuid, kPnpUuid}, kRemoteDeviceClass),
     kPairFailed,
     Step::Failed,
     "",
     DeviceIsGone},
    {"ARemotesDeviceIdWithoutTheHidServiceIsRemoved",
     {},
     ImpostorHeard(kRemoteDeviceClass, QStringLiteral("bluetooth:v057Ep0306d0600"),
                   {kSerialUuid, kPnpUuid}, kRemoteDeviceClass),
     kPairFailed,
     Step::Failed,
     "",
     DeviceIsGone},
    // A remote that opened its channels itself meets our Connect with "br-connection-busy": the
    // backend reads BlueZ's word once, as EBUSY, and the remote's node ends the pairing.
    {"AConnectBusyWithTheRemotesOwnConnectionPairs",
     ConnectFailsWith("br-connection-busy"),
     [](Bed& bed) {
       HearTheRemote(bed);
       // The Connected step must be reached although Connect was answered with an error, and the
       // error name must stay empty. A second Connect would break the expected list.
       bed.NodeAppearsOnConnect();
     },
     kPaired,
     Step::Ready,
     "",
     {}},
    {"AConnectRefusedFailsAndRemoves", ConnectFailsWith("br-connection-refused"), HearTheRemote,
     kConnectedThenRemoved, Step::Failed, "org.bluez.Error.Failed", DeviceIsGone},
    {"ConnectedButNoNodeIsRemoved",
     {},
     [](Bed& bed) { bed.AppearWhenSearching(kAddress, kRemoteName); },
     kConnectedThenRemoved,
     Step::Failed,
     "",
     DeviceIsGone},
    {"CancelAfterPairRemoves",
     {},
     [](Bed& bed) {
       bed.AppearWhenSearching(kAddress, kRemoteName);
       // The node is not listed at this point, so the device is paired and connected but not yet
       // trusted. Cancelling here must remove it.
       ASSERT_TRUE(bed.Reach(Step::Connected)) << bed.pairing->FailureText().toStdString();
       bed.pairing->Cancel();
     },
     kConnectedThenRemoved,
     Step::Cancelled,
     "",
     DeviceIsGone},
    {"ARemotePairedBeforeIsKept",
     [](Bed& bed) {
       // The same missing node as in ConnectedButNoNodeIsRemoved, but this bond existed before the
       // pairing began, so the expected calls hold no RemoveDevice.
       bed.mock->AddRemote(kAddress, kRemoteName, kRemoteDeviceClass,
                           {QStringLiteral("paired"), QStringLiteral("bonded")});
     },
     HearTheRemote,
     {"RegisterAgent", "SetDiscoveryFilter", "StartDiscovery", "StopDiscovery", "Connect",
      "UnregisterAgent"},
     Step::Failed,
     "",
     [](Bed& bed) {
       EXPECT_TRUE(bed.mock
                       ->Property(DevicePath(kAddress), QStringLiteral("org.bluez.Device1"),
                                  QStringLiteral("Paired"))
                       .toBool())
           << "a remote the user had paired was removed";
     }},
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of Case. It makes a
// failing case print its name rather than its raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class PairingOnTheBus : public ::testing::TestWithParam<Case> {};

// Runs one row of kCases with a Bed and a mock process of its own, so no device, agent or log
// entry carries over from another case.
TEST_P(PairingOnTheBus, BlueZReceivesTheCallsAndIsLeftClean) {
  const Case& c = GetParam();
  Bed bed(true);
  // The adapter comes before the case's own set-up, because some cases switch it off, share its
  // discovery or remove it.
  bed.mock->AddAdapter();
  // Calling an empty std::function throws, so rows without this step have to be skipped.
  if (c.before) c.before(bed);
  bed.pairing->Start();
  if (c.during) c.during(bed);
  ASSERT_TRUE(SpinUntil([&] { return !bed.pairing->Running(); }, 15000))
      << "still at step " << static_cast<int>(bed.pairing->CurrentStep());
  // The clean-up's calls are sent; the mock logs each before it answers.
  SpinUntil([&] { return bed.mock->Calls() == c.calls; }, 3000);

  // Compares the whole list: a call too many, a repeated one or a changed order fails just as a
  // missing one does.
  EXPECT_EQ(bed.mock->Calls(), c.calls);
  EXPECT_EQ(bed.pairing->CurrentStep(), c.end) << bed.pairing->FailureText().toStdString();
  EXPECT_EQ(bed.pairing->FailureName().toStdString(), c.errorName)
      << bed.pairing->FailureText().toStdString();
  EXPECT_TRUE(bed.mock->Agents().isEmpty()) << "an agent was left registered";
  if (c.name != std::string("AnotherProgramDiscovering")) {
    EXPECT_FALSE(Discovering(*bed.mock)) << "discovery left running";
  }
  if (c.after) c.after(bed);
}

// The row's name becomes part of the test's name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, PairingOnTheBus, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// BlueZ asks the agent whether a device that is not trusted may connect a service: only the HID
// service of the device being paired, and only once it is taken. The agent is still there while
// the remote's node is awaited, and gone once the remote is trusted.
TEST(PairingAgentOnTheBus, AuthorisesOnlyTheHidServiceOfTheDeviceBeingPaired) {
  Bed bed(true);
  bed.mock->AddAdapter();
  // Heard by the discovery but with a keyboard's class, so it stays a known device that is not
  // being paired.
  const QString other = bed.mock->AddRemote(kOtherAddress, QStringLiteral("Keyboard K380"),
                                            kKeyboardClass, {QStringLiteral("heard")});
  // The unique bus name of this process, under which the mock reaches our agent.
  const QString us = QDBusConnection::systemBus().baseService();
  bed.pairing->Start();
  ASSERT_TRUE(bed.Reach(Step::PressSync));
  // Even the HID service is refused while no device has been taken.
  EXPECT_EQ(bed.mock->AskAuthorization(other, us, bed.AgentPath(), kHidUuid),
            "org.bluez.Error.Rejected")
      << "a device nobody is pairing";
  bed.AppearWhenSearching(kAddress, kRemoteName);
  // Waits at Connected without listing the node, which holds the pairing in the phase where the
  // agent has to answer.
  ASSERT_TRUE(bed.Reach(Step::Connected)) << bed.pairing->FailureText().toStdString();
  const QString remote = DevicePath(kAddress);
  EXPECT_EQ(bed.mock->AskAuthorization(remote, us, bed.AgentPath(), kHidUuid), "granted");
  // The UUID in capitals must be granted as well, so the agent may not compare it letter by
  // letter.
  EXPECT_EQ(bed.mock->AskAuthorization(remote, us, bed.AgentPath(), kHidUuid.toUpper()), "granted");
  // Right device, wrong service; the next check has the right service and the wrong device.
  // Together they show that both are tested.
  EXPECT_EQ(bed.mock->AskAuthorization(remote, us, bed.AgentPath(), kSerialUuid),
            "org.bluez.Error.Rejected");
  EXPECT_EQ(bed.mock->AskAuthorization(other, us, bed.AgentPath(), kHidUuid),
            "org.bluez.Error.Rejected");
  bed.NodeAppearsOnConnect();
  ASSERT_TRUE(bed.Reach(Step::Ready)) << bed.pairing->FailureText().toStdString();
  // Ready may be reached before BlueZ has handled UnregisterAgent, so the list gets a moment to
  // become empty.
  SpinUntil([&] { return bed.mock->Agents().isEmpty(); }, 3000);
  EXPECT_TRUE(bed.mock->Agents().isEmpty());
}

// No BlueZ on the bus at all: the user is told to start the service, with the bus's error name.
TEST(PairingWithoutBlueZ, SaysToStartTheBluetoothService) {
  // No mock is started, so bed.mock is null and only the pairing is used below.
  Bed bed(false);
  bed.pairing->Start();
  ASSERT_TRUE(SpinUntil([&] { return !bed.pairing->Running(); }, 15000));
  EXPECT_EQ(bed.pairing->CurrentStep(), Step::Failed);
  EXPECT_EQ(bed.pairing->FailureName().toStdString(), "org.freedesktop.DBus.Error.ServiceUnknown");
  EXPECT_THAT(bed.pairing->FailureText().toStdString(),
              ::testing::HasSubstr("systemctl enable --now bluetooth"));
  // The text must also name the D-Bus method that failed, beside the advice on what to do.
  EXPECT_THAT(bed.pairing->FailureText().toStdString(), ::testing::HasSubstr("GetManagedObjects"));
}

// No system bus at all (its socket missing): the failure leads with starting it, with the
// command on a line of its own, and keeps the bus's error name and words below.
TEST(PairingWithoutASystemBus, SaysToStartTheSystemBusFirst) {
  // A connection under its own name leaves the shared system bus connection alone, which the other
  // tests need.
  const QDBusConnection none = QDBusConnection::connectToBus(
      QStringLiteral("unix:path=/nonexistent/wiitarvo/system_bus_socket"),
      QStringLiteral("wiitarvo-no-system-bus"));
  ASSERT_FALSE(none.isConnected());
  // Built directly rather than through a Bed, because the broken connection has to be handed in.
  BluezBluetooth bluetooth(none);
  RemotePairing pairing(bluetooth, [] { return std::vector<HidDeviceInfo>{}; });
  pairing.Start();
  ASSERT_TRUE(SpinUntil([&] { return !pairing.Running(); }, 5000));
  EXPECT_EQ(pairing.CurrentStep(), Step::Failed);
  // The bus library's name for a socket that does not exist, unlike ServiceUnknown above, where
  // the bus answers but nobody owns org.bluez.
  EXPECT_EQ(pairing.FailureName().toStdString(), "org.freedesktop.DBus.Error.FileNotFound");
  const QStringList lines = pairing.FailureText().split(QLatin1Char('\n'));
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("システムの D-Bus を起動してから")))
      << pairing.FailureText().toStdString();
  // contains compares whole lines, so the command must stand alone on its line, with exactly two
  // spaces before it.
  EXPECT_TRUE(lines.contains(QStringLiteral("  sudo systemctl start dbus")))
      << pairing.FailureText().toStdString();
  EXPECT_THAT(lines.constLast().toStdString(),
              ::testing::HasSubstr("/nonexistent/wiitarvo/system_bus_socket"))
      << "the bus's own words, last";
  QDBusConnection::disconnectFromBus(QStringLiteral("wiitarvo-no-system-bus"));
}
}  // namespace
