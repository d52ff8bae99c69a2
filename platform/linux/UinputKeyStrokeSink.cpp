#include "platform/linux/UinputKeyStrokeSink.h"

#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/SystemError.h"
#include "platform/linux/KeyboardLayout.h"
#include "platform/linux/LinuxKeys.h"

namespace {
constexpr int kKeyUp = 0;
constexpr int kKeyDown = 1;
constexpr int kKeyRepeat = 2;
constexpr int kShiftKey = KEY_RIGHTSHIFT;  // see AddedShift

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
    libevdev_enable_event_code(device.get(), EV_KEY, keys[virtualKey].evdevKey, nullptr);
  libevdev_enable_event_code(device.get(), EV_KEY, kShiftKey, nullptr);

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
  std::vector<uint8_t> characterKeys;
  std::vector<uint32_t> characters;
  for (uint8_t virtualKey : TypedVirtualKeys()) {
    keys[virtualKey] = {EvdevKeyForVirtualKey(virtualKey), false};
    if (!TypesCharacter(virtualKey)) continue;
    characterKeys.push_back(virtualKey);
    characters.push_back(static_cast<uint32_t>(KeysymForVirtualKey(virtualKey)));
  }
  const std::vector<KeyOnLayout> inLayout = KeysForCharacters(SystemKeyboardLayout(), characters);
  for (size_t i = 0; i < characterKeys.size(); ++i)
    if (inLayout[i].evdevKey >= 0) keys[characterKeys[i]] = inLayout[i];
  return keys;
}

UinputKeyStrokeSink::~UinputKeyStrokeSink() {
  ReleaseHeldKeys();
}

void UinputKeyStrokeSink::Emit(uint8_t virtualKey, KeyAction action) {
  const KeyOnLayout key = evdevKeys_[virtualKey];
  if (key.evdevKey < 0) return;
  if (action == KeyAction::Press && key.shift && !AnyShiftDown() && addedShift_.Press(virtualKey))
    Write(kShiftKey, kKeyDown);
  Write(key.evdevKey, EvdevValue(action));
  if (action == KeyAction::Release && addedShift_.Release(virtualKey)) Write(kShiftKey, kKeyUp);
}

void UinputKeyStrokeSink::Write(int evdevKey, int value) {
  libevdev_uinput_write_event(uinput_.get(), EV_KEY, evdevKey, value);
  libevdev_uinput_write_event(uinput_.get(), EV_SYN, SYN_REPORT, 0);
}
