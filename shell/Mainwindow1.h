#pragma once
// The settings window: the user's only window, the life in the notification area, and the home
// of the mapping state (the tilt flags and LastDirection, which the input core works on).
#include <QFont>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Services.h"
#include "platform/TTimer.h"
#include "shell/StartPlace.h"
#include "translate/InputTranslator.h"
#include "translate/MappingSettings.h"
#include "translate/MappingState.h"

class QComboBox;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QSystemTrayIcon;
class QToolButton;
class TWiiForm1;

class TMainForm1 : public QWidget, public MappingState, private MappingSettings {
  Q_OBJECT

 public:
  explicit TMainForm1(PlatformServices services, QWidget* parent = nullptr);
  ~TMainForm1() override;

  // Handlers.
  void FormCreate();
  bool FormClose();  // false when the settings could not be saved and the window stays
  void Button1Click();
  void S1Click();
  void A1Click();
  void X1Click();
  void SpeedButton1Click();
  void Button2Click();
  void Timer1Timer();  // LED feedback of the last direction

  // Starting with the desktop: straight into the notification area, the link running or waiting
  // for the remote.
  void StartInTray();
  // A second copy was started: show this window (from the tray, that is a restore).
  void ShowFromAnotherCopy();
  // A logout or a termination signal: end as closing the window does, but never with a dialog.
  void EndBySignal();

  // Per-report mapping: tilt and the one-shot buttons.
  void ProcessReport(std::string LastReportId, std::string LastButtons);
  // Per-tick mapping of the buttons that act while held.
  void ProcessHeldButtons(std::string LastReportId, std::string LastButtons);

  // The link window (the remote's device list and reader), built when the link is first needed:
  // the settings window shows without it.
  TWiiForm1& LinkWindow();

  bool TrayIconVisible() const;
  QString TrayToolTip() const;
  // The LED animation's frame clock, kept in Timer1's Tag.
  int LedFrameClock() const { return Timer1->Tag; }
  void SetLedFrameClock(int frame) { Timer1->Tag = frame; }

  QComboBox* ComboBox0;  // motion sensor: 0 off, 1 on
  QComboBox* ComboBox1;  // what Two toggles: 0 grid, 1 overview map
  QLineEdit* Edit1;      // launcher path
  QToolButton* SpeedButton1;
  QPushButton* Button1;
  QPushButton* Button2;
  TTimer* Timer1;  // LED feedback, 200 ms; its Tag is the frame clock
  QSystemTrayIcon* TrayIcon1;
  QMenu* PopupMenu1;
  QAction* S1;
  QAction* A1;
  QAction* X1;
  QAction* R1;  // reconnect automatically
  QAction* L1;  // start at login

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The user's restore of a window that waits minimised for want of a notification area.
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;  // the window's exposure
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string SettingsPath() const;
  void LoadSettings();
  void SaveSettings();
  // A handler of this window as a slot that shows what it throws in the standard error box.
  auto Guarded(void (TMainForm1::*handler)()) {
    return ShowingErrors(services_.messages.get(), [this, handler] { (this->*handler)(); });
  }
  void BuildWindow();
  void BuildTrayIcon();
  void BuildLinkWindow();
  void RestoreApplication();
  void ShowLinkState();
  class AutostartEntry Autostart() const;
  void GoToTray();
  void GoToTrayWhenThere();
  // Where the window goes once the link runs or waits: the tray, or minimised without one.
  void PlaceAfterStart(StartKind kind);
  void WaitMinimised(const StartPlan& plan);
  void MinimiseNow();
  void LeaveMinimisedWait();
  QString LinkStateText() const;
  void StartLedClock();
  void StopLedClock();
  void WakeLedClock();
  // Written when the link starts too, so a session that dies without a signal loses nothing.
  void SaveSettingsAtStart();
  void TellRemoteLost();
  // What the input core reads of this window's controls.
  bool MotionSensorOn() const override;
  int TwoButtonChoice() const override;
  std::string LauncherPath() const override;

  PlatformServices services_;
  InputTranslator translator_;
  int trayWaits_ = 0;
  const WindowSystem windowSystem_;
  StartPlan minimisedPlan_;  // what the window shows while it waits minimised
  RestoreWatch restoreWatch_;
  bool minimiseWhenActive_ = false;
  std::optional<QString>
      displayNameBefore_;  // the application's name, while the title says more  // shown for a
                           // start without a tray; minimised once focused
  bool ledClockAsleep_ = false;  // Timer1 stopped for want of a direction, not by a stop
  bool startSaveFailureShown_ = false;
  QPixmap picture_;                  // the remote, drawn at the first paint
  TWiiForm1* linkWindow_ = nullptr;  // see LinkWindow()
};

extern TMainForm1* MainForm1;

// The font of the program's texts: cut down to their glyphs and built into the program, since the
// system's whole CJK font would cost megabytes of memory and a good part of the start-up. Glyphs
// it lacks (in what the user types) come from the system's fonts.
QFont WindowFont();
