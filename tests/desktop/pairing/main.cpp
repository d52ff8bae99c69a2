// The pairing against a real dbus-daemon, standing in for the system bus, with a mock BlueZ on
// it; and the whole program paired that way on a private X server. 77: no dbus-daemon or no
// python3-dbusmock here, so nothing could be tested.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "MockBluez.h"
#include "sni/SessionBus.h"

namespace {
constexpr int kSkipped = 77;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!PrivateSessionBus::DaemonInstalled()) {
    std::fputs("skipped: no dbus-daemon here (the dbus-daemon package)\n", stderr);
    return kSkipped;
  }
  if (MockBluez::Python().empty()) {
    std::fputs("skipped: no python3 with dbusmock here (the python3-dbusmock package)\n", stderr);
    return kSkipped;
  }
  try {
    // A bus of its own stands in for the system bus: its address goes into the environment
    // before Qt makes its first system-bus connection, and the programs started by the tests
    // inherit it.
    PrivateSessionBus bus;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    // And a session bus of its own for the programs the tests start: without one, libdbus
    // starts one through dbus-launch on the display, which under load kept a starting program
    // waiting in Qt's accessibility bridge for longer than the test waits for its pairing.
    PrivateSessionBus sessionBus;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus.address().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pairing_tests: %s\n", error.what());
    return 1;
  }
}
