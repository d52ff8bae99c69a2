#pragma once
// Pieces for tests that run inside the test machine against the real kernel: a virtual Wii Remote
// driven through the bed's virtual_remote tool, and evdev devices read back directly.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

struct libevdev;

// A virtual remote made with /dev/uhid by the bed's tool; commands go to its standard input.
class VirtualRemote {
 public:
  explicit VirtualRemote(const std::string& bus = "usb");
  ~VirtualRemote();
  void Command(const std::string& line);  // e.g. "send 30 00 08", "destroy"
  // Output reports the remote received so far, as upper-case hex without spaces ("113000...").
  std::vector<std::string> Outputs() const;
  struct Output {
    int64_t milliseconds;  // CLOCK_MONOTONIC
    std::string hex;
  };
  std::vector<Output> TimedOutputs() const;

 private:
  FILE* input_;
  std::string log_;
};

struct KeyEvent {
  int code;
  int value;             // 1 down, 0 up, 2 auto-repeat
  int64_t microseconds;  // CLOCK_MONOTONIC
};

// One input device, opened by name, read without grabbing it.
class EvdevReader {
 public:
  // Waits up to `timeoutMs` for a device of that name; throws when none appears.
  explicit EvdevReader(const std::string& name, int timeoutMs = 10000);
  ~EvdevReader();
  // Reads what the kernel has queued; call often, since its queue for a reader is small and an
  // overflow loses events.
  void Poll();
  // Key events that arrived since the last Take().
  std::vector<KeyEvent> Take();
  // Keys the kernel holds down on this device now.
  std::vector<int> KeysDown();
  // The device's identity as the kernel reports it (EVIOCGID).
  struct Identity {
    int bus, vendor, product, version;
  };
  Identity Id() const;
  // Its descriptor, for a test that grabs the device as another program would.
  int Fd() const { return fd_; }

 private:
  int fd_;
  libevdev* device_;
  std::vector<KeyEvent> received_;
  bool overflowed_ = false;
};

// A key event without its time, for comparing sequences.
struct Key {
  int code;
  int value;
  bool operator==(const Key&) const = default;
};
void PrintTo(const Key& key, std::ostream* os);  // "KEY_UP=1"
std::vector<Key> Keys(const std::vector<KeyEvent>& events);

std::string EnvOr(const char* name, const std::string& fallback);
int64_t MonotonicMicroseconds();

// Holds A on a remote of the bed (anything with Command(): VirtualRemote, BedDevice) until
// `keyboard` shows a key, since its reader may not read yet; then lets go and returns every key
// event that the keyboard gave.
template <typename Remote>
std::vector<Key> HoldAUntilTypedAndLetGo(Remote& remote, EvdevReader& keyboard) {
  std::vector<Key> keys;
  for (int i = 0; i < 20 && keys.empty(); ++i) {
    remote.Command("send 30 00 08");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    keys = Keys(keyboard.Take());
  }
  remote.Command("send 30 00 00");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (const Key& key : Keys(keyboard.Take())) keys.push_back(key);
  return keys;
}
