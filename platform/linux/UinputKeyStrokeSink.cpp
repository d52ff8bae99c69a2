#include "platform/linux/UinputKeyStrokeSink.h"

#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/SystemError.h"
#include "platform/linux/KeyboardLayout.h"
#include "platform/linux/LinuxKeys.h"

namespace {
constexpr int kKeyUp = 0;
constexpr int kKeyDown = 1;
constexpr int kKeyRepeat = 2;

bool IsLetter(uint8_t virtualKey) {
  return virtualKey >= 'A' && virtualKey <= 'Z';  // the virtual keys of letters are their capitals
}

int EvdevValue(KeyAction action) {
  switch (action) {
    case KeyAction::Press:
      return kKeyDown;
    case KeyAction::Repeat:
      return kKeyRepeat;
    case KeyAction::Release:
      break;
  }
  return kKeyUp;
}
}  // namespace

void UinputKeyStrokeSink::DeviceFreer::operator()(libevdev* device) const {
  libevdev_free(device);
}
void UinputKeyStrokeSink::UinputDestroyer::operator()(libevdev_uinput* uinput) const {
  libevdev_uinput_destroy(uinput);
}

OrError<std::unique_ptr<UinputKeyStrokeSink>> UinputKeyStrokeSink::Open(
    const std::string& uinputPath) {
  UniqueFd fd(::open(uinputPath.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.Get() < 0) return {nullptr, ErrnoError("open", uinputPath, errno)};
  const EvdevKeys keys = KeysForSystemLayout();
  UniqueDevice device(libevdev_new());
  libevdev_set_name(device.get(), kDeviceName);
  // A bus of its own and no vendor: udev rules and libinput can tell the keyboard apart, and no
  // real keyboard's quirks are applied to it.
  libevdev_set_id_bustype(device.get(), BUS_VIRTUAL);
  libevdev_set_id_version(device.get(), kDeviceVersion);
  libevdev_enable_event_type(device.get(), EV_KEY);
  for (uint8_t virtualKey : TypedVirtualKeys())
    libevdev_enable_event_code(device.get(), EV_KEY, keys[virtualKey], nullptr);

  libevdev_uinput* uinput = nullptr;
  const int rc = libevdev_uinput_create_from_device(device.get(), fd.Get(), &uinput);
  if (rc < 0) return {nullptr, ErrnoError("libevdev_uinput_create_from_device", uinputPath, -rc)};
  return {std::unique_ptr<UinputKeyStrokeSink>(new UinputKeyStrokeSink(
              std::move(fd), std::move(device), UniqueUinput(uinput), keys)),
          std::nullopt};
}

UinputKeyStrokeSink::UinputKeyStrokeSink(UniqueFd fd, UniqueDevice device, UniqueUinput uinput,
                                         EvdevKeys keys)
    : fd_(std::move(fd)),
      device_(std::move(device)),
      uinput_(std::move(uinput)),
      evdevKeys_(keys) {}

UinputKeyStrokeSink::EvdevKeys UinputKeyStrokeSink::KeysForSystemLayout() {
  EvdevKeys keys;
  keys.fill(-1);
  const KeyboardLayoutName layout = SystemKeyboardLayout();
  for (uint8_t virtualKey : TypedVirtualKeys()) {
    keys[virtualKey] = EvdevKeyForVirtualKey(virtualKey);
    if (!IsLetter(virtualKey)) continue;
    const int inLayout = EvdevKeyForKeysym(layout, KeysymForVirtualKey(virtualKey));
    if (inLayout >= 0) keys[virtualKey] = inLayout;
  }
  return keys;
}

UinputKeyStrokeSink::~UinputKeyStrokeSink() {
  ReleaseHeldKeys();
}

void UinputKeyStrokeSink::Emit(uint8_t virtualKey, KeyAction action) {
  const int evdevKey = evdevKeys_[virtualKey];
  if (evdevKey < 0) return;
  libevdev_uinput_write_event(uinput_.get(), EV_KEY, evdevKey, EvdevValue(action));
  libevdev_uinput_write_event(uinput_.get(), EV_SYN, SYN_REPORT, 0);
}
