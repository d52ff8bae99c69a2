#pragma once
// One hidraw node checked out of the Linux HID layer.
#include <linux/hidraw.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Hid.h"
#include "platform/linux/DriverKeyGrab.h"
#include "platform/linux/HidReportDescriptor.h"
#include "platform/linux/Udev.h"
#include "platform/linux/UniqueFd.h"

// What the controller learnt about a node before handing it out.
struct HidrawNode {
  std::string Devnode;     // e.g. /dev/hidraw3
  std::string HidSyspath;  // sysfs path of the hid device the node belongs to
  uint16_t VendorID = 0;
  uint16_t ProductID = 0;
  ReportDescriptorLengths Lengths;
  std::optional<uint16_t> Bus;  // BUS_BLUETOOTH, BUS_USB, ... when the enumeration learnt it
};

// True when HIDIOCGRAWINFO's answer names the device `node` was enumerated as: the kernel hands a
// freed hidraw number to whatever device comes next, so the same path may lead somewhere else.
bool SameHidDevice(const hidraw_devinfo& info, const HidrawNode& node);

// The charge of the battery that the system driver registered under the hid device at
// `hidSyspath` (a power_supply of type Battery), in percent; nullopt when there is none or its
// capacity cannot be read. Reading it may make the driver ask the device and wait for the answer.
std::optional<int> ReadBatteryPercent(const std::string& hidSyspath);

class HidrawDevice final : public HidDevice {
 public:
  explicit HidrawDevice(HidrawNode node);
  ~HidrawDevice() override;
  HidrawDevice(const HidrawDevice&) = delete;
  HidrawDevice& operator=(const HidrawDevice&) = delete;

  uint16_t VendorID() const override { return node_.VendorID; }
  uint16_t ProductID() const override { return node_.ProductID; }
  HidCaps GetCaps() override;

  bool ReadFileEx(uint8_t* buffer, uint32_t length) override;
  uint32_t WaitForRead(uint32_t milliseconds) override;
  void InterruptWait() override;
  uint32_t GetOverlappedReadResult() override;
  void CancelIO() override;
  std::optional<SystemError> ReopenReadChannel() override;

  bool OpenFile() override;
  bool WriteFile(const uint8_t* buffer, uint32_t length) override;
  void CloseFile() override;

  std::string SuppressDriverKeys(bool suppress) override;
  void SetDriverKeysRefusedHandler(std::function<void(const std::string&)> handler) override {
    driverKeys_.SetRefusedHandler(std::move(handler));
  }

  std::string Path() const override { return node_.Devnode; }
  std::optional<SystemError> LastReadError() const override;
  std::optional<int> BatteryPercent() override;

 private:
  enum class ReadOutcome { Completed, Failed, NotReadyYet, Cancelled };

  std::optional<SystemError> OpenReadChannelLocked();
  std::optional<SystemError> OpenChecked(int flags, int& fd);
  std::optional<SystemError> CheckIdentity(int fd);
  ReadOutcome ReadPendingReport(uint64_t generation, int& error);
  uint32_t FailRead(const char* call, int error);
  void TakeInterrupt();

  const HidrawNode node_;
  // Set once the node was found serving another device: ours is gone for good, and neither
  // channel opens the node again (a later device there may look like ours and still not be it).
  std::atomic<bool> nodeTaken_ = false;

  // Read channel: used by the reader thread, while CancelIO may come from any thread. The
  // mutex is never held across poll(), only around the state and the non-blocking read().
  mutable std::mutex readMutex_;
  int readFd_ = -1;
  uint8_t* readBuffer_ = nullptr;
  uint32_t readLength_ = 0;
  uint32_t readCount_ = 0;
  bool readPending_ = false;
  bool readFailed_ = false;  // the device went away while reading: reads stay refused
  std::optional<SystemError> lastReadError_;  // what ended it, for LastReadError and reopens
  uint64_t readGeneration_ = 0;               // bumped by every start and cancel of a read
  // An eventfd: readable while an interrupt of the read's wait is pending. -1 when refused.
  const UniqueFd interrupt_;
  static constexpr uint32_t kWaitSliceWithoutInterruptMs = 100;

  // Write channel and grabs: main thread only.
  int writeFd_ = -1;
  DriverKeyGrab driverKeys_;
};
