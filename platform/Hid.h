#pragma once
// The HID seam: what the link window and its reader need of the HID layer.
// The calls keep the Win32 / HID component names so that a Windows backend fits the same shape.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/SystemError.h"

struct HidCaps {
  // Both lengths count the report ID byte, as Windows reports them; 0 when the device has none.
  uint16_t InputReportByteLength = 0;
  uint16_t OutputReportByteLength = 0;
};

// Results of HidDevice::WaitForRead, with the values of the Win32 waits that they stand for.
inline constexpr uint32_t kWaitTimeout = 0;  // WAIT_TIMEOUT-like: nothing completed yet
inline constexpr uint32_t kWaitIoCompletion =
    192;  // WAIT_IO_COMPLETION: the pending read completed
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFF;  // WAIT_FAILED: the read ended in an error
// The time to pass to WaitForRead to wait until the read completes or the wait is interrupted.
inline constexpr uint32_t kWaitForever = 0xFFFFFFFF;  // INFINITE

// One HID device checked out of the controller (TJvHidDevice's role).
// The read channel and the write channel are separate, so a pending read never holds up a write.
// Reads are used from the reader thread only; everything else from the main thread.
class HidDevice {
 public:
  virtual ~HidDevice() = default;

  virtual uint16_t VendorID() const = 0;
  virtual uint16_t ProductID() const = 0;
  virtual HidCaps GetCaps() = 0;

  // Read channel. ReadFileEx starts one read of up to `length` bytes into `buffer` (report ID
  // first) and returns false when the read cannot be started. WaitForRead waits up to
  // `milliseconds` and returns kWaitIoCompletion as soon as the read has completed.
  virtual bool ReadFileEx(uint8_t* buffer, uint32_t length) = 0;
  virtual uint32_t WaitForRead(uint32_t milliseconds) = 0;
  // Ends the WaitForRead under way, or else the next one, at once with kWaitTimeout. Any thread
  // may call it: it lets the reader sleep until a report comes instead of waking now and then to
  // look for a stop request.
  virtual void InterruptWait() = 0;
  virtual uint32_t GetOverlappedReadResult() = 0;  // byte count of the completed read, or 0
  virtual void CancelIO() = 0;
  // Opens the read channel anew, dropping every report that arrived while nobody read, so a new
  // link starts from what the device sends next. Called with no read pending. Says why the
  // channel cannot be opened (the call, the node and the system's code), if it cannot.
  virtual std::optional<SystemError> ReopenReadChannel() = 0;

  // Write channel: whole output reports, report ID first. A device that is gone fails quietly.
  virtual bool OpenFile() = 0;
  virtual bool WriteFile(const uint8_t* buffer, uint32_t length) = 0;
  virtual void CloseFile() = 0;

  // While suppressed, the operating system's own driver of this device types no keys of its own
  // (the link types them). Returns a sentence for the user when that was refused, else empty.
  virtual std::string SuppressDriverKeys(bool suppress) = 0;
  // `handler` runs on the main thread when the suppression had to be lifted for a while (a key
  // was down as it began) and taking it up again was refused: the driver types too until a later
  // try succeeds. It gets a sentence for the user, once for each such refusal; none: nobody is
  // told.
  virtual void SetDriverKeysRefusedHandler(std::function<void(const std::string&)> handler) = 0;

  // Why the last read failed: the call, the node and the system's code, e.g. read on
  // /dev/hidraw3 with ENODEV; none while no read has failed. Any thread may ask.
  virtual std::optional<SystemError> LastReadError() const = 0;

  // The backend's name for the device (e.g. /dev/hidraw3), for messages.
  virtual std::string Path() const = 0;
  // The battery level in percent as the operating system reports it, when it does. It may ask the
  // device and block for a while: call it off the main thread.
  virtual std::optional<int> BatteryPercent() = 0;
};

// Facts about a plugged-in device known without opening it.
struct HidDeviceInfo {
  uint16_t VendorID = 0;
  uint16_t ProductID = 0;
  std::string Path;  // the backend's name for it, e.g. /dev/hidraw3
  // The HID device's unique id (udev's HID_UNIQ); for a Bluetooth device the kernel writes the
  // device's address there, in lower case. Empty when the device has none.
  std::string UniqueID;
};

// The HID layer (TJvHidDeviceController's role). Used from the main thread only.
class HidController {
 public:
  virtual ~HidController() = default;

  // Calls `callback` for every plugged-in HID device in the layer's order, with its index,
  // until the callback returns false.
  virtual void Enumerate(const std::function<bool(const HidDeviceInfo&, int)>& callback) = 0;
  // The device at `index` of the last enumeration, or null when it cannot be checked out.
  virtual std::unique_ptr<HidDevice> CheckOutByIndex(int index) = 0;
  // `handler` runs on the main thread's event loop once soon after it is set and again whenever
  // a HID device appears or goes (not when one merely changes).
  virtual void SetDeviceChangeHandler(std::function<void()> handler) = 0;
  // `handler` runs on the main thread's event loop when an input device (keyboard, a driver's
  // key device) appears; no refresh of the list is needed for it.
  virtual void SetInputDeviceAddedHandler(std::function<void()> handler) = 0;
};

std::unique_ptr<HidController> CreateSystemHidController();
