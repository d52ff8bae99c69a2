#pragma once
// The Linux HID layer: hidraw nodes found and watched through udev. The small pure helpers are
// declared here so that they can be checked without any device present.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// True for input devices that a driver turns on when they are opened, e.g. the Wii Remote's
// accelerometer, IR camera, Motion Plus and extensions: opening them changes what the remote
// reports, so they are left alone even when they also report keys.
bool MustNotOpenInputDevice(std::string_view name);

// True when a sysfs capabilities bitmap (space separated hex words) has any bit set.
bool AnyCapabilityBit(std::string_view bitmap);

struct RefusedGrab {
  std::string Call;  // "open" or "EVIOCGRAB" (the ioctl)
  std::string Devnode;
  int Error = 0;
};
// One sentence for the user naming what was refused, why, and what to do; empty when nothing was.
std::string DescribeRefusedGrabs(const std::vector<RefusedGrab>& refusals);
