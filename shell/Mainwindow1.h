#pragma once
// The settings window: the user's only window and the life in the notification area. It keeps the
// input core's choices current with its controls; the program (app/Program.h) owns the core.
#include <QFont>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Services.h"
#include "platform/TTimer.h"
#include "shell/StartPlace.h"
#include "shell/UserLayouts.h"
#include "translate/InputTranslator.h"
#include "translate/MappingState.h"

class QComboBox;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class QToolButton;
class LayoutDialog;
class PairDialog;
class Program;
class TWiiForm1;

class TMainForm1 : public QWidget {
  Q_OBJECT

  // First, so that LastDirection below can be bound to the input core.
  Program& program_;
  PlatformServices& services_;  // the program's
  InputTranslator& translator_;

 public:
  explicit TMainForm1(Program& program, QWidget* parent = nullptr);
  ~TMainForm1() override;

  // Handlers.
  void FormCreate();
  // False when the settings could not be saved and the user chose to stay.
  bool FormClose();
  void Button1Click();
  void S1Click();
  void A1Click();
  void X1Click();
  void SpeedButton1Click();
  void Button2Click();
  void Timer1Timer();  // LED feedback of the last direction: a tick of the link's LED clock
  // Pairing a remote: opens the pairing dialog with a pairing under way.
  void P1Click();
  // The help page installed with the program (F1, and the window's menu).
  void H1Click();
  // A start found no remote: says what to do, and does what the user picks of it.
  void AnswerNoRemote(const std::string& notRegistered);
  // The user's layouts: opens their dialog, which keeps them once confirmed.
  void Button4Click();
  // The layout dialog while it is open, or null.
  LayoutDialog* LayoutsDialog() const { return layoutDialog_; }

  // Starting with the desktop: straight into the notification area, the link running or waiting
  // for the remote.
  void StartInTray();
  // A second copy was started: show this window (from the tray, that is a restore).
  void ShowFromAnotherCopy();
  // A logout or a termination signal: end as closing the window does, but never with a dialog.
  void EndBySignal();
  // Whether an end was asked for and granted (a signal, or a close that went through): the
  // event loop must not start again.
  bool Ended() const { return ended_; }

  // The direction the LEDs echo, and the rest of what the mappings remember, as the input core
  // keeps them.
  int32_t& LastDirection;
  InputTranslator& Translator() { return translator_; }

  // The link window (the remote's device list and reader), built when the link is first needed:
  // the settings window shows without it.
  TWiiForm1& LinkWindow();

  bool TrayIconVisible() const;
  QString TrayToolTip() const;
  // The LED clock's timer (200 ms; its Tag is the frame), which the link owns.
  TTimer* Timer1();

  QComboBox* ComboBox0;  // motion sensor: 0 off, 1 on
  QComboBox* ComboBox1;  // what Two toggles: 0 grid, 1 overview map
  // The globe program the keys are for: 0 Google Earth, 1 Marble, then the user's layouts.
  QComboBox* ComboBox2;
  QLineEdit* Edit1;  // launcher path
  QToolButton* SpeedButton1;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;  // pair a remote
  // The window's own menu, in its top-left corner: the help page and the tray menu's options, so
  // that they are there before the remote ever worked.
  QToolButton* MenuButton1;
  QMenu* WindowMenu1;
  QAction* H1;           // the help page; F1
  QPushButton* Button4;  // the user's layouts
  // The notification-area icon, made at its first use: making it asks the session bus whether a
  // StatusNotifierItem tray is there, which a start that only shows the window does not wait for.
  QSystemTrayIcon* TrayIcon();
  QMenu* PopupMenu1;
  QAction* S1;
  QAction* A1;
  QAction* X1;
  QAction* R1;  // reconnect automatically
  QAction* L1;  // start at login
  QAction* P1;  // pair a remote

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The user's restore of a window that waits minimised for want of a notification area.
  void changeEvent(QEvent* event) override;
  // The window's exposure, and the controls' focus for the focus ring.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string SettingsPath();
  void LoadSettings();
  void SaveSettings();
  // Fills the path field from the path's bytes, which stay the path until the user changes it.
  void ShowLauncherPath(const std::string& bytes);
  // What is saved and what Home launches.
  std::string LauncherPath() const;
  // A handler of this window as a slot that shows what it throws in the standard error box.
  auto Guarded(void (TMainForm1::*handler)()) {
    return ShowingErrors(services_.messages.get(), [this, handler] { (this->*handler)(); });
  }
  void BuildWindow();
  void BuildTrayIcon();
  void BuildWindowMenu();
  void BuildLinkWindow();
  void RestoreApplication();
  void ShowLinkState();
  class AutostartEntry Autostart() const;
  void GoToTray();
  void GoToTrayWhenThere();
  // The user's choices go to the input core as soon as they change.
  void PushChoices();
  // The keys and the picture's labels follow the layout list.
  void ApplyLayout();
  // The user picked a globe program in the list.
  void LayoutChosen();
  // What C4_00 gets: as it was read until the user picks another.
  std::string LayoutValue() const;
  // The layout list: the built-in layouts, then the user's, with `index` chosen.
  void FillLayoutList(int index);
  // The layout dialog's confirm: its layouts go into the file and the list, and the one it shows
  // is in effect. False, after the standard error box, when the file cannot be written.
  bool KeepLayouts(std::vector<UserLayout>& layouts, int current);
  // Where the window goes once the link runs or waits: the tray, or minimised without one.
  void PlaceAfterStart(StartKind kind);
  void WaitMinimised(const StartPlan& plan);
  void MinimiseNow();
  void LeaveMinimisedWait();
  QString LinkStateText() const;
  // Written when the link starts too, so a session that dies without a signal loses nothing.
  void SaveSettingsAtStart();
  void TellRemoteLost();

  int trayWaits_ = 0;
  QSystemTrayIcon* trayIcon_ = nullptr;  // see TrayIcon()
  QTimer* trayRetry_ = nullptr;  // the next look for a late panel, while a start at login waits
  const WindowSystem windowSystem_;
  StartPlan minimisedPlan_;  // what the window shows while it waits minimised
  RestoreWatch restoreWatch_;
  bool minimiseWhenActive_ = false;  // shown for a start without a tray; minimised once focused
  // The application's name, while the minimised window's title says more.
  std::optional<QString> displayNameBefore_;
  bool startSaveFailureShown_ = false;
  std::string settingsPath_;             // see SettingsPath()
  std::string storedLauncherPath_;       // the launcher path's bytes, as read (see LauncherPath())
  QString shownLauncherPath_;            // the field's text as it showed them
  std::string storedLayout_;             // C4_00 as read; empty: none in the file
  bool layoutChosen_ = false;            // the user picked a layout since the read
  std::vector<UserLayout> userLayouts_;  // as the settings file holds them
  LayoutDialog* layoutDialog_ = nullptr;
  bool ended_ = false;
  // The focus came from the keyboard (Tab, an access key): the ring shows where it is. A click
  // shows that by itself.
  bool keyboardFocus_ = false;
  QImage picture_;  // the remote, at the first paint's pixel density
  qreal pictureRatio_ = 0;
  TWiiForm1* linkWindow_ = nullptr;   // see LinkWindow()
  PairDialog* pairDialog_ = nullptr;  // made at the first pairing
};

extern TMainForm1* MainForm1;

// The font of the program's texts: cut down to their glyphs and built into the program, since the
// system's whole CJK font would cost megabytes of memory and a good part of the start-up. Glyphs
// it lacks (in what the user types) come from the system's fonts.
QFont WindowFont();
