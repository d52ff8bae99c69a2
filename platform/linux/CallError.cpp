#include "platform/linux/CallError.h"

#include <cstring>

std::string DescribeCallError(std::string_view call, std::string_view path, int error) {
  return std::string(call) + "(\"" + std::string(path) + "\"): " + std::strerror(error);
}
