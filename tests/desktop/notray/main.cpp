#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "NoTrayDesktop.h"

std::unique_ptr<NoTrayDesktop> g_desktop;

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  try {
    // A desktop like GNOME without its tray extension: a window manager with a task bar to
    // minimise to, and no notification area of either kind. No session bus is given, so no
    // StatusNotifierWatcher of this machine's session can answer.
    g_desktop = std::make_unique<NoTrayDesktop>();
    ::setenv("DISPLAY", g_desktop->server.name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/no-session-bus", 1);
    int rc;
    {
      QApplication application(argc, argv);
      // As the program's entry names it: window titles are shown with this name.
      application.setApplicationDisplayName(QStringLiteral("Wii-Tarvo: Orbhold(GoogleEarth)"));
      rc = RUN_ALL_TESTS();
    }
    g_desktop.reset();
    return rc;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "notray_tests: %s\n", error.what());
    return 1;
  }
}
