#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "SessionBus.h"
#include "SniDesktop.h"
#include "StatusNotifierHost.h"
#include "XServer.h"
#include "XWindows.h"

SniDesktop g_sni;

namespace {
constexpr int kSkipped = 77;

// The desktop session whose variables Qt reads to pick its platform theme. Qt's own themes (KDE,
// GNOME, generic) make a StatusNotifierItem tray icon when the watcher on the session bus says a
// host is registered, and an XEmbed one otherwise; the two sessions users meet are tried.
bool UseDesktopSession(const std::string& desktop) {
  // A user's own choice of theme plugin would decide instead of the session.
  ::unsetenv("QT_QPA_PLATFORMTHEME");
  ::unsetenv("DESKTOP_SESSION");
  ::unsetenv("KDE_FULL_SESSION");
  ::unsetenv("KDE_SESSION_VERSION");
  if (desktop == "kde") {  // as a Plasma session sets them
    ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    ::setenv("KDE_FULL_SESSION", "true", 1);
    ::setenv("KDE_SESSION_VERSION", "5", 1);
    return true;
  }
  if (desktop == "gnome") {  // Ubuntu's GNOME session
    ::setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    return true;
  }
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::string usage = "usage: sni_tray_tests [gtest options] --desktop=kde|gnome\n";
  if (argc != 2 || std::strncmp(argv[1], "--desktop=", 10) != 0 ||
      !UseDesktopSession(argv[1] + 10)) {
    std::fputs(usage.c_str(), stderr);
    return 2;
  }
  if (!PrivateSessionBus::DaemonInstalled()) {
    std::fputs("skipped: no dbus-daemon here (the dbus-daemon package)\n", stderr);
    return kSkipped;
  }
  try {
    // The addresses go into the environment before Qt reads them: the session bus when the first
    // connection is made, the display when the application object is.
    PrivateSessionBus bus;
    PrivateXServer server;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    ::setenv("DISPLAY", server.name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int rc;
    {
      QApplication application(argc, argv);
      // Which of Qt's themes the session variables chose shows in its icon theme, for the log.
      std::printf("desktop session %s: Qt's icon theme \"%s\"\n", argv[1] + 10,
                  qPrintable(QIcon::themeName()));
      // Qt decides once per process, at the first tray icon, whether the tray is a
      // StatusNotifierItem one: the watcher and its host are there before any test runs.
      StatusNotifierDesktop tray;
      XDesktop x(server.name());
      g_sni = {&tray, &x};
      rc = RUN_ALL_TESTS();
      g_sni = {};
    }
    return rc;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "sni_tray_tests: %s\n", error.what());
    return 1;
  }
}
