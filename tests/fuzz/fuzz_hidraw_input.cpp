// What the Linux HID backend takes in from outside: the bytes a hidraw node hands to read(), and
// the HID_ID text that udev reports for a hid device.
//
// Byte 0 chooses the mode: bit 0 clear drives a real HidrawDevice over a FIFO, bit 0 set parses
// HID_ID text.
//
// Read mode. Byte 0 bit 1: the device numbers its reports (UsesReportIds); bits 2-7 pick the
// canary that fills every buffer. Then operations, one byte each, until the bytes run out:
//   0, 1  ReadFileEx into a fresh buffer of 1 + next byte (1..256) bytes
//   2, 3  write the next byte's count of following bytes into the FIFO (opening a writer again
//         if the last one was closed)
//   4, 5  WaitForRead(0)
//   6     CancelIO
//   7     close the writer: once the FIFO is drained, the device has gone away
// The FIFO is a byte stream: a read takes what is there, up to what the buffer has room for, and
// leaves the rest for the next read. Every expectation below follows from that stream and from
// the seam's layout (report ID first, a 0 in front of reports of devices that number none).
//
// HID_ID mode: the remaining bytes are the property's text.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "platform/Hid.h"
#include "platform/linux/HidrawDevice.h"
#include "platform/linux/Udev.h"

namespace {

std::string gDir;
std::string gFifo;

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  std::optional<uint8_t> Next() {
    if (pos_ >= size_) return std::nullopt;
    return data_[pos_++];
  }
  std::vector<uint8_t> Take(size_t count) {
    count = std::min(count, size_ - pos_);
    std::vector<uint8_t> taken(data_ + pos_, data_ + pos_ + count);
    pos_ += count;
    return taken;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A buffer handed to ReadFileEx, exactly as long as the length passed with it so that
// AddressSanitizer sees any byte written outside it, and what it must hold.
struct ReadBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t length = 0;
  std::vector<uint8_t> expected;

  bool Holds() const { return std::equal(expected.begin(), expected.end(), bytes.get()); }
  std::string Describe() const {
    std::string text;
    char digits[4];
    for (uint32_t i = 0; i < length && i < 40; ++i) {
      std::snprintf(digits, sizeof digits, "%02X ", bytes[i]);
      text += digits;
    }
    text += "/ expected ";
    for (uint32_t i = 0; i < length && i < 40; ++i) {
      std::snprintf(digits, sizeof digits, "%02X ", expected[i]);
      text += digits;
    }
    return text;
  }
};

ReadBuffer NewBuffer(uint32_t length, uint8_t canary) {
  ReadBuffer buffer;
  buffer.bytes.reset(new uint8_t[length]);
  std::memset(buffer.bytes.get(), canary, length);
  buffer.length = length;
  buffer.expected.assign(length, canary);
  return buffer;
}

int OpenWriter() {
  return ::open(gFifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
}

void FuzzReads(Bytes input, bool usesReportIds, uint8_t canary) {
  HidrawNode node;
  node.Devnode = gFifo;
  node.HidSyspath = gDir + "/no-such-hid-device";
  node.Lengths.UsesReportIds = usesReportIds;
  const uint32_t idByte = usesReportIds ? 0 : 1;

  std::vector<ReadBuffer> retired;  // buffers no read may touch any more
  std::optional<ReadBuffer> pending;
  std::deque<uint8_t> stream;  // written into the FIFO and not read yet
  bool writerOpen = true;
  bool failed = false;
  uint32_t lastCount = 0;  // what GetOverlappedReadResult must answer
  int writer = -1;
  {
    HidrawDevice device(node);
    // A FIFO takes a non-blocking writer only while a reader has it open.
    FUZZ_CHECK(!device.ReopenReadChannel(), "the FIFO did not open for reading");
    writer = OpenWriter();
    FUZZ_CHECK(writer >= 0, "the FIFO did not open for writing: %s", std::strerror(errno));

    for (int ops = 0; ops < 1024; ++ops) {
      const std::optional<uint8_t> op = input.Next();
      if (!op) break;
      switch (*op % 8) {
        case 0:
        case 1: {
          const uint32_t length = 1u + input.Next().value_or(0);
          ReadBuffer buffer = NewBuffer(length, canary);
          const bool started = device.ReadFileEx(buffer.bytes.get(), length);
          FUZZ_CHECK(started == !failed, "ReadFileEx(%u) gave %d on a device %s", length, started,
                     failed ? "gone away" : "still there");
          if (started) {
            if (pending) retired.push_back(std::move(*pending));  // replaced: never completes
            pending = std::move(buffer);
            lastCount = 0;
          } else {
            retired.push_back(std::move(buffer));
          }
          break;
        }
        case 2:
        case 3: {
          const std::vector<uint8_t> chunk = input.Take(input.Next().value_or(0));
          // With the read channel closed for good a write would meet no reader (EPIPE); a very
          // full FIFO would refuse it. Neither is what this target is about.
          if (failed || stream.size() + chunk.size() > 32768) break;
          if (!writerOpen) {
            writer = OpenWriter();
            FUZZ_CHECK(writer >= 0, "the FIFO did not open for writing again: %s",
                       std::strerror(errno));
            writerOpen = true;
          }
          const ssize_t written = ::write(writer, chunk.data(), chunk.size());
          FUZZ_CHECK(written == static_cast<ssize_t>(chunk.size()), "wrote %zd of %zu bytes: %s",
                     written, chunk.size(), std::strerror(errno));
          stream.insert(stream.end(), chunk.begin(), chunk.end());
          break;
        }
        case 4:
        case 5: {
          const uint32_t result = device.WaitForRead(0);
          if (failed) {
            FUZZ_CHECK(result == kWaitFailed, "wait after the device went away gave %u", result);
          } else if (!pending) {
            FUZZ_CHECK(result == kWaitTimeout, "wait with no read started gave %u", result);
          } else if (!stream.empty()) {
            FUZZ_CHECK(result == kWaitIoCompletion, "a report waits in the FIFO, the wait gave %u",
                       result);
            ReadBuffer& buffer = *pending;
            const uint32_t count = device.GetOverlappedReadResult();
            FUZZ_CHECK(count <= buffer.length, "read %u bytes into a buffer of %u", count,
                       buffer.length);
            // The FIFO gives what it has, up to the room after the ID byte the device adds.
            const uint32_t data =
                static_cast<uint32_t>(std::min<size_t>(stream.size(), buffer.length - idByte));
            FUZZ_CHECK(count == idByte + data, "count %u, expected %u (%zu bytes waiting)", count,
                       idByte + data, stream.size());
            if (idByte) buffer.expected[0] = 0;
            std::copy(stream.begin(), stream.begin() + data, buffer.expected.begin() + idByte);
            stream.erase(stream.begin(), stream.begin() + data);
            FUZZ_CHECK(buffer.Holds(), "completed read of %u into %u: %s", count, buffer.length,
                       buffer.Describe().c_str());
            lastCount = count;
            retired.push_back(std::move(buffer));
            pending.reset();
          } else if (!writerOpen) {
            // Drained and hung up: the device is gone; nothing may land in the buffer.
            FUZZ_CHECK(result == kWaitFailed, "hang-up with an empty FIFO gave %u", result);
            FUZZ_CHECK(pending->Holds(), "failed read wrote into the buffer: %s",
                       pending->Describe().c_str());
            failed = true;
            lastCount = 0;
            retired.push_back(std::move(*pending));
            pending.reset();
          } else {
            FUZZ_CHECK(result == kWaitTimeout, "wait on an empty FIFO gave %u", result);
          }
          break;
        }
        case 6:
          device.CancelIO();
          if (pending) retired.push_back(std::move(*pending));
          pending.reset();
          break;
        case 7:
          if (writerOpen) ::close(writer);
          writer = -1;
          writerOpen = false;
          break;
      }
      FUZZ_CHECK(device.GetOverlappedReadResult() == lastCount, "GetOverlappedReadResult %u, %u",
                 device.GetOverlappedReadResult(), lastCount);
      if (pending)
        FUZZ_CHECK(pending->Holds(), "a read not completed wrote into its buffer: %s",
                   pending->Describe().c_str());
    }
  }
  if (writerOpen) ::close(writer);
  // Bytes of a completed read stay as they were; cancelled, replaced and refused buffers stay
  // untouched.
  if (pending) retired.push_back(std::move(*pending));
  for (const ReadBuffer& buffer : retired)
    FUZZ_CHECK(buffer.Holds(), "a buffer changed after its read ended: %s",
               buffer.Describe().c_str());
}

// ---- HID_ID

// udev's HID_ID is the kernel's "%04X:%08X:%08X" of bus, vendor and product. Taken here: exactly
// three colon-separated fields of 1 to 8 hex digits each (either case) whose values fit 16 bits,
// then nothing but white space.
bool IsTrailingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<HidIdentity> ReferenceHidId(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsTrailingSpace(text[end - 1])) --end;
  std::array<uint16_t, 3> values{};
  size_t field = 0;
  size_t digits = 0;
  uint32_t value = 0;
  for (size_t i = 0; i <= end; ++i) {
    if (i == end || text[i] == ':') {
      if (digits == 0 || field >= 3 || value > 0xFFFF) return std::nullopt;
      values[field++] = static_cast<uint16_t>(value);
      digits = 0;
      value = 0;
      continue;
    }
    const int digit = HexDigit(text[i]);
    if (digit < 0 || ++digits > 8) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  if (field != 3) return std::nullopt;
  return HidIdentity{values[0], values[1], values[2]};
}

bool SameResult(const std::optional<HidIdentity>& a, const std::optional<HidIdentity>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->Bus == b->Bus && a->VendorID == b->VendorID && a->ProductID == b->ProductID);
}

std::string Show(const std::optional<HidIdentity>& identity) {
  if (!identity) return "nothing";
  char text[40];
  std::snprintf(text, sizeof text, "%04X/%04X/%04X", identity->Bus, identity->VendorID,
                identity->ProductID);
  return text;
}

std::string Printable(std::string_view text) {
  std::string shown;
  for (const char c : text.substr(0, 80)) {
    if (c >= 0x20 && c < 0x7F) {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
      shown += escaped;
    }
  }
  return shown;
}

void CheckParse(std::string_view text) {
  const auto got = ParseHidId(text);
  const auto want = ReferenceHidId(text);
  FUZZ_CHECK(SameResult(got, want), "ParseHidId(\"%s\") gave %s, expected %s",
             Printable(text).c_str(), Show(got).c_str(), Show(want).c_str());
}

void FuzzHidId(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckParse(text);
  // More white space at the end never changes the answer.
  const auto plain = ParseHidId(text);
  for (const char* tail : {" ", "\n", " \t\r\n\v\f"}) {
    const auto padded = ParseHidId(text + tail);
    FUZZ_CHECK(SameResult(padded, plain), "\"%s\" + white space gave %s, without it %s",
               Printable(text).c_str(), Show(padded).c_str(), Show(plain).c_str());
  }

  // Round trip: an identity made from the first six bytes, written the way udev writes it.
  std::array<uint8_t, 6> raw{};
  std::copy(data, data + std::min<size_t>(size, raw.size()), raw.begin());
  const HidIdentity identity{static_cast<uint16_t>(raw[0] << 8 | raw[1]),
                             static_cast<uint16_t>(raw[2] << 8 | raw[3]),
                             static_cast<uint16_t>(raw[4] << 8 | raw[5])};
  const unsigned bus = identity.Bus, vendor = identity.VendorID, product = identity.ProductID;
  char formatted[64];
  for (const char* format : {"%04X:%08X:%08X", "%04x:%08x:%08x\n", "%X:%X:%X"}) {
    std::snprintf(formatted, sizeof formatted, format, bus, vendor, product);
    const auto back = ParseHidId(formatted);
    FUZZ_CHECK(SameResult(back, identity), "\"%s\" parsed to %s, written from %s",
               Printable(formatted).c_str(), Show(back).c_str(), Show(identity).c_str());
  }
  // A field one bit wider than 16 makes the whole text invalid.
  const unsigned wide = 1u << (16 + (size > 6 ? data[6] % 16 : 0));
  const std::array<std::array<unsigned, 3>, 3> widened = {{{bus | wide, vendor, product},
                                                           {bus, vendor | wide, product},
                                                           {bus, vendor, product | wide}}};
  for (const auto& fields : widened) {
    std::snprintf(formatted, sizeof formatted, "%04X:%08X:%08X", fields[0], fields[1], fields[2]);
    FUZZ_CHECK(!ParseHidId(formatted), "\"%s\" has a field past 16 bits and still parsed",
               formatted);
  }
}

void RemoveScratch() {
  if (!gDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(gDir, ignored);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A broken model could write to a FIFO without a reader: that must fail the check, not end the
  // process with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hidraw-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  gDir = pattern;
  gFifo = gDir + "/node";
  if (::mkfifo(gFifo.c_str(), 0600) != 0) {
    std::perror("mkfifo");
    std::abort();
  }
  std::atexit(RemoveScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  if (mode & 1) {
    FuzzHidId(data + 1, size - 1);
  } else {
    FuzzReads(Bytes(data + 1, size - 1), (mode & 2) != 0,
              static_cast<uint8_t>(0xEE ^ (mode & 0xFC)));
  }
  return 0;
}
