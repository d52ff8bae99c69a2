#pragma once
// A scriptable HID layer: devices with chosen IDs and report lengths, reports queued for the
// reader, and a record of everything written.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Hid.h"

// The state of one fake device, shared by every checked-out handle of it and by the test.
struct FakeDeviceState {
  HidDeviceInfo info;
  HidCaps caps{22, 22};
  bool checkOutFails = false;
  bool readCannotStart = false;
  bool byteCountUnavailable = false;
  std::optional<SystemError> openError;  // what ReopenReadChannel answers; none: it opens
  std::optional<SystemError> readError;  // what LastReadError answers
  std::optional<int> battery;            // what the system reports of the battery

  // What suppressing the driver's keys answers (a refusal for the user); empty: granted.
  std::string driverKeysRefusal;
  // The handler that the link gave; the test calls it as a refused retake of the grab would.
  std::function<void(const std::string&)> driverKeysRefused;

  // Test side: queue a report (report ID first) for the reader; fail the pending read.
  void QueueReport(std::vector<uint8_t> report);
  void FailPendingRead();
  // Runs on the reader thread right after a read completes, before the wait returns.
  std::function<void()> onReadCompleted;

  // Record.
  std::vector<std::vector<uint8_t>> writes;  // whole written buffers, `length` bytes each
  std::vector<std::string> writeCalls;       // "open", "write", "close" in order
  int readsStarted = 0;
  int waits = 0;    // calls of WaitForRead
  int reopens = 0;  // read channels opened anew, one per start of a link
  uint32_t lastReadLength = 0;
  int cancels = 0;
  int suppressed = 0;  // driver keys currently suppressed (1) or not (0)

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<uint8_t>> queued;
  bool failRead = false;
  bool interrupted = false;
};

class FakeHidDevice final : public HidDevice {
 public:
  explicit FakeHidDevice(std::shared_ptr<FakeDeviceState> state) : state_(std::move(state)) {}
  uint16_t VendorID() const override { return state_->info.VendorID; }
  uint16_t ProductID() const override { return state_->info.ProductID; }
  HidCaps GetCaps() override;
  bool ReadFileEx(uint8_t* buffer, uint32_t length) override;
  uint32_t WaitForRead(uint32_t milliseconds) override;
  void InterruptWait() override;
  uint32_t GetOverlappedReadResult() override { return lastCount_; }
  void CancelIO() override;
  std::optional<SystemError> ReopenReadChannel() override;
  bool OpenFile() override;
  bool WriteFile(const uint8_t* buffer, uint32_t length) override;
  void CloseFile() override;
  std::string SuppressDriverKeys(bool suppress) override;
  void SetDriverKeysRefusedHandler(std::function<void(const std::string&)> handler) override;
  std::string Path() const override { return state_->info.Path; }
  std::optional<SystemError> LastReadError() const override;
  std::optional<int> BatteryPercent() override;

 private:
  std::shared_ptr<FakeDeviceState> state_;
  uint8_t* buffer_ = nullptr;
  uint32_t length_ = 0;
  uint32_t lastCount_ = 0;
};

class FakeHidController final : public HidController {
 public:
  // `uniq` is the HID unique id the device reports (HID_UNIQ), empty for none.
  std::shared_ptr<FakeDeviceState> Add(uint16_t vendor, uint16_t product,
                                       const std::string& uniq = {});
  void Remove(const std::shared_ptr<FakeDeviceState>& device);
  // Announces a change of the device set, as the udev monitor does.
  void Change() {
    if (handler_) handler_();
  }

  void Enumerate(const std::function<bool(const HidDeviceInfo&, int)>& callback) override;
  std::unique_ptr<HidDevice> CheckOutByIndex(int index) override;
  void SetDeviceChangeHandler(std::function<void()> handler) override;
  void SetInputDeviceAddedHandler(std::function<void()> handler) override {
    inputAddedHandler_ = std::move(handler);
  }
  // Announces a new input device, as the udev monitor does.
  void InputDeviceAdded() {
    if (inputAddedHandler_) inputAddedHandler_();
  }

 private:
  std::vector<std::shared_ptr<FakeDeviceState>> devices_;
  std::function<void()> handler_;
  std::function<void()> inputAddedHandler_;
};
