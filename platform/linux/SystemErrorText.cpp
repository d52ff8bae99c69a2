#include <cstring>

#include "platform/SystemError.h"

namespace {
// strerror_r comes in a GNU and an XSI flavour; these take whichever the C library has.
[[maybe_unused]] std::string PickErrorText(int result, const char* buffer, int error) {
  return result == 0 ? std::string(buffer) : "error " + std::to_string(error);
}
[[maybe_unused]] std::string PickErrorText(const char* text, const char*, int) {
  return text;
}
}  // namespace

std::string SystemErrorText(int code) {
  char buffer[256] = {};
  return PickErrorText(strerror_r(code, buffer, sizeof buffer), buffer, code);
}
