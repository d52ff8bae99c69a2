#pragma once
// The key-stroke seam: puts key-downs and key-ups, named by Windows virtual-key codes, into the
// desktop's keyboard input, where the focused application receives them.
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

enum class KeyDirection : uint8_t { Down, Up };

class KeyStrokeSink {
 public:
  virtual ~KeyStrokeSink() = default;
  virtual void SendStroke(uint8_t virtualKey, KeyDirection direction) = 0;
  // Lifts every key that this sink pressed and has not released, so none stays down.
  virtual void ReleaseHeldKeys() = 0;
};

// Remembers which keys a backend holds down, so it can lift them when the link stops or the
// backend goes away.
class HeldKeys {
 public:
  bool IsDown(uint8_t virtualKey) const { return down_.test(virtualKey); }
  void Record(uint8_t virtualKey, KeyDirection direction) {
    down_.set(virtualKey, direction == KeyDirection::Down);
  }
  template <typename Fn>
  void ForEachDown(Fn&& fn) const {
    for (unsigned vk = 0; vk < down_.size(); ++vk)
      if (down_.test(vk)) fn(static_cast<uint8_t>(vk));
  }

 private:
  std::bitset<256> down_;
};

struct KeyStrokeSinkResult {
  std::unique_ptr<KeyStrokeSink> sink;  // null when no backend could be had
  std::string error;                    // why, in words a user can act on
};

// uinput when /dev/uinput can be opened for writing, else XTest when an X display is reachable.
KeyStrokeSinkResult CreateDesktopKeyStrokeSink();
