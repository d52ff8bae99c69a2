#include <cstdlib>

#include "platform/KeyStrokes.h"
#include "platform/linux/UinputKeyStrokeSink.h"
#include "platform/linux/XTestKeyStrokeSink.h"

namespace {
constexpr const char* kUinputPath = "/dev/uinput";

std::string NoBackendMessage(const std::string& uinputError, const std::string& xError) {
  return "Key strokes cannot be sent, so the remote would type nothing.\n\n"
         "The program types through " +
         std::string(kUinputPath) + ", which it cannot use: " + uinputError +
         ".\nInstall the program's package (its udev rule gives the logged-in user access to " +
         kUinputPath +
         "), or load the module with \"sudo modprobe uinput\", then log out and in again.\n\n"
         "It can also type into an X11 session, but none was found: " +
         xError + ".";
}
}  // namespace

KeyStrokeSinkResult CreateDesktopKeyStrokeSink() {
  KeyStrokeSinkResult result;
  std::string uinputError;
  result.sink = UinputKeyStrokeSink::Open(kUinputPath, uinputError);
  if (result.sink) return result;

  std::string xError = "no X display is set";
  if (std::getenv("DISPLAY")) {
    result.sink = XTestKeyStrokeSink::Open("", xError);
    if (result.sink) return result;
  }
  result.error = NoBackendMessage(uinputError, xError);
  return result;
}
