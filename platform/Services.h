#pragma once
// Everything the windows need from the platform, handed to them at construction so that tests
// can hand in recording fakes instead.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Bluetooth.h"
#include "platform/Hid.h"
#include "platform/KeyStrokes.h"
#include "platform/Launcher.h"
#include "platform/Messages.h"
#include "platform/Notifications.h"
#include "platform/Pause.h"
#include "platform/SessionActivity.h"

struct PlatformServices {
  // Called when the link first needs to type; the backend is kept from then on.
  std::function<KeyStrokeSinkResult()> createKeyStrokeSink;
  std::unique_ptr<HidController> hid;
  std::unique_ptr<ProgramLauncher> launcher;
  std::unique_ptr<Pause> pause;
  std::unique_ptr<UserMessages> messages;
  // Notices on the desktop that the link worked or the battery runs low; none: not shown.
  std::unique_ptr<DesktopNotifications> notifications;
  // Whether the desktop can show a notification-area icon now.
  std::function<bool()> isTrayAvailable;
  // Whether the tray is a StatusNotifierItem host, which sends one activation for a click and
  // never a double-click; an XEmbed tray reports a single click the same way.
  std::function<bool()> isStatusNotifierTray;
  // Lets the user pick a file, starting at `initial`; empty when cancelled.
  std::function<std::optional<std::string>(const std::string& initial)> chooseFile;
  // Whether a program the user could start is at this path; none: never.
  std::function<bool(const std::string& path)> isProgram;
  // Full path of the running program file.
  std::function<std::string()> programFilePath;
  // Full path of the settings file: beside the program only when that folder is safe to write.
  std::function<std::string()> settingsFilePath;
  // Where the desktop looks for programs to start at login.
  std::function<std::string()> autostartFolder;
  // The user's login session, made with the link: a start that only shows the window asks no
  // system bus. None: always active.
  std::function<std::unique_ptr<SessionActivity>()> createSession;
  // The time that the link's clocks keep; none: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> now;
  // The system's Bluetooth service, for pairing a remote; made when the user asks to pair.
  std::function<std::unique_ptr<Bluetooth>()> createBluetooth;
};

PlatformServices CreateSystemServices();

// Whether a StatusNotifierWatcher owns its name on the session bus.
bool StatusNotifierWatcherRegistered();
