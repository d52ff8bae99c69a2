#pragma once
// The remote while it is linked: its device, the reader, the decoding of its reports, the output
// reports, the battery, the grab of the kernel driver's keys, the held buttons' poll and the LED
// clock. It holds one remote at a time, given by the link (RemoteLink), which finds it, waits for
// it and links it again; the timers and the texts of the remote's state outlive a remote, so the
// windows can hold on to them.
#include <QObject>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "link/InputReport.h"
#include "platform/Hid.h"
#include "platform/QueuedMessages.h"
#include "platform/TTimer.h"
#include "translate/InputTranslator.h"

class TDevInThread;

class LinkedRemote : public QObject {
  Q_OBJECT

 public:
  LinkedRemote(InputTranslator& translator, UserMessages& messages, QueuedMessages& told,
               std::function<std::chrono::steady_clock::time_point()> now, QObject* parent);
  ~LinkedRemote() override;

  // ---- Holding a remote ----
  // Opens the remote's read channel anew and runs its reader, its poll, its periodic output
  // report (when it has output reports of `outReportSize` bytes), the grab and the battery
  // reading. `handOverWanted` says whether a report read may be handled now. On a failure holds
  // nothing and returns it.
  std::optional<SystemError> Hold(std::shared_ptr<HidDevice> device, uint16_t outReportSize,
                                  int outputIntervalMs, std::function<bool()> handOverWanted);
  // Lets go of whatever is left of the remote: a reader, a device, both or neither. Every key
  // goes up.
  void Release();
  bool Holds() const { return ReaderThread != nullptr || device_ != nullptr; }
  // The held remote's device (none while nothing is held).
  const HidDevice* Device() const { return device_.get(); }
  // Whether a report came since the remote was taken.
  bool Heard() const { return ReportCount != reportsAtStart_; }
  // Called at the first report after the remote was taken.
  void SetHeardHandler(std::function<void()> heard) { heard_ = std::move(heard); }
  // Holds back the driver's keys of the held remote's key device (again, for one made later).
  void SuppressDriverKeys();

  // The program's forms run the timers through the handlers they name (Timer0Timer, ...):
  // `handler`, called with `context`, takes the place of what `timer` called. The remote still
  // starts and stops the timer.
  void RouteTimer(TTimer* timer, QObject* context, std::function<void()> handler);

  // ---- A report's road: decoding, the per-report mapping, the held buttons' poll ----
  void HandleInputReport(const InputReportBuffer& input);
  // The remote as the last report showed it, and the step that takes a decoded state in (it also
  // writes the texts below); a benchmark sets a state directly to tick on it.
  const RemoteState& Remote() const { return remote_; }
  void SetRemoteState(const RemoteState& state);
  // The tilt and the one-shot buttons on the report just decoded.
  void ProcessReport();
  // One tick of the button poll; it sleeps once nothing is held.
  void ProcessHeldButtons();
  // Whether the button poll may stop while nothing is held (it may unless a test compares it with
  // a poll that never stops).
  void SetButtonPollSleeps(bool sleeps) { buttonPollSleeps_ = sleeps; }

  // ---- Output reports ----
  void SetLeds(const std::string& LedPattern);
  void SetReportModeAccel();
  void SetReportModeButtons();
  void ReportModeTick();      // reporting mode 0x31 and 0x30 by turns
  void PeriodicOutputTick();  // the periodic output report
  // The reporting-mode toggle, kept in the poll timer's Tag: 0 sends 0x31 next, 1 sends 0x30.
  int ReportModeToggle() const { return ButtonPollTimer->Tag; }
  void SetReportModeToggle(int toggle) { ButtonPollTimer->Tag = toggle; }

  // ---- While the link runs or waits, as the user started it ----
  // The LED clock, and with the motion sensor on the reporting mode by turns (0x31 and 0x30).
  void StartFeedback(bool motionSensorOn);
  // Stops both; with the motion sensor on the remote is left reporting buttons only.
  void StopFeedback(bool motionSensorOn);

  // ---- The LEDs' echo of the last direction ----
  // The clock runs only between these two; it sleeps while there is no direction to echo.
  void StartLedClock();
  void StopLedClock();
  void LedClockTick();
  int LedFrame() const { return LedTimer->Tag; }
  void SetLedFrame(int frame) { LedTimer->Tag = frame; }

  // Remote() as the link window and the diagnostics show it, written only from it: the ID and
  // the button bytes that came as uppercase hexadecimal digits (empty before the first report),
  // the accelerometer minus rest. No rule reads them.
  std::string LastReportId;
  std::string LastButtons;
  int32_t AccelX = 0;
  int32_t AccelY = 0;
  uint64_t ReportCount = 0;           // reports decoded since the program started, for diagnostics
  std::optional<int> BatteryPercent;  // as the system last reported it while linked
  TDevInThread* ReaderThread = nullptr;

  // Periodic output report.
  std::array<uint8_t, 65> OutReport{};
  uint32_t OutCounter = 0;

  TTimer* ReportModeTimer;  // 10 ms, reporting mode by turns; started by the settings window
  TTimer* ButtonPollTimer;  // 10 ms; its Tag holds the reporting-mode toggle
  TTimer* OutputTimer;      // the periodic output report
  TTimer* LedTimer;         // 200 ms; its Tag is the LED frame

 signals:
  // The reader ended by itself: a read failed or the node went away.
  void ReaderEnded();
  // The battery level came in.
  void BatteryRead();
  // A device call failed where the program cannot go on (the settings window closes).
  void DeviceFailed();

 private:
  auto Guarded(void (LinkedRemote::*handler)()) {
    return ShowingErrors(&messages_, [this, handler] { (this->*handler)(); });
  }
  void NoticeReaderEnd();
  void TellDriverKeysRefused(const std::string& refusal);
  void ReportDecoded();
  // One tick of the held buttons on the latest report; whether a held button acted.
  bool TickHeldButtons();
  bool PolledInputChanged() const;
  void WakeLedClockIfShown();
  void ReadBatterySoon();
  void AbandonBatteryReading();
  void TakeBatteryReading();
  static void PostBatteryAnswerTo(LinkedRemote* remote);
  void WriteShortReport(std::array<uint8_t, 64>& report);

  InputTranslator& translator_;
  UserMessages& messages_;
  QueuedMessages& told_;
  std::function<std::chrono::steady_clock::time_point()> now_;
  RemoteState remote_;
  std::shared_ptr<HidDevice> device_;  // the remote held; output reports go here only
  bool live_ = false;                  // held and not being let go: reports act
  uint16_t outReportSize_ = 0;
  uint64_t reportsAtStart_ = 0;
  std::function<void()> heard_;
  // What the held buttons' last tick saw: a tick on the same input does nothing new.
  std::optional<CoreButtons> polledButtons_;
  bool polledTiltHeld_ = false;
  bool buttonPollSleeps_ = true;
  bool ledClockAsleep_ = false;  // stopped for want of a direction, not by StopLedClock
  std::chrono::steady_clock::time_point ledSleptAt_;  // the tick that put it to sleep
  struct BatteryReading {
    std::mutex mutex;
    bool done = false;
    std::optional<int> percent;
    LinkedRemote* remote = nullptr;  // told once the answer is in; none when it is given up
  };
  std::shared_ptr<BatteryReading> batteryReading_;  // the reading under way, if any
  QTimer* batteryTimer_;
  bool driverKeysWarningShown_ = false;
};
