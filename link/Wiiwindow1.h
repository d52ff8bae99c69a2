#pragma once
// The link window: shows the remote link's device list, report sizes and output interval, and
// forwards its buttons to the link. It is never shown in normal use; the remote's life is in
// RemoteLink.
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/RemoteLink.h"

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TWiiForm1 : public QWidget {
  Q_OBJECT

  // First, so that the accessors below can be bound to the link.
  QWidget* owner_;
  UserMessages& messages_;
  RemoteLink& link_;      // the program's
  LinkedRemote& remote_;  // the link's

 public:
  // `owner` is the settings window, which a device error closes.
  TWiiForm1(QWidget* owner, RemoteLink& link, UserMessages& messages);
  ~TWiiForm1() override;

  using LinkState = RemoteLink::LinkState;
  RemoteLink& Link() { return link_; }

  // Handlers and the link's operations under their form names.
  void HidCtlDeviceChange() { link_.RefreshDevices(); }
  void ListBox0Click();
  void Button1Click() { link_.Start(); }
  void Button2Click() { link_.Stop(); }
  void Edit0Change();
  void Timer0Timer() { remote_.ReportModeTick(); }
  void Timer1Timer() { remote_.ProcessHeldButtons(); }
  void Timer2Timer() { remote_.PeriodicOutputTick(); }
  LinkState State() const { return link_.State(); }
  // The remotes the device list holds now.
  std::vector<HidDeviceInfo> RemotesListed() const { return link_.RemotesListed(); }
  std::string StartWaiting() { return link_.StartWaiting(); }
  void SetAutoReconnect(bool on) { link_.SetAutoReconnect(on); }
  void SetButtonPollSleeps(bool sleeps) { link_.Linked().SetButtonPollSleeps(sleeps); }
  std::string OpenKeyStrokeSink() { return link_.OpenKeyStrokeSink(); }
  void HandleInputReport(const InputReportBuffer& input) { remote_.HandleInputReport(input); }
  void ProcessReport() { remote_.ProcessReport(); }
  void ProcessHeldButtons() { remote_.ProcessHeldButtons(); }
  void SetLeds(const std::string& LedPattern) { remote_.SetLeds(LedPattern); }
  void SetReportModeAccel() { remote_.SetReportModeAccel(); }
  void SetReportModeButtons() { remote_.SetReportModeButtons(); }

  // The link's state, read through.
  uint8_t Running() const { return link_.Running() ? 1 : 0; }
  const std::vector<std::unique_ptr<HidDevice>>& Devices() const { return link_.Devices; }
  TDevInThread* ReaderThread() const { return remote_.ReaderThread; }
  std::optional<int> BatteryPercent() const { return remote_.BatteryPercent; }
  bool AutoReconnect() const { return link_.AutoReconnect(); }
  // The link's texts of the remote's state (read only: Link().Remote() is what the rules read),
  // and the output counter, as the link keeps them.
  const std::string& LastReportId;
  const std::string& LastButtons;
  const int32_t& AccelX;
  const int32_t& AccelY;
  uint64_t& ReportCount;
  uint32_t& OutCounter;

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
  TTimer* const Timer0;  // 10 ms, reporting mode
  TTimer* const Timer1;  // 10 ms, button poll; its Tag holds the reporting-mode toggle
  TTimer* const Timer2;  // periodic output report

 private:
  // A handler of this window as a slot that shows what it throws in the standard error box.
  auto Guarded(void (TWiiForm1::*handler)()) {
    return ShowingErrors(&messages_, [this, handler] { (this->*handler)(); });
  }
  void BuildWindow();
  void ShowDeviceList();
  void ShowSelection();
  void ShowOutputInterval();
  void CloseSettingsWindow();
};

extern TWiiForm1* WiiForm1;
