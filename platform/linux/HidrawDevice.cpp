#include "platform/linux/HidrawDevice.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/SystemError.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Milliseconds left until `deadline` as poll() takes them; -1 waits for ever.
int PollTimeout(std::optional<SteadyClock::time_point> deadline) {
  if (!deadline) return -1;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - SteadyClock::now());
  return static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
}

std::optional<SteadyClock::time_point> DeadlineAfter(uint32_t milliseconds) {
  if (milliseconds == kWaitForever) return std::nullopt;
  return SteadyClock::now() + std::chrono::milliseconds(milliseconds);
}

bool DeadlinePassed(std::optional<SteadyClock::time_point> deadline) {
  return deadline && SteadyClock::now() >= *deadline;
}

// The identity in the shape of udev's HID_ID, which is what a user sees with udevadm.
std::string FormatHidDevice(const hidraw_devinfo& info) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%04X:%04X", info.bustype & 0xFFFFu,
                static_cast<unsigned>(static_cast<uint16_t>(info.vendor)),
                static_cast<unsigned>(static_cast<uint16_t>(info.product)));
  return text;
}

std::string_view TrimmedLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

// A power_supply's capacity: a whole percent, 0 to 100, as the sysfs attribute prints it.
std::optional<int> ParsePercent(std::string_view text) {
  text = TrimmedLine(text);
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 0 || value > 100) return std::nullopt;
  return value;
}

}  // namespace

bool SameHidDevice(const hidraw_devinfo& info, const HidrawNode& node) {
  // The kernel keeps both ids as unsigned 16-bit numbers; the struct declares them signed.
  if (static_cast<uint16_t>(info.vendor) != node.VendorID) return false;
  if (static_cast<uint16_t>(info.product) != node.ProductID) return false;
  return !node.Bus || info.bustype == *node.Bus;
}

std::optional<int> ReadBatteryPercent(const std::string& hidSyspath) {
  if (hidSyspath.empty()) return std::nullopt;  // no hid device: "/power_supply" is no place
  // A power_supply registered with the hid device as its parent sits in this directory.
  std::error_code error;
  std::vector<std::filesystem::path> supplies;
  std::filesystem::directory_iterator entry(hidSyspath + "/power_supply", error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    supplies.push_back(entry->path());
  }
  std::sort(supplies.begin(), supplies.end());
  for (const std::filesystem::path& supply : supplies) {
    if (TrimmedLine(ReadSysfsText(supply / "type")) != "Battery") continue;
    if (const auto percent = ParsePercent(ReadSysfsText(supply / "capacity"))) return percent;
  }
  return std::nullopt;
}

HidrawDevice::HidrawDevice(HidrawNode node)
    : node_(std::move(node)), interrupt_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

HidrawDevice::~HidrawDevice() {
  driverKeys_.Release();
  CloseFile();
  CloseIfOpen(readFd_);
}

HidCaps HidrawDevice::GetCaps() {
  HidCaps caps;
  caps.InputReportByteLength = node_.Lengths.InputReportByteLength;
  caps.OutputReportByteLength = node_.Lengths.OutputReportByteLength;
  return caps;
}

// ---- Read channel ----

bool HidrawDevice::ReadFileEx(uint8_t* buffer, uint32_t length) {
  std::lock_guard lock(readMutex_);
  if (buffer == nullptr || length == 0 || readFailed_) return false;
  if (OpenReadChannelLocked()) return false;
  readBuffer_ = buffer;
  readLength_ = length;
  readCount_ = 0;
  readPending_ = true;
  ++readGeneration_;
  return true;
}

std::optional<SystemError> HidrawDevice::OpenReadChannelLocked() {
  if (readFd_ >= 0) return std::nullopt;
  return OpenChecked(O_RDONLY | O_NONBLOCK | O_CLOEXEC, readFd_);
}

// Opens the node into `fd` only when it still serves our device; else says why not.
// Our device is gone from a node that now serves another: to the user, as good as unplugged.
std::optional<SystemError> HidrawDevice::OpenChecked(int flags, int& fd) {
  if (nodeTaken_)
    return SystemError{"open", node_.Devnode, ENODEV, {}, "the node now belongs to another device"};
  const int opened = OpenRetrying(node_.Devnode, flags);
  if (opened < 0) return ErrnoError("open", node_.Devnode, errno);
  std::optional<SystemError> mismatch = CheckIdentity(opened);
  if (mismatch) {
    ::close(opened);
    return mismatch;
  }
  fd = opened;
  return std::nullopt;
}

std::optional<SystemError> HidrawDevice::CheckIdentity(int fd) {
  struct stat status = {};
  if (::fstat(fd, &status) != 0) return ErrnoError("fstat", node_.Devnode, errno);
  // Only a device node can be handed to another device; a FIFO or a plain file in its place
  // (what the backend's tests put there) has no HID identity to ask for.
  if (!S_ISCHR(status.st_mode)) return std::nullopt;
  hidraw_devinfo info{};
  if (::ioctl(fd, HIDIOCGRAWINFO, &info) != 0)
    return ErrnoError("HIDIOCGRAWINFO", node_.Devnode, errno);
  if (SameHidDevice(info, node_)) return std::nullopt;
  nodeTaken_ = true;
  return SystemError{"HIDIOCGRAWINFO",
                     node_.Devnode,
                     ENODEV,
                     {},
                     "the node now belongs to another device (" + FormatHidDevice(info) + ")"};
}

uint32_t HidrawDevice::WaitForRead(uint32_t milliseconds) {
  int fd;
  uint64_t generation;
  {
    std::lock_guard lock(readMutex_);
    if (readFailed_) return kWaitFailed;
    fd = readFd_;
    generation = readGeneration_;
    if (!readPending_) fd = -1;
  }
  // Without the interrupt (eventfd refused) a wait must still end now and then, or a stop
  // request would never be seen.
  if (interrupt_.Get() < 0) milliseconds = std::min(milliseconds, kWaitSliceWithoutInterruptMs);
  const auto deadline = DeadlineAfter(milliseconds);
  for (;;) {
    // With no read pending only the interrupt is watched: an alertable sleep with nothing queued.
    pollfd entries[2] = {{interrupt_.Get(), POLLIN, 0}, {fd, POLLIN, 0}};
    const int ready = ::poll(entries, fd >= 0 ? 2 : 1, PollTimeout(deadline));
    if (ready < 0 && errno != EINTR) return fd >= 0 ? FailRead("poll", errno) : kWaitTimeout;
    if (ready > 0 && entries[0].revents) {
      TakeInterrupt();
      return kWaitTimeout;
    }
    if (ready > 0 && (entries[1].revents & POLLIN)) {
      int error = 0;
      switch (ReadPendingReport(generation, error)) {
        case ReadOutcome::Completed:
          return kWaitIoCompletion;
        case ReadOutcome::Failed:
          return FailRead("read", error);
        case ReadOutcome::Cancelled:
          return kWaitTimeout;
        case ReadOutcome::NotReadyYet:
          break;  // woken without a whole report; wait for the rest of the time
      }
    } else if (ready > 0) {
      return FailRead("poll", ENODEV);  // POLLHUP/POLLERR/POLLNVAL: the device went away
    }
    if (DeadlinePassed(deadline)) return kWaitTimeout;
  }
}

void HidrawDevice::InterruptWait() {
  const uint64_t one = 1;
  // A full counter (EAGAIN) already holds an interrupt, which is all that is needed.
  [[maybe_unused]] const ssize_t written = ::write(interrupt_.Get(), &one, sizeof one);
}

void HidrawDevice::TakeInterrupt() {
  uint64_t count;
  [[maybe_unused]] const ssize_t got = ::read(interrupt_.Get(), &count, sizeof count);
}

HidrawDevice::ReadOutcome HidrawDevice::ReadPendingReport(uint64_t generation, int& error) {
  std::lock_guard lock(readMutex_);
  if (!readPending_ || generation != readGeneration_) return ReadOutcome::Cancelled;
  // Windows puts a report ID byte of 0 in front of reports of devices that number none; Linux
  // leaves it out, so it is added here to keep the seam's layout the same.
  const uint32_t idByte = node_.Lengths.UsesReportIds ? 0 : 1;
  const ssize_t got = ::read(readFd_, readBuffer_ + idByte, readLength_ - idByte);
  if (got < 0) {
    error = errno;
    return (error == EAGAIN || error == EINTR) ? ReadOutcome::NotReadyYet : ReadOutcome::Failed;
  }
  if (idByte) readBuffer_[0] = 0;
  readCount_ = static_cast<uint32_t>(got) + idByte;
  readPending_ = false;
  return ReadOutcome::Completed;
}

uint32_t HidrawDevice::FailRead(const char* call, int error) {
  std::lock_guard lock(readMutex_);
  readFailed_ = true;
  lastReadError_ = ErrnoError(call, node_.Devnode, error);
  readPending_ = false;
  readCount_ = 0;
  CloseIfOpen(readFd_);
  return kWaitFailed;
}

std::optional<SystemError> HidrawDevice::ReopenReadChannel() {
  // The kernel queues reports per open descriptor, so a fresh one starts empty.
  std::lock_guard lock(readMutex_);
  CloseIfOpen(readFd_);
  // A read that failed means this connection of the device is over. Whatever opens at the node
  // now is another device, or the same one back with a new hid device (and new key nodes to
  // hold): the controller hands out a new object for it when it announces the change.
  if (readFailed_) return lastReadError_;
  return OpenReadChannelLocked();
}

std::optional<SystemError> HidrawDevice::LastReadError() const {
  std::lock_guard lock(readMutex_);
  return lastReadError_;
}

uint32_t HidrawDevice::GetOverlappedReadResult() {
  std::lock_guard lock(readMutex_);
  return readCount_;
}

void HidrawDevice::CancelIO() {
  std::lock_guard lock(readMutex_);
  readPending_ = false;
  readBuffer_ = nullptr;
  readLength_ = 0;
  ++readGeneration_;
}

// ---- Write channel ----

bool HidrawDevice::OpenFile() {
  if (writeFd_ >= 0) return true;
  return !OpenChecked(O_WRONLY | O_CLOEXEC, writeFd_);
}

bool HidrawDevice::WriteFile(const uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr || length == 0 || !OpenFile()) return false;
  ssize_t written;
  do {
    written = ::write(writeFd_, buffer, length);
  } while (written < 0 && errno == EINTR);
  return written == static_cast<ssize_t>(length);
}

void HidrawDevice::CloseFile() {
  CloseIfOpen(writeFd_);
}

std::optional<int> HidrawDevice::BatteryPercent() {
  return ReadBatteryPercent(node_.HidSyspath);
}

// ---- Keys typed by the system driver ----

std::string HidrawDevice::SuppressDriverKeys(bool suppress) {
  if (!suppress) {
    driverKeys_.Release();
    return {};
  }
  return driverKeys_.GrabKeysOf(node_.HidSyspath);
}
