#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "TrayDesktop.h"
#include "sni/SessionBus.h"

std::unique_ptr<TrayDesktop> g_desktop;

int main(int argc, char** argv) {
  // The windows under test talk to a private X server through Qt's own X11 platform, with a real
  // notification-area host (trayer) on it.
  // A session bus of the run's own: without an address libdbus would start one through
  // dbus-launch on the display and leave its address in the home folder.
  PrivateSessionBus sessionBus;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus.address().c_str(), 1);
  g_desktop = std::make_unique<TrayDesktop>();
  ::setenv("DISPLAY", g_desktop->server.name().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  int rc;
  {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    rc = RUN_ALL_TESTS();
  }
  g_desktop.reset();
  return rc;
}
