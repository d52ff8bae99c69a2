#pragma once
// Pairing a remote with the computer: the user presses the red SYNC button and the remote ends up
// paired, bonded, trusted and connected, with its hidraw node there for the link. A plain class
// on the Bluetooth seam; the dialog shows its steps and forwards the cancel.
//
// The order: the adapter (the only one, else the first powered one, else the first), switched on
// if it is off; our agent; a classic-only discovery until a device named as a remote, and not
// classed as anything but a joystick or a gamepad, turns up; discovery off; Pair (BlueZ's Wii
// Remote plugin gives the PIN); the records Pair read must be a remote's (its Device ID and the
// HID service); Connect; the remote's hidraw node, the one whose HID unique id is its address,
// which the owner reports through DeviceListChanged(); only then Trusted. The name proves
// nothing: any nearby device can send it, and BlueZ's plugin then pairs it with a PIN that is our
// own address. A remote paired and bonded before is checked the same way but not paired again;
// one paired but not bonded is removed and paired again. Whatever failed or was cancelled after
// Pair, the device is removed, so nothing half paired stays; a device paired before this pairing
// began is never removed. Whatever the end, discovery is off and the agent unregistered.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Bluetooth.h"
#include "platform/Hid.h"

class QTimer;

// The names a Wii Remote gives itself; BlueZ's own plugin matches the same names.
inline constexpr const char* kRemoteNames[] = {"Nintendo RVL-CNT-01", "Nintendo RVL-CNT-01-TR"};

bool IsRemoteName(const std::optional<std::string>& name);
// A Class of Device a remote may have: a peripheral joystick or gamepad with no keyboard or
// pointing bits. 0 (unknown) is no answer either way.
bool IsRemoteClass(uint32_t deviceClass);
// Whether the records BlueZ read from the device are a remote's: a Wii Remote's or a Wii Remote
// Plus's Device ID in its Modalias, and the HID service.
bool HasRemoteRecords(const BluetoothDevice& device);
// Whether the hidraw node is the remote's with this Bluetooth address: 057E:0306 or 057E:0330 and
// its HID unique id the address, whatever the case of either.
bool IsNodeOf(const HidDeviceInfo& node, const std::string& address);

class RemotePairing : public QObject {
  Q_OBJECT

 public:
  // How long each wait lasts. The SYNC button keeps the remote discoverable for about 20 s.
  struct Times {
    int askAgainMs = 20000;  // nothing found: ask for SYNC again
    int giveUpMs = 60000;    // nothing found: give up
    int nodeWaitMs = 15000;  // connected, no hidraw node yet
  };

  enum class Step {
    Idle,
    Preparing,       // finding and switching on the adapter, registering the agent
    PressSync,       // discovering: the user should press SYNC
    PressSyncAgain,  // 20 s passed with nothing found
    Found,           // a remote was found (its name and address in the text)
    Pairing,
    Connecting,
    Connected,  // BlueZ connected it; its hidraw node is awaited
    Ready,      // done: the hidraw node is there
    Failed,
    Cancelled,
  };

  // The remotes' hidraw nodes in the link's device list now.
  using RemotesListed = std::function<std::vector<HidDeviceInfo>()>;

  RemotePairing(Bluetooth& bluetooth, RemotesListed remotesListed, Times times,
                QObject* parent = nullptr);
  RemotePairing(Bluetooth& bluetooth, RemotesListed remotesListed, QObject* parent = nullptr)
      : RemotePairing(bluetooth, std::move(remotesListed), Times{}, parent) {}
  ~RemotePairing() override;

  void Start();
  // Ends a pairing under way and leaves nothing running; no effect once it has ended.
  void Cancel();
  // The link's device list changed (a hidraw node came or went).
  void DeviceListChanged();

  Step CurrentStep() const { return step_; }
  bool Running() const;
  // The remote being paired, once found.
  const std::optional<BluetoothDevice>& Remote() const { return remote_; }
  // Why it failed, in the user's words, and the service's error name (empty when there was no
  // call to blame).
  const QString& FailureText() const { return failureText_; }
  const QString& FailureName() const { return failureName_; }

  // The line the dialog shows for a step.
  static QString StepText(Step step, const std::optional<BluetoothDevice>& remote);

 signals:
  void StepChanged(RemotePairing::Step step, const QString& text);
  // The pairing ended: ready (true), failed or cancelled.
  void Finished(bool ready);
  // After a failure or a cancel, BlueZ removed the device paired by it, or refused to: a line
  // for the user.
  void Removed(const QString& text);

 private:
  void Listed(const std::optional<SystemError>& error,
              const std::vector<BluetoothAdapter>& adapters,
              const std::vector<BluetoothDevice>& devices);
  void PowerOn();
  void RegisterAgent();
  void Discover();
  void DeviceSeen(const BluetoothDevice& device);
  void Take(const BluetoothDevice& device);
  void PairRemote();
  void CheckRecordsAndConnect();
  void ConnectRemote();
  bool NodeListed() const;
  void AskAgain();
  void GiveUp();
  void NodeMissing();
  void PinRequested(const std::string& device);
  QString PairFailureText(const SystemError& error) const;
  static QString PowerFailureText(const SystemError& error);
  static QString PinRequestText();
  static QString NotARemoteText(const BluetoothDevice& device);
  void SetStep(Step step);
  void Fail(const QString& text, const std::optional<SystemError>& error);
  void Finish(Step step);
  void StopDiscovery();
  void ReleaseAgent();
  void RemoveWhatWePaired();
  void CleanUp(bool ready);
  // What an answer of the service was asked for: this object, and the pairing then running.
  struct Asker {
    std::weak_ptr<bool> alive;
    int generation;
  };
  Asker Ask() const { return {alive_, generation_}; }
  // Whether the object that asked is still there; and whether the pairing that asked still runs,
  // so a late answer never acts on a later pairing or a deleted one. Static: `pairing` may be
  // gone, and is touched only once the asker shows it is not.
  static bool StillThere(const Asker& asker);
  static bool StillCurrent(const RemotePairing* pairing, const Asker& asker);
  // A callback that does nothing once the pairing that made it has ended or gone.
  Bluetooth::Done Guard(std::function<void(const std::optional<SystemError>&)> next);

  Bluetooth& bluetooth_;
  RemotesListed remotesListed_;
  Times times_;
  Step step_ = Step::Idle;
  int generation_ = 0;  // counts the pairings begun, so late answers of an old one are ignored
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  BluetoothAdapter adapter_;
  std::optional<BluetoothDevice> remote_;
  std::set<std::string> seen_;  // devices heard during this discovery
  std::set<std::string> removedForRepair_;
  std::set<std::string> knownAtStart_;   // devices BlueZ knew before our discovery began
  std::set<std::string> pairedAtStart_;  // devices paired before: never removed by us
  bool pairCalled_ = false;              // Pair was called on remote_: a failure removes it
  bool trusting_ = false;                // its node is there; SetTrusted is under way
  bool pinAsked_ = false;
  bool discovering_ = false;  // our discovery runs
  bool agentRegistered_ = false;
  bool pairing_ = false;  // Pair() is under way
  QString failureText_;
  QString failureName_;
  QTimer* askAgainTimer_;
  QTimer* giveUpTimer_;
  QTimer* nodeTimer_;
};
