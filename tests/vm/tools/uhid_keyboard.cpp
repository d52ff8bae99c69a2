// uhid_keyboard: a plain USB boot keyboard made of /dev/uhid, for the VM test bed.
//
// It is the other HID device of a desk: it gets its own hidraw node next to the remote's, so its
// coming and going is a device change that must leave a running link alone, and it has an output
// report (the keyboard LEDs), so a report written to the wrong node would reach it and show in
// its log. It reads commands from stdin, one per line:
//
//   destroy        UHID_DESTROY (the keyboard is unplugged)
//   create         UHID_CREATE2 again (plugged in again)
//   sleep <ms>     pause the script; uhid events are still served
//
// The log (--log FILE, else stdout) has
//   out <ms> <hex>      an output report, from a hidraw write() or from the kernel's LED handling
//   event <ms> <what>   create <vendor>:<product>, destroy, start, stop, open, close, ...
// <ms> is CLOCK_MONOTONIC in milliseconds, the clock virtual_remote and evdev_keys use.
// It exits 0 when stdin ends and every command has finished; closing /dev/uhid removes the device.

#include <fcntl.h>
#include <linux/input.h>
#include <linux/uhid.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ToolCommon.h"

namespace {

constexpr const char* kUhidPath = "/dev/uhid";

// The boot keyboard layout that the HID standard defines in its appendix: modifiers, a reserved
// byte and six key codes in, five LEDs out. hid-generic binds it on any bus and makes an input
// device of it.
constexpr std::uint8_t kBootKeyboard[] = {
    0x05, 0x01, 0x09, 0x06, 0xa1, 0x01, 0x05, 0x07, 0x19, 0xe0, 0x29, 0xe7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xc0};

struct Options {
  std::uint16_t bus = BUS_USB;
  std::string logPath;
  std::string name = "VM bed keyboard";
  std::string uniq = "vm-bed-keyboard";
  std::uint16_t vendor = 0x1209;  // pid.codes' test vendor: never a Nintendo device
  std::uint16_t product = 0x0001;
};

[[noreturn]] void usageError(const std::string& message) {
  std::fprintf(stderr,
               "uhid_keyboard: %s\n"
               "usage: uhid_keyboard [--bus usb|bluetooth] [--log FILE] [--name NAME]\n"
               "                     [--uniq TEXT] [--vendor HEX] [--product HEX]\n",
               message.c_str());
  std::exit(2);
}

bool parseId(const std::string& text, std::uint16_t& id) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 16);
  if (text.empty() || *end != '\0' || value > 0xffff) return false;
  id = static_cast<std::uint16_t>(value);
  return true;
}

class Keyboard {
 public:
  Keyboard(const Options& options, FILE* log) : options_(options), log_(log) {
    fd_ = open(kUhidPath, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) fail("open", kUhidPath, errno);
  }

  int fd() const { return fd_; }

  void create() {
    uhid_event ev{};
    ev.type = UHID_CREATE2;
    auto& req = ev.u.create2;
    std::snprintf(reinterpret_cast<char*>(req.name), sizeof req.name, "%s", options_.name.c_str());
    std::snprintf(reinterpret_cast<char*>(req.phys), sizeof req.phys, "vm-bed/uhid-keyboard");
    std::snprintf(reinterpret_cast<char*>(req.uniq), sizeof req.uniq, "%s", options_.uniq.c_str());
    req.rd_size = sizeof kBootKeyboard;
    std::memcpy(req.rd_data, kBootKeyboard, sizeof kBootKeyboard);
    req.bus = options_.bus;
    req.vendor = options_.vendor;
    req.product = options_.product;
    req.version = 0x0100;
    write(ev, "UHID_CREATE2");
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", options_.vendor, options_.product);
    logLine("event", std::string("create ") + ids);
  }

  void destroy() {
    uhid_event ev{};
    ev.type = UHID_DESTROY;
    write(ev, "UHID_DESTROY");
    logLine("event", "destroy");
  }

  void handleEvents() {
    for (;;) {
      uhid_event ev{};
      const ssize_t n = read(fd_, &ev, sizeof ev);
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) return;
        fail("read", kUhidPath, errno);
      }
      if (n == 0) return;
      handle(ev);
    }
  }

 private:
  void write(const uhid_event& ev, const char* what) {
    const ssize_t n = ::write(fd_, &ev, sizeof ev);
    if (n != static_cast<ssize_t>(sizeof ev))
      fail(("write " + std::string(what) + " to").c_str(), kUhidPath, n < 0 ? errno : EIO);
  }

  void logLine(const char* kind, const std::string& text) {
    std::fprintf(log_, "%s %lld %s\n", kind, nowMs(), text.c_str());
    std::fflush(log_);
  }

  void handle(const uhid_event& ev) {
    switch (ev.type) {
      case UHID_START:
        logLine("event", "start");
        break;
      case UHID_STOP:
        logLine("event", "stop");
        break;
      case UHID_OPEN:
        logLine("event", "open");
        break;
      case UHID_CLOSE:
        logLine("event", "close");
        break;
      case UHID_OUTPUT: {
        std::string hex;
        char byte[4];
        for (std::size_t i = 0; i < ev.u.output.size; ++i) {
          std::snprintf(byte, sizeof byte, i ? " %02x" : "%02x", ev.u.output.data[i]);
          hex += byte;
        }
        logLine("out", hex);
        break;
      }
      case UHID_GET_REPORT:
      case UHID_SET_REPORT: {
        // No feature reports here; answering at once keeps the kernel from waiting seconds.
        const bool get = ev.type == UHID_GET_REPORT;
        logLine("event", get ? "get-report" : "set-report");
        uhid_event reply{};
        reply.type = get ? UHID_GET_REPORT_REPLY : UHID_SET_REPORT_REPLY;
        if (get) {
          reply.u.get_report_reply.id = ev.u.get_report.id;
          reply.u.get_report_reply.err = EIO;
        } else {
          reply.u.set_report_reply.id = ev.u.set_report.id;
          reply.u.set_report_reply.err = EIO;
        }
        write(reply, get ? "UHID_GET_REPORT_REPLY" : "UHID_SET_REPORT_REPLY");
        break;
      }
      default:
        logLine("event", "unknown-" + std::to_string(ev.type));
        break;
    }
  }

  Options options_;
  FILE* log_;
  int fd_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  g_toolName = "uhid_keyboard";
  g_failExitCode = 1;
  signal(SIGPIPE, SIG_IGN);
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--bus") {
      const std::string bus = value();
      if (bus == "usb")
        options.bus = BUS_USB;
      else if (bus == "bluetooth")
        options.bus = BUS_BLUETOOTH;
      else
        usageError("unknown bus " + bus);
    } else if (arg == "--log") {
      options.logPath = value();
    } else if (arg == "--name") {
      options.name = value();
    } else if (arg == "--uniq") {
      options.uniq = value();
    } else if (arg == "--vendor") {
      if (!parseId(value(), options.vendor)) usageError("--vendor takes 1 to 4 hex digits");
    } else if (arg == "--product") {
      if (!parseId(value(), options.product)) usageError("--product takes 1 to 4 hex digits");
    } else {
      usageError("unknown argument " + arg);
    }
  }

  FILE* log = stdout;
  if (!options.logPath.empty()) {
    log = std::fopen(options.logPath.c_str(), "w");
    if (!log) fail("fopen", options.logPath, errno);
  }

  Keyboard keyboard(options, log);
  keyboard.create();

  std::string input;
  bool stdinOpen = true;
  long long sleepUntil = 0;
  for (;;) {
    while (nowMs() >= sleepUntil) {
      const std::size_t nl = input.find('\n');
      if (nl == std::string::npos && stdinOpen) break;
      if (input.empty()) break;
      const std::string line = input.substr(0, nl == std::string::npos ? input.size() : nl);
      input.erase(0, nl == std::string::npos ? input.size() : nl + 1);
      char command[32] = {};
      long long ms = 0;
      if (std::sscanf(line.c_str(), "%31s", command) != 1 || command[0] == '#') continue;
      const std::string cmd = command;
      if (cmd == "destroy") {
        keyboard.destroy();
      } else if (cmd == "create") {
        keyboard.create();
      } else if (cmd == "sleep" && std::sscanf(line.c_str(), "%*s %lld", &ms) == 1 && ms >= 0) {
        sleepUntil = nowMs() + ms;
      } else {
        usageError("unknown command: " + line);
      }
    }
    if (!stdinOpen && input.empty() && nowMs() >= sleepUntil) break;

    pollfd fds[2] = {{keyboard.fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const nfds_t count = stdinOpen ? 2 : 1;
    const long long wait = sleepUntil > nowMs() ? sleepUntil - nowMs() : (stdinOpen ? -1 : 0);
    if (poll(fds, count, static_cast<int>(std::min<long long>(wait, 1000))) < 0) {
      if (errno == EINTR) continue;
      fail("poll", kUhidPath, errno);
    }
    if (fds[0].revents & (POLLERR | POLLHUP)) fail("poll", kUhidPath, EIO);
    if (fds[0].revents & POLLIN) keyboard.handleEvents();
    if (stdinOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[4096];
      const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n < 0 && errno != EINTR && errno != EAGAIN) fail("read", "stdin", errno);
      if (n == 0) stdinOpen = false;
      if (n > 0) input.append(buf, static_cast<std::size_t>(n));
    }
  }
  return 0;
}
