#pragma once
#include <memory>
#include <string>

#include "platform/KeyStrokes.h"

struct libevdev;
struct libevdev_uinput;

// Types through a virtual keyboard made with uinput: works under X11, Wayland and on the console.
// The kernel lifts the keys of a uinput device when it is destroyed; the destructor also lifts
// them itself first, so every application sees the key-ups.
class UinputKeyStrokeSink final : public KeyStrokeSink {
 public:
  static constexpr const char* kDeviceName = "WiiTarvo_QZ virtual keyboard";

  // Null with `error` set when the device cannot be made.
  static std::unique_ptr<UinputKeyStrokeSink> Open(const std::string& uinputPath,
                                                   std::string& error);
  ~UinputKeyStrokeSink() override;

  void SendStroke(uint8_t virtualKey, KeyDirection direction) override;
  void ReleaseHeldKeys() override;

 private:
  UinputKeyStrokeSink(int fd, libevdev* device, libevdev_uinput* uinput);
  void Emit(int evdevKey, int value);

  int fd_;
  libevdev* device_;
  libevdev_uinput* uinput_;
  HeldKeys held_;
};
