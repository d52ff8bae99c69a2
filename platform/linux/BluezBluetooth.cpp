#include "platform/linux/BluezBluetooth.h"

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <cerrno>

namespace {
const QString kService = QStringLiteral("org.bluez");
const QString kAdapter = QStringLiteral("org.bluez.Adapter1");
const QString kDevice = QStringLiteral("org.bluez.Device1");
const QString kAgentManager = QStringLiteral("org.bluez.AgentManager1");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Qt's own default is 25 s. Pairing waits for the remote's answer and BlueZ's own timeouts (the
// PIN exchange, the page timeout), and Connect pages the remote and brings up both HID channels:
// either may take longer on a busy adapter, and a call that Qt gives up on still runs in BlueZ.
constexpr int kPairTimeoutMs = 60000;
constexpr int kConnectTimeoutMs = 45000;
constexpr int kDefaultTimeoutMs = -1;

// The agent asks for nothing the user must type: the remote has no keys to enter a PIN with.
const QString kAgentCapability = QStringLiteral("KeyboardDisplay");

// a{sa{sv}}: interface name to its properties, as InterfacesAdded and GetManagedObjects carry it.
std::map<QString, QVariantMap> ReadInterfaces(const QDBusArgument& argument) {
  std::map<QString, QVariantMap> interfaces;
  argument.beginMap();
  while (!argument.atEnd()) {
    QString name;
    QVariantMap properties;
    argument.beginMapEntry();
    argument >> name >> properties;
    argument.endMapEntry();
    interfaces[name] = properties;
  }
  argument.endMap();
  return interfaces;
}

QVariantMap ReadProperties(const QVariant& value) {
  if (value.canConvert<QDBusArgument>()) return qdbus_cast<QVariantMap>(value);
  return value.toMap();
}

std::string Text(const QVariant& value) {
  return value.toString().toStdString();
}

// An array of strings, whether it came demarshalled already or still as a D-Bus argument.
QStringList Texts(const QVariant& value) {
  if (value.canConvert<QDBusArgument>()) return qdbus_cast<QStringList>(value);
  return value.toStringList();
}

// The call, the object and the service's words: enough for the user to report it. BlueZ answers
// a connect that meets a connection under way with the generic Failed and these words; the
// code says so, so that nobody above reads the words.
SystemError ErrorOf(const QDBusMessage& reply, const QString& interface, const QString& method,
                    const QString& path) {
  const QString words = reply.errorMessage();
  const bool busy = reply.errorName() == QLatin1String("org.bluez.Error.Failed") &&
                    words.endsWith(QLatin1String("br-connection-busy"));
  return SystemError{(interface + QLatin1Char('.') + method).toStdString(), path.toStdString(),
                     busy ? EBUSY : 0, reply.errorName().toStdString(), words.toStdString()};
}
}  // namespace

// ---- Agent ----

BluezAgent::BluezAgent(std::function<void(const std::string&)> pinRequested)
    : pinRequested_(std::move(pinRequested)) {}

void BluezAgent::Refuse(const QDBusObjectPath& device) {
  sendErrorReply(QStringLiteral("org.bluez.Error.Rejected"),
                 QStringLiteral("WiiTarvo_QZ pairs Wii Remotes through BlueZ's wiimote plugin "
                                "and has no PIN to give"));
  if (pinRequested_) pinRequested_(device.path().toStdString());
}

void BluezAgent::Release() {}

QString BluezAgent::RequestPinCode(const QDBusObjectPath& device) {
  Refuse(device);
  return {};
}

uint BluezAgent::RequestPasskey(const QDBusObjectPath& device) {
  Refuse(device);
  return 0;
}

void BluezAgent::DisplayPinCode(const QDBusObjectPath& device, const QString&) {
  Refuse(device);
}

void BluezAgent::DisplayPasskey(const QDBusObjectPath&, uint, ushort) {}

void BluezAgent::RequestConfirmation(const QDBusObjectPath& device, uint) {
  Refuse(device);
}

void BluezAgent::RequestAuthorization(const QDBusObjectPath& device) {
  Refuse(device);
}

// BlueZ asks when a device that is not trusted connects a service of its own accord. The remote
// being paired connects its HID channels so until it is trusted: the user asked for exactly that,
// and for nothing else of it or of any other device.
void BluezAgent::AuthorizeService(const QDBusObjectPath& device, const QString& uuid) {
  if (!authorizedDevice_.isEmpty() && device.path() == authorizedDevice_ &&
      uuid.compare(QLatin1String(kHidServiceUuid), Qt::CaseInsensitive) == 0)
    return;
  sendErrorReply(QStringLiteral("org.bluez.Error.Rejected"),
                 QStringLiteral("WiiTarvo_QZ authorises only the HID service of the Wii Remote "
                                "it is pairing"));
}

void BluezAgent::Cancel() {}

// ---- Calls ----

BluezBluetooth::BluezBluetooth(QDBusConnection bus)
    : bus_(std::move(bus)),
      agentPath_(QStringLiteral("/org/wiitarvo/pairing_agent_%1").arg(::getpid())) {
  agent_ = new BluezAgent([this](const std::string& device) {
    if (pinRequestHandler_) pinRequestHandler_(device);
  });
  agent_->setParent(this);
}

BluezBluetooth::~BluezBluetooth() {
  if (agentExported_) bus_.unregisterObject(agentPath_);
  if (listening_) {
    bus_.disconnect(kService, QString(), kObjectManager, QStringLiteral("InterfacesAdded"), this,
                    SLOT(InterfacesAdded(QDBusMessage)));
    bus_.disconnect(kService, QString(), kObjectManager, QStringLiteral("InterfacesRemoved"), this,
                    SLOT(InterfacesRemoved(QDBusMessage)));
    bus_.disconnect(kService, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
                    SLOT(PropertiesChanged(QDBusMessage)));
  }
}

void BluezBluetooth::Watch(const QDBusPendingCall& call,
                           std::function<void(const QDBusMessage&)> answered) {
  // Parented to this object: a backend that goes first takes its pending answers with it.
  auto* watcher = new QDBusPendingCallWatcher(call, this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [watcher, answered = std::move(answered)] {
            watcher->deleteLater();
            answered(watcher->reply());
          });
}

void BluezBluetooth::Call(const QString& path, const QString& interface, const QString& method,
                          const QVariantList& arguments, int timeoutMs, Done done) {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
  message.setArguments(arguments);
  if (!bus_.isConnected()) {
    const QDBusError error = bus_.lastError();
    QDBusMessage failure = message.createErrorReply(
        error.isValid() ? error.name() : QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
        error.isValid() ? error.message() : QStringLiteral("no connection to the system bus"));
    // Answered on the event loop like every other call, never from inside the call.
    QMetaObject::invokeMethod(
        this,
        [failure, interface, method, path, done = std::move(done)] {
          done(ErrorOf(failure, interface, method, path));
        },
        Qt::QueuedConnection);
    return;
  }
  Watch(bus_.asyncCall(message, timeoutMs),
        [interface, method, path, done = std::move(done)](const QDBusMessage& reply) {
          if (reply.type() == QDBusMessage::ErrorMessage)
            done(ErrorOf(reply, interface, method, path));
          else
            done(std::nullopt);
        });
}

void BluezBluetooth::SetProperty(const QString& path, const QString& interface, const QString& name,
                                 const QVariant& value, Done done) {
  Call(path, kProperties, QStringLiteral("Set"),
       {interface, name, QVariant::fromValue(QDBusVariant(value))}, kDefaultTimeoutMs,
       [path, interface, name, done = std::move(done)](const std::optional<SystemError>& e) {
         if (!e) return done(std::nullopt);
         // Name the property too: "Set" alone does not tell Powered from Trusted.
         SystemError named = *e;
         named.detail = (named.detail.empty() ? named.name : named.detail) + " [" +
                        interface.toStdString() + "." + name.toStdString() + "]";
         done(named);
       });
}

void BluezBluetooth::ListenForChanges() {
  if (listening_) return;
  listening_ = true;
  // Any object of the service: devices come and go under every adapter.
  bus_.connect(kService, QString(), kObjectManager, QStringLiteral("InterfacesAdded"), this,
               SLOT(InterfacesAdded(QDBusMessage)));
  bus_.connect(kService, QString(), kObjectManager, QStringLiteral("InterfacesRemoved"), this,
               SLOT(InterfacesRemoved(QDBusMessage)));
  bus_.connect(kService, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
               SLOT(PropertiesChanged(QDBusMessage)));
}

void BluezBluetooth::List(Listed done) {
  // Listening first: a device that appears between the answer and the signal is not lost.
  if (bus_.isConnected()) ListenForChanges();
  QDBusMessage message = QDBusMessage::createMethodCall(
      kService, QStringLiteral("/"), kObjectManager, QStringLiteral("GetManagedObjects"));
  if (!bus_.isConnected()) {
    Call(QStringLiteral("/"), kObjectManager, QStringLiteral("GetManagedObjects"), {},
         kDefaultTimeoutMs,
         [done = std::move(done)](const std::optional<SystemError>& e) { done(e, {}, {}); });
    return;
  }
  Watch(bus_.asyncCall(message), [this, done = std::move(done)](const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) {
      done(ErrorOf(reply, kObjectManager, QStringLiteral("GetManagedObjects"), QStringLiteral("/")),
           {}, {});
      return;
    }
    objects_.clear();
    const QDBusArgument all = reply.arguments().at(0).value<QDBusArgument>();
    all.beginMap();
    while (!all.atEnd()) {
      QDBusObjectPath path;
      all.beginMapEntry();
      all >> path;
      for (const auto& [interface, properties] : ReadInterfaces(all))
        Remember(path.path(), interface, properties);
      all.endMapEntry();
    }
    all.endMap();
    std::vector<BluetoothAdapter> adapters;
    std::vector<BluetoothDevice> devices;
    // Object paths sort as BlueZ numbers its adapters: hci0 before hci1.
    for (const auto& [path, interfaces] : objects_) {
      if (interfaces.count(kAdapter)) adapters.push_back(AdapterAt(path));
      if (interfaces.count(kDevice)) devices.push_back(DeviceAt(path));
    }
    done(std::nullopt, adapters, devices);
  });
}

void BluezBluetooth::SetPowered(const std::string& adapter, bool on, Done done) {
  SetProperty(QString::fromStdString(adapter), kAdapter, QStringLiteral("Powered"), on,
              std::move(done));
}

void BluezBluetooth::SetClassicDiscoveryFilter(const std::string& adapter, Done done) {
  const QVariantMap filter{{QStringLiteral("Transport"), QStringLiteral("bredr")}};
  Call(QString::fromStdString(adapter), kAdapter, QStringLiteral("SetDiscoveryFilter"), {filter},
       kDefaultTimeoutMs, std::move(done));
}

void BluezBluetooth::StartDiscovery(const std::string& adapter, Done done) {
  Call(QString::fromStdString(adapter), kAdapter, QStringLiteral("StartDiscovery"), {},
       kDefaultTimeoutMs, std::move(done));
}

void BluezBluetooth::StopDiscovery(const std::string& adapter, Done done) {
  Call(QString::fromStdString(adapter), kAdapter, QStringLiteral("StopDiscovery"), {},
       kDefaultTimeoutMs, std::move(done));
}

void BluezBluetooth::RemoveDevice(const std::string& adapter, const std::string& device,
                                  Done done) {
  Call(QString::fromStdString(adapter), kAdapter, QStringLiteral("RemoveDevice"),
       {QVariant::fromValue(QDBusObjectPath(QString::fromStdString(device)))}, kDefaultTimeoutMs,
       std::move(done));
}

void BluezBluetooth::Pair(const std::string& device, Done done) {
  Call(QString::fromStdString(device), kDevice, QStringLiteral("Pair"), {}, kPairTimeoutMs,
       std::move(done));
}

void BluezBluetooth::CancelPairing(const std::string& device, Done done) {
  Call(QString::fromStdString(device), kDevice, QStringLiteral("CancelPairing"), {},
       kDefaultTimeoutMs, std::move(done));
}

void BluezBluetooth::SetTrusted(const std::string& device, bool trusted, Done done) {
  SetProperty(QString::fromStdString(device), kDevice, QStringLiteral("Trusted"), trusted,
              std::move(done));
}

void BluezBluetooth::Connect(const std::string& device, Done done) {
  Call(QString::fromStdString(device), kDevice, QStringLiteral("Connect"), {}, kConnectTimeoutMs,
       std::move(done));
}

void BluezBluetooth::RegisterAgent(Done done) {
  if (!agentExported_) {
    agentExported_ = bus_.registerObject(agentPath_, agent_, QDBusConnection::ExportAllSlots);
    if (!agentExported_ && bus_.isConnected()) {
      const SystemError error{"registerObject", agentPath_.toStdString(), 0,
                              "org.qtproject.QtDBus.Error.ObjectPath",
                              "the path is taken on this connection"};
      QMetaObject::invokeMethod(
          this, [error, done = std::move(done)] { done(error); }, Qt::QueuedConnection);
      return;
    }
  }
  Call(QStringLiteral("/org/bluez"), kAgentManager, QStringLiteral("RegisterAgent"),
       {QVariant::fromValue(QDBusObjectPath(agentPath_)), kAgentCapability}, kDefaultTimeoutMs,
       std::move(done));
}

void BluezBluetooth::UnregisterAgent(Done done) {
  Call(QStringLiteral("/org/bluez"), kAgentManager, QStringLiteral("UnregisterAgent"),
       {QVariant::fromValue(QDBusObjectPath(agentPath_))}, kDefaultTimeoutMs,
       [this, done = std::move(done)](const std::optional<SystemError>& error) {
         if (agentExported_) bus_.unregisterObject(agentPath_);
         agentExported_ = false;
         done(error);
       });
}

void BluezBluetooth::SetAuthorizedDevice(const std::string& device) {
  agent_->SetAuthorizedDevice(QString::fromStdString(device));
}

void BluezBluetooth::SetDeviceHandler(std::function<void(const BluetoothDevice&)> handler) {
  deviceHandler_ = std::move(handler);
}

void BluezBluetooth::SetPinRequestHandler(std::function<void(const std::string&)> handler) {
  pinRequestHandler_ = std::move(handler);
}

// ---- What the service tells ----

void BluezBluetooth::Remember(const QString& path, const QString& interface,
                              const QVariantMap& properties) {
  QVariantMap& known = objects_[path][interface];
  for (auto it = properties.begin(); it != properties.end(); ++it) known[it.key()] = it.value();
}

void BluezBluetooth::TellDevice(const QString& path) {
  const auto object = objects_.find(path);
  if (object == objects_.end() || !object->second.count(kDevice) || !deviceHandler_) return;
  deviceHandler_(DeviceAt(path));
}

void BluezBluetooth::InterfacesAdded(const QDBusMessage& message) {
  const QVariantList arguments = message.arguments();
  if (arguments.size() < 2) return;
  const QString path = arguments.at(0).value<QDBusObjectPath>().path();
  for (const auto& [interface, properties] : ReadInterfaces(arguments.at(1).value<QDBusArgument>()))
    Remember(path, interface, properties);
  TellDevice(path);
}

void BluezBluetooth::InterfacesRemoved(const QDBusMessage& message) {
  const QVariantList arguments = message.arguments();
  if (arguments.size() < 2) return;
  const QString path = arguments.at(0).value<QDBusObjectPath>().path();
  for (const QString& interface : arguments.at(1).toStringList()) objects_[path].erase(interface);
  if (objects_[path].empty()) objects_.erase(path);
}

void BluezBluetooth::PropertiesChanged(const QDBusMessage& message) {
  const QVariantList arguments = message.arguments();
  if (arguments.size() < 2) return;
  const QString interface = arguments.at(0).toString();
  const QString path = message.path();
  QVariantMap changed = ReadProperties(arguments.at(1));
  // A property that went away (its value invalidated) is unknown again.
  if (arguments.size() > 2)
    for (const QString& gone : arguments.at(2).toStringList())
      objects_[path][interface].remove(gone);
  Remember(path, interface, changed);
  if (interface == kDevice) TellDevice(path);
}

BluetoothAdapter BluezBluetooth::AdapterAt(const QString& path) const {
  const QVariantMap& p = objects_.at(path).at(kAdapter);
  BluetoothAdapter adapter;
  adapter.path = path.toStdString();
  adapter.address = Text(p.value(QStringLiteral("Address")));
  adapter.powered = p.value(QStringLiteral("Powered")).toBool();
  adapter.discovering = p.value(QStringLiteral("Discovering")).toBool();
  return adapter;
}

BluetoothDevice BluezBluetooth::DeviceAt(const QString& path) const {
  const QVariantMap& p = objects_.at(path).at(kDevice);
  BluetoothDevice device;
  device.path = path.toStdString();
  device.adapter = p.value(QStringLiteral("Adapter")).value<QDBusObjectPath>().path().toStdString();
  device.address = Text(p.value(QStringLiteral("Address")));
  if (p.contains(QStringLiteral("Name"))) device.name = Text(p.value(QStringLiteral("Name")));
  device.deviceClass = p.value(QStringLiteral("Class")).toUInt();
  device.modalias = Text(p.value(QStringLiteral("Modalias")));
  for (const QString& uuid : Texts(p.value(QStringLiteral("UUIDs"))))
    device.uuids.push_back(uuid.toLower().toStdString());
  device.paired = p.value(QStringLiteral("Paired")).toBool();
  if (p.contains(QStringLiteral("Bonded")))
    device.bonded = p.value(QStringLiteral("Bonded")).toBool();
  device.trusted = p.value(QStringLiteral("Trusted")).toBool();
  device.connected = p.value(QStringLiteral("Connected")).toBool();
  device.hasRssi = p.contains(QStringLiteral("RSSI"));
  return device;
}

std::unique_ptr<Bluetooth> CreateSystemBluetooth() {
  return std::make_unique<BluezBluetooth>(QDBusConnection::systemBus());
}
