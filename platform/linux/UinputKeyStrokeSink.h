#pragma once
#include <array>
#include <memory>
#include <string>

#include "platform/KeyStrokes.h"
#include "platform/SystemError.h"
#include "platform/linux/KeyboardLayout.h"
#include "platform/linux/UniqueFd.h"

struct libevdev;
struct libevdev_uinput;

// Types through a virtual keyboard made with uinput: works under X11, Wayland and on the console.
// The kernel lifts the keys of a uinput device when it is destroyed; the destructor also lifts
// them itself first, so every application sees the key-ups.
class UinputKeyStrokeSink final : public KeyStrokeSink {
 public:
  static constexpr const char* kDeviceName = "WiiTarvo_QZ virtual keyboard";
  static constexpr int kDeviceVersion = 1;

  // The sink, or why the device cannot be made.
  static OrError<std::unique_ptr<UinputKeyStrokeSink>> Open(const std::string& uinputPath);
  ~UinputKeyStrokeSink() override;

 protected:
  void Emit(uint8_t virtualKey, KeyAction action) override;

 private:
  struct DeviceFreer {
    void operator()(libevdev* device) const;
  };
  struct UinputDestroyer {
    void operator()(libevdev_uinput* uinput) const;
  };
  using UniqueDevice = std::unique_ptr<libevdev, DeviceFreer>;
  using UniqueUinput = std::unique_ptr<libevdev_uinput, UinputDestroyer>;

  // The evdev key of each virtual key, -1 for none: keys that type a character go out on the key
  // that types it in the system's layout, with SHIFT where that layout needs it.
  using EvdevKeys = std::array<KeyOnLayout, 256>;
  static EvdevKeys KeysForSystemLayout();

  UinputKeyStrokeSink(UniqueFd fd, UniqueDevice device, UniqueUinput uinput, EvdevKeys keys);
  void Write(int evdevKey, int value);  // one key event and its SYN

  // Released in the reverse order: the uinput device, then its description, then the node.
  UniqueFd fd_;
  UniqueDevice device_;
  UniqueUinput uinput_;
  EvdevKeys evdevKeys_;
  AddedShift addedShift_;
};
