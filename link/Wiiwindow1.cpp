#include "link/Wiiwindow1.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "link/DevInThread.h"

TWiiForm1* WiiForm1 = nullptr;

namespace {
const QString kRemoteLine = QStringLiteral("Vendor=057E Product=0306");
constexpr const char* kRemoteNotRegistered =
    "Wiiリモコン(Nintendo RVL-CNT-01)がBluetoothデバイス登録されていません。";
constexpr int kDefaultOutputIntervalMs = 100;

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
  if (hidController_) hidController_->SetDeviceChangeHandler([this] { HidCtlDeviceChange(); });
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
  Button1 = new QPushButton(QStringLiteral("スタート"), this);
  Button1->setGeometry(0, 84, 75, 25);
  connect(Button1, &QPushButton::clicked, this, Guarded(&TWiiForm1::Button1Click));
  Button2 = new QPushButton(QStringLiteral("ストップ"), this);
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
  Button2Click();
  Devices.clear();  // returns every checked-out device to the HID layer
  ListBox0->clear();
  hidController_->Enumerate(
      [this](const HidDeviceInfo& device, int index) { return HidCtlEnumerate(device, index); });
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

// ---- Start and stop ----

// The list box's prefix search: case-insensitive, from the second line round to the first.
bool TWiiForm1::SelectRemoteLine() {
  const int count = ListBox0->count();
  for (int step = 0; step < count; ++step) {
    const int row = (1 + step) % count;
    if (ListBox0->item(row)->text().startsWith(kRemoteLine, Qt::CaseInsensitive)) {
      ListBox0->setCurrentRow(row);
      return true;
    }
  }
  return false;
}

void TWiiForm1::Button1Click() {
  if (Running == 1) return;  // one reader per link: a second start changes nothing
  const std::string keysError = OpenKeyStrokeSink();
  if (!keysError.empty()) {
    messages_.ShowError(keysError);
    return;
  }
  if (!SelectRemoteLine()) {
    messages_.Beep();
    messages_.ShowMessage(kRemoteNotRegistered);
    return;
  }
  try {
    StartLink();
  } catch (const std::exception&) {
    CloseSettingsWindow();
  }
}

void TWiiForm1::StartLink() {
  ShowSizes();
  HidDevice* device = SelectedDevice();
  // Nothing from before this start counts: not what the kernel queued while nobody read, not the
  // buttons of the last report, not a one-shot button seen then.
  device->DiscardQueuedInput();
  LastButtons.clear();
  translator_.LinkStarted();
  Timer1->start();
  readerDevice_ = device;
  ReaderThread = new TDevInThread(device, this, [this] { HandleInputReport(); });
  if (OutReportSize > 0) {
    OutCounter = 0;
    const int interval = PositiveNumber(Edit0->text());
    Timer2->setInterval(interval > 0 ? interval : kDefaultOutputIntervalMs);
    Edit0->setText(QString::number(Timer2->interval()));
    Timer2->start();
  }
  Running = 1;
  SuppressDriverKeysOf(device);
}

void TWiiForm1::SuppressDriverKeysOf(HidDevice* device) {
  const std::string refusal = device->SuppressDriverKeys(true);
  if (refusal.empty() || driverKeysWarningShown_) return;
  driverKeysWarningShown_ = true;
  messages_.ShowMessage(refusal);
}

void TWiiForm1::Button2Click() {
  if (Running == 0) return;
  Running = 0;
  Timer2->stop();
  if (ReaderThread->InsideHandOver()) {
    // Asked for from inside a report's handling (a nested event loop): waiting here would wait
    // for ourselves. The reader ends as soon as that handling returns.
    ReaderThread->DeleteWhenEnded();
  } else {
    ReaderThread->Terminate();
    ReaderThread->WaitFor();
    delete ReaderThread;
  }
  ReaderThread = nullptr;
  Timer1->stop();
  readerDevice_->SuppressDriverKeys(false);
  readerDevice_ = nullptr;
  // Whatever a tilt or a held button still holds goes up now, not when the remote is back.
  ReleaseHeldKeys();
}

void TWiiForm1::Timer1Timer() {
  translator_.ProcessHeldButtons(LastButtons);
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
