#include "link/Wiiwindow1.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <thread>

#include "link/DevInThread.h"

TWiiForm1* WiiForm1 = nullptr;

namespace {
// The Wii Remote first; a Wii Remote Plus when there is none.
const QString kRemoteLines[] = {QStringLiteral("Vendor=057E Product=0306"),
                                QStringLiteral("Vendor=057E Product=0330")};
constexpr const char* kRemoteNotRegistered = QT_TRANSLATE_NOOP(
    "TWiiForm1", "Wiiリモコン(Nintendo RVL-CNT-01)がBluetoothデバイス登録されていません。");
constexpr int kDefaultOutputIntervalMs = 100;
constexpr int kRelinkAttempts = 3;     // failures in a row before the user is told
constexpr int kRelinkBackoffMs = 500;  // doubled after each failure
constexpr int kBatteryIntervalMs = 5 * 60 * 1000;

QLineEdit* MakeReadOnlyEdit(QWidget* parent, int left, int top) {
  auto* edit = new QLineEdit(parent);
  edit->setGeometry(left, top, 57, 20);
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::NoFocus);
  return edit;
}

void MakeLabel(QWidget* parent, const QString& text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->move(left, top);
}

// A whole positive number, or 0.
int PositiveNumber(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok && value > 0 ? value : 0;
}
}  // namespace

TWiiForm1::TWiiForm1(QWidget* owner, LinkServices services)
    : QWidget(owner, Qt::Tool),
      owner_(owner),
      hidController_(std::move(services.hid)),
      createKeyStrokeSink_(std::move(services.createKeyStrokeSink)),
      messages_(services.messages),
      translator_(services.translator) {
  BuildWindow();
  Timer0 = new TTimer(this, 10, Qt::PreciseTimer);
  Timer1 = new TTimer(this, 10, Qt::PreciseTimer);
  Timer2 = new TTimer(this, kDefaultOutputIntervalMs, Qt::PreciseTimer);
  connect(Timer0, &QTimer::timeout, this, Guarded(&TWiiForm1::Timer0Timer));
  connect(Timer1, &QTimer::timeout, this, Guarded(&TWiiForm1::Timer1Timer));
  connect(Timer2, &QTimer::timeout, this, Guarded(&TWiiForm1::Timer2Timer));
  relinkTimer_ = new QTimer(this);
  relinkTimer_->setSingleShot(true);
  connect(relinkTimer_, &QTimer::timeout, this, Guarded(&TWiiForm1::TryRelink));
  batteryTimer_ = new QTimer(this);
  batteryTimer_->setInterval(kBatteryIntervalMs);
  connect(batteryTimer_, &QTimer::timeout, this, Guarded(&TWiiForm1::ReadBatterySoon));
  if (hidController_) {
    hidController_->SetDeviceChangeHandler([this] { HidCtlDeviceChange(); });
    // The driver may make the remote's key device after the link is up (a remote slow to answer
    // just after it connects): hold that one back as well.
    hidController_->SetInputDeviceAddedHandler([this] {
      if (Running == 1) SuppressDriverKeysOf(linkDevice_.get());
    });
  }
}

TWiiForm1::~TWiiForm1() {
  // Bring the link down before anything it uses goes: no report may be handed to a window that
  // is being destroyed, and no key may stay down.
  Button2Click();
  if (WiiForm1 == this) WiiForm1 = nullptr;
}

void TWiiForm1::BuildWindow() {
  setWindowTitle(QStringLiteral("WiiRemote"));
  setFixedSize(353, 351);
  ListBox0 = new QListWidget(this);
  ListBox0->setGeometry(0, 0, 153, 84);
  connect(ListBox0, &QListWidget::itemClicked, this, Guarded(&TWiiForm1::ListBox0Click));
  Button1 = new QPushButton(tr("スタート"), this);
  Button1->setGeometry(0, 84, 75, 25);
  connect(Button1, &QPushButton::clicked, this, Guarded(&TWiiForm1::Button1Click));
  Button2 = new QPushButton(tr("ストップ"), this);
  Button2->setGeometry(76, 84, 75, 25);
  connect(Button2, &QPushButton::clicked, this, Guarded(&TWiiForm1::Button2Click));
  MakeLabel(this, QStringLiteral("Input"), 208, 8);
  MakeLabel(this, QStringLiteral("Output"), 264, 8);
  MakeLabel(this, QStringLiteral("Size"), 160, 28);
  MakeLabel(this, QStringLiteral("Count"), 160, 48);
  MakeLabel(this, QStringLiteral("Speed"), 160, 68);
  InRepSizeEdit = MakeReadOnlyEdit(this, 192, 24);
  InRepCountEdit = MakeReadOnlyEdit(this, 192, 44);
  InRepSpeedEdit = MakeReadOnlyEdit(this, 192, 64);
  OutRepSizeEdit = MakeReadOnlyEdit(this, 252, 24);
  OutRepCountEdit = MakeReadOnlyEdit(this, 252, 44);
  OutRepSpeedEdit = MakeReadOnlyEdit(this, 252, 64);
  MakeLabel(this, QStringLiteral("bytes"), 312, 28);
  MakeLabel(this, QStringLiteral("reports"), 312, 48);
  MakeLabel(this, QStringLiteral("bytes/s"), 312, 68);
  Edit0 = new QLineEdit(QStringLiteral("100"), this);
  Edit0->setGeometry(252, 88, 57, 20);
  Edit0->setMaxLength(4);
  connect(Edit0, &QLineEdit::textChanged, this, Guarded(&TWiiForm1::Edit0Change));
  MakeLabel(this, QStringLiteral("ms"), 312, 92);
  Memo0 = new QPlainTextEdit(this);
  Memo0->setGeometry(0, 112, 349, 237);
  Memo0->setReadOnly(true);
  Memo0->setLineWrapMode(QPlainTextEdit::NoWrap);
}

// ---- Device list ----

void TWiiForm1::HidCtlDeviceChange() {
  Devices.clear();  // returns every checked-out device of the list to the HID layer
  ListBox0->clear();
  hidController_->Enumerate(
      [this](const HidDeviceInfo& device, int index) { return HidCtlEnumerate(device, index); });
  // Another device coming or going leaves the link alone; the remote's own departure ends it.
  if (Running == 1 && !LinkDeviceListed()) {
    relinkFailures_ = 0;
    LoseRemote();
  }
  if (waiting_) TryRelink();
  emit DeviceListChanged();
}

bool TWiiForm1::HidCtlEnumerate(const HidDeviceInfo& device, int index) {
  ListBox0->addItem(
      QString::asprintf("Vendor=%04X Product=%04X", device.VendorID, device.ProductID));
  Devices.push_back(hidController_->CheckOutByIndex(index));
  return true;
}

HidDevice* TWiiForm1::SelectedDeviceOrNull() {
  const int index = ListBox0->currentRow();
  if (index < 0 || index >= static_cast<int>(Devices.size())) return nullptr;
  return Devices[index].get();
}

HidDevice* TWiiForm1::SelectedDevice() {
  HidDevice* device = SelectedDeviceOrNull();
  if (!device) throw HidError("the selected line of the device list names no device");
  return device;
}

void TWiiForm1::ListBox0Click() {
  try {
    ShowSizes();
  } catch (const std::exception&) {
    CloseSettingsWindow();
  }
}

void TWiiForm1::ShowSizes() {
  if (ListBox0->currentRow() < 0) return;
  const HidCaps caps = SelectedDevice()->GetCaps();
  InReportSize = caps.InputReportByteLength > 0 ? caps.InputReportByteLength - 1 : 0;
  OutReportSize = caps.OutputReportByteLength > 0 ? caps.OutputReportByteLength - 1 : 0;
  InRepSizeEdit->setText(QString::number(InReportSize));
  OutRepSizeEdit->setText(QString::number(OutReportSize));
  for (QLineEdit* edit : {InRepCountEdit, InRepSpeedEdit, OutRepCountEdit, OutRepSpeedEdit})
    edit->clear();
}

void TWiiForm1::Edit0Change() {
  if (PositiveNumber(Edit0->text()) == 0 && !Edit0->text().isEmpty()) Edit0->clear();
}

int TWiiForm1::RemotesListed() const {
  int remotes = 0;
  for (int row = 0; row < ListBox0->count(); ++row)
    for (const QString& remoteLine : kRemoteLines)
      if (ListBox0->item(row)->text().startsWith(remoteLine, Qt::CaseInsensitive)) ++remotes;
  return remotes;
}

// ---- Start and stop ----

// The list box's prefix search: case-insensitive, from the second line round to the first.
bool TWiiForm1::SelectRemoteLine() {
  const int count = ListBox0->count();
  for (const QString& remoteLine : kRemoteLines) {
    for (int step = 0; step < count; ++step) {
      const int row = (1 + step) % count;
      if (ListBox0->item(row)->text().startsWith(remoteLine, Qt::CaseInsensitive)) {
        ListBox0->setCurrentRow(row);
        return true;
      }
    }
  }
  return false;
}

void TWiiForm1::Button1Click() {
  if (Running == 1) return;  // one reader per link: a second start changes nothing
  if (waiting_) {
    TryRelink();  // a start while waiting links now if a remote is listed
    return;
  }
  const std::string keysError = OpenKeyStrokeSink();
  if (!keysError.empty()) {
    messages_.ShowError(keysError);
    return;
  }
  if (!SelectRemoteLine()) {
    messages_.Beep();
    messages_.ShowMessage(tr(kRemoteNotRegistered).toStdString());
    return;
  }
  relinkFailures_ = 0;
  relinkFailureTold_ = false;
  try {
    const std::string failure = StartLink();
    if (!failure.empty()) messages_.ShowMessage(failure);
  } catch (const std::exception&) {
    CloseSettingsWindow();
  }
}

std::string TWiiForm1::StartLink() {
  ShowSizes();
  SelectedDevice();  // throws when the selection names no device
  // The link takes the selected line's handle for its own, so refreshing the list never touches
  // it; the line gets a fresh one (or none, as a failed check-out leaves a line).
  const int row = ListBox0->currentRow();
  std::shared_ptr<HidDevice> device = std::move(Devices[row]);
  Devices[row] = hidController_->CheckOutByIndex(row);
  // Nothing from before this start counts: not what the kernel queued while nobody read, not the
  // buttons of the last report, not a one-shot button seen then.
  const std::string reason = device->ReopenReadChannel();
  if (!reason.empty()) return CannotOpenMessage(device->Path(), reason);
  linkDevice_ = std::move(device);
  LastButtons.clear();
  translator_.LinkStarted();
  reportsAtStart_ = ReportCount;
  polledButtons_.reset();
  Timer1->start();
  ReaderThread = new TDevInThread(
      linkDevice_.get(), this, [this] { HandleInputReport(); },
      Guarded(&TWiiForm1::NoticeReaderEnd));
  if (OutReportSize > 0) {
    OutCounter = 0;
    const int interval = PositiveNumber(Edit0->text());
    Timer2->setInterval(interval > 0 ? interval : kDefaultOutputIntervalMs);
    Edit0->setText(QString::number(Timer2->interval()));
    Timer2->start();
  }
  Running = 1;
  waiting_ = false;
  SuppressDriverKeysOf(linkDevice_.get());
  ReadBatterySoon();
  batteryTimer_->start();
  emit LinkStateChanged();
  return {};
}

std::string TWiiForm1::CannotOpenMessage(const std::string& node, const std::string& reason) {
  return tr("%1 を開けません (%2)。パッケージのudevルールを入れてから、ログインし直してください。")
      .arg(QString::fromStdString(node), QString::fromStdString(reason))
      .toStdString();
}

void TWiiForm1::SuppressDriverKeysOf(HidDevice* device) {
  const std::string refusal = device->SuppressDriverKeys(true);
  if (refusal.empty() || driverKeysWarningShown_) return;
  driverKeysWarningShown_ = true;
  messages_.ShowMessage(refusal);
}

void TWiiForm1::Button2Click() {
  const bool wasWaiting = waiting_;
  waiting_ = false;
  relinkTimer_->stop();
  if (Running == 1)
    StopLink();
  else if (wasWaiting)
    emit LinkStateChanged();
}

void TWiiForm1::StopLink() {
  Running = 0;
  Timer2->stop();
  batteryTimer_->stop();
  AbandonBatteryReading();  // a reading still under way belongs to this link only
  if (ReaderThread->InsideHandOver()) {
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
  Timer1->stop();
  linkDevice_->SuppressDriverKeys(false);
  linkDevice_.reset();
  BatteryPercent.reset();
  // Whatever a tilt or a held button still holds goes up now, not when the remote is back.
  ReleaseHeldKeys();
  emit LinkStateChanged();
}

// ---- The remote going away and coming back ----

std::string TWiiForm1::StartWaiting() {
  if (Running == 1 || waiting_) return {};
  const std::string keysError = OpenKeyStrokeSink();
  if (!keysError.empty()) return keysError;
  relinkFailures_ = 0;
  relinkFailureTold_ = false;
  waiting_ = true;
  emit LinkStateChanged();
  TryRelink();
  return {};
}

void TWiiForm1::SetAutoReconnect(bool on) {
  AutoReconnect = on;
  if (!on && waiting_) Button2Click();
}

TWiiForm1::LinkState TWiiForm1::State() const {
  if (Running == 1) return LinkState::Linked;
  return waiting_ ? LinkState::Waiting : LinkState::Stopped;
}

bool TWiiForm1::LinkDeviceListed() {
  const std::string path = linkDevice_->Path();
  bool listed = false;
  hidController_->Enumerate([&](const HidDeviceInfo& device, int) {
    listed = device.Path == path && device.VendorID == linkDevice_->VendorID() &&
             device.ProductID == linkDevice_->ProductID();
    return !listed;
  });
  return listed;
}

void TWiiForm1::LoseRemote() {
  StopLink();
  emit RemoteLost();
  if (AutoReconnect) {
    waiting_ = true;
    emit LinkStateChanged();
  }
}

void TWiiForm1::ReaderEnded() {
  // The reader stopped by itself: a read failed or the node went away. A link that never
  // delivered a report counts as a failed one.
  if (ReportCount == reportsAtStart_)
    CountRelinkFailure(
        CannotOpenMessage(linkDevice_->Path(), tr("読み取りに失敗しました").toStdString()));
  LoseRemote();
  if (waiting_) ScheduleRelink();
}

void TWiiForm1::CountRelinkFailure(const std::string& message) {
  ++relinkFailures_;
  if (relinkFailures_ < kRelinkAttempts || relinkFailureTold_) return;
  relinkFailureTold_ = true;
  messages_.ShowMessage(message);
}

void TWiiForm1::ScheduleRelink() {
  if (relinkFailures_ >= kRelinkAttempts) return;  // told; the next device change tries again
  relinkTimer_->start(kRelinkBackoffMs << std::min(relinkFailures_, 4));
}

void TWiiForm1::TryRelink() {
  if (!waiting_ || Running == 1) return;
  if (!SelectRemoteLine()) return;  // still waiting: the next device change tries again
  try {
    const std::string failure = StartLink();
    if (failure.empty()) return;
    CountRelinkFailure(failure);
    ScheduleRelink();
  } catch (const std::exception&) {
    CloseSettingsWindow();
  }
}

// A function of its own, never inlined, so that the thread sanitizer's rule for Qt's posting of
// the call can name it; it touches nothing but Qt's event queue.
[[gnu::noinline]] void TWiiForm1::PostBatteryAnswerTo(TWiiForm1* window) {
  QMetaObject::invokeMethod(
      window, [window] { window->Guarded (&TWiiForm1::TakeBatteryReading)(); },
      Qt::QueuedConnection);
}

void TWiiForm1::ReadBatterySoon() {
  AbandonBatteryReading();
  auto reading = std::make_shared<BatteryReading>();
  reading->window = this;
  batteryReading_ = reading;
  // Reading the level makes the driver ask the remote, which can take a while: never on the main
  // thread. The answer is posted to this window, which may be idle with no timer due.
  std::thread([reading, device = linkDevice_] {
    const std::optional<int> percent = device->BatteryPercent();
    std::lock_guard lock(reading->mutex);
    reading->percent = percent;
    reading->done = true;
    // Under the lock: the window gives the reading up under it before it can go away, and its
    // end drops what was posted to it.
    if (TWiiForm1* window = reading->window) PostBatteryAnswerTo(window);
  }).detach();
}

void TWiiForm1::AbandonBatteryReading() {
  if (!batteryReading_) return;
  {
    std::lock_guard lock(batteryReading_->mutex);
    batteryReading_->window = nullptr;
  }
  batteryReading_.reset();
}

void TWiiForm1::TakeBatteryReading() {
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

void TWiiForm1::NoticeReaderEnd() {
  // Posted by the reader as it ended; a stop since then has dealt with it already.
  if (ReaderThread && ReaderThread->EndedOnItsOwn()) ReaderEnded();
}

// The poll stops after a tick at which no held button acted: another tick on the same buttons and
// tilts would only send the key-ups of keys that are up already, which the kernel's input core
// (and an X server) drops, so nothing would reach the desktop. A report that changes what the
// tick looks at wakes it.
void TWiiForm1::Timer1Timer() {
  if (!TickHeldButtons() && buttonPollSleeps_) Timer1->stop();
}

bool TWiiForm1::TickHeldButtons() {
  const bool held = translator_.ProcessHeldButtons(LastButtons);
  polledButtons_ = LastButtons;
  polledTiltHeld_ = translator_.State().AnyTiltHeld();
  return held;
}

bool TWiiForm1::PolledInputChanged() const {
  return polledButtons_ != LastButtons || polledTiltHeld_ != translator_.State().AnyTiltHeld();
}

void TWiiForm1::ReportDecoded() {
  if (Running != 1) return;
  if (relinkFailures_ > 0) {
    relinkFailures_ = 0;  // this link works: the next failure starts a new count
    relinkFailureTold_ = false;
  }
  // A running poll is left alone: starting it again would push its next tick back, and a stream
  // of reports would hold it off. A sleeping one ticks now, so a press is typed at once.
  if (Timer1->isActive() || !PolledInputChanged()) return;
  if (TickHeldButtons()) Timer1->start();
}

void TWiiForm1::HandleInputReport() {
  HandleInputReport(ReaderThread->Buffer);
}

void TWiiForm1::CloseSettingsWindow() {
  if (owner_) owner_->close();
}

// ---- Key strokes ----

void TWiiForm1::PressKey(const std::string& keyName) {
  translator_.Keys().PressKey(keyName);
}

void TWiiForm1::ReleaseKey(const std::string& keyName) {
  translator_.Keys().ReleaseKey(keyName);
}

std::string TWiiForm1::OpenKeyStrokeSink() {
  KeyInjector& keys = translator_.Keys();
  if (keys.HasSink()) return {};
  KeyStrokeSinkResult result = createKeyStrokeSink_();
  if (!result.sink) return result.error;
  keys.SetSink(std::move(result.sink));
  return {};
}

void TWiiForm1::ReleaseHeldKeys() {
  translator_.LinkStopped();
}
