#pragma once
#include <string>
#include <string_view>

#include "platform/SystemError.h"

// A failed system call as the log writes it: the call, the path it was given and the system's
// reason, e.g. open("/dev/uinput"): Permission denied.
std::string DescribeCallError(std::string_view call, std::string_view path, int error);
