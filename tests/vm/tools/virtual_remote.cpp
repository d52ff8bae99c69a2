// virtual_remote: a Wii Remote made of /dev/uhid, for the VM test bed.
//
// The kernel cannot tell this device from a real remote: it gets the real report
// descriptor, name and IDs, so hidraw, udev and (on the Bluetooth bus) hid-wiimote
// treat it exactly as they would the hardware. A test script drives it through
// stdin, one command per line:
//
//   send <hex bytes>                   inject an input report, report ID first; a report with
//                                      core buttons (and accelerometer) also becomes the state
//                                      below, so later reports repeat what it said
//   sleep <ms>                         pause the script (requests are still answered and the
//                                      stream goes on)
//   wait-output <hex prefix> <ms>      block until an output report starting with the prefix
//                                      has arrived; exit 3 on timeout
//   destroy                            UHID_DESTROY (the remote "switches off")
//   create [<vendor> <product>]        UHID_CREATE2 again; the remote comes back in its
//                                      power-on mode (see `mode`). With two hex ids, this one
//                                      device is made with them instead (the next bare `create`
//                                      is the remote again): `destroy` then `create 1234 5678`
//                                      puts another device in the remote's place at once (it gets
//                                      the remote's hidraw number unless a descriptor of the old
//                                      node is still open). Whatever the kernel queued for a device
//                                      that goes is logged ahead of its destroy line
//
// The remote's own behaviour, as the hardware has it:
//   buttons <b1> <b2>                  the core buttons held now (bits 0x60 are not buttons and
//                                      are ignored); a change is reported at once
//   accel <x> <y> <z>                  the accelerometer bytes (hex; 82 82 9c at rest, lying
//                                      flat); a change is reported at once in mode 0x31
//   mode 30|31                         the reporting mode now and after `create` (30 at first).
//                                      An output report 12 <flags> <mode> from the host switches
//                                      it too and is answered at once with one report in the
//                                      new mode (other modes are noted and send nothing)
//   lowbits steady <mask>|vary|off     bits 0x60 of both button bytes in 0x31 reports, where a
//                                      real remote keeps the accelerometer's low bits: fixed to
//                                      <mask> (00, 20, 40 or 60), different in every report, or
//                                      0 (off, the default, keeps reports byte-exact)
//   answers hold|go                    hold: the answers to hid-wiimote's requests (status,
//                                      memory reads and writes) wait, as from a remote that is
//                                      slow to answer just after it connects; the driver makes
//                                      its input devices only once they come (or after its own
//                                      timeout of a second). go: what waited is sent, in order,
//                                      and answers come at once again
//   stream on|off                      on (the default): in mode 0x31 (or with the continuous
//                                      flag 0x04 of the mode report) a report every 10 ms, as a
//                                      real remote whose accelerometer never rests; off: only
//                                      changes are reported
// Reports are 0x30 <b1> <b2> and 0x31 <b1> <b2> <x> <y> <z>, the lengths the descriptor
// declares. Nothing is sent while the remote is switched off.
//
// Everything the kernel tells the device goes to the log (--log FILE, else stdout):
//   out <ms> <hex>      an output report (from hidraw write() or from a driver)
//   in <ms> <hex>       an input report injected by `send`, or one that reports a change
//   reply <ms> <hex>    an input report sent on our own to answer a request
//   stream <ms> <hex>   a report of the 100 Hz stream
//   event <ms> <what>   create <vendor>:<product>, destroy, start, stop, open, close,
//                       get-report, set-report
// <ms> is CLOCK_MONOTONIC in milliseconds, the same clock evdev_keys uses, so
// latencies can be computed across the two logs.
//
// The process exits 0 when stdin ends and every command has finished; closing
// /dev/uhid removes the device.

#include <fcntl.h>
#include <linux/input.h>
#include <linux/uhid.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ToolCommon.h"
#include "WiimoteDescriptor.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kUhidPath = "/dev/uhid";

std::string toHex(const std::uint8_t* data, std::size_t size) {
  std::string text;
  char byte[4];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(byte, sizeof byte, i ? " %02x" : "%02x", data[i]);
    text += byte;
  }
  return text;
}

[[noreturn]] void usageError(const std::string& message) {
  std::fprintf(stderr,
               "virtual_remote: %s\n"
               "usage: virtual_remote [--bus usb|bluetooth] [--log FILE] [--name NAME]\n"
               "                      [--vendor HEX] [--product HEX] [--uniq ADDR]\n"
               "                      [--replies on|off] [--print-descriptor]\n",
               message.c_str());
  std::exit(2);
}

std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Accepts "30 00 08" as separate words as well as "300008" run together.
bool parseHexWords(const std::vector<std::string>& words, std::size_t first, std::size_t last,
                   Bytes& out) {
  for (std::size_t w = first; w < last; ++w) {
    std::string word = words[w];
    if (word.size() % 2) word.insert(word.begin(), '0');
    for (std::size_t i = 0; i < word.size(); i += 2) {
      char* end = nullptr;
      std::string pair = word.substr(i, 2);
      unsigned long value = std::strtoul(pair.c_str(), &end, 16);
      if (*end != '\0') return false;
      out.push_back(static_cast<std::uint8_t>(value));
    }
  }
  return true;
}

bool parseId(const std::string& text, std::uint16_t& id) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 16);
  if (text.empty() || *end != '\0' || value > 0xffff) return false;
  id = static_cast<std::uint16_t>(value);
  return true;
}

bool parseMs(const std::string& text, long long& ms) {
  char* end = nullptr;
  ms = std::strtoll(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && ms >= 0;
}

// Input report lengths (report ID included) as the descriptor declares them, read
// from the descriptor itself so the two cannot disagree. Only the items this
// descriptor uses matter: Report ID (0x85), Report Count (0x95), Report Size (0x75)
// and Input (0x81).
std::array<std::size_t, 256> declaredInputLengths() {
  std::array<std::size_t, 256> lengths{};
  const auto& rd = wiimote_vm::kWiimoteReportDescriptor;
  unsigned id = 0, count = 0, bits = 8;
  for (std::size_t i = 0; i < rd.size();) {
    const std::uint8_t prefix = rd[i];
    std::size_t dataSize = prefix & 0x03;
    if (dataSize == 3) dataSize = 4;
    unsigned value = 0;
    for (std::size_t b = 0; b < dataSize && i + 1 + b < rd.size(); ++b)
      value |= static_cast<unsigned>(rd[i + 1 + b]) << (8 * b);
    switch (prefix & 0xfc) {
      case 0x84:
        id = value;
        break;
      case 0x94:
        count = value;
        break;
      case 0x74:
        bits = value;
        break;
      case 0x80:
        lengths[id & 0xff] += (count * bits + 7) / 8;
        break;
      default:
        break;
    }
    i += 1 + dataSize;
  }
  for (auto& length : lengths)
    if (length) ++length;  // the report ID byte
  return lengths;
}

struct Options {
  std::uint16_t bus = BUS_USB;
  std::string logPath;
  std::string name = "Nintendo RVL-CNT-01";
  std::string uniq = "00:1f:32:b0:0c:01";
  // 057E:0306 is the Wii Remote; 057E:0330 the Wii Remote Plus, which hid-wiimote binds too.
  std::uint16_t vendor = 0x057e;
  std::uint16_t product = 0x0306;
  int replies = -1;  // -1: answer the driver only on Bluetooth, where hid-wiimote binds
};

constexpr std::uint8_t kModeButtons = 0x30;
constexpr std::uint8_t kModeButtonsAccel = 0x31;
constexpr std::uint8_t kLowBitsMask = 0x60;  // accelerometer low bits inside the button bytes
constexpr long long kStreamPeriodMs = 10;    // a real remote's 100 reports a second

class Remote {
 public:
  Remote(const Options& options, FILE* log) : options_(options), log_(log) {
    answerDriver_ = options.replies < 0 ? options.bus == BUS_BLUETOOTH : options.replies == 1;
    fd_ = open(kUhidPath, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) fail("open", kUhidPath, errno);
  }

  int fd() const { return fd_; }

  void create() { create(options_.vendor, options_.product); }

  void create(std::uint16_t vendor, std::uint16_t product) {
    uhid_event ev{};
    ev.type = UHID_CREATE2;
    auto& req = ev.u.create2;
    std::snprintf(reinterpret_cast<char*>(req.name), sizeof req.name, "%s", options_.name.c_str());
    std::snprintf(reinterpret_cast<char*>(req.phys), sizeof req.phys, "vm-bed/uhid");
    std::snprintf(reinterpret_cast<char*>(req.uniq), sizeof req.uniq, "%s", options_.uniq.c_str());
    req.rd_size = wiimote_vm::kWiimoteReportDescriptor.size();
    std::memcpy(req.rd_data, wiimote_vm::kWiimoteReportDescriptor.data(), req.rd_size);
    req.bus = options_.bus;
    req.vendor = vendor;
    req.product = product;
    req.version = 0x0600;
    req.country = 0;
    writeEvent(ev, "UHID_CREATE2");
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", vendor, product);
    logLine("event", std::string("create ") + ids);
    // A remote that connects starts in its power-on mode, whatever a host set before, and owes
    // no answer to a request of its last connection.
    heldAnswers_.clear();
    on_ = true;
    mode_ = powerOnMode_;
    continuous_ = false;
    restartStream();
  }

  void destroy() {
    // The kernel queues events of every device made on this file in one queue. What it queued
    // for this device, before and while it goes (the last output reports, close, stop), is logged
    // ahead of the destroy line, so that nothing logged after a later create belongs to the
    // device that went. UHID_DESTROY returns once the device is gone.
    handleEvents();
    uhid_event ev{};
    ev.type = UHID_DESTROY;
    writeEvent(ev, "UHID_DESTROY");
    on_ = false;  // uhid refuses input for a destroyed device
    handleEvents();
    logLine("event", "destroy");
  }

  // ---- The remote's state, as the script sets it ----

  void setButtons(std::uint8_t first, std::uint8_t second) {
    first &= ~kLowBitsMask;
    second &= ~kLowBitsMask;
    if (first == buttons_[0] && second == buttons_[1]) return;
    buttons_[0] = first;
    buttons_[1] = second;
    reportChange();
  }

  void setAccel(std::uint8_t x, std::uint8_t y, std::uint8_t z) {
    if (accel_[0] == x && accel_[1] == y && accel_[2] == z) return;
    accel_[0] = x;
    accel_[1] = y;
    accel_[2] = z;
    if (mode_ == kModeButtonsAccel) reportChange();
  }

  void setMode(std::uint8_t mode) {
    mode_ = powerOnMode_ = mode;
    restartStream();
  }

  enum class LowBits { Off, Steady, Vary };
  void setLowBits(LowBits kind, std::uint8_t mask) {
    lowBits_ = kind;
    lowMask_ = mask;
  }

  void holdAnswers(bool hold) {
    holdAnswers_ = hold;
    logLine("event", hold ? "answers held" : "answers go");
    if (hold) return;
    if (on_)
      for (const Bytes& report : heldAnswers_) sendInput(report, "reply");
    heldAnswers_.clear();
  }

  void setStream(bool on) {
    stream_ = on;
    restartStream();
  }

  // A report sent by the script is what the remote says from now on.
  void adopt(const Bytes& report) {
    // Reports 0x20-0x22 and the data reports that start with the core buttons
    // carry them in bytes 1-2; 0x3d is extension data only. The modes with the
    // accelerometer (odd IDs 0x31-0x37) carry it in bytes 3-5.
    const std::uint8_t id = report[0];
    const bool hasButtons =
        (id >= 0x20 && id <= 0x22) || (id >= 0x30 && id <= 0x37) || id == 0x3e || id == 0x3f;
    if (hasButtons && report.size() >= 3) {
      buttons_[0] = report[1] & ~kLowBitsMask;
      buttons_[1] = report[2] & ~kLowBitsMask;
    }
    const bool hasAccel = id >= 0x31 && id <= 0x37 && (id & 1);
    if (hasAccel && report.size() >= 6) std::copy(report.begin() + 3, report.begin() + 6, accel_);
  }

  // ---- The stream ----

  // Milliseconds until the next streamed report is due, or -1 when the remote does not stream.
  long long msUntilStream() const {
    if (!streaming()) return -1;
    return std::max(0LL, nextStreamMs_ - nowMs());
  }

  void serviceStream() {
    if (!streaming()) return;
    const long long now = nowMs();
    if (now < nextStreamMs_) return;
    sendInput(dataReport(), "stream");
    // Keep the period; a machine that fell behind skips reports rather than bursting them.
    nextStreamMs_ += kStreamPeriodMs;
    if (nextStreamMs_ <= now) nextStreamMs_ = now + kStreamPeriodMs;
  }

  void sendInput(const Bytes& report, const char* tag) {
    if (report.empty() || report.size() > UHID_DATA_MAX)
      usageError("an input report needs 1.." + std::to_string(UHID_DATA_MAX) + " bytes");
    static const auto declared = declaredInputLengths();
    const std::size_t want = declared[report[0]];
    if (want && report.size() < want)
      std::fprintf(stderr,
                   "virtual_remote: warning: report %02x is %zu bytes, the descriptor "
                   "declares %zu; the kernel drops reports that are too short\n",
                   report[0], report.size(), want);
    uhid_event ev{};
    ev.type = UHID_INPUT2;
    ev.u.input2.size = static_cast<std::uint16_t>(report.size());
    std::memcpy(ev.u.input2.data, report.data(), report.size());
    writeEvent(ev, "UHID_INPUT2");
    logLine(tag, toHex(report.data(), report.size()));
  }

  // Drains every pending uhid event.
  void handleEvents() {
    for (;;) {
      uhid_event ev{};
      ssize_t n = read(fd_, &ev, sizeof ev);
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) return;
        fail("read", kUhidPath, errno);
      }
      if (n == 0) return;
      handle(ev);
    }
  }

  // Finds an output report starting with `prefix` that arrived after the last one
  // a wait already consumed, so a report that raced ahead of the wait still counts.
  bool consumeOutput(const Bytes& prefix) {
    for (std::size_t i = cursor_; i < outputs_.size(); ++i) {
      const Bytes& out = outputs_[i];
      if (out.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), out.begin())) {
        cursor_ = i + 1;
        return true;
      }
    }
    return false;
  }

 private:
  void writeEvent(const uhid_event& ev, const char* what) {
    ssize_t n = write(fd_, &ev, sizeof ev);
    if (n < 0) fail(("write " + std::string(what) + " to").c_str(), kUhidPath, errno);
    if (static_cast<std::size_t>(n) != sizeof ev)
      fail(("short write " + std::string(what) + " to").c_str(), kUhidPath, EIO);
  }

  void logLine(const char* kind, const std::string& text) {
    std::fprintf(log_, "%s %lld %s\n", kind, nowMs(), text.c_str());
    std::fflush(log_);
  }

  bool streaming() const {
    const bool modeStreams = mode_ == kModeButtonsAccel || (mode_ == kModeButtons && continuous_);
    return on_ && stream_ && modeStreams;
  }

  void restartStream() { nextStreamMs_ = nowMs() + kStreamPeriodMs; }

  // One report in the current mode; empty for the modes this remote does not produce.
  Bytes dataReport() {
    if (mode_ == kModeButtons) return {kModeButtons, buttons_[0], buttons_[1]};
    if (mode_ != kModeButtonsAccel) return {};
    std::uint8_t low[2] = {0, 0};
    if (lowBits_ == LowBits::Steady) {
      low[0] = low[1] = lowMask_;
    } else if (lowBits_ == LowBits::Vary) {
      // All four values of each byte's two bits in turn: no two reports in a row alike.
      low[0] = static_cast<std::uint8_t>((varyCount_ & 3) << 5);
      low[1] = static_cast<std::uint8_t>(((varyCount_ >> 2) & 3) << 5);
      ++varyCount_;
    }
    return {kModeButtonsAccel,
            static_cast<std::uint8_t>(buttons_[0] | low[0]),
            static_cast<std::uint8_t>(buttons_[1] | low[1]),
            accel_[0],
            accel_[1],
            accel_[2]};
  }

  // Sends the current state at once; the stream's next report then follows a period later.
  void reportChange(const char* tag = "in") {
    if (!on_) return;
    const Bytes report = dataReport();
    if (report.empty()) return;
    sendInput(report, tag);
    restartStream();
  }

  // An output report 12 <flags> <mode> sets the reporting mode; the remote answers with one
  // report in the new mode at once, whatever it had sent before.
  void followMode(const Bytes& out) {
    if (out.size() < 3 || out[0] != 0x12) return;
    mode_ = out[2];
    continuous_ = (out[1] & 0x04) != 0;
    reportChange("reply");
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
        const auto& out = ev.u.output;
        Bytes report(out.data, out.data + out.size);
        logLine("out", toHex(report.data(), report.size()));
        outputs_.push_back(report);
        // A report the kernel queued as the remote went (hid-wiimote's poll, say) gets no
        // answer: uhid refuses input for a destroyed device.
        if (answerDriver_ && on_) answer(report);
        followMode(report);
        break;
      }
      case UHID_GET_REPORT: {
        // The remote has no feature reports; a real one would not answer either,
        // but leaving the kernel waiting would stall the caller for seconds.
        logLine("event", "get-report " + std::to_string(ev.u.get_report.rnum));
        uhid_event reply{};
        reply.type = UHID_GET_REPORT_REPLY;
        reply.u.get_report_reply.id = ev.u.get_report.id;
        reply.u.get_report_reply.err = EIO;
        writeEvent(reply, "UHID_GET_REPORT_REPLY");
        break;
      }
      case UHID_SET_REPORT: {
        logLine("event", "set-report " + std::to_string(ev.u.set_report.rnum) + " " +
                             toHex(ev.u.set_report.data, ev.u.set_report.size));
        uhid_event reply{};
        reply.type = UHID_SET_REPORT_REPLY;
        reply.u.set_report_reply.id = ev.u.set_report.id;
        reply.u.set_report_reply.err = EIO;
        writeEvent(reply, "UHID_SET_REPORT_REPLY");
        break;
      }
      default:
        logLine("event", "unknown-" + std::to_string(ev.type));
        break;
    }
  }

  void sendAnswer(const Bytes& report) {
    if (holdAnswers_)
      heldAnswers_.push_back(report);
    else
      sendInput(report, "reply");
  }

  // hid-wiimote waits (with retries and timeouts) for the remote to answer its
  // status, memory-write and memory-read requests before it registers its input
  // devices. The answers mirror what a bare remote without extension sends.
  void answer(const Bytes& out) {
    if (out.size() < 2) return;
    const std::uint8_t id = out[0];
    const std::uint8_t b0 = buttons_[0], b1 = buttons_[1];
    switch (id) {
      case 0x11:  // player LEDs live in the high nibble; the status report echoes them
        leds_ = out[1] & 0xf0;
        break;
      case 0x15:  // status request -> 0x20: buttons, flags (LEDs, no extension), battery
        sendAnswer({0x20, b0, b1, leds_, 0x00, 0x00, 0xc8});
        return;
      case 0x16:  // memory write -> 0x22 acknowledgement, error 0
        sendAnswer({0x22, b0, b1, 0x16, 0x00});
        return;
      case 0x17: {  // memory read -> 0x21 with error 7: nothing is plugged into the
                    // extension port, which is what the driver probes for
        if (out.size() < 7) return;
        Bytes reply(22, 0);
        reply[0] = 0x21;
        reply[1] = b0;
        reply[2] = b1;
        reply[3] = 0x07;    // size nibble 0, error 7
        reply[4] = out[3];  // low 16 bits of the address the driver asked for
        reply[5] = out[4];
        sendAnswer(reply);
        return;
      }
      default:
        break;
    }
    // Other output reports ask for an acknowledgement with bit 1 of their first byte
    // (the driver does so for the IR camera enables and waits for it).
    if (id >= 0x10 && id <= 0x1a && (out[1] & 0x02)) sendAnswer({0x22, b0, b1, id, 0x00});
  }

  Options options_;
  FILE* log_;
  int fd_ = -1;
  bool answerDriver_ = false;
  std::uint8_t buttons_[2] = {0, 0};
  std::uint8_t accel_[3] = {0x82, 0x82, 0x9c};
  std::uint8_t leds_ = 0;
  bool on_ = false;  // created and not destroyed
  std::uint8_t mode_ = kModeButtons;
  std::uint8_t powerOnMode_ = kModeButtons;
  bool continuous_ = false;
  bool stream_ = true;
  long long nextStreamMs_ = 0;
  LowBits lowBits_ = LowBits::Off;
  std::uint8_t lowMask_ = 0;
  unsigned varyCount_ = 0;
  std::vector<Bytes> outputs_;
  std::size_t cursor_ = 0;
  bool holdAnswers_ = false;
  std::vector<Bytes> heldAnswers_;
};

// A command that keeps the script waiting while uhid events are still served.
struct Pending {
  enum Kind { None, Sleep, WaitOutput } kind = None;
  long long deadline = 0;
  long long timeoutMs = 0;
  Bytes prefix;
  std::string text;
};

}  // namespace

int main(int argc, char** argv) {
  g_toolName = "virtual_remote";
  g_failExitCode = 1;
  signal(SIGPIPE, SIG_IGN);
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--bus") {
      std::string bus = value();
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
    } else if (arg == "--replies") {
      std::string v = value();
      if (v != "on" && v != "off") usageError("--replies takes on or off");
      options.replies = v == "on" ? 1 : 0;
    } else if (arg == "--print-descriptor") {
      const auto& rd = wiimote_vm::kWiimoteReportDescriptor;
      std::printf("%s\n", toHex(rd.data(), rd.size()).c_str());
      return 0;
    } else {
      usageError("unknown argument " + arg);
    }
  }

  FILE* log = stdout;
  if (!options.logPath.empty()) {
    log = std::fopen(options.logPath.c_str(), "w");
    if (!log) fail("fopen", options.logPath, errno);
  }

  Remote remote(options, log);
  remote.create();

  std::string input;
  bool stdinOpen = true;
  Pending pending;

  auto runLine = [&](const std::string& line) {
    std::vector<std::string> words = splitWords(line);
    if (words.empty() || words[0][0] == '#') return;
    const std::string& cmd = words[0];
    if (cmd == "send") {
      Bytes report;
      if (words.size() < 2 || !parseHexWords(words, 1, words.size(), report))
        usageError("bad send line: " + line);
      remote.adopt(report);
      remote.sendInput(report, "in");
    } else if (cmd == "buttons") {
      Bytes bytes;
      if (words.size() != 3 || !parseHexWords(words, 1, 3, bytes) || bytes.size() != 2)
        usageError("bad buttons line (buttons <b1> <b2>): " + line);
      remote.setButtons(bytes[0], bytes[1]);
    } else if (cmd == "accel") {
      Bytes bytes;
      if (words.size() != 4 || !parseHexWords(words, 1, 4, bytes) || bytes.size() != 3)
        usageError("bad accel line (accel <x> <y> <z>): " + line);
      remote.setAccel(bytes[0], bytes[1], bytes[2]);
    } else if (cmd == "mode") {
      if (words.size() != 2 || (words[1] != "30" && words[1] != "31"))
        usageError("bad mode line (mode 30|31): " + line);
      remote.setMode(words[1] == "30" ? kModeButtons : kModeButtonsAccel);
    } else if (cmd == "lowbits") {
      Bytes mask;
      if (words.size() == 2 && words[1] == "off") {
        remote.setLowBits(Remote::LowBits::Off, 0);
      } else if (words.size() == 2 && words[1] == "vary") {
        remote.setLowBits(Remote::LowBits::Vary, 0);
      } else if (words.size() == 3 && words[1] == "steady" && parseHexWords(words, 2, 3, mask) &&
                 mask.size() == 1 && (mask[0] & ~kLowBitsMask) == 0) {
        remote.setLowBits(Remote::LowBits::Steady, mask[0]);
      } else {
        usageError("bad lowbits line (lowbits steady 00|20|40|60, vary or off): " + line);
      }
    } else if (cmd == "answers") {
      if (words.size() != 2 || (words[1] != "hold" && words[1] != "go"))
        usageError("bad answers line (answers hold|go): " + line);
      remote.holdAnswers(words[1] == "hold");
    } else if (cmd == "stream") {
      if (words.size() != 2 || (words[1] != "on" && words[1] != "off"))
        usageError("bad stream line (stream on|off): " + line);
      remote.setStream(words[1] == "on");
    } else if (cmd == "sleep") {
      long long ms = 0;
      if (words.size() != 2 || !parseMs(words[1], ms)) usageError("bad sleep line: " + line);
      pending = Pending{Pending::Sleep, nowMs() + ms, ms, {}, line};
    } else if (cmd == "wait-output") {
      long long ms = 0;
      Bytes prefix;
      if (words.size() < 3 || !parseMs(words.back(), ms) ||
          !parseHexWords(words, 1, words.size() - 1, prefix))
        usageError("bad wait-output line: " + line);
      pending = Pending{Pending::WaitOutput, nowMs() + ms, ms, prefix, line};
    } else if (cmd == "destroy") {
      remote.destroy();
    } else if (cmd == "create") {
      std::uint16_t vendor = 0, product = 0;
      if (words.size() == 1)
        remote.create();
      else if (words.size() == 3 && parseId(words[1], vendor) && parseId(words[2], product))
        remote.create(vendor, product);
      else
        usageError("bad create line (create [<vendor> <product>]): " + line);
    } else {
      usageError("unknown command: " + line);
    }
  };

  for (;;) {
    remote.serviceStream();
    // Settle the command that holds the script, if any.
    if (pending.kind == Pending::WaitOutput && remote.consumeOutput(pending.prefix))
      pending.kind = Pending::None;
    if (pending.kind != Pending::None && nowMs() >= pending.deadline) {
      if (pending.kind == Pending::WaitOutput) {
        std::fprintf(stderr, "virtual_remote: '%s': no matching output report within %lld ms\n",
                     pending.text.c_str(), pending.timeoutMs);
        return 3;
      }
      pending.kind = Pending::None;
    }

    // Run queued commands until one of them has to wait.
    while (pending.kind == Pending::None) {
      std::size_t nl = input.find('\n');
      if (nl == std::string::npos) {
        if (stdinOpen || input.empty()) break;
        nl = input.size();  // last line without a newline
      }
      std::string line = input.substr(0, nl);
      input.erase(0, std::min(nl + 1, input.size()));
      runLine(line);
      if (pending.kind == Pending::WaitOutput && remote.consumeOutput(pending.prefix))
        pending.kind = Pending::None;
    }
    if (pending.kind == Pending::None && !stdinOpen && input.empty()) break;

    pollfd fds[2] = {{remote.fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    nfds_t count = stdinOpen ? 2 : 1;
    long long wake = remote.msUntilStream();
    if (pending.kind != Pending::None) {
      const long long untilDeadline = std::max(0LL, pending.deadline - nowMs());
      wake = wake < 0 ? untilDeadline : std::min(wake, untilDeadline);
    }
    const int timeout = static_cast<int>(wake);
    if (poll(fds, count, timeout) < 0) {
      if (errno == EINTR) continue;
      fail("poll", kUhidPath, errno);
    }
    if (fds[0].revents & (POLLERR | POLLHUP)) fail("poll", kUhidPath, EIO);
    if (fds[0].revents & POLLIN) remote.handleEvents();
    if (stdinOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[4096];
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n < 0 && errno != EINTR && errno != EAGAIN) fail("read", "stdin", errno);
      if (n == 0) stdinOpen = false;
      if (n > 0) input.append(buf, static_cast<std::size_t>(n));
    }
  }
  return 0;
}
