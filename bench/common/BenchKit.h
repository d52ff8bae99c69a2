#pragma once
// What the benchmarks share: silent platform services around a counting key sink, a HID layer
// with one remote whose reads complete at once, and a recorded-looking stream of input reports.
// Nothing here grows with the number of reports, so long runs measure the program and not the
// bookkeeping of the benchmark.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/InputReport.h"
#include "platform/Hid.h"
#include "platform/KeyStrokes.h"
#include "platform/Services.h"

namespace benchkit {

// Counts strokes instead of typing them.
class CountingKeyStrokeSink final : public KeyStrokeSink {
 public:
  uint64_t downs = 0;
  uint64_t ups = 0;

 protected:
  void Emit(uint8_t virtualKey, KeyAction action) override;
};

// A remote's input reports, as a hidraw read delivers them: report ID first, then the data.
struct Report {
  std::array<uint8_t, 6> bytes{};
  uint8_t length = 0;
};

// `count` reports that look like a remote in use: runs of 0x31 (buttons and accelerometer)
// broken by 0x30 (buttons only) where the reporting mode flips, the cross key, A, B, Minus and
// Plus held for a while, Home, One and Two tapped now and then, and the remote tilted slowly
// back and forth so the tilt keys are pressed and released. Deterministic.
std::vector<Report> MakeReportStream(size_t count);

// The fake remote: every read completes at once with the next report of the stream, cycling;
// or, with a period, one read per period, as a real remote sends its reports.
struct ReadyDeviceShared {
  std::chrono::microseconds period{0};  // set before the reader starts
  std::atomic<uint64_t> readsStarted{0};
  std::atomic<uint64_t> writes{0};
};

class ReadyHidDevice final : public HidDevice {
 public:
  ReadyHidDevice(const std::vector<Report>* stream, ReadyDeviceShared* counters)
      : stream_(stream), counters_(counters) {}
  uint16_t VendorID() const override { return 0x057E; }
  uint16_t ProductID() const override { return 0x0306; }
  HidCaps GetCaps() override { return {22, 22}; }
  bool ReadFileEx(uint8_t* buffer, uint32_t length) override;
  uint32_t WaitForRead(uint32_t milliseconds) override;
  void InterruptWait() override {}  // no wait here lasts longer than one report's period
  uint32_t GetOverlappedReadResult() override { return lastCount_; }
  void CancelIO() override {}
  std::optional<SystemError> ReopenReadChannel() override { return std::nullopt; }
  bool OpenFile() override { return true; }
  bool WriteFile(const uint8_t*, uint32_t) override {
    counters_->writes.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  void CloseFile() override {}
  std::string SuppressDriverKeys(bool) override { return {}; }
  void SetDriverKeysRefusedHandler(std::function<void(const std::string&)>) override {}
  std::string Path() const override { return "/dev/hidraw-bench"; }
  std::optional<SystemError> LastReadError() const override { return std::nullopt; }
  std::optional<int> BatteryPercent() override { return std::nullopt; }

 private:
  const std::vector<Report>* stream_;
  ReadyDeviceShared* counters_;
  size_t next_ = 0;
  uint32_t lastCount_ = 0;
  std::chrono::steady_clock::time_point due_{};
};

// One remote plugged in; announces it once from the event loop, as the udev layer does.
class OneRemoteController final : public HidController {
 public:
  OneRemoteController(const std::vector<Report>* stream, ReadyDeviceShared* counters)
      : stream_(stream), counters_(counters) {}
  void Enumerate(const std::function<bool(const HidDeviceInfo&, int)>& callback) override;
  std::unique_ptr<HidDevice> CheckOutByIndex(int index) override;
  void SetDeviceChangeHandler(std::function<void()> handler) override;
  void SetInputDeviceAddedHandler(std::function<void()>) override {}

 private:
  const std::vector<Report>* stream_;
  ReadyDeviceShared* counters_;
};

// Services that type into `sink`, launch and pause nothing, show no messages, and keep the
// settings file in a throwaway folder. `hid` may be null.
PlatformServices MakeSilentServices(std::function<KeyStrokeSinkResult()> createSink,
                                    std::unique_ptr<HidController> hid);

// Qt on the offscreen platform unless the caller chose one.
void UseOffscreenQtUnlessSet();

// CPU time of the whole process (all threads), in seconds.
double ProcessCpuSeconds();

// Resident memory of this process, in kB.
long ResidentKilobytes();

// Share of one core that this process uses while its event loop idles for `milliseconds`.
double IdleCpuShare(int milliseconds);

}  // namespace benchkit
