#pragma once
// The key-stroke seam: puts key-downs and key-ups, named by Windows virtual-key codes, into the
// desktop's keyboard input, where the focused application receives them.
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

enum class KeyDirection : uint8_t { Down, Up };

// What one stroke does to a key, as the backend must tell the desktop: a key-down of a key that is
// already down is a repeat (the input core drops a second plain key-down).
enum class KeyAction : uint8_t { Press, Repeat, Release };

// Keeps the one record of which keys are down, so that every backend lifts the same keys when the
// link stops or the backend goes away. Backends only emit.
class KeyStrokeSink {
 public:
  KeyStrokeSink() = default;
  KeyStrokeSink(const KeyStrokeSink&) = delete;
  KeyStrokeSink& operator=(const KeyStrokeSink&) = delete;
  virtual ~KeyStrokeSink() = default;

  void SendStroke(uint8_t virtualKey, KeyDirection direction);
  // Lifts every key that this sink pressed and has not released, so none stays down.
  void ReleaseHeldKeys();
  bool IsDown(uint8_t virtualKey) const { return down_.test(virtualKey); }
  bool AnyDown() const { return down_.any(); }
  // Whether SHIFT, either SHIFT or the left or right one, is down in this record.
  bool AnyShiftDown() const;

 protected:
  // Puts one stroke out. Backends whose handles go away in their destructor call
  // ReleaseHeldKeys() there first, while Emit still works.
  virtual void Emit(uint8_t virtualKey, KeyAction action) = 0;

 private:
  std::bitset<256> down_;
};

// The SHIFT a backend adds for keys that need it on the user's layout (OEM_PLUS is SHIFT and = on
// a US keyboard): down before the first such key goes down, held while any of them is held (so the
// desktop's own key repeat types '+', not '='), up after the last of them goes up. Keys pressed
// while it is held are shifted too. Backends press it on a key of its own (the right SHIFT), apart
// from the user's SHIFT, and add none while the user's SHIFT is down.
class AddedShift {
 public:
  // Whether the SHIFT must go down before `virtualKey` goes down.
  bool Press(uint8_t virtualKey) {
    const bool first = keys_.none();
    keys_.set(virtualKey);
    return first;
  }
  // Whether the SHIFT must go up after `virtualKey` went up; false for a key it was not added for.
  bool Release(uint8_t virtualKey) {
    if (!keys_.test(virtualKey)) return false;
    keys_.reset(virtualKey);
    return keys_.none();
  }

 private:
  std::bitset<256> keys_;
};

struct KeyStrokeSinkResult {
  std::unique_ptr<KeyStrokeSink> sink;  // null when no backend could be had
  std::string error;                    // why, in words a user can act on
};

// uinput when /dev/uinput can be opened for writing, else XTest when an X display is reachable.
KeyStrokeSinkResult CreateDesktopKeyStrokeSink();
