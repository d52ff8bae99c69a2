#pragma once
// The keys that the kernel's own driver of the remote types: its key-producing input devices are
// grabbed (EVIOCGRAB) while the link runs, so the desktop does not see every key twice.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SystemError.h"

class QSocketNotifier;

// True for input devices that a driver turns on when they are opened, e.g. the Wii Remote's
// accelerometer, IR camera, Motion Plus and extensions: opening them changes what the remote
// reports, so they are left alone even when they also report keys.
bool MustNotOpenInputDevice(std::string_view name);

// True when a sysfs capabilities bitmap (space separated hex words) has any bit set.
bool AnyCapabilityBit(std::string_view bitmap);

// One sentence for the user naming what was refused (the call, "open" or the EVIOCGRAB ioctl, and
// the node), why, and what to do; empty when nothing was.
std::string DescribeRefusedGrabs(const std::vector<SystemError>& refusals);

// Event nodes of the input devices that the system driver created for the hid device at
// `hidSyspath` and that type keys, minus those that must not be opened. Sorted by devnode.
std::vector<std::string> FindDriverKeyNodes(const std::string& hidSyspath);

// The grabs of one hid device's key nodes; every grab is let go at Release and at the end.
class DriverKeyGrab {
 public:
  DriverKeyGrab();
  DriverKeyGrab(const DriverKeyGrab&) = delete;
  DriverKeyGrab& operator=(const DriverKeyGrab&) = delete;
  ~DriverKeyGrab();

  // Grabs the key nodes of the hid device at `hidSyspath` that are not held yet, and tries again
  // those whose grab was refused after their keys went up. Returns a sentence for the user when a
  // grab was refused, else empty.
  std::string GrabKeysOf(const std::string& hidSyspath);
  void Release();
  // Told, with a sentence for the user, when a grab let go until the keys were up cannot be taken
  // again then; once for each node until its grab is held again.
  void SetRefusedHandler(std::function<void(const std::string&)> handler) {
    refusedHandler_ = std::move(handler);
  }

 private:
  struct GrabbedNode {
    std::string Devnode;
    int Fd = -1;
    // Watches the node, ungrabbed, while a key that was down at the grab is still down, and
    // after a refused retake until the next key-up.
    std::unique_ptr<QSocketNotifier> keysUpWatch;
    int refusal = 0;  // the error of the last refused retake; 0 while none was refused
  };

  bool GrabNode(const std::string& devnode, std::vector<SystemError>& refusals);
  void LetGoUntilTheKeysAreUp(GrabbedNode& node);
  void RetakeOnceTheKeysAreUp(int fd);
  // Takes the grab of a node let go again, once its keys are all up; the error when refused.
  int Retake(GrabbedNode& node);
  std::vector<GrabbedNode> grabbed_;
  std::function<void(const std::string&)> refusedHandler_;
};
