#pragma once
// The Bluetooth seam on BlueZ (org.bluez on the system bus). Asynchronous calls only: the answer
// of each call comes back through a QDBusPendingCallWatcher, so the event loop never waits for
// the service.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>
#include <map>

#include "platform/Bluetooth.h"

class QDBusMessage;
class QDBusPendingCall;

// The agent object that BlueZ calls during a pairing of ours. BlueZ's Wii Remote plugin gives
// the PIN itself (the adapter's address, bytes reversed, which no text PIN can carry), so a
// request that reaches the agent means the plugin did not match: it is refused and reported.
class BluezAgent : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.bluez.Agent1")

 public:
  explicit BluezAgent(std::function<void(const std::string&)> pinRequested);

 public slots:
  void Release();
  QString RequestPinCode(const QDBusObjectPath& device);
  uint RequestPasskey(const QDBusObjectPath& device);
  void DisplayPinCode(const QDBusObjectPath& device, const QString& pincode);
  void DisplayPasskey(const QDBusObjectPath& device, uint passkey, ushort entered);
  void RequestConfirmation(const QDBusObjectPath& device, uint passkey);
  void RequestAuthorization(const QDBusObjectPath& device);
  void AuthorizeService(const QDBusObjectPath& device, const QString& uuid);
  void Cancel();

  // The device being paired, whose HID service alone is authorised; empty: none.
  void SetAuthorizedDevice(const QString& device) { authorizedDevice_ = device; }

 private:
  void Refuse(const QDBusObjectPath& device);
  std::function<void(const std::string&)> pinRequested_;
  QString authorizedDevice_;
};

class BluezBluetooth final : public QObject, public Bluetooth {
  Q_OBJECT

 public:
  explicit BluezBluetooth(QDBusConnection bus);
  ~BluezBluetooth() override;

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

 private slots:
  void InterfacesAdded(const QDBusMessage& message);
  void InterfacesRemoved(const QDBusMessage& message);
  void PropertiesChanged(const QDBusMessage& message);

 private:
  void Call(const QString& path, const QString& interface, const QString& method,
            const QVariantList& arguments, int timeoutMs, Done done);
  void SetProperty(const QString& path, const QString& interface, const QString& name,
                   const QVariant& value, Done done);
  void Watch(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> answered);
  void ListenForChanges();
  void Remember(const QString& path, const QString& interface, const QVariantMap& properties);
  void TellDevice(const QString& path);
  BluetoothDevice DeviceAt(const QString& path) const;
  BluetoothAdapter AdapterAt(const QString& path) const;

  QDBusConnection bus_;
  QString agentPath_;
  BluezAgent* agent_ = nullptr;
  bool agentExported_ = false;
  bool listening_ = false;
  // What the service has told of each object: interface name to its properties.
  std::map<QString, std::map<QString, QVariantMap>> objects_;
  std::function<void(const BluetoothDevice&)> deviceHandler_;
  std::function<void(const std::string&)> pinRequestHandler_;
};
