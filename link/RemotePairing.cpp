/*
 * Pairs a Wii remote over BlueZ as a chain of asynchronous calls, where the reply to one call
 * starts the next: list the adapters, power one on if needed, register an agent, discover, pair,
 * trust, connect. A run then ends well only when the program's own remote list grows, since a
 * connection alone does not make the remote usable. step_ says where the run stands, and
 * generation_ tells its replies from those of an earlier run. Success, failure and cancelling all
 * pass through Finish(), which releases what the run holds before it announces the result.
 */
#include "link/RemotePairing.h"

#include <QTimer>
#include <algorithm>

namespace {
bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* candidate : names)
    if (name == candidate) return true;
  return false;
}

// The service is not there at all, as opposed to a call it refused.
bool ServiceMissing(const BluetoothError& error) {
  return IsOneOf(
      error.name,
      {"org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner",
       "org.freedesktop.DBus.Error.NoServer", "org.freedesktop.DBus.Error.Disconnected",
       "org.freedesktop.DBus.Error.Spawn.ServiceNotFound"});
}

// The adapter: BlueZ has no default one. The only one, else the first powered, else the first.
BluetoothAdapter ChooseAdapter(const std::vector<BluetoothAdapter>& adapters) {
  // The list must not be empty, since front() needs an element; Listed() ends the run before
  // calling this with none. With three adapters that are off, on and on, the second is taken.
  if (adapters.size() == 1) return adapters.front();
  for (const BluetoothAdapter& adapter : adapters)
    if (adapter.powered) return adapter;
  return adapters.front();
}
}  // namespace

// The match is exact, including case. A device without a name is no remote, which lets
// DeviceSeen() pass over it until a later report brings the name.
bool IsRemoteName(const std::optional<std::string>& name) {
  if (!name) return false;
  for (const char* remote : kRemoteNames)
    if (*name == remote) return true;
  return false;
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
  // The timers fire once per start, so a run starts them anew where it needs them, with the
  // intervals set here.
  for (QTimer* timer : {askAgainTimer_, giveUpTimer_, nodeTimer_}) timer->setSingleShot(true);
  askAgainTimer_->setInterval(times_.askAgainMs);
  giveUpTimer_->setInterval(times_.giveUpMs);
  nodeTimer_->setInterval(times_.nodeWaitMs);
  connect(askAgainTimer_, &QTimer::timeout, this, &RemotePairing::AskAgain);
  connect(giveUpTimer_, &QTimer::timeout, this, &RemotePairing::GiveUp);
  connect(nodeTimer_, &QTimer::timeout, this, &RemotePairing::NodeMissing);
  // Both handlers stay set for the object's whole life, so they are also called between runs;
  // DeviceSeen() and PinRequested() therefore look at the step before acting.
  bluetooth_.SetDeviceHandler([this](const BluetoothDevice& device) { DeviceSeen(device); });
  bluetooth_.SetPinRequestHandler([this](const std::string& device) { PinRequested(device); });
}

// The alive flag falls first, so that a guarded reply arriving during the clean-up is dropped.
// CleanUp() is called without Finish(), so no signal goes out from a half-destroyed object. The
// handlers capture this and must be taken back, because the Bluetooth object is only referenced
// here and may live on.
RemotePairing::~RemotePairing() {
  *alive_ = false;
  if (Running()) CleanUp();
  bluetooth_.SetDeviceHandler(nullptr);
  bluetooth_.SetPinRequestHandler(nullptr);
}

bool RemotePairing::Running() const {
  // The resting steps are the listed ones; a step added to the enum counts as running until it is
  // named here too.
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

// Wraps the next stage of a run so that it is called only while it still matters. A reply can come
// after the object is gone, after the run has ended, or during a later run: a run started as
// generation 4 and cancelled leaves replies marked 4, which no longer match once Start() has made
// it 5. The weak pointer is checked first, because the members may be read only while the object
// lives.
Bluetooth::Done RemotePairing::Guard(
    std::function<void(const std::optional<BluetoothError>&)> next) {
  return [this, alive = std::weak_ptr<bool>(alive_), generation = generation_,
          next = std::move(next)](const std::optional<BluetoothError>& error) {
    const auto living = alive.lock();
    if (!living || !*living || generation != generation_ || !Running()) return;
    next(error);
  };
}

QString RemotePairing::StepText(Step step, const std::optional<BluetoothDevice>& remote) {
  // Without a remote, or for one without a name, the parts stay empty. The two-argument arg() used
  // below fills both places in one pass, so a "%2" inside a device name is not replaced.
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

// The step is stored before the signal, so a listener that asks Running() gets the new answer.
// remote_ must be set before a step whose text names it.
void RemotePairing::SetStep(Step step) {
  step_ = step;
  emit StepChanged(step, StepText(step, remote_));
}

// ---- The steps ----

void RemotePairing::Start() {
  if (Running()) return;
  // From here on, replies that belong to an earlier run no longer match and are ignored.
  ++generation_;
  remote_.reset();
  seen_.clear();
  removedForRepair_.clear();
  knownAtStart_.clear();
  pinAsked_ = false;
  failureText_.clear();
  failureName_.clear();
  // The baseline for recognising the new remote: a remote already listed must not pass for the one
  // being paired. DeviceListChanged() lowers it when remotes leave.
  fewestRemotes_ = static_cast<int>(remotesListed_().size());
  SetStep(Step::Preparing);
  bluetooth_.List([this, alive = std::weak_ptr<bool>(alive_), generation = generation_](
                      const std::optional<BluetoothError>& error,
                      const std::vector<BluetoothAdapter>& adapters,
                      const std::vector<BluetoothDevice>& devices) {
    const auto living = alive.lock();
    if (!living || !*living || generation != generation_ || !Running()) return;
    Listed(error, adapters, devices);
  });
}

void RemotePairing::Listed(const std::optional<BluetoothError>& error,
                           const std::vector<BluetoothAdapter>& adapters,
                           const std::vector<BluetoothDevice>& devices) {
  // A failed query and an empty adapter list get different texts, since the user has to do
  // different things: start the service, or provide an adapter.
  if (error) {
    Fail(ServiceMissing(*error)
             ? tr("Bluetooth のサービス (BlueZ) が動いていません。「sudo systemctl enable --now "
                  "bluetooth」で起動してから、もう一度試してください。")
             : tr("Bluetooth のサービス (BlueZ) に問い合わせられませんでした。"),
         error);
    return;
  }
  if (adapters.empty()) {
    Fail(tr("Bluetooth アダプターが見つかりません。アダプターを差し込むか、設定で有効にしてから、"
            "もう一度試してください。"),
         std::nullopt);
    return;
  }
  adapter_ = ChooseAdapter(adapters);
  // Devices BlueZ remembers are reported even when they are out of reach, so their paths are noted
  // here and DeviceSeen() asks for a sign of life from them.
  for (const BluetoothDevice& device : devices) knownAtStart_.insert(device.path);
  if (adapter_.powered)
    RegisterAgent();
  else
    PowerOn();
}

void RemotePairing::PowerOn() {
  // Reached only when the chosen adapter is off. The agent waits for the reply, as nothing later
  // can work without power.
  bluetooth_.SetPowered(adapter_.path, true, Guard([this](const std::optional<BluetoothError>& e) {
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
QString RemotePairing::PowerFailureText(const BluetoothError& error) {
  // Told apart by the error's name, because the cures differ: missing rights need a group change
  // and a new login, while a blocked radio needs rfkill. Names not listed here get the second
  // text.
  if (IsOneOf(error.name, {"org.freedesktop.DBus.Error.AccessDenied",
                           "org.bluez.Error.NotAuthorized", "org.bluez.Error.NotPermitted"}))
    return tr(
        "Bluetooth アダプターを入れる権限がありません。「sudo adduser $USER bluetooth」で"
        "bluetooth グループに入り、ログインし直してから、もう一度試してください。");
  return tr(
      "Bluetooth アダプターを入れられませんでした。無線が止められていれば「rfkill unblock "
      "bluetooth」で解除し、もう一度試してください。");
}

void RemotePairing::RegisterAgent() {
  // Not guarded: a registration that succeeds after a cancel is undone at once.
  bluetooth_.RegisterAgent([this, alive = std::weak_ptr<bool>(alive_),
                            generation = generation_](const std::optional<BluetoothError>& e) {
    const auto living = alive.lock();
    const bool current = living && *living && generation == generation_ && Running();
    if (!current) {
      if (!e) bluetooth_.UnregisterAgent([](const std::optional<BluetoothError>&) {});
      return;
    }
    if (e && e->name != "org.bluez.Error.AlreadyExists") {
      Fail(tr("ペアリング用のエージェントを BlueZ に登録できませんでした。"), e);
      return;
    }
    // An agent that was already there counts as registered too, so ReleaseAgent() will take it
    // back in both cases.
    agentRegistered_ = true;
    Discover();
  });
}

void RemotePairing::Discover() {
  // The filter comes first and the discovery starts only from its reply, so the search is limited
  // to classic Bluetooth from the beginning.
  bluetooth_.SetClassicDiscoveryFilter(
      adapter_.path, Guard([this](const std::optional<BluetoothError>& e) {
        if (e) {
          Fail(tr("リモコンの検索を始められませんでした。"), e);
          return;
        }
        // Not guarded: a discovery that starts after a cancel is stopped at once.
        bluetooth_.StartDiscovery(adapter_.path, [this, alive = std::weak_ptr<bool>(alive_),
                                                  generation = generation_](
                                                     const std::optional<BluetoothError>& e) {
          const auto living = alive.lock();
          const bool current = living && *living && generation == generation_ && Running();
          // Another program's discovery is no error: ours joins it, and stopping ours leaves
          // theirs running.
          const bool started = !e || e->name == "org.bluez.Error.InProgress";
          if (!current) {
            if (started)
              bluetooth_.StopDiscovery(adapter_.path, [](const std::optional<BluetoothError>&) {});
            return;
          }
          if (!started) {
            Fail(tr("リモコンの検索を始められませんでした。"), e);
            return;
          }
          // The flag is what lets StopDiscovery() act later. Both timers start only now, so the
          // time spent on the adapter and the agent does not shorten the user's time to press
          // SYNC.
          discovering_ = true;
          SetStep(Step::PressSync);
          askAgainTimer_->start();
          giveUpTimer_->start();
        });
      }));
}

void RemotePairing::DeviceSeen(const BluetoothDevice& device) {
  // Only the two searching steps take a device. Take() leaves them at once, so further reports
  // about the same remote, which are common during discovery, cannot start a second pairing.
  if (step_ != Step::PressSync && step_ != Step::PressSyncAgain) return;
  if (!device.adapter.empty() && device.adapter != adapter_.path) return;
  // A device BlueZ knew before this discovery counts once the discovery hears it.
  if (device.hasRssi || !knownAtStart_.count(device.path)) seen_.insert(device.path);
  // Having been heard once is enough for the rest of the search: a remembered remote may first
  // report a signal without a name and later a name without a signal, and the second report still
  // passes.
  if (!seen_.count(device.path)) return;
  // A device of the remote's class whose name is still being asked for is waited for: its name
  // comes in a later change.
  if (!IsRemoteName(device.name)) return;
  if (removedForRepair_.count(device.path) && device.paired) return;  // its removal is under way
  Take(device);
}

void RemotePairing::Take(const BluetoothDevice& device) {
  // Where BlueZ does not tell whether a key is stored, the paired flag stands in for it, so such a
  // remote never takes the repair branch.
  const bool bonded = device.bonded.value_or(device.paired);
  if (device.paired && !bonded) {
    // Paired without a stored key (BlueZ 5.70 and later tell this apart): the input service
    // refuses it, so it is removed and paired anew. Discovery goes on and hears it again.
    removedForRepair_.insert(device.path);
    // With the path forgotten in both sets, the remote counts as a new device when discovery finds
    // it again. removedForRepair_ keeps it, so reports that still call it paired are ignored, and
    // the first one that does not leads to PairRemote().
    knownAtStart_.erase(device.path);
    seen_.erase(device.path);
    remote_ = device;
    SetStep(Step::Found);
    bluetooth_.RemoveDevice(adapter_.path, device.path,
                            Guard([this](const std::optional<BluetoothError>& e) {
                              if (e) {
                                Fail(tr("以前の登録を解除できませんでした。"), e);
                                return;
                              }
                              SetStep(Step::PressSync);
                            }));
    return;
  }
  // Copied before the step changes, because the step's text and the later calls read the remote
  // from here.
  remote_ = device;
  askAgainTimer_->stop();
  giveUpTimer_->stop();
  SetStep(Step::Found);
  StopDiscovery();
  // A remote that is already paired with a stored key skips pairing and only needs trust and a
  // connection.
  if (device.paired)
    TrustAndConnect();
  else
    PairRemote();
}

void RemotePairing::PairRemote() {
  SetStep(Step::Pairing);
  // Set before the call, so that a cancel while the reply is outstanding makes CleanUp() cancel
  // the pairing in BlueZ as well.
  pairing_ = true;
  bluetooth_.Pair(remote_->path, Guard([this](const std::optional<BluetoothError>& e) {
                    // Cleared before anything else, or a failure here would make CleanUp() cancel
                    // a pairing that has already ended. AlreadyExists means the remote is paired,
                    // so the run goes on.
                    pairing_ = false;
                    if (e && e->name != "org.bluez.Error.AlreadyExists") {
                      Fail(PairFailureText(*e), e);
                      return;
                    }
                    TrustAndConnect();
                  }));
}

QString RemotePairing::PairFailureText(const BluetoothError& error) const {
  if (pinAsked_) return PinRequestText();
  // The first group of names means the remote was reached but refused; the next means it was not
  // reached or did not answer in time. Other names get the general text at the end.
  if (IsOneOf(error.name,
              {"org.bluez.Error.AuthenticationFailed", "org.bluez.Error.AuthenticationCanceled",
               "org.bluez.Error.AuthenticationRejected"}))
    return tr(
        "リモコンが認証を受け付けませんでした。ほかの機械 (Wii 本体や別のコンピューター) "
        "との登録が残っていることがあります。一覧から登録を解除し、もう一度 SYNC ボタンを"
        "押してください。");
  if (IsOneOf(error.name,
              {"org.bluez.Error.ConnectionAttemptFailed", "org.bluez.Error.AuthenticationTimeout",
               "org.freedesktop.DBus.Error.NoReply"}))
    return tr(
        "リモコンに届きませんでした。リモコンをコンピューターに近づけ、電池を確かめて、"
        "もう一度 SYNC ボタンを押してください。");
  return tr("リモコンとのペアリングに失敗しました。もう一度 SYNC ボタンを押してください。");
}

QString RemotePairing::PinRequestText() {
  return tr(
      "BlueZ がリモコンの PIN を求めてきました。BlueZ の Wii リモコン用プラグイン (wiimote) "
      "が入っていないか、働いていません。bluez パッケージを入れ直すか、bluetoothctl で"
      "ペアリングしてください。");
}

void RemotePairing::TrustAndConnect() {
  SetStep(Step::Connecting);
  // Without trust the remote drops after a few seconds and never comes back by itself.
  bluetooth_.SetTrusted(remote_->path, true, Guard([this](const std::optional<BluetoothError>& e) {
                          if (e) {
                            Fail(tr("リモコンを信頼済みにできませんでした。"), e);
                            return;
                          }
                          bluetooth_.Connect(
                              remote_->path, Guard([this](const std::optional<BluetoothError>& e) {
                                if (e && e->name != "org.bluez.Error.AlreadyConnected") {
                                  Fail(tr("リモコンに接続できませんでした。リモコンを近づけて、"
                                          "もう一度 SYNC ボタンを押してください。"),
                                       e);
                                  return;
                                }
                                // The agent was for the pairing, which is over.
                                ReleaseAgent();
                                SetStep(Step::Connected);
                                // The timer starts before the list is checked, because the check
                                // may finish the run at once and CleanUp() must then find the
                                // timer to stop.
                                nodeTimer_->start();
                                // The remote may have been listed before this reply came, when the
                                // step was not yet Connected and the change could not finish the
                                // run. Without this call such a run would wait for another change
                                // until the timer failed it.
                                DeviceListChanged();
                              }));
                        }));
}

// The baseline sinks in every running step, but only Connected can succeed. With one remote listed
// at the start, its departure lowers the baseline from 1 to 0, and its return makes 1 > 0 and ends
// the run as Ready. If it had stayed, a second remote would be needed: 2 > 1.
void RemotePairing::DeviceListChanged() {
  if (!Running()) return;
  const int remotes = static_cast<int>(remotesListed_().size());
  fewestRemotes_ = std::min(fewestRemotes_, remotes);
  if (step_ != Step::Connected || remotes <= fewestRemotes_) return;
  Finish(Step::Ready);
}

void RemotePairing::NodeMissing() {
  if (step_ != Step::Connected) return;
  // The seconds are a whole-number division, so 15000 ms reads as 15 and 2500 ms as 2. No
  // Bluetooth error goes with this failure.
  Fail(tr("リモコンは接続されましたが、%1 秒たっても入力装置 (hidraw) として現れませんでした。"
          "カーネルの HID 対応 (hid-wiimote) と、このプログラムの udev 規則が入っているかを"
          "確かめてください。")
           .arg(times_.nodeWaitMs / 1000),
       std::nullopt);
}

void RemotePairing::AskAgain() {
  // Only the prompt changes; the discovery goes on and the give-up timer is not started again.
  if (step_ == Step::PressSync) SetStep(Step::PressSyncAgain);
}

void RemotePairing::GiveUp() {
  if (step_ != Step::PressSync && step_ != Step::PressSyncAgain) return;
  Fail(tr("%1 秒たってもリモコンが見つかりませんでした。電池を確かめ、もう一度 SYNC ボタンを押して"
          "からやり直してください。")
           .arg(times_.giveUpMs / 1000),
       std::nullopt);
}

// A PIN request ends the run at once instead of being answered. The error is built here, as no
// call of ours returned one, so that the failure text names the device.
void RemotePairing::PinRequested(const std::string& device) {
  pinAsked_ = true;
  if (!Running()) return;
  Fail(PinRequestText(),
       BluetoothError{"org.bluez.Error.Rejected",
                      "org.bluez.Agent1.RequestPinCode (" + device + "): refused"});
}

// ---- The end ----

void RemotePairing::Cancel() {
  if (!Running()) return;
  Finish(Step::Cancelled);
}

// The text and the name are stored before Finish() sends its signals, so listeners can read them
// there. BlueZ's own words follow on a second line; without an error the name stays empty, as
// Start() left it.
void RemotePairing::Fail(const QString& text, const std::optional<BluetoothError>& error) {
  failureText_ = text;
  if (error) {
    failureText_ += QStringLiteral("\n") + QString::fromStdString(error->text);
    failureName_ = QString::fromStdString(error->name);
  }
  Finish(Step::Failed);
}

void RemotePairing::Finish(Step step) {
  // Cleaning up comes before the step changes, so listeners hear of the end when the timers are
  // stopped and the calls to stop discovery and release the agent have been made.
  CleanUp();
  SetStep(step);
  emit Finished(step == Step::Ready);
}

void RemotePairing::StopDiscovery() {
  if (!discovering_) return;
  // Cleared before the call, so a second stop, such as the one in CleanUp() after Take(), does
  // nothing.
  discovering_ = false;
  // Nothing to do about a stop that fails: BlueZ ends our discovery anyway when we leave the bus.
  bluetooth_.StopDiscovery(adapter_.path, [](const std::optional<BluetoothError>&) {});
}

// Can be called from any running step, because the flags say what there is to undo. A remote that
// was found but is not being paired has pairing_ false, so nothing is cancelled for it.
void RemotePairing::CleanUp() {
  askAgainTimer_->stop();
  giveUpTimer_->stop();
  nodeTimer_->stop();
  if (pairing_ && remote_)
    bluetooth_.CancelPairing(remote_->path, [](const std::optional<BluetoothError>&) {});
  pairing_ = false;
  StopDiscovery();
  ReleaseAgent();
}

// Called after connecting and again at the end of the run; the flag makes the second call
// harmless.
void RemotePairing::ReleaseAgent() {
  if (agentRegistered_) bluetooth_.UnregisterAgent([](const std::optional<BluetoothError>&) {});
  agentRegistered_ = false;
}
