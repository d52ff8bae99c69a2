#include "link/RemoteLink.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "link/DevInThread.h"

namespace {
// The Wii Remote first; a Wii Remote Plus when there is none.
const QString kRemoteLines[] = {QStringLiteral("Vendor=057E Product=0306"),
                                QStringLiteral("Vendor=057E Product=0330")};
}  // namespace

RemoteLink::RemoteLink(LinkServices services, QObject* parent)
    : QObject(parent),
      hidController_(std::move(services.hid)),
      createKeyStrokeSink_(std::move(services.createKeyStrokeSink)),
      session_(std::move(services.session)),
      messages_(services.messages),
      translator_(services.translator),
      linked_(translator_, messages_, told_, std::move(services.now), this) {
  connect(&linked_, &LinkedRemote::ReaderEnded, this, Guarded(&RemoteLink::ReaderEnded));
  connect(&linked_, &LinkedRemote::BatteryRead, this, &RemoteLink::LinkStateChanged);
  connect(&linked_, &LinkedRemote::DeviceFailed, this, &RemoteLink::DeviceFailed);
  // A link that delivers works: a failure after it starts a new count.
  linked_.SetHeardHandler([this] {
    if (life_.Failures() > 0) Take(LinkEvent::ReportDecoded);
  });
  relinkTimer_ = new QTimer(this);
  relinkTimer_->setSingleShot(true);
  connect(relinkTimer_, &QTimer::timeout, this, Guarded(&RemoteLink::RelinkDue));
  if (hidController_) {
    hidController_->SetDeviceChangeHandler([this] { RefreshDevices(); });
    // The driver may make the remote's key device after the link is up (a remote slow to answer
    // just after it connects): hold that one back as well.
    hidController_->SetInputDeviceAddedHandler([this] {
      if (Running()) linked_.SuppressDriverKeys();
    });
  }
  if (session_) {
    life_.SetSessionAtStart(session_->Active(), session_->Answered());
    session_->SetActiveChangedHandler([this](bool active) { SessionActiveChanged(active); });
    session_->SetAnsweredHandler([this] { SessionAnswered(); });
  }
}

RemoteLink::~RemoteLink() {
  // Bring the link down before anything it uses goes: no report may be handed to a link that is
  // being destroyed, and no key may stay down.
  Stop();
}

LinkLife::Step RemoteLink::Take(LinkEvent event) {
  const LinkLife::Step step = life_.On(event);
  if (step.startBackOff)
    relinkTimer_->start(*life_.RelinkDelay());
  else if (step.to != LinkState::Relinking)
    relinkTimer_->stop();
  return step;
}

void RemoteLink::TellState() {
  if (toldState_ == life_.State()) return;
  toldState_ = life_.State();
  emit LinkStateChanged();
}

// ---- Device list ----

void RemoteLink::RefreshDevices() {
  Devices.clear();  // returns every checked-out device of the list to the HID layer
  deviceLines_.clear();
  deviceInfos_.clear();
  selectedRow_ = -1;
  hidController_->Enumerate([this](const HidDeviceInfo& device, int index) {
    deviceLines_.push_back(
        QString::asprintf("Vendor=%04X Product=%04X", device.VendorID, device.ProductID));
    deviceInfos_.push_back(device);
    Devices.push_back(hidController_->CheckOutByIndex(index));
    return true;
  });
  // Another device coming or going leaves the link alone; the remote's own departure ends it.
  if (Running() && !LinkDeviceListed()) LoseRemote(LinkEvent::RemoteLeftList);
  TryRelink();
  emit DeviceListChanged();
}

std::vector<HidDeviceInfo> RemoteLink::RemotesListed() const {
  std::vector<HidDeviceInfo> remotes;
  for (size_t row = 0; row < deviceLines_.size(); ++row)
    if (std::any_of(std::begin(kRemoteLines), std::end(kRemoteLines), [&](const QString& remote) {
          return deviceLines_[row].startsWith(remote, Qt::CaseInsensitive);
        }))
      remotes.push_back(deviceInfos_[row]);
  return remotes;
}

void RemoteLink::SelectRow(int row) {
  if (row == selectedRow_) return;
  selectedRow_ = row;
  emit SelectionChanged();
}

HidDevice* RemoteLink::SelectedDevice() {
  if (selectedRow_ < 0 || selectedRow_ >= static_cast<int>(Devices.size()) ||
      !Devices[selectedRow_])
    // The check-out gave no reason of the system's: the sentence says it all.
    throw SystemFailure(
        SystemError{"CheckOutByIndex", std::to_string(selectedRow_), 0, {}, {}},
        QCoreApplication::translate("TWiiForm1", "一覧で選んだ行の装置を開けませんでした")
            .toStdString());
  return Devices[selectedRow_].get();
}

void RemoteLink::ShowSizes() {
  if (selectedRow_ < 0) return;
  const HidCaps caps = SelectedDevice()->GetCaps();
  InReportSize = caps.InputReportByteLength > 0 ? caps.InputReportByteLength - 1 : 0;
  OutReportSize = caps.OutputReportByteLength > 0 ? caps.OutputReportByteLength - 1 : 0;
  emit SelectionChanged();
}

// The list box's prefix search: case-insensitive, from the second line round to the first.
bool RemoteLink::SelectRemoteLine() {
  const int count = static_cast<int>(deviceLines_.size());
  for (const QString& remoteLine : kRemoteLines) {
    for (int step = 0; step < count; ++step) {
      const int row = (1 + step) % count;
      if (deviceLines_[row].startsWith(remoteLine, Qt::CaseInsensitive)) {
        SelectRow(row);
        return true;
      }
    }
  }
  return false;
}

// ---- Start and stop ----

void RemoteLink::Start() {
  if (Running()) return;  // one reader per link: a second start changes nothing
  if (State() != LinkState::Idle) {
    TryRelink();  // a start while waiting links now if a remote is listed
    return;
  }
  // A start the user asked for comes from the session in front, whether or not logind has
  // answered yet; only the links nobody asked for (waiting, relinking) wait for its answer.
  if (!life_.SessionActive()) {
    Move(LinkEvent::StartOutOfFront);  // links once the session is in front again
    return;
  }
  const std::string keysError = OpenKeyStrokeSink();
  if (!keysError.empty()) {
    told_.ShowError(keysError);
    return;
  }
  if (!SelectRemoteLine()) {
    told_.Beep();
    // The texts keep the link window's translation context, where they were first written.
    const std::string text =
        QCoreApplication::translate(
            "TWiiForm1", "Wiiリモコン(Nintendo RVL-CNT-01)がBluetoothデバイス登録されていません。")
            .toStdString();
    if (!noRemoteAnswer_) {
      told_.ShowMessage(text);
      return;
    }
    // Queued after the beep, as every message of the link is: the answer may open a dialog.
    QMetaObject::invokeMethod(
        this, [answer = noRemoteAnswer_, text] { answer(text); }, Qt::QueuedConnection);
    return;
  }
  Take(LinkEvent::StartAsked);
  try {
    const std::string failure = StartLink();
    if (!failure.empty()) told_.ShowMessage(failure);
  } catch (const std::exception&) {
    emit DeviceFailed();
  }
}

std::string RemoteLink::StartLink() {
  ShowSizes();
  SelectedDevice();  // throws when the selection names no device
  // The link takes the selected line's handle for its own, so refreshing the list never touches
  // it; the line gets a fresh one (or none, as a failed check-out leaves a line).
  const int row = selectedRow_;
  std::shared_ptr<HidDevice> device = std::move(Devices[row]);
  Devices[row] = hidController_->CheckOutByIndex(row);
  // A report still waiting for its hand-over as the session leaves is served by the stop's wait,
  // while our keyboard is still there: it is dropped, since nothing of ours may reach a session
  // that is not in front.
  const std::optional<SystemError> openError =
      linked_.Hold(std::move(device), OutReportSize, outputIntervalMs_,
                   [this] { return life_.SessionActive(); });
  if (openError) return CannotOpenMessage(*openError);
  Take(LinkEvent::LinkMade);
  TellState();
  return {};
}

// Only a refused permission earns the advice about the udev rules; any other cause would be
// hidden behind it.
std::string RemoteLink::CannotOpenMessage(const SystemError& error) {
  const bool denied = error.code == EACCES || error.code == EPERM;
  const QString text = denied
                           ? QCoreApplication::translate(
                                 "TWiiForm1",
                                 "%1 を開けません: %2。"
                                 "パッケージのudevルールを入れてから、ログインし直してください。")
                           : QCoreApplication::translate("TWiiForm1", "%1 を開けません: %2。");
  return text.arg(QString::fromStdString(error.object), UserReason(error)).toStdString();
}

std::string RemoteLink::LinkFailedMessage(const std::string& cause) {
  return QCoreApplication::translate("TWiiForm1", "Wiiリモコンにつなげません: %1")
      .arg(QString::fromStdString(cause))
      .toStdString();
}

std::string RemoteLink::ReadFailedMessage(const QString& cause) {
  return QCoreApplication::translate("TWiiForm1", "Wiiリモコンから読み取れません: %1")
      .arg(cause)
      .toStdString();
}

void RemoteLink::Stop() {
  // The state first: a report served while the reader is waited for finds the link down.
  Take(LinkEvent::StopAsked);
  // Whatever the state said, a reader or a device of a link goes with the stop.
  if (linked_.Holds()) linked_.Release();
  TellState();
}

std::string RemoteLink::OpenKeyStrokeSink() {
  KeyInjector& keys = translator_.Keys();
  if (keys.HasSink() || !life_.SessionActive()) return {};
  KeyStrokeSinkResult result = createKeyStrokeSink_();
  if (!result.sink) return result.error;
  keys.SetSink(std::move(result.sink));
  return {};
}

// ---- The remote going away and coming back ----

std::string RemoteLink::StartWaiting() {
  if (State() != LinkState::Idle) return {};
  const std::string keysError = OpenKeyStrokeSink();
  if (!keysError.empty()) return keysError;
  Move(LinkEvent::WaitAsked);
  TryRelink();
  return {};
}

bool RemoteLink::LinkDeviceListed() {
  const HidDevice& linked = *linked_.Device();
  const std::string path = linked.Path();
  bool listed = false;
  hidController_->Enumerate([&](const HidDeviceInfo& device, int) {
    listed = device.Path == path && device.VendorID == linked.VendorID() &&
             device.ProductID == linked.ProductID();
    return !listed;
  });
  return listed;
}

void RemoteLink::LoseRemote(LinkEvent event, const std::string& failure) {
  if (!linked_.Holds()) return;  // stopped already: nothing left to lose
  const LinkLife::Step step = Take(event);
  linked_.Release();
  if (step.tellFailure) told_.ShowMessage(failure);
  TellState();
  emit RemoteLost();
}

void RemoteLink::ReaderEnded() {
  // The reader stopped by itself: a read failed or the node went away. A link that never
  // delivered a report counts as a failed one.
  if (linked_.Heard()) {
    LoseRemote(LinkEvent::ReaderEnded);
    return;
  }
  const std::optional<SystemError> error = linked_.Device()->LastReadError();
  // The user reads the reason; the call and the node go to standard error for a bug report.
  if (error) std::fprintf(stderr, "WiiTarvo_QZ: %s\n", error->Describe().c_str());
  const QString cause = error ? UserReason(*error)
                              : QCoreApplication::translate("TWiiForm1", "読み取りに失敗しました");
  LoseRemote(LinkEvent::ReaderEndedUnheard, ReadFailedMessage(cause));
}

void RemoteLink::RelinkDue() {
  Take(LinkEvent::RelinkDue);
  TryRelink();
  TellState();
}

void RemoteLink::TryRelink() {
  if (State() != LinkState::Waiting && State() != LinkState::Relinking) return;
  if (!life_.SessionInFront()) return;  // the session coming to the front tries again
  if (!SelectRemoteLine()) return;      // still waiting: the next device change tries again
  // A relink that fails for whatever reason counts as a failed attempt: nobody asked for it, so
  // it must never end the program.
  std::string failure;
  try {
    failure = StartLink();
  } catch (const std::exception& error) {
    failure = LinkFailedMessage(ShownText(error));
  }
  if (failure.empty()) return;
  // The third failure in a row is told, and no attempt is scheduled: the next device change
  // tries again.
  if (Take(LinkEvent::AttemptFailed).tellFailure) told_.ShowMessage(failure);
  TellState();
}

// ---- The user's session ----

void RemoteLink::SessionActiveChanged(bool active) {
  if (active == life_.SessionActive()) return;
  if (!active) {
    LeaveSession();
    return;
  }
  Take(LinkEvent::SessionBack);
  ResumeInSession();
}

// Until the session manager's first answer the session is only guessed to be in front: a start
// at login waits for it rather than open the remote in another user's session. The keyboard may
// be made on the guess; an answer that another session is in front has taken it away already.
void RemoteLink::SessionAnswered() {
  Take(LinkEvent::SessionAnswered);
  if (life_.SessionActive()) ResumeInSession();
}

// A link that ran or waited links again now that this session is known to be in front.
void RemoteLink::ResumeInSession() {
  if (State() == LinkState::Idle) return;
  const std::string keysError = OpenKeyStrokeSink();
  if (!keysError.empty()) {
    told_.ShowError(keysError);
    return;
  }
  Take(LinkEvent::SessionResumed);
  TryRelink();
}

// Another user's session is in front: the link stops as a stop does (every key up, the grab let
// go, the node closed), and the virtual keyboard goes too, so no key of ours can reach that
// session. A link that ran or waited waits for this session to come back.
void RemoteLink::LeaveSession() {
  const bool linked = Running();
  Take(LinkEvent::SessionLeft);
  if (linked) linked_.Release();
  translator_.Keys().SetSink(nullptr);
  TellState();
}
