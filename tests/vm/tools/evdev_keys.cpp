// evdev_keys: reads key events back from an input device, for the VM test bed.
//
//   evdev_keys [--name NAME] [--timeout MS] [--seconds S] [--count N] [--ready FILE]
//       Waits up to --timeout for the input device called NAME (default: the
//       program's uinput keyboard), then prints every EV_KEY event as
//         key <monotonic ms> <KEY_NAME> <value>
//       until --seconds pass or --count key events were seen. Exit 1 when --count
//       was given and not reached, 2 when the device never appeared. --ready FILE is
//       created once the device is open, so a script can start the input only then.
//       If the device goes away the line "gone <ms>" is printed and reading stops.
//   evdev_keys --list
//       Prints "<event node> <device name>" for every input device.
//   evdev_keys --check-all-up [--name NAME]
//       Prints "down <KEY_NAME>" for each key the kernel holds down (EVIOCGKEY);
//       exit 1 if any, 0 if all are up.
//   evdev_keys --emit KEY[,KEY...] --name NAME [--after FILE | --delay MS] [--hold MS]
//       Creates a uinput keyboard called NAME with those keys, waits until FILE exists
//       (or MS passed), presses and releases each key in turn (a key written KEY_X+
//       is pressed and left down), keeps the device for --hold ms so readers can
//       drain it, then removes it.

#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ToolCommon.h"

namespace {

constexpr const char* kDefaultName = "WiiTarvo_QZ virtual keyboard";

void sleepMs(long long ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
  while (nanosleep(&ts, &ts) < 0 && errno == EINTR) {
  }
}

[[noreturn]] void usageError(const std::string& message) {
  std::fprintf(stderr,
               "evdev_keys: %s\n"
               "usage: evdev_keys [--name NAME] [--timeout MS] [--seconds S] [--count N] "
               "[--ready FILE]\n"
               "       evdev_keys --list\n"
               "       evdev_keys --check-all-up [--name NAME] [--timeout MS]\n"
               "       evdev_keys --emit KEY[,KEY...] --name NAME [--after FILE | --delay MS] "
               "[--hold MS]\n",
               message.c_str());
  std::exit(2);
}

// (event node, device name) for every input device, in event-number order.
std::vector<std::pair<std::string, std::string>> inputDevices() {
  std::vector<std::pair<int, std::string>> found;
  const char* sysInput = "/sys/class/input";
  DIR* dir = opendir(sysInput);
  if (!dir) fail("opendir", sysInput, errno);
  while (dirent* entry = readdir(dir)) {
    int number = 0;
    if (std::sscanf(entry->d_name, "event%d", &number) != 1) continue;
    std::ifstream nameFile(std::string(sysInput) + "/" + entry->d_name + "/device/name");
    std::string name;
    if (!std::getline(nameFile, name)) continue;  // went away between readdir and open
    found.emplace_back(number, name);
  }
  closedir(dir);
  std::sort(found.begin(), found.end());
  std::vector<std::pair<std::string, std::string>> devices;
  for (auto& [number, name] : found)
    devices.emplace_back("/dev/input/event" + std::to_string(number), name);
  return devices;
}

// Opens the first device called `name`, polling until it shows up. sysfs announces
// a device a little before devtmpfs has its node, so a failed open is retried too.
int openByName(const std::string& name, long long timeoutMs, std::string& node) {
  const long long deadline = nowMs() + timeoutMs;
  int lastErr = ENODEV;
  for (;;) {
    for (const auto& [path, devName] : inputDevices()) {
      if (devName != name) continue;
      int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        node = path;
        return fd;
      }
      lastErr = errno;
    }
    if (nowMs() >= deadline) break;
    sleepMs(20);
  }
  std::fprintf(stderr, "evdev_keys: no input device named '%s' within %lld ms (%s)\n", name.c_str(),
               timeoutMs, std::strerror(lastErr));
  std::exit(2);
}

libevdev* wrap(int fd, const std::string& node) {
  libevdev* dev = nullptr;
  int rc = libevdev_new_from_fd(fd, &dev);
  if (rc < 0) fail("libevdev_new_from_fd", node, -rc);
  // Timestamps on the monotonic clock line up with virtual_remote's log.
  rc = libevdev_set_clock_id(dev, CLOCK_MONOTONIC);
  if (rc < 0) fail("libevdev_set_clock_id", node, -rc);
  return dev;
}

const char* keyName(unsigned code) {
  const char* name = libevdev_event_code_get_name(EV_KEY, code);
  return name ? name : "KEY_UNKNOWN";
}

int listDevices() {
  for (const auto& [node, name] : inputDevices())
    std::printf("%s %s\n", node.c_str(), name.c_str());
  return 0;
}

int checkAllUp(const std::string& name, long long timeoutMs) {
  std::string node;
  int fd = openByName(name, timeoutMs, node);
  unsigned char bits[KEY_MAX / 8 + 1] = {};
  if (ioctl(fd, EVIOCGKEY(sizeof bits), bits) < 0) fail("ioctl EVIOCGKEY", node, errno);
  close(fd);
  int down = 0;
  for (unsigned code = 0; code <= KEY_MAX; ++code) {
    if (bits[code / 8] & (1u << (code % 8))) {
      std::printf("down %s\n", keyName(code));
      ++down;
    }
  }
  if (!down) std::printf("all keys up on %s\n", node.c_str());
  return down ? 1 : 0;
}

int readKeys(const std::string& name, long long timeoutMs, double seconds, long count,
             const std::string& readyFile) {
  std::string node;
  int fd = openByName(name, timeoutMs, node);
  libevdev* dev = wrap(fd, node);
  touch(readyFile);

  const long long deadline = nowMs() + static_cast<long long>(seconds * 1000);
  long seen = 0;
  bool gone = false;
  auto print = [&](const input_event& ev) {
    if (ev.type != EV_KEY) return;
    long long ms = static_cast<long long>(ev.input_event_sec) * 1000 + ev.input_event_usec / 1000;
    std::printf("key %lld %s %d\n", ms, keyName(ev.code), ev.value);
    std::fflush(stdout);
    ++seen;
  };

  while (!gone && (count <= 0 || seen < count)) {
    if (!waitReadable(fd, deadline, node)) break;
    int rc;
    for (;;) {
      input_event ev{};
      rc = libevdev_next_event(dev, LIBEVDEV_READ_FLAG_NORMAL, &ev);
      if (rc == LIBEVDEV_READ_STATUS_SYNC) {
        // The kernel buffer overflowed: replay the state changes we missed.
        while (rc == LIBEVDEV_READ_STATUS_SYNC) {
          print(ev);
          rc = libevdev_next_event(dev, LIBEVDEV_READ_FLAG_SYNC, &ev);
        }
        continue;
      }
      if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
        print(ev);
        if (count > 0 && seen >= count) break;
        continue;
      }
      if (rc == -EAGAIN) break;
      if (rc == -ENODEV) {
        std::printf("gone %lld\n", nowMs());
        std::fflush(stdout);
        gone = true;
        break;
      }
      fail("libevdev_next_event", node, -rc);
    }
  }
  libevdev_free(dev);
  close(fd);
  if (count > 0 && seen < count) {
    std::fprintf(stderr, "evdev_keys: saw %ld of %ld key events on %s\n", seen, count,
                 node.c_str());
    return 1;
  }
  return 0;
}

int emitKeys(const std::string& name, const std::string& keyList, const std::string& afterFile,
             long long delayMs, long long holdMs, long long timeoutMs) {
  // A trailing '+' presses the key and leaves it down (for stuck-key checks).
  std::vector<std::pair<unsigned, bool>> codes;
  std::size_t start = 0;
  while (start <= keyList.size()) {
    std::size_t comma = keyList.find(',', start);
    std::string key =
        keyList.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    bool hold = !key.empty() && key.back() == '+';
    if (hold) key.pop_back();
    int code = libevdev_event_code_from_name(EV_KEY, key.c_str());
    if (code < 0) usageError("unknown key name " + key);
    codes.emplace_back(static_cast<unsigned>(code), hold);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }

  libevdev* dev = libevdev_new();
  libevdev_set_name(dev, name.c_str());
  libevdev_set_id_bustype(dev, BUS_VIRTUAL);
  libevdev_enable_event_type(dev, EV_KEY);
  for (const auto& [code, hold] : codes) libevdev_enable_event_code(dev, EV_KEY, code, nullptr);
  libevdev_uinput* uidev = nullptr;
  int rc = libevdev_uinput_create_from_device(dev, LIBEVDEV_UINPUT_OPEN_MANAGED, &uidev);
  if (rc < 0) fail("libevdev_uinput_create_from_device", "/dev/uinput", -rc);
  const char* node = libevdev_uinput_get_devnode(uidev);
  std::printf("uinput %s\n", node ? node : "?");
  std::fflush(stdout);

  if (!afterFile.empty()) {
    const long long deadline = nowMs() + timeoutMs;
    struct stat st = {};
    while (stat(afterFile.c_str(), &st) < 0) {
      if (nowMs() >= deadline) {
        std::fprintf(stderr, "evdev_keys: %s did not appear within %lld ms\n", afterFile.c_str(),
                     timeoutMs);
        libevdev_uinput_destroy(uidev);
        libevdev_free(dev);
        return 1;
      }
      sleepMs(10);
    }
  } else {
    sleepMs(delayMs);
  }

  for (const auto& [code, hold] : codes) {
    for (int value : {1, 0}) {
      if (hold && value == 0) break;
      rc = libevdev_uinput_write_event(uidev, EV_KEY, code, value);
      if (rc == 0) rc = libevdev_uinput_write_event(uidev, EV_SYN, SYN_REPORT, 0);
      if (rc < 0) fail("libevdev_uinput_write_event", node ? node : "/dev/uinput", -rc);
    }
  }
  // evdev drops whatever a reader has not read yet once the device is gone.
  sleepMs(holdMs);
  libevdev_uinput_destroy(uidev);
  libevdev_free(dev);
  return 0;
}

long long parseNumber(const std::string& option, const std::string& text) {
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0)
    usageError(option + " takes a non-negative integer, not '" + text + "'");
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  g_toolName = "evdev_keys";
  g_failExitCode = 3;
  enum { Read, List, CheckAllUp, Emit } mode = Read;
  std::string name;
  std::string readyFile, afterFile, keys;
  long long timeoutMs = 5000, delayMs = 1000, holdMs = 500;
  double seconds = 5;
  long count = 0;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--name") {
      name = value();
    } else if (arg == "--timeout") {
      timeoutMs = parseNumber(arg, value());
    } else if (arg == "--seconds") {
      std::string v = value();
      char* end = nullptr;
      seconds = std::strtod(v.c_str(), &end);
      if (v.empty() || *end != '\0' || seconds < 0)
        usageError("--seconds takes a non-negative number");
    } else if (arg == "--count") {
      count = static_cast<long>(parseNumber(arg, value()));
    } else if (arg == "--ready") {
      readyFile = value();
    } else if (arg == "--list") {
      mode = List;
    } else if (arg == "--check-all-up") {
      mode = CheckAllUp;
    } else if (arg == "--emit") {
      mode = Emit;
      keys = value();
    } else if (arg == "--after") {
      afterFile = value();
    } else if (arg == "--delay") {
      delayMs = parseNumber(arg, value());
    } else if (arg == "--hold") {
      holdMs = parseNumber(arg, value());
    } else {
      usageError("unknown argument " + arg);
    }
  }

  switch (mode) {
    case List:
      return listDevices();
    case CheckAllUp:
      return checkAllUp(name.empty() ? kDefaultName : name, timeoutMs);
    case Emit:
      // Refuse to borrow the program's device name: a test uinput device under that
      // name would be mistaken for the real backend by every other reader.
      if (name.empty()) usageError("--emit needs --name for the device it creates");
      return emitKeys(name, keys, afterFile, delayMs, holdMs, timeoutMs);
    case Read:
      break;
  }
  return readKeys(name.empty() ? kDefaultName : name, timeoutMs, seconds, count, readyFile);
}
