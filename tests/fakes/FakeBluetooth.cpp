/*
 * Calls that take a Done, apart from List, pass through Reply, which logs them at once and posts
 * the outcome to the event loop, or parks it in waiting_ while the call's name is in held. An
 * outcome that is no failure first runs the call's effect, which updates the flags or goes through
 * Change to tell the device handler, and then done. A test therefore sets failures, held and
 * records beforehand, turns the loop, and reads calls and the flags.
 */
#include "fakes/FakeBluetooth.h"

#include <QTimer>

std::string ShortPath(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

FakeBluetooth::FakeBluetooth() = default;

FakeBluetooth::~FakeBluetooth() {
  *alive_ = false;
}

void FakeBluetooth::Reply(const std::string& name, const std::string& object, Done done,
                          std::function<void()> effect) {
  // With an empty object the name stands alone: "RegisterAgent", but "Pair dev_1" for
  // /org/bluez/hci0/dev_1.
  calls.push_back(object.empty() ? name : name + " " + ShortPath(object));
  // The outcome is read when the answer goes out: a cancel may change it meanwhile.
  auto answer = [this, alive = std::weak_ptr<bool>(alive_), name, object, done = std::move(done),
                 effect = std::move(effect)] {
    // The timer is tied to no receiver object, so it can fire after the fake is destroyed. The
    // weak pointer has expired by then, and neither effect nor done runs.
    if (alive.expired()) return;
    std::optional<SystemError> error;
    if (const auto failure = failures.find(name); failure != failures.end())
      error = SystemError{name, object, failure->second.code, failure->second.name,
                          failure->second.words};
    // The effect comes before done, so a client's callback already sees the new flags and has been
    // told the device's new state.
    if (!error && effect) effect();
    if (done) done(error);
  };
  // Held is looked up when the call is made; adding a name later does not stop an answer already
  // posted.
  if (held.count(name)) {
    waiting_[name].push_back(std::move(answer));
    return;
  }
  QTimer::singleShot(0, std::move(answer));
}

void FakeBluetooth::Answer(const std::string& name) {
  held.erase(name);
  // The parked answers are taken out before they are posted, and the name is no longer held, so a
  // repeated call made from one of them is answered normally. With nothing parked this only lifts
  // the hold.
  auto answers = std::move(waiting_[name]);
  waiting_.erase(name);
  for (auto& answer : answers) QTimer::singleShot(0, std::move(answer));
}

std::vector<std::string> FakeBluetooth::CallsNamed(const std::string& name) const {
  std::vector<std::string> named;
  // The match is by prefix: "SetPowered" finds both "SetPowered on hci0" and "SetPowered off
  // hci0".
  for (const std::string& call : calls)
    if (call.rfind(name, 0) == 0) named.push_back(call);
  return named;
}

void FakeBluetooth::Announce(const BluetoothDevice& device) {
  devices_[device.path] = device;
  if (deviceHandler_) deviceHandler_(device);
}

void FakeBluetooth::Change(const std::string& device,
                           const std::function<void(BluetoothDevice&)>& change) {
  const auto known = devices_.find(device);
  // A device never announced or listed, or already removed, is not told to anyone; the call that
  // led here still succeeds.
  if (known == devices_.end()) return;
  change(known->second);
  // The handler gets a copy, so an Announce it makes for the same device cannot alter the state it
  // is reading.
  const BluetoothDevice now = known->second;
  if (deviceHandler_) deviceHandler_(now);
}

void FakeBluetooth::AskForPin(const std::string& device) {
  if (pinHandler_) pinHandler_(device);
}

void FakeBluetooth::List(Listed done) {
  // List bypasses Reply, so held and failures have no effect on it; only listError makes it fail,
  // and that is read when the answer goes out.
  calls.push_back("List");
  QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(alive_), done = std::move(done)] {
    if (alive.expired()) return;
    // emplace keeps the state of a device that was announced earlier; the answer itself still
    // carries knownDevices as the test set them.
    if (!listError)
      for (const BluetoothDevice& device : knownDevices) devices_.emplace(device.path, device);
    std::optional<SystemError> error;
    if (listError)
      error =
          SystemError{"GetManagedObjects", "/", listError->code, listError->name, listError->words};
    done(error, listError ? std::vector<BluetoothAdapter>{} : adapters,
         listError ? std::vector<BluetoothDevice>{} : knownDevices);
  });
}

void FakeBluetooth::SetPowered(const std::string& adapter, bool on, Done done) {
  // The on or off is part of the name that failures and held are searched for: "SetPowered on" can
  // fail while "SetPowered off" succeeds.
  Reply(on ? "SetPowered on" : "SetPowered off", adapter, std::move(done));
}

void FakeBluetooth::SetClassicDiscoveryFilter(const std::string& adapter, Done done) {
  Reply("SetDiscoveryFilter", adapter, std::move(done));
}

void FakeBluetooth::StartDiscovery(const std::string& adapter, Done done) {
  // InProgress is how a service answers a client whose discovery it already runs: it runs.
  const auto failure = failures.find("StartDiscovery");
  // With InProgress set, done still receives the error and the effect is skipped, so the flag is
  // raised separately, already during the call.
  const bool joins =
      failure != failures.end() && failure->second.name == "org.bluez.Error.InProgress";
  Reply("StartDiscovery", adapter, std::move(done), [this] { discoveryRunning = true; });
  if (joins) discoveryRunning = true;
}

void FakeBluetooth::StopDiscovery(const std::string& adapter, Done done) {
  Reply("StopDiscovery", adapter, std::move(done), [this] { discoveryRunning = false; });
}

void FakeBluetooth::RemoveDevice(const std::string& adapter, const std::string& device, Done done) {
  (void)adapter;
  Reply("RemoveDevice", device, std::move(done), [this, device] { devices_.erase(device); });
}

void FakeBluetooth::Pair(const std::string& device, Done done) {
  // Set during the call, not with the answer, so that a CancelPairing can find a Pair that is
  // still held.
  pairingRunning = true;
  if (!authorizedDevice.empty()) authorizedWhilePairing.push_back(ShortPath(authorizedDevice));
  Reply(
      "Pair", device,
      [this, done = std::move(done)](const std::optional<SystemError>& e) {
        // Cleared on success and failure alike, before the client's done, which may thus start
        // another Pair. This wrapper calls done unchecked, so Pair needs a callable one.
        pairingRunning = false;
        done(e);
      },
      [this, device] {
        const auto found = records.find(ShortPath(device));
        Change(device, [&](BluetoothDevice& paired) {
          paired.paired = true;
          if (paired.bonded) paired.bonded = true;  // a service that tells Bonded apart
          // Without records the device still becomes paired, but keeps the modalias, services and
          // class it had.
          if (found == records.end()) return;
          paired.modalias = found->second.modalias;
          paired.uuids = found->second.uuids;
          if (found->second.deviceClass) paired.deviceClass = found->second.deviceClass;
        });
      });
}

void FakeBluetooth::CancelPairing(const std::string& device, Done done) {
  // The pending Pair ends with AuthenticationCanceled, as BlueZ answers it.
  Reply("CancelPairing", device, std::move(done), [this] {
    // A cancel with no pairing running succeeds and leaves the failures alone.
    if (!pairingRunning) return;
    pairingRunning = false;
    // Stored before Answer, because the parked Pair looks up its failure only when it runs. The
    // entry stays, so later Pairs fail too until the test removes it.
    failures["Pair"] = {"org.bluez.Error.AuthenticationCanceled", "Authentication Canceled"};
    if (waiting_.count("Pair")) Answer("Pair");
  });
}

void FakeBluetooth::SetTrusted(const std::string& device, bool trusted, Done done) {
  Reply(trusted ? "SetTrusted on" : "SetTrusted off", device, std::move(done),
        [this, device, trusted] {
          Change(device, [&](BluetoothDevice& changed) { changed.trusted = trusted; });
        });
}

void FakeBluetooth::Connect(const std::string& device, Done done) {
  Reply("Connect", device, std::move(done), [this, device] {
    Change(device, [](BluetoothDevice& changed) { changed.connected = true; });
  });
}

void FakeBluetooth::RegisterAgent(Done done) {
  Reply("RegisterAgent", "", std::move(done), [this] { agentRegistered = true; });
}

void FakeBluetooth::UnregisterAgent(Done done) {
  Reply("UnregisterAgent", "", std::move(done), [this] { agentRegistered = false; });
}

void FakeBluetooth::SetAuthorizedDevice(const std::string& device) {
  authorizedDevice = device;
}

void FakeBluetooth::SetDeviceHandler(std::function<void(const BluetoothDevice&)> handler) {
  deviceHandler_ = std::move(handler);
}

void FakeBluetooth::SetPinRequestHandler(std::function<void(const std::string&)> handler) {
  pinHandler_ = std::move(handler);
}
