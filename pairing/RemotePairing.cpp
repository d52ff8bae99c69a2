#include "pairing/RemotePairing.h"

#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cerrno>

namespace {
bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* candidate : names)
    if (name == candidate) return true;
  return false;
}

// No system bus to ask through: libdbus names a missing socket FileNotFound and a socket nobody
// listens on NoServer.
bool BusMissing(const SystemError& error) {
  return IsOneOf(error.name,
                 {"org.freedesktop.DBus.Error.FileNotFound", "org.freedesktop.DBus.Error.NoServer",
                  "org.freedesktop.DBus.Error.Disconnected"});
}

// The service is not there at all, as opposed to a call it refused.
bool ServiceMissing(const SystemError& error) {
  return IsOneOf(error.name, {"org.freedesktop.DBus.Error.ServiceUnknown",
                              "org.freedesktop.DBus.Error.NameHasNoOwner",
                              "org.freedesktop.DBus.Error.Spawn.ServiceNotFound"});
}

// The adapter: BlueZ has no default one. The only one, else the first powered, else the first.
BluetoothAdapter ChooseAdapter(const std::vector<BluetoothAdapter>& adapters) {
  if (adapters.size() == 1) return adapters.front();
  for (const BluetoothAdapter& adapter : adapters)
    if (adapter.powered) return adapter;
  return adapters.front();
}
}  // namespace

bool IsRemoteName(const std::optional<std::string>& name) {
  if (!name) return false;
  for (const char* remote : kRemoteNames)
    if (*name == remote) return true;
  return false;
}

bool IsRemoteClass(uint32_t deviceClass) {
  // The major class (bits 8-12) and the minor class (bits 2-7): peripheral with neither the
  // keyboard nor the pointing bit (bits 6 and 7), joystick (0x04) or gamepad (0x08). The service
  // bits above and the format bits below say nothing of what the device is.
  const uint32_t kind = deviceClass & 0x1FFC;
  return kind == 0x0504 || kind == 0x0508;
}

bool HasRemoteRecords(const BluetoothDevice& device) {
  const QString modalias = QString::fromStdString(device.modalias);
  const bool remoteId = modalias.contains(QStringLiteral("v057Ep0306"), Qt::CaseInsensitive) ||
                        modalias.contains(QStringLiteral("v057Ep0330"), Qt::CaseInsensitive);
  const bool hid = std::any_of(device.uuids.begin(), device.uuids.end(), [](const std::string& u) {
    return QString::fromStdString(u).compare(QLatin1String(kHidServiceUuid), Qt::CaseInsensitive) ==
           0;
  });
  return remoteId && hid;
}

bool IsNodeOf(const HidDeviceInfo& node, const std::string& address) {
  // BlueZ writes the address in upper case, the kernel the HID unique id in lower case.
  return node.VendorID == 0x057E && (node.ProductID == 0x0306 || node.ProductID == 0x0330) &&
         !address.empty() &&
         QString::fromStdString(node.UniqueID)
                 .compare(QString::fromStdString(address), Qt::CaseInsensitive) == 0;
}

RemotePairing::RemotePairing(Bluetooth& bluetooth, RemotesListed remotesListed, Times times,
                             QObject* parent)
    : QObject(parent),
      bluetooth_(bluetooth),
      remotesListed_(std::move(remotesListed)),
      times_(times),
      askAgainTimer_(new QTimer(this)),
      giveUpTimer_(new QTimer(this)),
      nodeTimer_(new QTimer(this)) {
  for (QTimer* timer : {askAgainTimer_, giveUpTimer_, nodeTimer_}) timer->setSingleShot(true);
  askAgainTimer_->setInterval(times_.askAgainMs);
  giveUpTimer_->setInterval(times_.giveUpMs);
  nodeTimer_->setInterval(times_.nodeWaitMs);
  connect(askAgainTimer_, &QTimer::timeout, this, &RemotePairing::AskAgain);
  connect(giveUpTimer_, &QTimer::timeout, this, &RemotePairing::GiveUp);
  connect(nodeTimer_, &QTimer::timeout, this, &RemotePairing::NodeMissing);
  bluetooth_.SetDeviceHandler([this](const BluetoothDevice& device) { DeviceSeen(device); });
  bluetooth_.SetPinRequestHandler([this](const std::string& device) { PinRequested(device); });
}

RemotePairing::~RemotePairing() {
  *alive_ = false;
  if (Running()) CleanUp(false);
  bluetooth_.SetDeviceHandler(nullptr);
  bluetooth_.SetPinRequestHandler(nullptr);
}

bool RemotePairing::Running() const {
  switch (step_) {
    case Step::Idle:
    case Step::Ready:
    case Step::Failed:
    case Step::Cancelled:
      return false;
    default:
      return true;
  }
}

bool RemotePairing::StillThere(const Asker& asker) {
  const auto living = asker.alive.lock();
  return living && *living;
}

bool RemotePairing::StillCurrent(const RemotePairing* pairing, const Asker& asker) {
  return StillThere(asker) && asker.generation == pairing->generation_ && pairing->Running();
}

Bluetooth::Done RemotePairing::Guard(std::function<void(const std::optional<SystemError>&)> next) {
  return [this, asker = Ask(), next = std::move(next)](const std::optional<SystemError>& error) {
    if (StillCurrent(this, asker)) next(error);
  };
}

QString RemotePairing::StepText(Step step, const std::optional<BluetoothDevice>& remote) {
  const QString name = remote && remote->name ? QString::fromStdString(*remote->name) : QString();
  const QString address = remote ? QString::fromStdString(remote->address) : QString();
  switch (step) {
    case Step::Idle:
      return {};
    case Step::Preparing:
      return tr("Bluetooth の準備をしています…");
    case Step::PressSync:
      return tr("電池ぶたの中の赤い SYNC ボタンを押してください");
    case Step::PressSyncAgain:
      return tr("まだ見つかりません。もう一度 SYNC ボタンを押してください");
    case Step::Found:
      return tr("見つかりました: %1 (%2)").arg(name, address);
    case Step::Pairing:
      return tr("ペアリングしています…");
    case Step::Connecting:
      return tr("接続しています…");
    case Step::Connected:
      return tr("接続しました: %1 (%2)").arg(name, address);
    case Step::Ready:
      return tr("リモコンが使えるようになりました");
    case Step::Failed:
      return tr("失敗しました");
    case Step::Cancelled:
      return tr("中止しました");
  }
  return {};
}

void RemotePairing::SetStep(Step step) {
  step_ = step;
  emit StepChanged(step, StepText(step, remote_));
}

// ---- The steps ----

void RemotePairing::Start() {
  if (Running()) return;
  ++generation_;
  remote_.reset();
  seen_.clear();
  removedForRepair_.clear();
  knownAtStart_.clear();
  pairedAtStart_.clear();
  pairCalled_ = false;
  trusting_ = false;
  pinAsked_ = false;
  failureText_.clear();
  failureName_.clear();
  SetStep(Step::Preparing);
  bluetooth_.List([this, asker = Ask()](const std::optional<SystemError>& error,
                                        const std::vector<BluetoothAdapter>& adapters,
                                        const std::vector<BluetoothDevice>& devices) {
    if (StillCurrent(this, asker)) Listed(error, adapters, devices);
  });
}

void RemotePairing::Listed(const std::optional<SystemError>& error,
                           const std::vector<BluetoothAdapter>& adapters,
                           const std::vector<BluetoothDevice>& devices) {
  if (error) {
    // Each failure leads with what to do; a command stands on a line of its own.
    Fail(
        BusMissing(*error)
            ? tr("システムの D-Bus を起動してから、もう一度試してください:\n"
                 "  sudo systemctl start dbus\n"
                 "Bluetooth のサービス (BlueZ) にはシステムの D-Bus を通して問い合わせますが、"
                 "D-Bus につながりませんでした。")
        : ServiceMissing(*error)
            ? tr("Bluetooth のサービス (BlueZ) を起動してから、もう一度試してください:\n"
                 "  sudo systemctl enable --now bluetooth\n"
                 "Bluetooth のサービスが動いていません。")
            : tr("しばらくしてから、もう一度試してください。続くときは、下のエラー名を添えて"
                 "報告してください。\nBluetooth のサービス (BlueZ) に問い合わせられませんでした。"),
        error);
    return;
  }
  if (adapters.empty()) {
    Fail(tr("Bluetooth アダプターを差し込むか、デスクトップの Bluetooth 設定 (GNOME の「設定」→"
            "「Bluetooth」、KDE の「システム設定」→「Bluetooth」) で Bluetooth を有効にしてから、"
            "もう一度試してください。\nBluetooth アダプターが見つかりません。"),
         std::nullopt);
    return;
  }
  adapter_ = ChooseAdapter(adapters);
  for (const BluetoothDevice& device : devices) {
    knownAtStart_.insert(device.path);
    if (device.paired) pairedAtStart_.insert(device.path);
  }
  if (adapter_.powered)
    RegisterAgent();
  else
    PowerOn();
}

void RemotePairing::PowerOn() {
  bluetooth_.SetPowered(adapter_.path, true, Guard([this](const std::optional<SystemError>& e) {
                          if (e) {
                            Fail(PowerFailureText(*e), e);
                            return;
                          }
                          adapter_.powered = true;
                          RegisterAgent();
                        }));
}

// The system bus refuses the call where its policy keeps BlueZ from this user; BlueZ itself
// answers a radio blocked by rfkill, among others.
QString RemotePairing::PowerFailureText(const SystemError& error) {
  if (IsOneOf(error.name, {"org.freedesktop.DBus.Error.AccessDenied",
                           "org.bluez.Error.NotAuthorized", "org.bluez.Error.NotPermitted"}))
    return tr(
        "bluetooth グループに入り、ログインし直してから、もう一度試してください:\n"
        "  sudo adduser $USER bluetooth\n"
        "Bluetooth アダプターを入れる権限がありません。");
  return tr(
      "デスクトップの Bluetooth 設定で Bluetooth を有効にするか、無線が止められていれば次の"
      "コマンドで解除してから、もう一度試してください:\n"
      "  rfkill unblock bluetooth\n"
      "Bluetooth アダプターを入れられませんでした。");
}

void RemotePairing::RegisterAgent() {
  // Not guarded: a registration that succeeds after a cancel is undone at once.
  bluetooth_.RegisterAgent([this, asker = Ask()](const std::optional<SystemError>& e) {
    if (!StillCurrent(this, asker)) {
      if (!e) bluetooth_.UnregisterAgent([](const std::optional<SystemError>&) {});
      return;
    }
    if (e && e->name != "org.bluez.Error.AlreadyExists") {
      Fail(tr("ほかの Bluetooth "
              "のプログラムがペアリングしていれば閉じてから、もう一度試してください。"
              "\nペアリング用のエージェントを BlueZ に登録できませんでした。"),
           e);
      return;
    }
    agentRegistered_ = true;
    Discover();
  });
}

void RemotePairing::Discover() {
  bluetooth_.SetClassicDiscoveryFilter(
      adapter_.path, Guard([this](const std::optional<SystemError>& e) {
        if (e) {
          Fail(
              tr("ほかの Bluetooth のプログラムが検索していれば止めてから、もう一度試してください。"
                 "\nリモコンの検索を始められませんでした。"),
              e);
          return;
        }
        // Not guarded: a discovery that starts after a cancel is stopped at once.
        bluetooth_.StartDiscovery(
            adapter_.path, [this, asker = Ask()](const std::optional<SystemError>& e) {
              const bool current = StillCurrent(this, asker);
              // Another program's discovery is no error: ours joins it, and stopping ours leaves
              // theirs running.
              const bool started = !e || e->name == "org.bluez.Error.InProgress";
              if (!current) {
                if (started)
                  bluetooth_.StopDiscovery(adapter_.path, [](const std::optional<SystemError>&) {});
                return;
              }
              if (!started) {
                Fail(tr("ほかの Bluetooth "
                        "のプログラムが検索していれば止めてから、もう一度試してください。"
                        "\nリモコンの検索を始められませんでした。"),
                     e);
                return;
              }
              discovering_ = true;
              SetStep(Step::PressSync);
              askAgainTimer_->start();
              giveUpTimer_->start();
            });
      }));
}

void RemotePairing::DeviceSeen(const BluetoothDevice& device) {
  if (!Running()) return;
  if (step_ != Step::PressSync && step_ != Step::PressSyncAgain) {
    // The device being paired: what Pair read from it comes as changes of its properties.
    if (remote_ && device.path == remote_->path) remote_ = device;
    return;
  }
  if (!device.adapter.empty() && device.adapter != adapter_.path) return;
  // A device BlueZ knew before this discovery counts once the discovery hears it.
  if (device.hasRssi || !knownAtStart_.count(device.path)) seen_.insert(device.path);
  if (!seen_.count(device.path)) return;
  // A keyboard or a mouse is never taken, whatever it calls itself.
  if (device.deviceClass != 0 && !IsRemoteClass(device.deviceClass)) return;
  // A device of the remote's class whose name is still being asked for is waited for: its name
  // comes in a later change.
  if (!IsRemoteName(device.name)) return;
  if (removedForRepair_.count(device.path) && device.paired) return;  // its removal is under way
  Take(device);
}

void RemotePairing::Take(const BluetoothDevice& device) {
  const bool bonded = device.bonded.value_or(device.paired);
  if (device.paired && !bonded) {
    // Paired without a stored key (BlueZ 5.70 and later tell this apart): the input service
    // refuses it, so it is removed and paired anew. Discovery goes on and hears it again.
    removedForRepair_.insert(device.path);
    knownAtStart_.erase(device.path);
    pairedAtStart_.erase(device.path);  // ours from now on: paired again by this pairing
    seen_.erase(device.path);
    remote_ = device;
    SetStep(Step::Found);
    bluetooth_.RemoveDevice(
        adapter_.path, device.path, Guard([this](const std::optional<SystemError>& e) {
          if (e) {
            Fail(tr("デスクトップの Bluetooth 設定でこのリモコンを削除してから、もう一度"
                    "試してください。\n以前の登録を解除できませんでした。"),
                 e);
            return;
          }
          SetStep(Step::PressSync);
        }));
    return;
  }
  remote_ = device;
  askAgainTimer_->stop();
  giveUpTimer_->stop();
  SetStep(Step::Found);
  StopDiscovery();
  // The remote's own connections of its HID channels need our agent's leave until it is trusted.
  bluetooth_.SetAuthorizedDevice(device.path);
  if (device.paired)
    CheckRecordsAndConnect();
  else
    PairRemote();
}

void RemotePairing::PairRemote() {
  SetStep(Step::Pairing);
  pairing_ = true;
  pairCalled_ = true;
  bluetooth_.Pair(remote_->path, Guard([this](const std::optional<SystemError>& e) {
                    pairing_ = false;
                    if (e && e->name != "org.bluez.Error.AlreadyExists") {
                      Fail(PairFailureText(*e), e);
                      return;
                    }
                    CheckRecordsAndConnect();
                  }));
}

QString RemotePairing::PairFailureText(const SystemError& error) const {
  if (pinAsked_) return PinRequestText();
  if (IsOneOf(error.name,
              {"org.bluez.Error.AuthenticationFailed", "org.bluez.Error.AuthenticationCanceled",
               "org.bluez.Error.AuthenticationRejected"}))
    return tr(
        "一覧から登録を解除し、もう一度 SYNC ボタンを押してください。\nリモコンが認証を受け"
        "付けませんでした。ほかの機械 (Wii 本体や別のコンピューター) との登録が残っていることが"
        "あります。");
  if (IsOneOf(error.name,
              {"org.bluez.Error.ConnectionAttemptFailed", "org.bluez.Error.AuthenticationTimeout",
               "org.freedesktop.DBus.Error.NoReply"}))
    return tr(
        "リモコンをコンピューターに近づけ、電池を確かめて、もう一度 SYNC ボタンを押して"
        "ください。\nリモコンに届きませんでした。");
  return tr("もう一度 SYNC ボタンを押してください。\nリモコンとのペアリングに失敗しました。");
}

QString RemotePairing::PinRequestText() {
  return tr(
      "bluez パッケージを入れ直すか、bluetoothctl でペアリングしてください:\n"
      "  sudo apt install --reinstall bluez\n"
      "BlueZ がリモコンの PIN を求めてきました。BlueZ の Wii リモコン用プラグイン (wiimote) "
      "が入っていないか、働いていません。");
}

QString RemotePairing::NotARemoteText(const BluetoothDevice& device) {
  const bool hid = std::any_of(device.uuids.begin(), device.uuids.end(), [](const std::string& u) {
    return QString::fromStdString(u).compare(QLatin1String(kHidServiceUuid), Qt::CaseInsensitive) ==
           0;
  });
  return tr("Wii リモコンの SYNC ボタンを押して、もう一度試してください。\n"
            "%1 (%2) は Wii リモコンではありません: 装置のクラスは 0x%3、装置 ID (Modalias) は"
            "「%4」、HID サービスは%5。この装置にはつなぎません。")
      .arg(QString::fromStdString(device.name.value_or("")), QString::fromStdString(device.address),
           QStringLiteral("%1").arg(device.deviceClass, 6, 16, QLatin1Char('0')).toUpper(),
           QString::fromStdString(device.modalias), hid ? tr("あり") : tr("なし"));
}

// BlueZ answers Pair once it has read the device's records (BlueZ 5.66 and later), so what they
// say has come by now; a remote paired before had them read then. A name any device may send;
// these it must have too before anything connects to it.
void RemotePairing::CheckRecordsAndConnect() {
  const BluetoothDevice& device = *remote_;
  if ((device.deviceClass != 0 && !IsRemoteClass(device.deviceClass)) ||
      !HasRemoteRecords(device)) {
    Fail(NotARemoteText(device), std::nullopt);
    return;
  }
  ConnectRemote();
}

void RemotePairing::ConnectRemote() {
  SetStep(Step::Connecting);
  bluetooth_.Connect(remote_->path, Guard([this](const std::optional<SystemError>& e) {
                       // A remote that opened its HID channels itself once its records were read is
                       // connecting already: the connection is busy then. Its node decides, as
                       // after a Connect of ours.
                       const bool itsOwn =
                           e && (e->name == "org.bluez.Error.AlreadyConnected" || e->code == EBUSY);
                       if (e && !itsOwn) {
                         Fail(tr("リモコンを近づけて、もう一度 SYNC ボタンを押してください。\n"
                                 "リモコンに接続できませんでした。"),
                              e);
                         return;
                       }
                       SetStep(Step::Connected);
                       nodeTimer_->start();
                       DeviceListChanged();
                     }));
}

bool RemotePairing::NodeListed() const {
  const std::vector<HidDeviceInfo> nodes = remotesListed_();
  return std::any_of(nodes.begin(), nodes.end(),
                     [&](const HidDeviceInfo& node) { return IsNodeOf(node, remote_->address); });
}

void RemotePairing::DeviceListChanged() {
  if (step_ != Step::Connected || trusting_ || !NodeListed()) return;
  // Its own node: the kernel made it for this device's HID connection. Only now is it trusted,
  // which its own reconnections need: without trust it drops after a few seconds and never
  // comes back by itself.
  nodeTimer_->stop();
  trusting_ = true;
  bluetooth_.SetTrusted(remote_->path, true, Guard([this](const std::optional<SystemError>& e) {
                          if (e) {
                            Fail(tr("もう一度試すか、次のコマンドで信頼済みにしてください:\n"
                                    "  bluetoothctl trust %1\n"
                                    "リモコンを信頼済みにできませんでした。")
                                     .arg(QString::fromStdString(remote_->address)),
                                 e);
                            return;
                          }
                          Finish(Step::Ready);
                        }));
}

void RemotePairing::NodeMissing() {
  if (step_ != Step::Connected || trusting_) return;
  QStringList others;
  for (const HidDeviceInfo& node : remotesListed_())
    others << QString::asprintf("%04X:%04X ", node.VendorID, node.ProductID) +
                  QString::fromStdString(node.UniqueID);
  if (!others.isEmpty()) {
    Fail(tr("もう一度 SYNC ボタンを押して、やり直してください。\n"
            "リモコンは接続されましたが、%1 秒たっても、このリモコン (%2) の入力装置 (hidraw) は"
            "現れませんでした。一覧にあるのはほかの装置のものです (HID の一意 ID: %3)。")
             .arg(times_.nodeWaitMs / 1000)
             .arg(QString::fromStdString(remote_->address), others.join(QStringLiteral(", "))),
         std::nullopt);
    return;
  }
  Fail(tr("カーネルの HID 対応 (hid-wiimote) と、このプログラムの udev 規則が入っているかを"
          "確かめてください:\n"
          "  sudo modprobe hid-wiimote\n"
          "リモコンは接続されましたが、%1 秒たっても入力装置 (hidraw) として現れませんでした。")
           .arg(times_.nodeWaitMs / 1000),
       std::nullopt);
}

void RemotePairing::AskAgain() {
  if (step_ == Step::PressSync) SetStep(Step::PressSyncAgain);
}

void RemotePairing::GiveUp() {
  if (step_ != Step::PressSync && step_ != Step::PressSyncAgain) return;
  Fail(tr("電池を確かめ、もう一度 SYNC ボタンを押してからやり直してください。\n"
          "%1 秒たってもリモコンが見つかりませんでした。")
           .arg(times_.giveUpMs / 1000),
       std::nullopt);
}

void RemotePairing::PinRequested(const std::string& device) {
  pinAsked_ = true;
  if (!Running()) return;
  Fail(PinRequestText(), SystemError{"org.bluez.Agent1.RequestPinCode", device, 0,
                                     "org.bluez.Error.Rejected", "refused"});
}

// ---- The end ----

void RemotePairing::Cancel() {
  if (!Running()) return;
  Finish(Step::Cancelled);
}

void RemotePairing::Fail(const QString& text, const std::optional<SystemError>& error) {
  failureText_ = text;
  if (error) {
    failureText_ += QStringLiteral("\n") + QString::fromStdString(error->Describe());
    failureName_ = QString::fromStdString(error->name);
  }
  Finish(Step::Failed);
}

void RemotePairing::Finish(Step step) {
  CleanUp(step == Step::Ready);
  SetStep(step);
  emit Finished(step == Step::Ready);
}

void RemotePairing::StopDiscovery() {
  if (!discovering_) return;
  discovering_ = false;
  // Nothing to do about a stop that fails: BlueZ ends our discovery anyway when we leave the bus.
  bluetooth_.StopDiscovery(adapter_.path, [](const std::optional<SystemError>&) {});
}

void RemotePairing::CleanUp(bool ready) {
  askAgainTimer_->stop();
  giveUpTimer_->stop();
  nodeTimer_->stop();
  if (pairing_ && remote_)
    bluetooth_.CancelPairing(remote_->path, [](const std::optional<SystemError>&) {});
  pairing_ = false;
  StopDiscovery();
  if (!ready) RemoveWhatWePaired();
  bluetooth_.SetAuthorizedDevice({});
  ReleaseAgent();
}

// Whatever failed, nothing half paired stays: a device that BlueZ keeps paired (or trusted) may
// connect again whenever it likes as an input device. RemoveDevice disconnects it too. A device
// paired before this pairing began is the user's and stays.
void RemotePairing::RemoveWhatWePaired() {
  if (!remote_ || !pairCalled_ || pairedAtStart_.count(remote_->path)) return;
  pairCalled_ = false;
  const BluetoothDevice device = *remote_;
  const QString line = QStringLiteral("%1 (%2)").arg(
      QString::fromStdString(device.name.value_or("")), QString::fromStdString(device.address));
  // Told whenever it comes, even after a later pairing began: it is about this device.
  bluetooth_.RemoveDevice(
      adapter_.path, device.path,
      [this, asker = Ask(), line,
       address = QString::fromStdString(device.address)](const std::optional<SystemError>& e) {
        if (!StillThere(asker)) return;
        if (!e)
          emit Removed(tr("%1 の登録を Bluetooth から削除しました").arg(line));
        else
          emit Removed(tr("次のコマンドで削除してください:\n"
                          "  bluetoothctl remove %1\n"
                          "%2 の登録を Bluetooth から削除できませんでした。\n%3")
                           .arg(address, line, QString::fromStdString(e->Describe())));
      });
}

void RemotePairing::ReleaseAgent() {
  if (agentRegistered_) bluetooth_.UnregisterAgent([](const std::optional<SystemError>&) {});
  agentRegistered_ = false;
}
