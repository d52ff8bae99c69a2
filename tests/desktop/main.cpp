#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "sni/SessionBus.h"

int main(int argc, char** argv) {
  // The windows under test need a Qt application; the keys go to the X server the test starts.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The programs that the tests start keep their settings here, never in the real home.
  QTemporaryDir configHome;
  qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
  // And their one-copy lock here: a copy of the program that the user (or another run) left
  // running on this machine would otherwise answer in their place.
  QTemporaryDir runtimeHome;
  qputenv("XDG_RUNTIME_DIR", runtimeHome.path().toUtf8());
  // And a session bus of the run's own, as every desktop has one. Without an address libdbus
  // starts one through dbus-launch on the display, which under load can keep a starting program
  // waiting in Qt's accessibility bridge for longer than any test waits.
  PrivateSessionBus sessionBus;
  qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(sessionBus.address()));
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
