#include "link/LinkedRemote.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <thread>

#include "link/DevInThread.h"
#include "translate/LedFeedback.h"

namespace {
constexpr int kDefaultOutputIntervalMs = 100;
constexpr int kLedIntervalMs = 200;
constexpr int kBatteryIntervalMs = 5 * 60 * 1000;
}  // namespace

LinkedRemote::LinkedRemote(InputTranslator& translator, UserMessages& messages,
                           QueuedMessages& told,
                           std::function<std::chrono::steady_clock::time_point()> now,
                           QObject* parent)
    : QObject(parent),
      translator_(translator),
      messages_(messages),
      told_(told),
      now_(now ? std::move(now) : std::chrono::steady_clock::now) {
  ReportModeTimer = new TTimer(this, 10, Qt::PreciseTimer);
  ButtonPollTimer = new TTimer(this, 10, Qt::PreciseTimer);
  OutputTimer = new TTimer(this, kDefaultOutputIntervalMs, Qt::PreciseTimer);
  LedTimer = new TTimer(this, kLedIntervalMs);
  connect(ReportModeTimer, &QTimer::timeout, this, Guarded(&LinkedRemote::ReportModeTick));
  connect(ButtonPollTimer, &QTimer::timeout, this, Guarded(&LinkedRemote::ProcessHeldButtons));
  connect(OutputTimer, &QTimer::timeout, this, Guarded(&LinkedRemote::PeriodicOutputTick));
  connect(LedTimer, &QTimer::timeout, this, Guarded(&LinkedRemote::LedClockTick));
  batteryTimer_ = new QTimer(this);
  batteryTimer_->setInterval(kBatteryIntervalMs);
  connect(batteryTimer_, &QTimer::timeout, this, Guarded(&LinkedRemote::ReadBatterySoon));
}

LinkedRemote::~LinkedRemote() {
  // No report may be handed to a remote that is being destroyed, and no key may stay down.
  if (Holds()) Release();
}

void LinkedRemote::RouteTimer(TTimer* timer, QObject* context, std::function<void()> handler) {
  disconnect(timer, &QTimer::timeout, this, nullptr);
  connect(timer, &QTimer::timeout, context, ShowingErrors(&messages_, std::move(handler)));
}

void LinkedRemote::StartFeedback(bool motionSensorOn) {
  StartLedClock();
  if (motionSensorOn) ReportModeTimer->start();
}

void LinkedRemote::StopFeedback(bool motionSensorOn) {
  StopLedClock();
  if (!motionSensorOn) return;
  ReportModeTimer->stop();
  SetReportModeButtons();
}

// ---- Holding a remote ----

std::optional<SystemError> LinkedRemote::Hold(std::shared_ptr<HidDevice> device,
                                              uint16_t outReportSize, int outputIntervalMs,
                                              std::function<bool()> handOverWanted) {
  // Nothing from before this start counts: not what the kernel queued while nobody read, not the
  // buttons of the last report, not a one-shot button seen then.
  std::optional<SystemError> openError = device->ReopenReadChannel();
  if (openError) return openError;
  device_ = std::move(device);
  outReportSize_ = outReportSize;
  device_->SetDriverKeysRefusedHandler(
      [this](const std::string& refusal) { TellDriverKeysRefused(refusal); });
  RemoteState forgotten = remote_;
  forgotten.buttons = {};
  SetRemoteState(forgotten);
  translator_.LinkStarted();
  reportsAtStart_ = ReportCount;
  polledButtons_.reset();
  ButtonPollTimer->start();
  ReaderThread = new TDevInThread(
      device_.get(), this,
      [this, handOverWanted = std::move(handOverWanted)] {
        if (handOverWanted()) HandleInputReport(ReaderThread->Buffer);
      },
      Guarded(&LinkedRemote::NoticeReaderEnd));
  if (outReportSize_ > 0) {
    OutCounter = 0;
    OutputTimer->setInterval(outputIntervalMs > 0 ? outputIntervalMs : kDefaultOutputIntervalMs);
    OutputTimer->start();
  }
  live_ = true;
  SuppressDriverKeys();
  ReadBatterySoon();
  batteryTimer_->start();
  return {};
}

void LinkedRemote::Release() {
  live_ = false;  // first: a report served while the reader is waited for acts no more
  OutputTimer->stop();
  batteryTimer_->stop();
  AbandonBatteryReading();  // a reading still under way belongs to this remote only
  if (!ReaderThread) {
  } else if (ReaderThread->InsideHandOver()) {
    // Asked for from inside a report's handling (a nested event loop): waiting here would wait
    // for ourselves. The reader ends as soon as that handling returns; its device lives until
    // then.
    ReaderThread->DeleteWhenEnded(device_);
  } else {
    ReaderThread->Terminate();
    ReaderThread->WaitFor();
    delete ReaderThread;
  }
  ReaderThread = nullptr;
  ButtonPollTimer->stop();
  if (device_) {
    device_->SuppressDriverKeys(false);
    device_->SetDriverKeysRefusedHandler(nullptr);
  }
  device_.reset();
  BatteryPercent.reset();
  // Whatever a tilt or a held button still holds goes up now, not when the remote is back.
  translator_.LinkStopped();
}

void LinkedRemote::NoticeReaderEnd() {
  // Posted by the reader as it ended; a stop since then has dealt with it already.
  if (ReaderThread && ReaderThread->EndedOnItsOwn()) emit ReaderEnded();
}

void LinkedRemote::SuppressDriverKeys() {
  if (device_) TellDriverKeysRefused(device_->SuppressDriverKeys(true));
}

// At the start, at an input device added or when a grab let go for a held key cannot be taken
// back: the user is told the first time only.
void LinkedRemote::TellDriverKeysRefused(const std::string& refusal) {
  if (refusal.empty() || driverKeysWarningShown_) return;
  driverKeysWarningShown_ = true;
  told_.ShowMessage(refusal);
}

// ---- Battery ----

// A function of its own, never inlined, so that the thread sanitizer's rule for Qt's posting of
// the call can name it; it touches nothing but Qt's event queue.
[[gnu::noinline]] void LinkedRemote::PostBatteryAnswerTo(LinkedRemote* remote) {
  QMetaObject::invokeMethod(
      remote, [remote] { remote->Guarded (&LinkedRemote::TakeBatteryReading)(); },
      Qt::QueuedConnection);
}

void LinkedRemote::ReadBatterySoon() {
  AbandonBatteryReading();
  if (!device_) return;  // only a held remote has a battery to read
  auto reading = std::make_shared<BatteryReading>();
  reading->remote = this;
  batteryReading_ = reading;
  // Reading the level makes the driver ask the remote, which can take a while: never on the main
  // thread. The answer is posted to the remote's object, which may be idle with no timer due.
  std::thread([reading, device = device_] {
    const std::optional<int> percent = device->BatteryPercent();
    std::lock_guard lock(reading->mutex);
    reading->percent = percent;
    reading->done = true;
    // Under the lock: the remote gives the reading up under it before it can go away, and its end
    // drops what was posted to it.
    if (LinkedRemote* remote = reading->remote) PostBatteryAnswerTo(remote);
  }).detach();
}

void LinkedRemote::AbandonBatteryReading() {
  if (!batteryReading_) return;
  {
    std::lock_guard lock(batteryReading_->mutex);
    batteryReading_->remote = nullptr;
  }
  batteryReading_.reset();
}

void LinkedRemote::TakeBatteryReading() {
  if (!batteryReading_) return;
  std::optional<int> percent;
  {
    std::lock_guard lock(batteryReading_->mutex);
    if (!batteryReading_->done) return;
    percent = batteryReading_->percent;
  }
  batteryReading_.reset();
  BatteryPercent = percent;
  emit BatteryRead();
}

// ---- The held buttons' poll ----

// The poll stops after a tick at which no held button acted: another tick on the same buttons and
// tilts would only send the key-ups of keys that are up already, which the kernel's input core
// (and an X server) drops, so nothing would reach the desktop. A report that changes what the
// tick looks at wakes it.
void LinkedRemote::ProcessHeldButtons() {
  if (!TickHeldButtons() && buttonPollSleeps_) ButtonPollTimer->stop();
}

bool LinkedRemote::TickHeldButtons() {
  const bool held = translator_.ProcessHeldButtons(remote_.buttons);
  polledButtons_ = remote_.buttons;
  polledTiltHeld_ = translator_.State().AnyTiltHeld();
  WakeLedClockIfShown();
  return held;
}

bool LinkedRemote::PolledInputChanged() const {
  return polledButtons_ != remote_.buttons || polledTiltHeld_ != translator_.State().AnyTiltHeld();
}

void LinkedRemote::ProcessReport() {
  translator_.ProcessReport(remote_);
  WakeLedClockIfShown();
}

void LinkedRemote::ReportDecoded() {
  if (!live_) return;
  if (ReportCount == reportsAtStart_ + 1 && heard_) heard_();
  // A running poll is left alone: starting it again would push its next tick back, and a stream
  // of reports would hold it off. A sleeping one ticks now, so a press is typed at once.
  if (ButtonPollTimer->isActive() || !PolledInputChanged()) return;
  if (TickHeldButtons()) ButtonPollTimer->start();
}

// ---- The LED clock ----

// With no direction to echo, the LEDs keep their last pattern and a tick would only move the
// frame on; the clock sleeps until a mapping shows a direction again, so an idle link does not
// wake the program five times a second.
void LinkedRemote::LedClockTick() {
  if (!live_) return;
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

void LinkedRemote::StartLedClock() {
  ledClockAsleep_ = false;
  LedTimer->start(kLedIntervalMs);
}

void LinkedRemote::StopLedClock() {
  ledClockAsleep_ = false;
  LedTimer->stop();
}

// The frame and the next tick are those of a clock that never slept: the running light goes on
// from where it would be, on the 200 ms grid it had.
void LinkedRemote::WakeLedClockIfShown() {
  if (!ledClockAsleep_ || translator_.State().LastDirection < 0) return;
  ledClockAsleep_ = false;
  const auto asleep = std::chrono::duration_cast<std::chrono::milliseconds>(now_() - ledSleptAt_);
  const int64_t missedTicks = std::max<int64_t>(asleep.count(), 0) / kLedIntervalMs;
  SetLedFrame(static_cast<int>((LedFrame() + missedTicks) % led_feedback::kFrames));
  LedTimer->start(static_cast<int>((missedTicks + 1) * kLedIntervalMs - asleep.count()));
}
