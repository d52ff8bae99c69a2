// bt_remote: a Wii Remote on an emulated Bluetooth controller, for the VM test bed.
//
// The uhid remote (virtual_remote) stands in for the kernel's HID device itself; this one stands
// where the hardware stands, on the far side of a Bluetooth link. It takes one controller of
// btvirt (hci_vhci) away from the kernel through an HCI user channel, so neither the kernel's
// Bluetooth stack nor bluetoothd know it, and speaks a remote's part of the radio protocols
// itself: inquiry and page scan while SYNC is held, legacy PIN pairing answered with the host's
// address (six bytes, least significant first, as a real remote expects), the L2CAP signalling,
// an SDP server with the remote's HID record (its real report descriptor) and Device ID record,
// and the HID control (PSM 0x11) and interrupt (PSM 0x13) channels. The host side is the real
// bluetoothd and the kernel's HIDP and hid-wiimote on the other controller of the same btvirt.
//
//   bt_remote --index N [--log FILE] [--host BDADDR] [--class HEX] [--name TEXT]
//             [--vendor HEX] [--product HEX] [--sync-seconds S]
//
// Commands on stdin, one a line:
//   sync                        SYNC pressed: discoverable and connectable for --sync-seconds
//   buttons <b1> <b2>           core buttons held (A is 00 08); a change is reported at once
//   send <hex>                  an input report on the interrupt channel, report ID first
//   sleep <ms>                  pause the script (the radio is still served)
//   wait <what> <ms>            until connected, paired, hid (both HID channels open),
//                               disconnected, or output <hex prefix>; exit 3 on timeout
//   connect                     page the host and open the HID channels, as a button press on a
//                               paired remote does (the host is --host or the last one linked)
//   open-hid                    open the HID channels on the link there is
//   open-hid-when-paired        open them by itself as soon as the pairing gives it a link key,
//                               before the host has done anything else with it
//   open-hid-after-sdp <ms>     open them by itself <ms> after it has answered the host's second
//                               service search (the host's pairing reads the records twice)
//   disconnect                  drop the link (the remote "switches off")
//   forget                      drop the stored link key
//   host <BDADDR>               the host to page (as --host)
// Log lines: "event <ms> <what>", "out <ms> <hex>" (output reports from the host), "in <ms>
// <hex>" (input reports sent), "reply <ms> <hex>" (answers to the driver's requests).
// The process exits 0 when stdin ends and every command has finished.

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ToolCommon.h"
#include "WiimoteDescriptor.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The kernel's HCI socket ABI (linux/net/bluetooth/hci_sock.h), spelled out here so that the
// tool needs no Bluetooth development package.
constexpr int kAfBluetooth = 31;
constexpr int kBtProtoHci = 1;
constexpr unsigned short kHciChannelUser = 1;
constexpr unsigned long kHciDevDown = _IOW('H', 202, int);
struct SockaddrHci {
  sa_family_t family;
  unsigned short dev;
  unsigned short channel;
};

constexpr std::uint8_t kCommandPacket = 0x01, kAclPacket = 0x02, kEventPacket = 0x04;
constexpr std::uint16_t kPsmSdp = 0x0001, kPsmHidControl = 0x0011, kPsmHidInterrupt = 0x0013;

[[noreturn]] void usageError(const std::string& message) {
  std::fprintf(
      stderr,
      "bt_remote: %s\n"
      "usage: bt_remote --index N [--log FILE] [--host BDADDR] [--class HEX] [--name TEXT]\n"
      "                 [--vendor HEX] [--product HEX] [--sync-seconds S]\n",
      message.c_str());
  std::exit(2);
}

std::string toHex(const std::uint8_t* data, std::size_t size) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", data[i]);
    out += buf;
  }
  return out;
}

std::string addressText(const std::uint8_t* a) {
  char buf[18];
  std::snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", a[5], a[4], a[3], a[2], a[1],
                a[0]);
  return buf;
}

bool parseAddress(const std::string& text, std::array<std::uint8_t, 6>& out) {
  unsigned v[6];
  if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &v[5], &v[4], &v[3], &v[2], &v[1], &v[0]) != 6)
    return false;
  for (int i = 0; i < 6; ++i) out[i] = static_cast<std::uint8_t>(v[i]);
  return true;
}

bool parseHex(const std::vector<std::string>& words, std::size_t first, std::size_t last,
              Bytes& out) {
  for (std::size_t i = first; i < last; ++i) {
    for (std::size_t j = 0; j + 1 < words[i].size() + 1; j += 2) {
      char* end = nullptr;
      std::string pair = words[i].substr(j, 2);
      unsigned long v = std::strtoul(pair.c_str(), &end, 16);
      if (pair.size() != 2 || *end) return false;
      out.push_back(static_cast<std::uint8_t>(v));
    }
  }
  return true;
}

void put16(Bytes& b, unsigned v) {
  b.push_back(v & 0xff);
  b.push_back((v >> 8) & 0xff);
}
unsigned get16(const std::uint8_t* p) {
  return p[0] | (p[1] << 8);
}

// ---- SDP data elements (big-endian, type and size in the header byte) ----
Bytes deU8(std::uint8_t v) {
  return {0x08, v};
}
Bytes deU16(unsigned v) {
  return {0x09, std::uint8_t(v >> 8), std::uint8_t(v)};
}
Bytes deU32(std::uint32_t v) {
  return {0x0a, std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
          std::uint8_t(v)};
}
Bytes deUuid(unsigned v) {
  return {0x19, std::uint8_t(v >> 8), std::uint8_t(v)};
}
Bytes deBool(bool v) {
  return {0x28, std::uint8_t(v)};
}
Bytes deText(const Bytes& s) {
  Bytes b{0x25, std::uint8_t(s.size())};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}
Bytes deText(const std::string& s) {
  return deText(Bytes(s.begin(), s.end()));
}
Bytes deSeq(std::initializer_list<Bytes> items) {
  Bytes body;
  for (const Bytes& i : items) body.insert(body.end(), i.begin(), i.end());
  Bytes b;
  if (body.size() < 256) {
    b = {0x35, std::uint8_t(body.size())};
  } else {
    b = {0x36, std::uint8_t(body.size() >> 8), std::uint8_t(body.size())};
  }
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// Reads one data element's header: the offset of its body and the body's size.
bool deHeader(const Bytes& b, std::size_t at, std::size_t& body, std::size_t& size) {
  if (at >= b.size()) return false;
  const std::uint8_t type = b[at] >> 3, sz = b[at] & 7;
  static const std::size_t fixed[] = {1, 2, 4, 8, 16};
  if (type == 0) {
    body = at + 1;
    size = 0;
  } else if (sz <= 4) {
    body = at + 1;
    size = fixed[sz];
  } else {
    const std::size_t n = sz == 5 ? 1 : sz == 6 ? 2 : 4;
    if (at + 1 + n > b.size()) return false;
    size = 0;
    for (std::size_t i = 0; i < n; ++i) size = (size << 8) | b[at + 1 + i];
    body = at + 1 + n;
  }
  return body + size <= b.size();
}

// Every 16-bit UUID inside an element (recursively), and every 32-bit or 16-bit value of a
// sequence (the attribute ranges of a request).
void collectUuids(const Bytes& b, std::size_t at, std::size_t end, std::vector<unsigned>& out) {
  while (at < end) {
    std::size_t body, size;
    if (!deHeader(b, at, body, size)) return;
    const std::uint8_t type = b[at] >> 3;
    if (type == 3 && size == 2) out.push_back((b[body] << 8) | b[body + 1]);
    if (type == 3 && size == 16) out.push_back((b[body + 2] << 8) | b[body + 3]);
    if (type == 6 || type == 7) collectUuids(b, body, body + size, out);
    at = body + size;
  }
}

struct Record {
  std::map<unsigned, Bytes> attributes;  // id -> data element
  std::vector<unsigned> uuids() const {
    std::vector<unsigned> out;
    for (const auto& [id, value] : attributes) collectUuids(value, 0, value.size(), out);
    return out;
  }
};

struct Options {
  int index = -1;
  std::string logPath;
  std::string name = "Nintendo RVL-CNT-01";
  std::uint32_t deviceClass = 0x002504;  // peripheral, joystick
  std::uint16_t vendor = 0x057e, product = 0x0306;
  std::array<std::uint8_t, 6> host{};
  bool haveHost = false;
  int syncSeconds = 20;
};

struct Channel {
  std::uint16_t psm = 0;
  std::uint16_t local = 0, remote = 0;
  bool outgoing = false;
  bool configSent = false, configDone = false, peerConfigured = false;
  bool open() const { return configDone && peerConfigured; }
};

class Remote {
 public:
  Remote(const Options& options, FILE* log) : options_(options), log_(log) { buildRecords(); }

  int fd() const { return fd_; }

  void start() {
    // The user channel wants the controller down; the kernel may still be bringing it up (its
    // own power-on when the controller appears), so EBUSY is tried again for a while.
    int ctl = socket(kAfBluetooth, SOCK_RAW | SOCK_CLOEXEC, kBtProtoHci);
    if (ctl < 0) fail("socket", "HCI", errno);
    fd_ = socket(kAfBluetooth, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, kBtProtoHci);
    if (fd_ < 0) fail("socket", "HCI", errno);
    SockaddrHci addr{kAfBluetooth, static_cast<unsigned short>(options_.index), kHciChannelUser};
    const long long deadline = nowMs() + 10000;
    for (;;) {
      ioctl(ctl, kHciDevDown, options_.index);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
      if ((errno != EBUSY && errno != EALREADY) || nowMs() > deadline)
        fail("bind user channel of", "hci" + std::to_string(options_.index), errno);
      usleep(100000);
    }
    close(ctl);
    command(0x0c03, {});  // Reset
    command(0x1009, {});  // Read BD_ADDR
    command(0x1005, {});  // Read Buffer Size
    Bytes name(248, 0);
    std::copy(options_.name.begin(), options_.name.end(), name.begin());
    command(0x0c13, name);  // Write Local Name
    command(0x0c24, {std::uint8_t(options_.deviceClass), std::uint8_t(options_.deviceClass >> 8),
                     std::uint8_t(options_.deviceClass >> 16)});
    setScan(0x00);
  }

  void pressSync() {
    syncUntil_ = nowMs() + options_.syncSeconds * 1000LL;
    setScan(0x03);
    logLine("event", "sync");
  }

  long long msUntilTimer() const {
    long long next = -1;
    for (long long at : {syncUntil_, openAt_})
      if (at) next = next < 0 ? at : std::min(next, at);
    return next < 0 ? -1 : std::max(0LL, next - nowMs());
  }

  void serviceTimer() {
    if (openAt_ && nowMs() >= openAt_) {
      openAt_ = 0;
      logLine("event", "opening the HID channels of its own");
      if (handle_) openHid();
    }
    if (syncUntil_ && nowMs() >= syncUntil_) {
      syncUntil_ = 0;
      setScan(0x00);
      logLine("event", "sync over");
    }
  }

  void connectHost() {
    if (!haveHost_ && !options_.haveHost) usageError("connect: no host known (--host)");
    const auto& host = haveHost_ ? host_ : options_.host;
    Bytes p(host.begin(), host.end());
    put16(p, 0xcc18);   // DM1..DH5
    p.push_back(0x01);  // page scan repetition mode R1
    p.push_back(0x00);
    put16(p, 0x0000);
    p.push_back(0x01);  // role switch allowed
    openHidOnConnect_ = true;
    command(0x0405, p);  // Create Connection
    logLine("event", "page " + addressText(host.data()));
  }

  void openHid() {
    if (!handle_) usageError("open-hid: no link");
    openChannel(kPsmHidControl);
  }

  bool setHost(const std::string& text) {
    if (!parseAddress(text, options_.host)) return false;
    options_.haveHost = true;
    return true;
  }

  void openHidWhenPaired() { openHidWhenPaired_ = true; }
  void openHidAfterSdp(long long delayMs) {
    openHidAfterSdp_ = true;
    openDelayMs_ = delayMs;
  }

  void disconnect() {
    if (!handle_) return;
    Bytes p;
    put16(p, handle_);
    p.push_back(0x13);  // remote user terminated the connection
    command(0x0406, p);
  }

  void forget() {
    haveKey_ = false;
    logLine("event", "forget");
  }

  void setButtons(std::uint8_t b1, std::uint8_t b2) {
    if (b1 == buttons_[0] && b2 == buttons_[1]) return;
    buttons_[0] = b1;
    buttons_[1] = b2;
    reportState("in");
  }

  void sendInput(const Bytes& report, const char* tag) {
    Channel* intr = channelByPsm(kPsmHidInterrupt);
    if (!intr || !intr->open()) {
      logLine("event", "no interrupt channel for " + toHex(report.data(), report.size()));
      return;
    }
    Bytes frame{0xa1};  // DATA, input
    frame.insert(frame.end(), report.begin(), report.end());
    sendL2cap(intr->remote, frame);
    logLine(tag, toHex(report.data(), report.size()));
  }

  bool connected() const { return handle_ != 0; }
  bool paired() const { return haveKey_; }
  bool hidOpen() {
    Channel* c = channelByPsm(kPsmHidControl);
    Channel* i = channelByPsm(kPsmHidInterrupt);
    return c && i && c->open() && i->open();
  }
  bool consumeOutput(const Bytes& prefix) {
    for (std::size_t i = cursor_; i < outputs_.size(); ++i) {
      if (outputs_[i].size() >= prefix.size() &&
          std::equal(prefix.begin(), prefix.end(), outputs_[i].begin())) {
        cursor_ = i + 1;
        return true;
      }
    }
    return false;
  }

  void readPackets() {
    for (;;) {
      std::uint8_t buf[2048];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) return;
        fail("read", "HCI user channel", errno);
      }
      if (n < 3) continue;
      if (buf[0] == kEventPacket) handleEvent(buf[1], Bytes(buf + 3, buf + n));
      if (buf[0] == kAclPacket && n >= 5) handleAcl(Bytes(buf + 1, buf + n));
    }
  }

 private:
  void logLine(const char* kind, const std::string& text) {
    std::fprintf(log_, "%s %lld %s\n", kind, nowMs(), text.c_str());
    std::fflush(log_);
  }

  void writePacket(const Bytes& packet) {
    for (;;) {
      ssize_t n = write(fd_, packet.data(), packet.size());
      if (n >= 0) return;
      if (errno == EAGAIN || errno == EINTR) {
        usleep(1000);
        continue;
      }
      fail("write", "HCI user channel", errno);
    }
  }

  void command(std::uint16_t opcode, const Bytes& params) {
    Bytes p{kCommandPacket};
    put16(p, opcode);
    p.push_back(static_cast<std::uint8_t>(params.size()));
    p.insert(p.end(), params.begin(), params.end());
    writePacket(p);
  }

  void setScan(std::uint8_t mode) { command(0x0c1a, {mode}); }

  void handleEvent(std::uint8_t code, const Bytes& e) {
    switch (code) {
      case 0x0e: {  // Command Complete
        if (e.size() < 4) return;
        const unsigned opcode = get16(&e[1]);
        if (opcode == 0x1009 && e.size() >= 10) {
          std::copy(e.begin() + 4, e.begin() + 10, own_.begin());
          logLine("event", "address " + addressText(own_.data()));
        } else if (opcode == 0x1005 && e.size() >= 6) {
          aclMtu_ = std::max(27u, get16(&e[4]));
        } else if (e[3] != 0) {
          char buf[64];
          std::snprintf(buf, sizeof buf, "command %04x status %02x", opcode, e[3]);
          logLine("event", buf);
        }
        break;
      }
      case 0x0f:  // Command Status
        if (e.size() >= 4 && e[0] != 0) {
          char buf[64];
          std::snprintf(buf, sizeof buf, "command %04x status %02x", get16(&e[2]), e[0]);
          logLine("event", buf);
          if (get16(&e[2]) == 0x0405) logLine("event", "page failed");
        }
        break;
      case 0x04: {  // Connection Request
        if (e.size() < 10) return;
        Bytes p(e.begin(), e.begin() + 6);
        p.push_back(0x01);  // stay peripheral, as a remote does
        command(0x0409, p);
        logLine("event", "connection request from " + addressText(e.data()));
        break;
      }
      case 0x03: {  // Connection Complete
        if (e.size() < 11) return;
        if (e[0] != 0) {
          char buf[64];
          std::snprintf(buf, sizeof buf, "connection failed %02x", e[0]);
          logLine("event", buf);
          openHidOnConnect_ = false;
          return;
        }
        handle_ = get16(&e[1]) & 0x0fff;
        std::copy(e.begin() + 3, e.begin() + 9, host_.begin());
        haveHost_ = true;
        channels_.clear();
        logLine("event", "connected " + addressText(host_.data()));
        if (openHidOnConnect_) {
          openHidOnConnect_ = false;
          openHid();
        }
        break;
      }
      case 0x05:  // Disconnection Complete
        if (e.size() >= 4 && e[0] == 0) {
          char buf[64];
          std::snprintf(buf, sizeof buf, "disconnected reason %02x", e[3]);
          logLine("event", buf);
          handle_ = 0;
          channels_.clear();
          rx_.clear();
        }
        break;
      case 0x16: {  // PIN Code Request: the host's address, least significant byte first
        if (e.size() < 6) return;
        Bytes p(e.begin(), e.begin() + 6);
        p.push_back(6);
        p.insert(p.end(), e.begin(), e.begin() + 6);
        p.resize(6 + 1 + 16, 0);
        command(0x040d, p);
        logLine("event",
                "pin request from " + addressText(e.data()) + ", answered " + toHex(e.data(), 6));
        break;
      }
      case 0x17: {  // Link Key Request
        if (e.size() < 6) return;
        Bytes p(e.begin(), e.begin() + 6);
        if (haveKey_ && std::equal(e.begin(), e.begin() + 6, keyFor_.begin())) {
          p.insert(p.end(), key_.begin(), key_.end());
          command(0x040b, p);
          logLine("event", "link key given");
        } else {
          command(0x040c, p);
          logLine("event", "no link key");
        }
        break;
      }
      case 0x18:  // Link Key Notification
        if (e.size() < 22) return;
        std::copy(e.begin(), e.begin() + 6, keyFor_.begin());
        std::copy(e.begin() + 6, e.begin() + 22, key_.begin());
        haveKey_ = true;
        logLine("event", "paired with " + addressText(e.data()));
        if (openHidWhenPaired_ && handle_) {
          openHidWhenPaired_ = false;
          logLine("event", "opening the HID channels of its own");
          openHid();
        }
        break;
      case 0x06:  // Authentication Complete
        if (!e.empty()) {
          char buf[48];
          std::snprintf(buf, sizeof buf, "authentication status %02x", e[0]);
          logLine("event", buf);
        }
        break;
      case 0x08:  // Encryption Change
        if (e.size() >= 4) logLine("event", e[3] ? "encrypted" : "not encrypted");
        break;
      default:
        break;
    }
  }

  // ---- L2CAP ----

  void handleAcl(const Bytes& a) {
    const unsigned hdr = get16(&a[0]);
    const unsigned pb = (hdr >> 12) & 3;
    const std::size_t len = get16(&a[2]);
    if (a.size() < 4 + len) return;
    Bytes data(a.begin() + 4, a.begin() + 4 + static_cast<long>(len));
    if (pb == 0x01) {
      rx_.insert(rx_.end(), data.begin(), data.end());
    } else {
      rx_ = data;
    }
    while (rx_.size() >= 4 && rx_.size() >= 4 + get16(&rx_[0])) {
      const std::size_t plen = get16(&rx_[0]);
      const unsigned cid = get16(&rx_[2]);
      Bytes payload(rx_.begin() + 4, rx_.begin() + 4 + static_cast<long>(plen));
      rx_.erase(rx_.begin(), rx_.begin() + 4 + static_cast<long>(plen));
      if (cid == 0x0001)
        handleSignalling(payload);
      else
        handleChannelData(static_cast<std::uint16_t>(cid), payload);
    }
  }

  void sendL2cap(std::uint16_t cid, const Bytes& payload) {
    if (!handle_) return;
    Bytes frame;
    put16(frame, static_cast<unsigned>(payload.size()));
    put16(frame, cid);
    frame.insert(frame.end(), payload.begin(), payload.end());
    for (std::size_t at = 0; at < frame.size(); at += aclMtu_) {
      const std::size_t n = std::min<std::size_t>(aclMtu_, frame.size() - at);
      Bytes p{kAclPacket};
      put16(p, handle_ | ((at == 0 ? 0x02u : 0x01u) << 12));
      put16(p, static_cast<unsigned>(n));
      p.insert(p.end(), frame.begin() + static_cast<long>(at),
               frame.begin() + static_cast<long>(at + n));
      writePacket(p);
    }
  }

  void signal(std::uint8_t code, std::uint8_t ident, const Bytes& data) {
    Bytes s{code, ident};
    put16(s, static_cast<unsigned>(data.size()));
    s.insert(s.end(), data.begin(), data.end());
    sendL2cap(0x0001, s);
  }

  Channel* channelByLocal(unsigned cid) {
    for (Channel& c : channels_)
      if (c.local == cid) return &c;
    return nullptr;
  }
  Channel* channelByPsm(unsigned psm) {
    for (Channel& c : channels_)
      if (c.psm == psm) return &c;
    return nullptr;
  }

  void openChannel(std::uint16_t psm) {
    Channel c;
    c.psm = psm;
    c.local = nextCid_++;
    c.outgoing = true;
    channels_.push_back(c);
    Bytes d;
    put16(d, psm);
    put16(d, c.local);
    signal(0x02, nextIdent(), d);  // Connection Request
  }

  std::uint8_t nextIdent() {
    ident_ = static_cast<std::uint8_t>(ident_ % 250 + 1);
    return ident_;
  }

  void sendConfig(Channel& c) {
    Bytes d;
    put16(d, c.remote);
    put16(d, 0);                      // flags
    d.insert(d.end(), {0x01, 0x02});  // MTU option
    put16(d, 672);
    signal(0x04, nextIdent(), d);
    c.configSent = true;
  }

  void channelOpened(Channel& c) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "channel %04x open (%s)", c.psm,
                  c.outgoing ? "ours" : "the host's");
    logLine("event", buf);
    // The remote opens its interrupt channel once its control channel stands.
    if (c.outgoing && c.psm == kPsmHidControl && !channelByPsm(kPsmHidInterrupt))
      openChannel(kPsmHidInterrupt);
    if (hidOpen())
      logLine("event",
              channelByPsm(kPsmHidControl)->outgoing ? "hid open (ours)" : "hid open (the host's)");
  }

  void handleSignalling(const Bytes& s) {
    std::size_t at = 0;
    while (at + 4 <= s.size()) {
      const std::uint8_t code = s[at], ident = s[at + 1];
      const std::size_t len = get16(&s[at + 2]);
      if (at + 4 + len > s.size()) return;
      const std::uint8_t* d = &s[at + 4];
      at += 4 + len;
      switch (code) {
        case 0x02: {  // Connection Request
          if (len < 4) break;
          Channel c;
          c.psm = static_cast<std::uint16_t>(get16(d));
          c.remote = static_cast<std::uint16_t>(get16(d + 2));
          c.local = nextCid_++;
          const bool known =
              c.psm == kPsmSdp || c.psm == kPsmHidControl || c.psm == kPsmHidInterrupt;
          Bytes r;
          put16(r, known ? c.local : 0);
          put16(r, c.remote);
          put16(r, known ? 0 : 0x0002);  // success or PSM not supported
          put16(r, 0);
          signal(0x03, ident, r);
          if (!known) break;
          channels_.erase(std::remove_if(channels_.begin(), channels_.end(),
                                         [&](const Channel& o) { return o.psm == c.psm; }),
                          channels_.end());
          channels_.push_back(c);
          sendConfig(channels_.back());
          break;
        }
        case 0x03: {  // Connection Response
          if (len < 8) break;
          Channel* c = channelByLocal(get16(d + 2));
          if (!c) break;
          const unsigned result = get16(d + 4);
          if (result == 0x0001) break;  // pending: the host checks security first
          if (result != 0) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "channel %04x refused %04x", c->psm, result);
            logLine("event", buf);
            channels_.erase(channels_.begin() + (c - channels_.data()));
            break;
          }
          c->remote = static_cast<std::uint16_t>(get16(d));
          sendConfig(*c);
          break;
        }
        case 0x04: {  // Configuration Request: whatever the host asks is fine
          if (len < 4) break;
          Channel* c = channelByLocal(get16(d));
          Bytes r;
          put16(r, c ? c->remote : 0);
          put16(r, 0);
          put16(r, 0);
          signal(0x05, ident, r);
          if (c && !c->peerConfigured) {
            c->peerConfigured = true;
            if (c->open()) channelOpened(*c);
          }
          break;
        }
        case 0x05: {  // Configuration Response
          if (len < 6) break;
          Channel* c = channelByLocal(get16(d));
          if (c && !c->configDone) {
            c->configDone = true;
            if (c->open()) channelOpened(*c);
          }
          break;
        }
        case 0x06: {  // Disconnection Request
          if (len < 4) break;
          Bytes r(d, d + 4);
          signal(0x07, ident, r);
          if (Channel* c = channelByLocal(get16(d))) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "channel %04x closed", c->psm);
            logLine("event", buf);
            channels_.erase(channels_.begin() + (c - channels_.data()));
          }
          break;
        }
        case 0x07:  // Disconnection Response
          break;
        case 0x08:  // Echo Request
          signal(0x09, ident, Bytes(d, d + len));
          break;
        case 0x0a: {  // Information Request: nothing extended here
          if (len < 2) break;
          Bytes r(d, d + 2);
          put16(r, 0x0001);  // not supported
          signal(0x0b, ident, r);
          break;
        }
        case 0x0b:
          break;
        default: {
          Bytes r;
          put16(r, 0x0000);  // command not understood
          signal(0x01, ident, r);
          break;
        }
      }
    }
  }

  void handleChannelData(std::uint16_t cid, const Bytes& data) {
    Channel* c = channelByLocal(cid);
    if (!c || data.empty()) return;
    if (c->psm == kPsmSdp) {
      handleSdp(*c, data);
    } else if (c->psm == kPsmHidControl) {
      const std::uint8_t type = data[0] >> 4;
      if (type == 0x5) {  // SET_REPORT: taken
        sendL2cap(c->remote, {0x00});
      } else if (type == 0x4 || type == 0x6 || type == 0x7) {  // GET_REPORT, protocol, idle
        sendL2cap(c->remote, {0x03});                          // handshake: unsupported request
      } else if (type == 0x1 && (data[0] & 0x0f) == 0x05) {
        // The record says the remote has no virtual cable, so an unplug asks nothing of it: it
        // keeps its link, and the host closes the channel if it wants to.
        logLine("event", "virtual cable unplug");
      } else if (type == 0xa) {
        handleOutput(Bytes(data.begin() + 1, data.end()));
      }
    } else if (c->psm == kPsmHidInterrupt) {
      if (data[0] == 0xa2) handleOutput(Bytes(data.begin() + 1, data.end()));
    }
  }

  // ---- The remote's HID reports, as virtual_remote answers hid-wiimote ----

  void handleOutput(const Bytes& out) {
    if (out.empty()) return;
    logLine("out", toHex(out.data(), out.size()));
    outputs_.push_back(out);
    const std::uint8_t id = out[0], b0 = buttons_[0], b1 = buttons_[1];
    if (out.size() < 2) return;
    switch (id) {
      case 0x11:
        leds_ = out[1] & 0xf0;
        return;
      case 0x12:  // data reporting mode; answered with one report in the new mode
        if (out.size() >= 3) {
          mode_ = out[2];
          reportState("reply");
        }
        return;
      case 0x15:  // status: buttons, LEDs and no extension, battery
        sendInput({0x20, b0, b1, leds_, 0x00, 0x00, 0xc8}, "reply");
        return;
      case 0x16:  // memory write acknowledged
        sendInput({0x22, b0, b1, 0x16, 0x00}, "reply");
        return;
      case 0x17: {  // memory read: error 7, nothing in the extension port
        if (out.size() < 7) return;
        Bytes reply(22, 0);
        reply[0] = 0x21;
        reply[1] = b0;
        reply[2] = b1;
        reply[3] = 0x07;
        reply[4] = out[3];
        reply[5] = out[4];
        sendInput(reply, "reply");
        return;
      }
      default:
        if (id >= 0x10 && id <= 0x1a && (out[1] & 0x02))
          sendInput({0x22, b0, b1, id, 0x00}, "reply");
        return;
    }
  }

  void reportState(const char* tag) {
    if (mode_ == 0x30) sendInput({0x30, buttons_[0], buttons_[1]}, tag);
    if (mode_ == 0x31) sendInput({0x31, buttons_[0], buttons_[1], 0x82, 0x82, 0x9c}, tag);
  }

  // ---- SDP ----

  void buildRecords() {
    const Bytes descriptor(wiimote_vm::kWiimoteReportDescriptor.begin(),
                           wiimote_vm::kWiimoteReportDescriptor.end());
    Record hid;
    hid.attributes[0x0000] = deU32(0x00010000);
    hid.attributes[0x0001] = deSeq({deUuid(0x1124)});
    hid.attributes[0x0004] =
        deSeq({deSeq({deUuid(0x0100), deU16(kPsmHidControl)}), deSeq({deUuid(0x0011)})});
    hid.attributes[0x0005] = deSeq({deUuid(0x1002)});
    hid.attributes[0x0006] = deSeq({deU16(0x656e), deU16(0x006a), deU16(0x0100)});
    hid.attributes[0x0009] = deSeq({deSeq({deUuid(0x1124), deU16(0x0100)})});
    hid.attributes[0x000d] =
        deSeq({deSeq({deSeq({deUuid(0x0100), deU16(kPsmHidInterrupt)}), deSeq({deUuid(0x0011)})})});
    hid.attributes[0x0100] = deText(options_.name);
    hid.attributes[0x0101] = deText(options_.name);
    hid.attributes[0x0102] = deText(std::string("Nintendo"));
    hid.attributes[0x0200] = deU16(0x0100);
    hid.attributes[0x0201] = deU16(0x0111);
    hid.attributes[0x0202] = deU8(0x04);
    hid.attributes[0x0203] = deU8(0x33);
    hid.attributes[0x0204] = deBool(false);
    hid.attributes[0x0205] = deBool(true);
    hid.attributes[0x0206] = deSeq({deSeq({deU8(0x22), deText(descriptor)})});
    hid.attributes[0x0207] = deSeq({deSeq({deU16(0x0409), deU16(0x0100)})});
    hid.attributes[0x0208] = deBool(false);
    hid.attributes[0x0209] = deBool(true);
    hid.attributes[0x020a] = deBool(true);
    hid.attributes[0x020b] = deU16(0x0100);
    hid.attributes[0x020c] = deU16(0x0c80);
    hid.attributes[0x020d] = deBool(false);
    hid.attributes[0x020e] = deBool(false);
    Record pnp;
    pnp.attributes[0x0000] = deU32(0x00010001);
    pnp.attributes[0x0001] = deSeq({deUuid(0x1200)});
    pnp.attributes[0x0004] =
        deSeq({deSeq({deUuid(0x0100), deU16(kPsmSdp)}), deSeq({deUuid(0x0001)})});
    pnp.attributes[0x0005] = deSeq({deUuid(0x1002)});
    pnp.attributes[0x0009] = deSeq({deSeq({deUuid(0x1200), deU16(0x0100)})});
    pnp.attributes[0x0200] = deU16(0x0100);
    pnp.attributes[0x0201] = deU16(options_.vendor);
    pnp.attributes[0x0202] = deU16(options_.product);
    pnp.attributes[0x0203] = deU16(0x0600);
    pnp.attributes[0x0204] = deBool(true);
    pnp.attributes[0x0205] = deU16(0x0002);  // the vendor id is a USB one
    records_ = {hid, pnp};
  }

  std::vector<const Record*> matching(const Bytes& pdu, std::size_t at, std::size_t& next) {
    std::vector<const Record*> out;
    std::size_t body, size;
    if (!deHeader(pdu, at, body, size)) return out;
    std::vector<unsigned> wanted;
    collectUuids(pdu, body, body + size, wanted);
    next = body + size;
    for (const Record& r : records_) {
      const auto have = r.uuids();
      if (std::all_of(wanted.begin(), wanted.end(), [&](unsigned u) {
            return std::find(have.begin(), have.end(), u) != have.end();
          }))
        out.push_back(&r);
    }
    return out;
  }

  // The attributes of a record that an attribute ID list asks for, as one sequence.
  static Bytes attributeList(const Record& r, const Bytes& pdu, std::size_t at, std::size_t& next) {
    std::size_t body, size;
    Bytes items;
    if (!deHeader(pdu, at, body, size)) return deSeq({});
    std::vector<std::pair<unsigned, unsigned>> ranges;
    for (std::size_t i = body; i < body + size;) {
      std::size_t b, s;
      if (!deHeader(pdu, i, b, s)) break;
      if (s == 2) ranges.emplace_back((pdu[b] << 8) | pdu[b + 1], (pdu[b] << 8) | pdu[b + 1]);
      if (s == 4) ranges.emplace_back((pdu[b] << 8) | pdu[b + 1], (pdu[b + 2] << 8) | pdu[b + 3]);
      i = b + s;
    }
    next = body + size;
    for (const auto& [id, value] : r.attributes) {
      for (const auto& [lo, hi] : ranges) {
        if (id >= lo && id <= hi) {
          const Bytes idElement = deU16(id);
          items.insert(items.end(), idElement.begin(), idElement.end());
          items.insert(items.end(), value.begin(), value.end());
          break;
        }
      }
    }
    Bytes seq = items.size() < 256
                    ? Bytes{0x35, std::uint8_t(items.size())}
                    : Bytes{0x36, std::uint8_t(items.size() >> 8), std::uint8_t(items.size())};
    seq.insert(seq.end(), items.begin(), items.end());
    return seq;
  }

  void sdpReply(Channel& c, std::uint8_t pdu, unsigned tid, const Bytes& params) {
    Bytes r{pdu, std::uint8_t(tid >> 8), std::uint8_t(tid), std::uint8_t(params.size() >> 8),
            std::uint8_t(params.size())};
    r.insert(r.end(), params.begin(), params.end());
    sendL2cap(c.remote, r);
  }

  void handleSdp(Channel& c, const Bytes& pdu) {
    if (pdu.size() < 5) return;
    const std::uint8_t id = pdu[0];
    const unsigned tid = (pdu[1] << 8) | pdu[2];
    std::size_t next = 5;
    auto be16 = [](unsigned v) { return Bytes{std::uint8_t(v >> 8), std::uint8_t(v)}; };
    if (id == 0x02) {  // ServiceSearchRequest
      const auto found = matching(pdu, 5, next);
      Bytes p = be16(static_cast<unsigned>(found.size()));
      const Bytes count = be16(static_cast<unsigned>(found.size()));
      p.insert(p.end(), count.begin(), count.end());
      for (const Record* r : found) {
        const Bytes& h = r->attributes.at(0);
        p.insert(p.end(), h.begin() + 1, h.end());
      }
      p.push_back(0x00);
      sdpReply(c, 0x03, tid, p);
      logLine("event", "sdp search");
    } else if (id == 0x04) {  // ServiceAttributeRequest
      if (pdu.size() < 11) return;
      const std::uint32_t handle = (pdu[5] << 24) | (pdu[6] << 16) | (pdu[7] << 8) | pdu[8];
      Bytes list = deSeq({});
      for (const Record& r : records_) {
        const Bytes& h = r.attributes.at(0);
        const std::uint32_t rh = (h[1] << 24) | (h[2] << 16) | (h[3] << 8) | h[4];
        if (rh == handle) list = attributeList(r, pdu, 11, next);
      }
      Bytes p = be16(static_cast<unsigned>(list.size()));
      p.insert(p.end(), list.begin(), list.end());
      p.push_back(0x00);
      sdpReply(c, 0x05, tid, p);
      logLine("event", "sdp attributes");
    } else if (id == 0x06) {  // ServiceSearchAttributeRequest
      const auto found = matching(pdu, 5, next);
      Bytes lists;
      for (const Record* r : found) {
        std::size_t after = 0;
        const Bytes one = attributeList(*r, pdu, next + 2, after);
        lists.insert(lists.end(), one.begin(), one.end());
      }
      Bytes seq = lists.size() < 256
                      ? Bytes{0x35, std::uint8_t(lists.size())}
                      : Bytes{0x36, std::uint8_t(lists.size() >> 8), std::uint8_t(lists.size())};
      seq.insert(seq.end(), lists.begin(), lists.end());
      Bytes p = be16(static_cast<unsigned>(seq.size()));
      p.insert(p.end(), seq.begin(), seq.end());
      p.push_back(0x00);
      sdpReply(c, 0x07, tid, p);
      logLine("event", "sdp search attributes: " + std::to_string(found.size()) + " record(s)");
      if (openHidAfterSdp_ && haveKey_ && ++sdpAnswers_ == 2) {
        openHidAfterSdp_ = false;
        openAt_ = nowMs() + openDelayMs_;
      }
    } else {
      sdpReply(c, 0x01, tid, be16(0x0003));  // invalid request syntax
    }
  }

  Options options_;
  FILE* log_;
  int fd_ = -1;
  std::array<std::uint8_t, 6> own_{}, host_{}, keyFor_{};
  std::array<std::uint8_t, 16> key_{};
  bool haveHost_ = false, haveKey_ = false, openHidOnConnect_ = false, openHidWhenPaired_ = false,
       openHidAfterSdp_ = false;
  int sdpAnswers_ = 0;
  long long openDelayMs_ = 0, openAt_ = 0;
  unsigned handle_ = 0;
  std::size_t aclMtu_ = 27;
  Bytes rx_;
  std::vector<Channel> channels_;
  std::uint16_t nextCid_ = 0x0040;
  std::uint8_t ident_ = 0;
  long long syncUntil_ = 0;
  std::vector<Record> records_;
  std::uint8_t buttons_[2] = {0, 0};
  std::uint8_t leds_ = 0, mode_ = 0x30;
  std::vector<Bytes> outputs_;
  std::size_t cursor_ = 0;
};

struct Pending {
  std::string what;  // "", sleep, connected, paired, hid, disconnected, output
  long long deadline = 0;
  Bytes prefix;
  std::string line;
};

}  // namespace

int main(int argc, char** argv) {
  g_toolName = "bt_remote";
  g_failExitCode = 1;
  signal(SIGPIPE, SIG_IGN);
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--index") {
      options.index = std::atoi(value().c_str());
    } else if (arg == "--log") {
      options.logPath = value();
    } else if (arg == "--name") {
      options.name = value();
    } else if (arg == "--class") {
      options.deviceClass = static_cast<std::uint32_t>(std::strtoul(value().c_str(), nullptr, 16));
    } else if (arg == "--vendor") {
      options.vendor = static_cast<std::uint16_t>(std::strtoul(value().c_str(), nullptr, 16));
    } else if (arg == "--product") {
      options.product = static_cast<std::uint16_t>(std::strtoul(value().c_str(), nullptr, 16));
    } else if (arg == "--host") {
      if (!parseAddress(value(), options.host)) usageError("--host takes XX:XX:XX:XX:XX:XX");
      options.haveHost = true;
    } else if (arg == "--sync-seconds") {
      options.syncSeconds = std::atoi(value().c_str());
    } else {
      usageError("unknown argument " + arg);
    }
  }
  if (options.index < 0) usageError("--index N is needed (the hciN to take)");
  FILE* log = stdout;
  if (!options.logPath.empty()) {
    log = std::fopen(options.logPath.c_str(), "w");
    if (!log) fail("fopen", options.logPath, errno);
  }

  Remote remote(options, log);
  remote.start();

  std::string input;
  bool stdinOpen = true;
  Pending pending;

  auto settled = [&]() {
    const std::string& w = pending.what;
    if (w == "connected") return remote.connected();
    if (w == "disconnected") return !remote.connected();
    if (w == "paired") return remote.paired();
    if (w == "hid") return remote.hidOpen();
    if (w == "output") return remote.consumeOutput(pending.prefix);
    return false;
  };

  auto runLine = [&](const std::string& line) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < line.size();) {
      std::size_t b = line.find_first_not_of(" \t", at);
      if (b == std::string::npos) break;
      std::size_t e = line.find_first_of(" \t", b);
      if (e == std::string::npos) e = line.size();
      words.push_back(line.substr(b, e - b));
      at = e;
    }
    if (words.empty() || words[0][0] == '#') return;
    const std::string& cmd = words[0];
    if (cmd == "sync") {
      remote.pressSync();
    } else if (cmd == "buttons") {
      Bytes b;
      if (words.size() != 3 || !parseHex(words, 1, 3, b) || b.size() != 2)
        usageError("bad line: " + line);
      remote.setButtons(b[0], b[1]);
    } else if (cmd == "send") {
      Bytes b;
      if (words.size() < 2 || !parseHex(words, 1, words.size(), b)) usageError("bad line: " + line);
      remote.sendInput(b, "in");
    } else if (cmd == "sleep" && words.size() == 2) {
      pending = Pending{"sleep", nowMs() + std::atoll(words[1].c_str()), {}, line};
    } else if (cmd == "wait" && words.size() >= 3) {
      pending = Pending{words[1], nowMs() + std::atoll(words.back().c_str()), {}, line};
      if (words[1] == "output" && !parseHex(words, 2, words.size() - 1, pending.prefix))
        usageError("bad line: " + line);
    } else if (cmd == "connect") {
      remote.connectHost();
    } else if (cmd == "open-hid-after-sdp" && words.size() == 2) {
      remote.openHidAfterSdp(std::atoll(words[1].c_str()));
    } else if (cmd == "open-hid-when-paired") {
      remote.openHidWhenPaired();
    } else if (cmd == "open-hid") {
      remote.openHid();
    } else if (cmd == "disconnect") {
      remote.disconnect();
    } else if (cmd == "host" && words.size() == 2) {
      if (!remote.setHost(words[1])) usageError("bad line: " + line);
    } else if (cmd == "forget") {
      remote.forget();
    } else {
      usageError("unknown command: " + line);
    }
  };

  for (;;) {
    remote.serviceTimer();
    if (!pending.what.empty() && pending.what != "sleep" && settled()) pending.what.clear();
    if (!pending.what.empty() && nowMs() >= pending.deadline) {
      if (pending.what != "sleep") {
        std::fprintf(stderr, "bt_remote: '%s' timed out\n", pending.line.c_str());
        return 3;
      }
      pending.what.clear();
    }
    while (pending.what.empty()) {
      std::size_t nl = input.find('\n');
      if (nl == std::string::npos) {
        if (stdinOpen || input.empty()) break;
        nl = input.size();
      }
      std::string line = input.substr(0, nl);
      input.erase(0, std::min(nl + 1, input.size()));
      runLine(line);
      if (!pending.what.empty() && pending.what != "sleep" && settled()) pending.what.clear();
    }
    if (pending.what.empty() && !stdinOpen && input.empty()) break;

    pollfd fds[2] = {{remote.fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    long long wake = remote.msUntilTimer();
    if (!pending.what.empty()) {
      const long long left = std::max(0LL, pending.deadline - nowMs());
      wake = wake < 0 ? left : std::min(wake, left);
    }
    if (poll(fds, stdinOpen ? 2 : 1, static_cast<int>(wake)) < 0) {
      if (errno == EINTR) continue;
      fail("poll", "HCI user channel", errno);
    }
    if (fds[0].revents & (POLLERR | POLLHUP)) fail("poll", "HCI user channel", EIO);
    if (fds[0].revents & POLLIN) remote.readPackets();
    if (stdinOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[4096];
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n == 0) stdinOpen = false;
      if (n > 0) input.append(buf, static_cast<std::size_t>(n));
    }
  }
  return 0;
}
