#include "fakes/RecordingSeams.h"

#include <array>
#include <utility>

namespace {
// Windows virtual-key codes, as Windows documents them.
constexpr std::array<std::pair<uint8_t, const char*>, 17> kWindowsKeyNames = {{
    {0x09, "TAB"},
    {0x0D, "RETURN"},
    {0x10, "SHIFT"},
    {0x11, "CONTROL"},
    {0x1B, "ESCAPE"},
    {0x20, "SPACE"},
    {0x25, "LEFT"},
    {0x26, "UP"},
    {0x27, "RIGHT"},
    {0x28, "DOWN"},
    {0x24, "HOME"},
    {0x46, "F"},
    {0x4C, "L"},
    {0x4D, "M"},
    {0x6B, "ADD"},
    {0x6D, "SUBTRACT"},
    {0x7A, "F11"},
}};

std::string NameOf(uint8_t virtualKey) {
  for (const auto& [code, name] : kWindowsKeyNames)
    if (code == virtualKey) return name;
  return "VK" + std::to_string(virtualKey);
}
}  // namespace

void RecordingKeyStrokeSink::Emit(uint8_t virtualKey, KeyAction action) {
  strokes_->push_back((action == KeyAction::Release ? "-" : "+") + NameOf(virtualKey));
}
