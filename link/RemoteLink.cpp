#include "link/RemoteLink.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <thread>

#include "link/DevInThread.h"
#include "translate/LedFeedback.h"

namespace {
// The Wii Remote first; a Wii Remote Plus when there is none.
const QString kRemoteLines[] = {QStringLiteral("Vendor=057E Product=0306"),
                                QStringLiteral("Vendor=057E Product=0330")};
constexpr int kDefaultOutputIntervalMs = 100;
constexpr int kLedIntervalMs = 200;
constexpr int kBatteryIntervalMs = 5 * 60 * 1000;
}  // namespace

RemoteLink::RemoteLink(LinkServices services, QObject* parent)
    : QObject(parent),
      hidController_(std::move(services.hid)),
      createKeyStrokeSink_(std::move(services.createKeyStrokeSink)),
      session_(std::move(services.session)),
      now_(services.now ? std::move(services.now) : std::chrono::steady_clock::now),
      messages_(services.messages),
      translator_(services.translator) {
  ReportModeTimer = new TTimer(this, 10, Qt::PreciseTimer);
  ButtonPollTimer = new TTimer(this, 10, Qt::PreciseTimer);
  OutputTimer = new TTimer(this, kDefaultOutputIntervalMs, Qt::PreciseTimer);
  LedTimer = new TTimer(this, kLedIntervalMs);
  connect(ReportModeTimer, &QTimer::timeout, this, Guarded(&RemoteLink::ReportModeTick));
  connect(ButtonPollTimer, &QTimer::timeout, this, Guarded(&RemoteLink::ProcessHeldButtons));
  connect(OutputTimer, &QTimer::timeout, this, Guarded(&RemoteLink::PeriodicOutputTick));
  connect(LedTimer, &QTimer::timeout, this, Guarded(&RemoteLink::LedClockTick));
  relinkTimer_ = new QTimer(this);
  relinkTimer_->setSingleShot(true);
  connect(relinkTimer_, &QTimer::timeout, this, Guarded(&RemoteLink::RelinkDue));
  batteryTimer_ = new QTimer(this);
  batteryTimer_->setInterval(kBatteryIntervalMs);
  connect(batteryTimer_, &QTimer::timeout, this, Guarded(&RemoteLink::ReadBatterySoon));
  if (hidController_) {
    hidController_->SetDeviceChangeHandler([this] { RefreshDevices(); });
    // The driver may make the remote's key device after the link is up (a remote slow to answer
    // just after it connects): hold that one back as well.
    hidController_->SetInputDeviceAddedHandler([this] {
      if (Running()) SuppressDriverKeysOf(linkDevice_.get());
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

void RemoteLink::RouteTimer(TTimer* timer, QObject* context, std::function<void()> handler) {
  disconnect(timer, &QTimer::timeout, this, nullptr);
  connect(timer, &QTimer::timeout, context, ShowingErrors(&messages_, std::move(handler)));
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
    throw HidError(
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
    told_.ShowMessage(
        QCoreApplication::translate(
            "TWiiForm1", "Wiiリモコン(Nintendo RVL-CNT-01)がBluetoothデバイス登録されていません。")
            .toStdString());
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
  // Nothing from before this start counts: not what the kernel queued while nobody read, not the
  // buttons of the last report, not a one-shot button seen then.
  const HidOpenError openError = device->ReopenReadChannel();
  if (openError.Failed()) return CannotOpenMessage(device->Path(), openError);
  linkDevice_ = std::move(device);
  linkDevice_->SetDriverKeysRefusedHandler(
      [this](const std::string& refusal) { TellDriverKeysRefused(refusal); });
  RemoteState forgotten = remote_;
  forgotten.buttons = {};
  SetRemoteState(forgotten);
  translator_.LinkStarted();
  reportsAtStart_ = ReportCount;
  polledButtons_.reset();
  ButtonPollTimer->start();
  // A report still waiting for its hand-over as the session leaves is served by the stop's wait,
  // while our keyboard is still there: it is dropped, since nothing of ours may reach a session
  // that is not in front.
  ReaderThread = new TDevInThread(
      linkDevice_.get(), this,
      [this] {
        if (life_.SessionActive()) HandleInputReport(ReaderThread->Buffer);
      },
      Guarded(&RemoteLink::NoticeReaderEnd));
  if (OutReportSize > 0) {
    OutCounter = 0;
    OutputTimer->setInterval(outputIntervalMs_ > 0 ? outputIntervalMs_ : kDefaultOutputIntervalMs);
    OutputTimer->start();
  }
  Take(LinkEvent::LinkMade);
  SuppressDriverKeysOf(linkDevice_.get());
  ReadBatterySoon();
  batteryTimer_->start();
  TellState();
  return {};
}

// Only a refused permission earns the advice about the udev rules; any other cause would be
// hidden behind it.
std::string RemoteLink::CannotOpenMessage(const std::string& node, const HidOpenError& error) {
  const QString text = error.AccessDenied
                           ? QCoreApplication::translate(
                                 "TWiiForm1",
                                 "%1 を開けません (%2)。"
                                 "パッケージのudevルールを入れてから、ログインし直してください。")
                           : QCoreApplication::translate("TWiiForm1", "%1 を開けません (%2)。");
  return text.arg(QString::fromStdString(node), QString::fromStdString(error.Reason)).toStdString();
}

std::string RemoteLink::LinkFailedMessage(const std::string& cause) {
  return QCoreApplication::translate("TWiiForm1", "Wiiリモコンにつなげません: %1")
      .arg(QString::fromStdString(cause))
      .toStdString();
}

std::string RemoteLink::ReadFailedMessage(const std::string& cause) {
  return QCoreApplication::translate("TWiiForm1", "Wiiリモコンから読み取れません: %1")
      .arg(QString::fromStdString(cause))
      .toStdString();
}

void RemoteLink::SuppressDriverKeysOf(HidDevice* device) {
  TellDriverKeysRefused(device->SuppressDriverKeys(true));
}

// At the start, at an input device added or when a grab let go for a held key cannot be taken
// back: the user is told the first time only.
void RemoteLink::TellDriverKeysRefused(const std::string& refusal) {
  if (refusal.empty() || driverKeysWarningShown_) return;
  driverKeysWarningShown_ = true;
  told_.ShowMessage(refusal);
}

void RemoteLink::Stop() {
  // The state first: a report served while the reader is waited for finds the link down.
  Take(LinkEvent::StopAsked);
  // Whatever the state said, a reader or a device of a link goes with the stop.
  if (ReaderThread || linkDevice_) TearDownLink();
  TellState();
}

// Safe whatever is left of the link: a reader, a device, both or neither. The state has left
// Linked already.
void RemoteLink::TearDownLink() {
  OutputTimer->stop();
  batteryTimer_->stop();
  AbandonBatteryReading();  // a reading still under way belongs to this link only
  if (!ReaderThread) {
  } else if (ReaderThread->InsideHandOver()) {
    // Asked for from inside a report's handling (a nested event loop): waiting here would wait
    // for ourselves. The reader ends as soon as that handling returns; its device lives until
    // then.
    ReaderThread->DeleteWhenEnded(linkDevice_);
  } else {
    ReaderThread->Terminate();
    ReaderThread->WaitFor();
    delete ReaderThread;
  }
  ReaderThread = nullptr;
  ButtonPollTimer->stop();
  if (linkDevice_) {
    linkDevice_->SuppressDriverKeys(false);
    linkDevice_->SetDriverKeysRefusedHandler(nullptr);
  }
  linkDevice_.reset();
  BatteryPercent.reset();
  // Whatever a tilt or a held button still holds goes up now, not when the remote is back.
  translator_.LinkStopped();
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
  const std::string path = linkDevice_->Path();
  bool listed = false;
  hidController_->Enumerate([&](const HidDeviceInfo& device, int) {
    listed = device.Path == path && device.VendorID == linkDevice_->VendorID() &&
             device.ProductID == linkDevice_->ProductID();
    return !listed;
  });
  return listed;
}

void RemoteLink::LoseRemote(LinkEvent event, const std::string& failure) {
  if (!ReaderThread && !linkDevice_) return;  // stopped already: nothing left to lose
  const LinkLife::Step step = Take(event);
  TearDownLink();
  if (step.tellFailure) told_.ShowMessage(failure);
  TellState();
  emit RemoteLost();
}

void RemoteLink::ReaderEnded() {
  // The reader stopped by itself: a read failed or the node went away. A link that never
  // delivered a report counts as a failed one.
  if (ReportCount != reportsAtStart_) {
    LoseRemote(LinkEvent::ReaderEnded);
    return;
  }
  std::string cause = linkDevice_->LastReadError();
  if (cause.empty())
    cause = QCoreApplication::translate("TWiiForm1", "読み取りに失敗しました").toStdString();
  LoseRemote(LinkEvent::ReaderEndedUnheard, ReadFailedMessage(cause));
}

void RemoteLink::NoticeReaderEnd() {
  // Posted by the reader as it ended; a stop since then has dealt with it already.
  if (ReaderThread && ReaderThread->EndedOnItsOwn()) ReaderEnded();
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
    failure = LinkFailedMessage(error.what());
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
  if (linked) TearDownLink();
  translator_.Keys().SetSink(nullptr);
  TellState();
}

// ---- Battery ----

// A function of its own, never inlined, so that the thread sanitizer's rule for Qt's posting of
// the call can name it; it touches nothing but Qt's event queue.
[[gnu::noinline]] void RemoteLink::PostBatteryAnswerTo(RemoteLink* link) {
  QMetaObject::invokeMethod(
      link, [link] { link->Guarded (&RemoteLink::TakeBatteryReading)(); }, Qt::QueuedConnection);
}

void RemoteLink::ReadBatterySoon() {
  AbandonBatteryReading();
  if (!linkDevice_) return;  // only a link's remote has a battery to read
  auto reading = std::make_shared<BatteryReading>();
  reading->link = this;
  batteryReading_ = reading;
  // Reading the level makes the driver ask the remote, which can take a while: never on the main
  // thread. The answer is posted to the link, which may be idle with no timer due.
  std::thread([reading, device = linkDevice_] {
    const std::optional<int> percent = device->BatteryPercent();
    std::lock_guard lock(reading->mutex);
    reading->percent = percent;
    reading->done = true;
    // Under the lock: the link gives the reading up under it before it can go away, and its end
    // drops what was posted to it.
    if (RemoteLink* link = reading->link) PostBatteryAnswerTo(link);
  }).detach();
}

void RemoteLink::AbandonBatteryReading() {
  if (!batteryReading_) return;
  {
    std::lock_guard lock(batteryReading_->mutex);
    batteryReading_->link = nullptr;
  }
  batteryReading_.reset();
}

void RemoteLink::TakeBatteryReading() {
  if (!batteryReading_) return;
  std::optional<int> percent;
  {
    std::lock_guard lock(batteryReading_->mutex);
    if (!batteryReading_->done) return;
    percent = batteryReading_->percent;
  }
  batteryReading_.reset();
  BatteryPercent = percent;
  emit LinkStateChanged();
}

// ---- The held buttons' poll ----

// The poll stops after a tick at which no held button acted: another tick on the same buttons and
// tilts would only send the key-ups of keys that are up already, which the kernel's input core
// (and an X server) drops, so nothing would reach the desktop. A report that changes what the
// tick looks at wakes it.
void RemoteLink::ProcessHeldButtons() {
  if (!TickHeldButtons() && buttonPollSleeps_) ButtonPollTimer->stop();
}

bool RemoteLink::TickHeldButtons() {
  const bool held = translator_.ProcessHeldButtons(remote_.buttons);
  polledButtons_ = remote_.buttons;
  polledTiltHeld_ = translator_.State().AnyTiltHeld();
  WakeLedClockIfShown();
  return held;
}

bool RemoteLink::PolledInputChanged() const {
  return polledButtons_ != remote_.buttons || polledTiltHeld_ != translator_.State().AnyTiltHeld();
}

void RemoteLink::ProcessReport() {
  translator_.ProcessReport(remote_);
  WakeLedClockIfShown();
}

void RemoteLink::ReportDecoded() {
  if (!Running()) return;
  if (life_.Failures() > 0) Take(LinkEvent::ReportDecoded);  // this link works: a new count
  // A running poll is left alone: starting it again would push its next tick back, and a stream
  // of reports would hold it off. A sleeping one ticks now, so a press is typed at once.
  if (ButtonPollTimer->isActive() || !PolledInputChanged()) return;
  if (TickHeldButtons()) ButtonPollTimer->start();
}

// ---- The LED clock ----

// With no direction to echo, the LEDs keep their last pattern and a tick would only move the
// frame on; the clock sleeps until a mapping shows a direction again, so an idle link does not
// wake the program five times a second.
void RemoteLink::LedClockTick() {
  if (!Running()) return;
  const auto pattern = led_feedback::Frame(translator_.State().LastDirection, LedFrame());
  if (pattern) SetLeds(std::string(*pattern));
  SetLedFrame(led_feedback::NextFrame(LedFrame()));
  if (!pattern && LedTimer->isActive()) {
    LedTimer->stop();
    ledClockAsleep_ = true;
    ledSleptAt_ = now_();
    return;
  }
  LedTimer->setInterval(kLedIntervalMs);  // back on the grid after a wake's shorter first wait
}

void RemoteLink::StartLedClock() {
  ledClockAsleep_ = false;
  LedTimer->start(kLedIntervalMs);
}

void RemoteLink::StopLedClock() {
  ledClockAsleep_ = false;
  LedTimer->stop();
}

// The frame and the next tick are those of a clock that never slept: the running light goes on
// from where it would be, on the 200 ms grid it had.
void RemoteLink::WakeLedClockIfShown() {
  if (!ledClockAsleep_ || translator_.State().LastDirection < 0) return;
  ledClockAsleep_ = false;
  const auto asleep = std::chrono::duration_cast<std::chrono::milliseconds>(now_() - ledSleptAt_);
  const int64_t missedTicks = std::max<int64_t>(asleep.count(), 0) / kLedIntervalMs;
  SetLedFrame(static_cast<int>((LedFrame() + missedTicks) % led_feedback::kFrames));
  LedTimer->start(static_cast<int>((missedTicks + 1) * kLedIntervalMs - asleep.count()));
}
