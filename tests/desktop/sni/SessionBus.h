#pragma once
// A private D-Bus session bus for one test run: its own dbus-daemon, so what the test registers
// and what the program under test finds there never meet the desktop's own bus.
#include <sys/types.h>

#include <string>

class PrivateSessionBus {
 public:
  // Whether a dbus-daemon can be started here at all (the dbus-daemon package).
  static bool DaemonInstalled();

  PrivateSessionBus();  // starts dbus-daemon --session; throws when it cannot
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // The address that goes into DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};
