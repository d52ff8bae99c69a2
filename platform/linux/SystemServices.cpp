#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileDialog>
#include <QSystemTrayIcon>
#include <filesystem>

#include "platform/Autostart.h"
#include "platform/Services.h"
#include "platform/SessionActivity.h"
#include "platform/SettingsFolder.h"

namespace {
std::optional<std::string> ChooseFileWithDialog(const std::string& initial) {
  QFileDialog dialog(nullptr);
  // Programs on Linux seldom have an extension, so the filter must not ask for one.
  dialog.setNameFilter(QCoreApplication::translate("SystemServices", "すべてのファイル (*)"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.selectFile(QString::fromStdString(initial));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}
}  // namespace

bool StatusNotifierWatcherRegistered() {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  return bus.isConnected() &&
         bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

PlatformServices CreateSystemServices() {
  PlatformServices services;
  services.createKeyStrokeSink = CreateDesktopKeyStrokeSink;
  services.hid = CreateSystemHidController();
  services.launcher = CreateDesktopLauncher();
  services.pause = CreateThreadPause();
  services.messages = CreateDialogMessages();
  services.notifications = CreateDesktopNotifications();  // the session bus at the first notice
  // Asks logind on a thread of its own once the link is made, so neither the window's start nor
  // the link's waits for the system bus.
  services.createSession = CreateSessionActivity;
  services.isTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  services.isStatusNotifierTray = StatusNotifierWatcherRegistered;
  services.autostartFolder = UserAutostartFolder;
  services.chooseFile = ChooseFileWithDialog;
  services.createBluetooth = CreateSystemBluetooth;
  services.isProgram = [](const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0 && !std::filesystem::is_directory(path);
  };
  services.programFilePath = [] { return QCoreApplication::applicationFilePath().toStdString(); };
  services.settingsFilePath = [] {
    return SettingsFilePathFor(QCoreApplication::applicationFilePath().toStdString());
  };
  return services;
}
