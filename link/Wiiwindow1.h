#pragma once
// The remote link window: lists the HID devices, runs the link on the remote (reader thread,
// button poll, periodic output), decodes its reports, types the keys, and writes the reports
// that set the remote's LEDs and reporting mode. It is never shown in normal use.
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/InputReport.h"
#include "platform/Hid.h"
#include "platform/KeyStrokes.h"
#include "platform/Services.h"
#include "platform/TTimer.h"
#include "translate/InputTranslator.h"

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TDevInThread;

// What the link window is given by its owner.
struct LinkServices {
  std::unique_ptr<HidController> hid;
  // Called when the link first needs to type; the backend is kept from then on.
  std::function<KeyStrokeSinkResult()> createKeyStrokeSink;
  UserMessages& messages;
  // Maps the decoded reports to keys; it types through the backend that this window opens.
  InputTranslator& translator;
};

class TWiiForm1 : public QWidget {
  Q_OBJECT

 public:
  // `owner` is the settings window, which a device error closes.
  TWiiForm1(QWidget* owner, LinkServices services);
  ~TWiiForm1() override;

  enum class LinkState { Stopped, Linked, Waiting };

  // Device list and link control.
  void HidCtlDeviceChange();
  bool HidCtlEnumerate(const HidDeviceInfo& device, int index);
  void ListBox0Click();
  void Button1Click();  // start the link on the remote
  void Button2Click();  // stop the link, or stop waiting for the remote
  LinkState State() const;
  // How many remotes the device list holds now.
  int RemotesListed() const;
  // Waits for the remote and links when one is listed, now or later; why not, when no key
  // backend can be had.
  std::string StartWaiting();
  // Whether the link waits for the remote when it goes away, and links again when it is back.
  void SetAutoReconnect(bool on);
  void Edit0Change();
  void Timer1Timer();  // button poll; it stops itself once nothing is held
  // Whether the button poll may stop while nothing is held (it may unless a test compares it with
  // a poll that never stops).
  void SetButtonPollSleeps(bool sleeps) { buttonPollSleeps_ = sleeps; }

  // Input report decoding: the reader's buffer into the shared report state, then the mapping.
  void HandleInputReport();
  void HandleInputReport(const InputReportBuffer& input);

  // Output reports.
  void SetLeds(const std::string& LedPattern);
  void SetReportModeAccel();
  void SetReportModeButtons();
  void Timer0Timer();  // reporting mode 0x31 and 0x30 by turns
  void Timer2Timer();  // periodic output report

  // The key-stroke injector: the strokes of one key name from the key table.
  void PressKey(const std::string& keyName);
  void ReleaseKey(const std::string& keyName);
  // Makes sure a key-stroke backend is there; returns why not when none can be had.
  std::string OpenKeyStrokeSink();
  // Lifts every key that the program still holds down.
  void ReleaseHeldKeys();
  // The reporting-mode toggle, kept in Timer1's Tag: 0 sends 0x31 next, 1 sends 0x30.
  int ReportModeToggle() const { return Timer1->Tag; }
  void SetReportModeToggle(int toggle) { Timer1->Tag = toggle; }

  // Shared report state.
  std::string LastReportId;
  std::string LastButtons;
  int32_t AccelX = 0;
  int32_t AccelY = 0;
  uint64_t ReportCount = 0;  // reports decoded since the window was made, for diagnostics
  bool AutoReconnect = true;
  std::optional<int> BatteryPercent;  // as the system last reported it while linked

  // Link state.
  std::vector<std::unique_ptr<HidDevice>> Devices;  // entry i belongs to line i of ListBox0
  TDevInThread* ReaderThread = nullptr;
  uint8_t Running = 0;
  uint16_t InReportSize = 0;
  uint16_t OutReportSize = 0;

  // Periodic output report.
  std::array<uint8_t, 65> OutReport{};
  uint32_t OutCounter = 0;

  QListWidget* ListBox0;
  QPushButton* Button1;
  QPushButton* Button2;
  QLineEdit* InRepSizeEdit;
  QLineEdit* InRepCountEdit;
  QLineEdit* InRepSpeedEdit;
  QLineEdit* OutRepSizeEdit;
  QLineEdit* OutRepCountEdit;
  QLineEdit* OutRepSpeedEdit;
  QLineEdit* Edit0;
  QPlainTextEdit* Memo0;
  TTimer* Timer0;  // 10 ms, reporting mode
  TTimer* Timer1;  // 10 ms, button poll; its Tag holds the reporting-mode toggle
  TTimer* Timer2;  // periodic output report

 signals:
  // The link started, stopped, began or ended waiting, or learnt the battery level.
  void LinkStateChanged();
  // The remote went away while linked.
  void RemoteLost();
  // The device list was filled anew.
  void DeviceListChanged();

 private:
  // A handler of this window as a slot that shows what it throws in the standard error box.
  auto Guarded(void (TWiiForm1::*handler)()) {
    return ShowingErrors(&messages_, [this, handler] { (this->*handler)(); });
  }
  void BuildWindow();
  void ShowSizes();
  bool SelectRemoteLine();
  // Empty when the link runs; else why not, for the user.
  std::string StartLink();
  void StopLink();
  static std::string CannotOpenMessage(const std::string& node, const std::string& reason);
  bool LinkDeviceListed();
  void LoseRemote();
  void ReaderEnded();
  void ScheduleRelink();
  // After the third failure in a row the user is told, once.
  void CountRelinkFailure(const std::string& message);
  void TryRelink();
  void NoticeReaderEnd();
  void ReportDecoded();
  // One tick of the held buttons on the latest report; whether a held button acted.
  bool TickHeldButtons();
  bool PolledInputChanged() const;
  void ReadBatterySoon();
  void AbandonBatteryReading();
  void TakeBatteryReading();
  static void PostBatteryAnswerTo(TWiiForm1* window);
  HidDevice* SelectedDevice();  // throws HidError when the selection names no device
  HidDevice* SelectedDeviceOrNull();
  void WriteShortReport(std::array<uint8_t, 64>& report);
  void CloseSettingsWindow();
  void SuppressDriverKeysOf(HidDevice* device);

  QWidget* owner_;
  std::unique_ptr<HidController> hidController_;
  std::function<KeyStrokeSinkResult()> createKeyStrokeSink_;
  UserMessages& messages_;
  InputTranslator& translator_;
  std::shared_ptr<HidDevice> linkDevice_;  // the remote while linked; output reports go here only
  bool waiting_ = false;
  int relinkFailures_ = 0;
  bool relinkFailureTold_ = false;
  uint64_t reportsAtStart_ = 0;
  // What the held buttons' last tick saw: a tick on the same input does nothing new.
  std::optional<std::string> polledButtons_;
  bool polledTiltHeld_ = false;
  bool buttonPollSleeps_ = true;
  struct BatteryReading {
    std::mutex mutex;
    bool done = false;
    std::optional<int> percent;
    TWiiForm1* window = nullptr;  // told once the answer is in; none when the reading is given up
  };
  std::shared_ptr<BatteryReading> batteryReading_;  // the reading under way, if any
  QTimer* relinkTimer_;
  QTimer* batteryTimer_;
  bool driverKeysWarningShown_ = false;
};

extern TWiiForm1* WiiForm1;
