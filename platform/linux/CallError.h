#pragma once
#include <string>
#include <string_view>

// A failed system call as the program reports it: the call, the path it was given and the
// system's reason, e.g. open("/dev/uinput"): Permission denied.
std::string DescribeCallError(std::string_view call, std::string_view path, int error);
