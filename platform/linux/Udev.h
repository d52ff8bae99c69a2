#pragma once
// What the Linux backend reads of udev and sysfs: owned udev handles, the facts udev reports about
// a hid device, and sysfs attributes. The pure helpers can be checked with no device present.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct udev;
struct udev_device;
struct udev_enumerate;
struct udev_monitor;

struct UdevDeleter {
  void operator()(udev* handle) const;
  void operator()(udev_device* handle) const;
  void operator()(udev_enumerate* handle) const;
  void operator()(udev_monitor* handle) const;
};
using UdevPtr = std::unique_ptr<udev, UdevDeleter>;
using UdevDevicePtr = std::unique_ptr<udev_device, UdevDeleter>;
using UdevEnumeratePtr = std::unique_ptr<udev_enumerate, UdevDeleter>;
using UdevMonitorPtr = std::unique_ptr<udev_monitor, UdevDeleter>;

// The three numbers of a hid device's HID_ID property, e.g. "0005:0000057E:00000306".
struct HidIdentity {
  uint16_t Bus = 0;
  uint16_t VendorID = 0;
  uint16_t ProductID = 0;
};
std::optional<HidIdentity> ParseHidId(std::string_view value);

// True for the udev actions that mean a device appeared or went: "add" and "remove". A "change"
// (e.g. `udevadm trigger`, which installing our own udev rules runs), "bind", "unbind" and the
// rest leave the device list as it was, and rebuilding it would stop a running link for nothing.
bool CountsAsDeviceChange(std::string_view action);

// Orders device nodes with their numbers compared as numbers: hidraw2 before hidraw10.
bool DevnodeLess(std::string_view a, std::string_view b);

// open() that retries when a signal interrupts it.
int OpenRetrying(const std::string& path, int flags);
// A sysfs attribute's text, or "" when it cannot be read.
std::string ReadSysfsText(const std::string& path);
