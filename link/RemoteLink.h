#pragma once
// The remote's life: the device list, start and stop, waiting for the remote and linking again
// after it went away, the reader, decoding, the button poll, the battery, the output reports, the
// LED clock and the grab of the kernel driver's keys. No window: the link window only shows it.
#include <QObject>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/InputReport.h"
#include "link/LinkStates.h"
#include "platform/Hid.h"
#include "platform/KeyStrokes.h"
#include "platform/QueuedMessages.h"
#include "platform/Services.h"
#include "platform/SessionActivity.h"
#include "platform/TTimer.h"
#include "translate/InputTranslator.h"

class QTimer;
class TDevInThread;

// What the link is given by its owner.
struct LinkServices {
  std::unique_ptr<HidController> hid;
  // Called when the link first needs to type; the backend is kept from then on.
  std::function<KeyStrokeSinkResult()> createKeyStrokeSink;
  UserMessages& messages;
  // Maps the decoded reports to keys; it types through the backend that the link opens.
  InputTranslator& translator;
  // The user's session; none: always active.
  std::unique_ptr<SessionActivity> session = nullptr;
  // The time the LED clock keeps; none: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> now = nullptr;
};

class RemoteLink : public QObject {
  Q_OBJECT

 public:
  using LinkState = ::LinkState;  // its steps: LinkLife in link/LinkStates.h

  explicit RemoteLink(LinkServices services, QObject* parent = nullptr);
  ~RemoteLink() override;

  // ---- Device list ----
  // Returns every device, lists the plugged-in ones anew with no line selected, and deals with
  // the linked remote's departure or a remote that arrived while waiting.
  void RefreshDevices();
  const std::vector<QString>& DeviceLines() const { return deviceLines_; }
  // The remotes (057E:0306, 057E:0330) in the device list, as the HID layer described them.
  std::vector<HidDeviceInfo> RemotesListed() const;
  int SelectedRow() const { return selectedRow_; }
  void SelectRow(int row);
  // Reads the selected device's report lengths into InReportSize and OutReportSize.
  void ShowSizes();

  // ---- Start and stop ----
  void Start();  // links the remote listed first, or says why not
  void Stop();   // ends the link or the wait; every key goes up
  // Waits for the remote and links when one is listed, now or later; why not, when no key
  // backend can be had.
  std::string StartWaiting();
  // Whether a lost remote is waited for; unchecking it ends a wait, not a running link.
  void SetAutoReconnect(bool on) { Move(on ? LinkEvent::ReconnectOn : LinkEvent::ReconnectOff); }
  bool AutoReconnect() const { return life_.AutoReconnect(); }
  // The program's forms run the link's timers through the handlers they name (Timer0Timer, ...):
  // `handler`, called with `context`, takes the place of what `timer` called. The link still
  // starts and stops the timer.
  void RouteTimer(TTimer* timer, QObject* context, std::function<void()> handler);
  // The interval of the periodic output report from the next start on; 0 for the default.
  void SetOutputIntervalMs(int ms) { outputIntervalMs_ = ms; }
  LinkState State() const { return life_.State(); }
  bool Running() const { return life_.State() == LinkState::Linked; }
  // Makes sure a key-stroke backend is there; returns why not when none can be had.
  std::string OpenKeyStrokeSink();
  // Whether the button poll may stop while nothing is held (it may unless a test compares it with
  // a poll that never stops).
  void SetButtonPollSleeps(bool sleeps) { buttonPollSleeps_ = sleeps; }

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

  // ---- Output reports ----
  void SetLeds(const std::string& LedPattern);
  void SetReportModeAccel();
  void SetReportModeButtons();
  void ReportModeTick();      // reporting mode 0x31 and 0x30 by turns
  void PeriodicOutputTick();  // the periodic output report
  // The reporting-mode toggle, kept in the poll timer's Tag: 0 sends 0x31 next, 1 sends 0x30.
  int ReportModeToggle() const { return ButtonPollTimer->Tag; }
  void SetReportModeToggle(int toggle) { ButtonPollTimer->Tag = toggle; }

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
  uint64_t ReportCount = 0;           // reports decoded since the link was made, for diagnostics
  std::optional<int> BatteryPercent;  // as the system last reported it while linked

  // The selected line's report lengths, without the report ID.
  uint16_t InReportSize = 0;
  uint16_t OutReportSize = 0;
  // The devices checked out at the last refresh; entry i belongs to line i.
  std::vector<std::unique_ptr<HidDevice>> Devices;
  TDevInThread* ReaderThread = nullptr;

  // Periodic output report.
  std::array<uint8_t, 65> OutReport{};
  uint32_t OutCounter = 0;

  TTimer* ReportModeTimer;  // 10 ms, reporting mode by turns; started by the settings window
  TTimer* ButtonPollTimer;  // 10 ms; its Tag holds the reporting-mode toggle
  TTimer* OutputTimer;      // the periodic output report
  TTimer* LedTimer;         // 200 ms; its Tag is the LED frame

 signals:
  // The link started, stopped, began or ended waiting, or learnt the battery level.
  void LinkStateChanged();
  // The remote went away while linked.
  void RemoteLost();
  void DeviceListChanged();
  // Another line was selected, or the selected line's report lengths were read.
  void SelectionChanged();
  // A device call failed where the program cannot go on (the settings window closes).
  void DeviceFailed();

 private:
  auto Guarded(void (RemoteLink::*handler)()) {
    return ShowingErrors(&messages_, [this, handler] { (this->*handler)(); });
  }
  // Takes the step `event` leads to and starts or stops the back-off timer as it says; the
  // listeners hear of a new state at TellState(), once the link has done what the step needs.
  LinkLife::Step Take(LinkEvent event);
  void TellState();
  void Move(LinkEvent event) {
    Take(event);
    TellState();
  }
  void SessionActiveChanged(bool active);
  void SessionAnswered();
  void ResumeInSession();
  void LeaveSession();
  bool SelectRemoteLine();
  HidDevice* SelectedDevice();  // throws HidError when the selection names no device
  // Empty when the link runs; else why not, for the user.
  std::string StartLink();
  // Brings down whatever is left of a link: a reader, a device, both or neither.
  void TearDownLink();
  static std::string CannotOpenMessage(const std::string& node, const HidOpenError& error);
  static std::string ReadFailedMessage(const std::string& cause);
  static std::string LinkFailedMessage(const std::string& cause);
  void SuppressDriverKeysOf(HidDevice* device);
  void TellDriverKeysRefused(const std::string& refusal);
  bool LinkDeviceListed();
  // `failure` is told when the step says so.
  void LoseRemote(LinkEvent event, const std::string& failure = {});
  void ReaderEnded();
  void NoticeReaderEnd();
  void RelinkDue();
  void TryRelink();
  void ReportDecoded();
  // One tick of the held buttons on the latest report; whether a held button acted.
  bool TickHeldButtons();
  bool PolledInputChanged() const;
  void WakeLedClockIfShown();
  void ReadBatterySoon();
  void AbandonBatteryReading();
  void TakeBatteryReading();
  static void PostBatteryAnswerTo(RemoteLink* link);
  void WriteShortReport(std::array<uint8_t, 64>& report);

  std::unique_ptr<HidController> hidController_;
  std::function<KeyStrokeSinkResult()> createKeyStrokeSink_;
  std::unique_ptr<SessionActivity> session_;
  std::function<std::chrono::steady_clock::time_point()> now_;
  UserMessages& messages_;
  // What the link tells the user, told once the change that called for it has run to its end.
  QueuedMessages told_{this, messages_};
  InputTranslator& translator_;
  RemoteState remote_;
  std::vector<QString> deviceLines_;
  std::vector<HidDeviceInfo> deviceInfos_;  // entry i belongs to line i
  int selectedRow_ = -1;
  LinkLife life_;
  LinkState toldState_ = LinkState::Idle;  // the state the listeners last heard of
  std::shared_ptr<HidDevice> linkDevice_;  // the remote while linked; output reports go here only
  int outputIntervalMs_ = 0;
  uint64_t reportsAtStart_ = 0;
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
    RemoteLink* link = nullptr;  // told once the answer is in; none when the reading is given up
  };
  std::shared_ptr<BatteryReading> batteryReading_;  // the reading under way, if any
  QTimer* relinkTimer_;
  QTimer* batteryTimer_;
  bool driverKeysWarningShown_ = false;
};
