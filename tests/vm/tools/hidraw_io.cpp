// hidraw_io: the smallest possible hidraw client, for the VM test bed.
//
//   hidraw_io read NODE [--count N] [--timeout MS] [--ready FILE]
//       Prints each report read() returns as "in <monotonic ms> <hex>" (the report ID
//       is byte 0) until N reports were read (default 1). Exit 1 on timeout
//       (default 5000 ms). --ready FILE is created once NODE is open: hidraw only
//       delivers reports that arrive after open(), so a script must not send before.
//   hidraw_io write NODE HEX...
//       Writes one report (report ID first) with a single write() call.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ToolCommon.h"

namespace {

[[noreturn]] void usageError(const std::string& message) {
  std::fprintf(stderr,
               "hidraw_io: %s\n"
               "usage: hidraw_io read NODE [--count N] [--timeout MS] [--ready FILE]\n"
               "       hidraw_io write NODE HEX...\n",
               message.c_str());
  std::exit(2);
}

long long parseNumber(const std::string& option, const std::string& text) {
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0)
    usageError(option + " takes a non-negative integer, not '" + text + "'");
  return value;
}

int readReports(const std::string& node, long long count, long long timeoutMs,
                const std::string& readyFile) {
  int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fail("open", node, errno);
  touch(readyFile);
  const long long deadline = nowMs() + timeoutMs;
  long long seen = 0;
  while (seen < count) {
    if (!waitReadable(fd, deadline, node)) break;
    std::uint8_t buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      fail("read", node, errno);
    }
    std::printf("in %lld", nowMs());
    for (ssize_t i = 0; i < n; ++i) std::printf(" %02x", buf[i]);
    std::printf("\n");
    std::fflush(stdout);
    ++seen;
  }
  close(fd);
  if (seen < count) {
    std::fprintf(stderr, "hidraw_io: read %lld of %lld reports from %s within %lld ms\n", seen,
                 count, node.c_str(), timeoutMs);
    return 1;
  }
  return 0;
}

int writeReport(const std::string& node, const std::vector<std::uint8_t>& report) {
  int fd = open(node.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) fail("open", node, errno);
  ssize_t n = write(fd, report.data(), report.size());
  if (n < 0) fail("write", node, errno);
  close(fd);
  if (static_cast<std::size_t>(n) != report.size()) {
    std::fprintf(stderr, "hidraw_io: wrote %zd of %zu bytes to %s\n", n, report.size(),
                 node.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  g_toolName = "hidraw_io";
  g_failExitCode = 3;
  if (argc < 3) usageError("needs a mode and a node");
  std::string mode = argv[1], node = argv[2];
  if (mode == "write") {
    std::vector<std::uint8_t> report;
    for (int i = 3; i < argc; ++i) {
      char* end = nullptr;
      unsigned long byte = std::strtoul(argv[i], &end, 16);
      if (*argv[i] == '\0' || *end != '\0' || byte > 0xff)
        usageError(std::string("not a hex byte: ") + argv[i]);
      report.push_back(static_cast<std::uint8_t>(byte));
    }
    if (report.empty()) usageError("write needs at least the report ID");
    return writeReport(node, report);
  }
  if (mode != "read") usageError("unknown mode " + mode);
  long long count = 1, timeoutMs = 5000;
  std::string readyFile;
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) usageError(arg + " needs a value");
    if (arg == "--count")
      count = parseNumber(arg, argv[++i]);
    else if (arg == "--timeout")
      timeoutMs = parseNumber(arg, argv[++i]);
    else if (arg == "--ready")
      readyFile = argv[++i];
    else
      usageError("unknown argument " + arg);
  }
  return readReports(node, count, timeoutMs, readyFile);
}
