#pragma once
// A Bluetooth service in memory for the pairing's unit tests. It answers every call on the event
// loop, as the real service does, records the calls in order, and keeps the state a service would
// keep for its clients: whether our discovery runs and whether our agent is registered.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Bluetooth.h"

class FakeBluetooth final : public Bluetooth {
 public:
  FakeBluetooth();
  ~FakeBluetooth() override;

  // How a call is refused: the service's error name, its words and, where they stand for one,
  // the errno the real backend gives them. The answer names the call and its object too.
  struct Refusal {
    std::string name;
    std::string words;
    int code = 0;
  };
  // What List answers.
  std::vector<BluetoothAdapter> adapters;
  std::vector<BluetoothDevice> knownDevices;
  std::optional<Refusal> listError;
  // A call named here ("Pair", "Connect", "SetPowered", ...) fails with this error.
  std::map<std::string, Refusal> failures;
  // A call named here is not answered until Answer(name) is called.
  std::set<std::string> held;
  // What a successful Pair finds on a device (by its last path part, "dev_1"): BlueZ reads the
  // device's records before it answers Pair, and tells their outcome as a property change of
  // the device first. A device with no entry here offers nothing.
  struct Records {
    std::string modalias;
    std::vector<std::string> uuids;
    uint32_t deviceClass = 0;  // 0: the class stays what discovery heard
  };
  std::map<std::string, Records> records;

  // Every call, in order: its name and the object it names, e.g. "Pair dev_1".
  std::vector<std::string> calls;
  bool discoveryRunning = false;  // ours, as the service counts its clients' discoveries
  bool agentRegistered = false;
  bool pairingRunning = false;
  // The device whose HID service our agent would let connect now; empty: none.
  std::string authorizedDevice;
  // Every device named to the agent while Pair ran, in order.
  std::vector<std::string> authorizedWhilePairing;

  // A device appears or changes, as discovery reports it.
  void Announce(const BluetoothDevice& device);
  // The service asks the agent for a PIN.
  void AskForPin(const std::string& device);
  // Answers the held call of this name (with its failure, if one is set).
  void Answer(const std::string& name);
  // Every call whose name begins with `name`.
  std::vector<std::string> CallsNamed(const std::string& name) const;

  void List(Listed done) override;
  void SetPowered(const std::string& adapter, bool on, Done done) override;
  void SetClassicDiscoveryFilter(const std::string& adapter, Done done) override;
  void StartDiscovery(const std::string& adapter, Done done) override;
  void StopDiscovery(const std::string& adapter, Done done) override;
  void RemoveDevice(const std::string& adapter, const std::string& device, Done done) override;
  void Pair(const std::string& device, Done done) override;
  void CancelPairing(const std::string& device, Done done) override;
  void SetTrusted(const std::string& device, bool trusted, Done done) override;
  void Connect(const std::string& device, Done done) override;
  void RegisterAgent(Done done) override;
  void UnregisterAgent(Done done) override;
  void SetAuthorizedDevice(const std::string& device) override;
  void SetDeviceHandler(std::function<void(const BluetoothDevice&)> handler) override;
  void SetPinRequestHandler(std::function<void(const std::string&)> handler) override;

 private:
  // Records the call; answers it on the event loop after `effect` ran (effect runs only when
  // the call succeeds).
  void Reply(const std::string& name, const std::string& object, Done done,
             std::function<void()> effect = {});
  // Tells the device's new state to the client, as a property change.
  void Change(const std::string& device, const std::function<void(BluetoothDevice&)>& change);
  std::map<std::string, std::vector<std::function<void()>>> waiting_;
  std::map<std::string, BluetoothDevice> devices_;  // the last state told of each, by path
  std::function<void(const BluetoothDevice&)> deviceHandler_;
  std::function<void(const std::string&)> pinHandler_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The last part of an object path, "dev_1" for /org/bluez/hci0/dev_1.
std::string ShortPath(const std::string& path);
