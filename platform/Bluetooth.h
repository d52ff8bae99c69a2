#pragma once
// The Bluetooth seam: what pairing a remote needs of the system's Bluetooth service. Every call
// returns at once; its answer comes later on the main thread's event loop, through the callback
// given with it. Calls on a device or an adapter name it by the service's object path.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/SystemError.h"

// The HID service (0x1124) as a 128-bit UUID, as the service names it.
inline constexpr const char kHidServiceUuid[] = "00001124-0000-1000-8000-00805f9b34fb";

// A refused or failed call comes as a SystemError: the call (interface and method), the object
// path, the service's D-Bus error name (e.g. org.bluez.Error.AuthenticationFailed, for a bug
// report) and its own words; its code is the errno the words stand for where the backend knows
// them (EBUSY for a connection already under way), else 0.

struct BluetoothAdapter {
  std::string path;  // e.g. /org/bluez/hci0
  std::string address;
  bool powered = false;
  bool discovering = false;
};

struct BluetoothDevice {
  std::string path;     // e.g. /org/bluez/hci0/dev_00_19_1D_11_22_33
  std::string adapter;  // the path of the adapter it was seen by
  std::string address;
  std::optional<std::string> name;  // none while the device's name is still being asked for
  uint32_t deviceClass = 0;         // the Class of Device, 0 when unknown
  // The Device ID record's ids as the service writes them, e.g. "usb:v057Ep0306d0600"; empty
  // until the service has read the device's records (during Pair).
  std::string modalias;
  // The services the device offers, as 128-bit UUIDs in lower case, once its records are read.
  std::vector<std::string> uuids;
  bool paired = false;
  // Whether a link key is stored. Older services do not tell bonded and paired apart: none.
  std::optional<bool> bonded;
  bool trusted = false;
  bool connected = false;
  bool hasRssi = false;  // heard by the running discovery (an inquiry result)
};

class Bluetooth {
 public:
  // Empty error: the call succeeded.
  using Done = std::function<void(const std::optional<SystemError>& error)>;
  using Listed = std::function<void(const std::optional<SystemError>& error,
                                    const std::vector<BluetoothAdapter>& adapters,
                                    const std::vector<BluetoothDevice>& devices)>;

  virtual ~Bluetooth() = default;

  // Everything the service knows now, adapters and devices.
  virtual void List(Listed done) = 0;
  virtual void SetPowered(const std::string& adapter, bool on, Done done) = 0;
  // Classic Bluetooth only: the remote does not speak Low Energy.
  virtual void SetClassicDiscoveryFilter(const std::string& adapter, Done done) = 0;
  virtual void StartDiscovery(const std::string& adapter, Done done) = 0;
  virtual void StopDiscovery(const std::string& adapter, Done done) = 0;
  virtual void RemoveDevice(const std::string& adapter, const std::string& device, Done done) = 0;
  virtual void Pair(const std::string& device, Done done) = 0;
  virtual void CancelPairing(const std::string& device, Done done) = 0;
  virtual void SetTrusted(const std::string& device, bool trusted, Done done) = 0;
  virtual void Connect(const std::string& device, Done done) = 0;

  // The agent that the service asks for a PIN while a pairing of ours runs. It refuses every
  // request and reports it through the handler given to SetPinRequestHandler.
  virtual void RegisterAgent(Done done) = 0;
  virtual void UnregisterAgent(Done done) = 0;
  // The device whose HID service the agent lets connect while it is registered; empty: none.
  // Every other service, and every service of every other device, is refused.
  virtual void SetAuthorizedDevice(const std::string& device) = 0;

  // `handler` runs whenever a device appears or one of its properties changes, with its state
  // after the change.
  virtual void SetDeviceHandler(std::function<void(const BluetoothDevice&)> handler) = 0;
  // `handler` runs when the service asks the agent for a PIN or passkey for `device`.
  virtual void SetPinRequestHandler(std::function<void(const std::string& device)> handler) = 0;
};

// BlueZ on the system bus.
std::unique_ptr<Bluetooth> CreateSystemBluetooth();
