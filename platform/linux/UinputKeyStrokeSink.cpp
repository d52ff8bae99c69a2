#include "platform/linux/UinputKeyStrokeSink.h"

#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/LinuxKeys.h"

namespace {
constexpr int kKeyUp = 0;
constexpr int kKeyDown = 1;
// A key-down of a key that is already down must go out as an auto-repeat: the input core drops
// a second plain key-down, and the focused application should see the held key repeat.
constexpr int kKeyRepeat = 2;

std::string CallError(const char* call, const std::string& path, int err) {
  return std::string(call) + "(\"" + path + "\"): " + std::strerror(err);
}
}  // namespace

std::unique_ptr<UinputKeyStrokeSink> UinputKeyStrokeSink::Open(const std::string& uinputPath,
                                                               std::string& error) {
  const int fd = ::open(uinputPath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    error = CallError("open", uinputPath, errno);
    return nullptr;
  }
  libevdev* device = libevdev_new();
  libevdev_set_name(device, kDeviceName);
  libevdev_enable_event_type(device, EV_KEY);
  for (uint8_t virtualKey : TypedVirtualKeys())
    libevdev_enable_event_code(device, EV_KEY, EvdevKeyForVirtualKey(virtualKey), nullptr);

  libevdev_uinput* uinput = nullptr;
  const int rc = libevdev_uinput_create_from_device(device, fd, &uinput);
  if (rc < 0) {
    error = CallError("libevdev_uinput_create_from_device", uinputPath, -rc);
    libevdev_free(device);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<UinputKeyStrokeSink>(new UinputKeyStrokeSink(fd, device, uinput));
}

UinputKeyStrokeSink::UinputKeyStrokeSink(int fd, libevdev* device, libevdev_uinput* uinput)
    : fd_(fd), device_(device), uinput_(uinput) {}

UinputKeyStrokeSink::~UinputKeyStrokeSink() {
  ReleaseHeldKeys();
  libevdev_uinput_destroy(uinput_);
  libevdev_free(device_);
  ::close(fd_);
}

void UinputKeyStrokeSink::SendStroke(uint8_t virtualKey, KeyDirection direction) {
  const int evdevKey = EvdevKeyForVirtualKey(virtualKey);
  if (evdevKey < 0) return;
  int value = kKeyUp;
  if (direction == KeyDirection::Down) value = held_.IsDown(virtualKey) ? kKeyRepeat : kKeyDown;
  Emit(evdevKey, value);
  held_.Record(virtualKey, direction);
}

void UinputKeyStrokeSink::ReleaseHeldKeys() {
  held_.ForEachDown([this](uint8_t virtualKey) { SendStroke(virtualKey, KeyDirection::Up); });
}

void UinputKeyStrokeSink::Emit(int evdevKey, int value) {
  libevdev_uinput_write_event(uinput_, EV_KEY, evdevKey, value);
  libevdev_uinput_write_event(uinput_, EV_SYN, SYN_REPORT, 0);
}
