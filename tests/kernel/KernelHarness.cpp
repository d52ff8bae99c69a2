#include "KernelHarness.h"

#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

int64_t MonotonicMicroseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

namespace {
int g_remoteCount = 0;
}

VirtualRemote::VirtualRemote(const std::string& bus) {
  log_ = EnvOr("SCRATCH", "/tmp") + "/remote-" + std::to_string(getpid()) + "-" +
         std::to_string(++g_remoteCount) + ".log";
  const std::string command =
      EnvOr("TOOLS", ".") + "/virtual_remote --bus " + bus + " --log " + log_;
  input_ = ::popen(command.c_str(), "w");
  if (!input_) throw std::runtime_error("cannot start " + command);
}

VirtualRemote::~VirtualRemote() {
  Command("destroy");
  ::pclose(input_);
}

void VirtualRemote::Command(const std::string& line) {
  std::fputs((line + "\n").c_str(), input_);
  std::fflush(input_);
}

std::vector<VirtualRemote::Output> VirtualRemote::TimedOutputs() const {
  std::vector<Output> outputs;
  std::ifstream log(log_);
  for (std::string line; std::getline(log, line);) {
    std::istringstream words(line);
    std::string kind, hex, byte;
    double milliseconds = 0;
    words >> kind >> milliseconds;
    if (kind != "out") continue;
    while (words >> byte) hex += byte;
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    outputs.push_back({static_cast<int64_t>(milliseconds), hex});
  }
  return outputs;
}

std::vector<std::string> VirtualRemote::Outputs() const {
  std::vector<std::string> outputs;
  for (const Output& output : TimedOutputs()) outputs.push_back(output.hex);
  return outputs;
}

EvdevReader::EvdevReader(const std::string& name, int timeoutMs) : fd_(-1), device_(nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    DIR* dir = ::opendir("/dev/input");
    for (dirent* entry; dir && (entry = ::readdir(dir));) {
      if (std::string(entry->d_name).rfind("event", 0) != 0) continue;
      const std::string node = std::string("/dev/input/") + entry->d_name;
      const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      libevdev* device = nullptr;
      if (libevdev_new_from_fd(fd, &device) == 0 && name == libevdev_get_name(device)) {
        libevdev_set_clock_id(device, CLOCK_MONOTONIC);
        fd_ = fd;
        device_ = device;
        ::closedir(dir);
        return;
      }
      if (device) libevdev_free(device);
      ::close(fd);
    }
    if (dir) ::closedir(dir);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("no input device called \"" + name + "\" appeared");
}

EvdevReader::~EvdevReader() {
  libevdev_free(device_);
  ::close(fd_);
}

void EvdevReader::Poll() {
  input_event event;
  for (;;) {
    int rc = libevdev_next_event(device_, LIBEVDEV_READ_FLAG_NORMAL, &event);
    if (rc == LIBEVDEV_READ_STATUS_SYNC) {
      overflowed_ = true;
      while (rc == LIBEVDEV_READ_STATUS_SYNC)
        rc = libevdev_next_event(device_, LIBEVDEV_READ_FLAG_SYNC, &event);
      continue;
    }
    if (rc != LIBEVDEV_READ_STATUS_SUCCESS) break;
    if (event.type == EV_KEY)
      received_.push_back({event.code, event.value,
                           int64_t(event.input_event_sec) * 1000000 + event.input_event_usec});
  }
}

std::vector<KeyEvent> EvdevReader::Take() {
  Poll();
  if (overflowed_) throw std::runtime_error("key events were lost: the reader polled too rarely");
  return std::exchange(received_, {});
}

EvdevReader::Identity EvdevReader::Id() const {
  return {libevdev_get_id_bustype(device_), libevdev_get_id_vendor(device_),
          libevdev_get_id_product(device_), libevdev_get_id_version(device_)};
}

std::vector<int> EvdevReader::KeysDown() {
  Poll();  // brings libevdev's view of the key state up to date
  std::vector<int> down;
  for (int code = 0; code <= KEY_MAX; ++code)
    if (libevdev_has_event_code(device_, EV_KEY, code) &&
        libevdev_get_event_value(device_, EV_KEY, code))
      down.push_back(code);
  return down;
}

void PrintTo(const Key& key, std::ostream* os) {
  const char* name = libevdev_event_code_get_name(EV_KEY, key.code);
  *os << (name ? name : "?") << "=" << key.value;
}

std::vector<Key> Keys(const std::vector<KeyEvent>& events) {
  std::vector<Key> keys;
  for (const KeyEvent& e : events) keys.push_back({e.code, e.value});
  return keys;
}
