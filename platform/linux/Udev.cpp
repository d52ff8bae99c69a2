/*
 * Releases libudev handles, reads sysfs attributes, and turns text from udev into values that can
 * be checked or ordered. ReadSysfsText opens and reads through the helpers here and folds a
 * failure into an empty string, so its caller cannot tell that from an empty attribute.
 * DevnodeLess walks two names in step and hands runs of digits to CompareNumberRuns, which moves
 * both positions past them.
 */
#include "platform/linux/Udev.h"

#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>

void UdevDeleter::operator()(udev* handle) const {
  udev_unref(handle);
}
void UdevDeleter::operator()(udev_device* handle) const {
  udev_device_unref(handle);
}
void UdevDeleter::operator()(udev_enumerate* handle) const {
  udev_enumerate_unref(handle);
}
void UdevDeleter::operator()(udev_monitor* handle) const {
  udev_monitor_unref(handle);
}

namespace {
std::optional<uint16_t> ParseHex16(std::string_view text) {
  uint32_t value = 0;
  // Eight hex digits fill at most 32 bits, so the conversion cannot overflow and the 16-bit limit
  // is checked afterwards: "0000057E" passes as 0x057E, "00010000" does not.
  if (text.empty() || text.size() > 8) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size() || value > 0xFFFF) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Skips leading zeros up to the last digit; then the longer run is the larger number, and equal
// lengths compare as text. Nothing is converted, so long runs cannot overflow. "2" against "10"
// has lengths 1 and 2, giving -1.
int CompareNumberRuns(std::string_view a, size_t& i, std::string_view b, size_t& j) {
  while (i < a.size() && a[i] == '0' && i + 1 < a.size() && IsDigit(a[i + 1])) ++i;
  while (j < b.size() && b[j] == '0' && j + 1 < b.size() && IsDigit(b[j + 1])) ++j;
  size_t endA = i, endB = j;
  while (endA < a.size() && IsDigit(a[endA])) ++endA;
  while (endB < b.size() && IsDigit(b[endB])) ++endB;
  int order = 0;
  if (endA - i != endB - j) {
    order = endA - i < endB - j ? -1 : 1;
  } else {
    order = a.substr(i, endA - i).compare(b.substr(j, endB - j));
  }
  i = endA;
  j = endB;
  return order;
}

// A sysfs attribute's text, or nullopt when it cannot be read. Plain read(): an attribute whose
// driver answers with an error fails the read, and a stream buffer turns that into an exception.
std::optional<std::string> ReadAttribute(const std::string& path) {
  const int fd = OpenRetrying(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char chunk[4096];
  ssize_t got;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) text.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  // A read that fails partway drops the text gathered so far.
  if (got < 0) return std::nullopt;
  return text;
}

}  // namespace

std::string ReadSysfsText(const std::string& path) {
  return ReadAttribute(path).value_or("");
}

int OpenRetrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::optional<HidIdentity> ParseHidId(std::string_view value) {
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) {
    value.remove_suffix(1);
  }
  const size_t first = value.find(':');
  // Without a first colon this is npos too, so one test covers both. A third colon lands in the
  // product part and fails to parse.
  const size_t second = first == std::string_view::npos ? first : value.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto bus = ParseHex16(value.substr(0, first));
  const auto vendor = ParseHex16(value.substr(first + 1, second - first - 1));
  const auto product = ParseHex16(value.substr(second + 1));
  if (!bus || !vendor || !product) return std::nullopt;
  return HidIdentity{*bus, *vendor, *product};
}

bool CountsAsDeviceChange(std::string_view action) {
  return action == "add" || action == "remove";
}

bool DevnodeLess(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      if (const int order = CompareNumberRuns(a, i, b, j); order != 0) return order < 0;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // One name has run out here. The remainders are compared, not the full sizes, because skipped
  // zeros can make i and j differ.
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;  // equal as numbers ("hidraw01" vs "hidraw1"): any fixed order will do
}
