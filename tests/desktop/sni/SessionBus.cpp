#include "SessionBus.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

bool PrivateSessionBus::DaemonInstalled() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && ::access((folder + "/dbus-daemon").c_str(), X_OK) == 0) return true;
  return false;
}

PrivateSessionBus::PrivateSessionBus() {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(fds[0]);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies leaves no bus behind
    const std::string printAddress = "--print-address=" + std::to_string(fds[1]);
    ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nosyslog",
             printAddress.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // The daemon writes its address and a newline once it listens.
  std::string address;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') address += c;
  ::close(fds[0]);
  if (address.empty()) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("dbus-daemon did not start (is the dbus-daemon package there?)");
  }
  address_ = address;
}

PrivateSessionBus::~PrivateSessionBus() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}
