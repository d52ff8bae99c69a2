#pragma once
#include <string>
#include <string_view>

// The system's text for an errno value. Safe on any thread, unlike strerror.
std::string SystemErrorText(int error);

// A failed system call as the program reports it: the call, the path it was given and the
// system's reason, e.g. open("/dev/uinput"): Permission denied.
std::string DescribeCallError(std::string_view call, std::string_view path, int error);
