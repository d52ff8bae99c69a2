#include "fakes/RecordingSeams.h"

#include <utility>

namespace {
// Windows virtual-key codes, as Windows documents them (letters and digits are their ASCII codes).
constexpr std::pair<uint8_t, const char*> kWindowsKeyNames[] = {
    {0x08, "BACK"},
    {0x09, "TAB"},
    {0x0D, "RETURN"},
    {0x10, "SHIFT"},
    {0x11, "CONTROL"},
    {0x12, "MENU"},
    {0x13, "PAUSE"},
    {0x14, "CAPITAL"},
    {0x1B, "ESCAPE"},
    {0x20, "SPACE"},
    {0x21, "PRIOR"},
    {0x22, "NEXT"},
    {0x23, "END"},
    {0x24, "HOME"},
    {0x25, "LEFT"},
    {0x26, "UP"},
    {0x27, "RIGHT"},
    {0x28, "DOWN"},
    {0x2C, "SNAPSHOT"},
    {0x2D, "INSERT"},
    {0x2E, "DELETE"},
    {0x5B, "LWIN"},
    {0x5C, "RWIN"},
    {0x5D, "APPS"},
    {0x6A, "MULTIPLY"},
    {0x6B, "ADD"},
    {0x6C, "SEPARATOR"},
    {0x6D, "SUBTRACT"},
    {0x6E, "DECIMAL"},
    {0x6F, "DIVIDE"},
    {0x90, "NUMLOCK"},
    {0x91, "SCROLL"},
    {0xA0, "LSHIFT"},
    {0xA1, "RSHIFT"},
    {0xA2, "LCONTROL"},
    {0xA3, "RCONTROL"},
    {0xA4, "LMENU"},
    {0xA5, "RMENU"},
    {0xA6, "BROWSER_BACK"},
    {0xA7, "BROWSER_FORWARD"},
    {0xA8, "BROWSER_REFRESH"},
    {0xA9, "BROWSER_STOP"},
    {0xAA, "BROWSER_SEARCH"},
    {0xAB, "BROWSER_FAVORITES"},
    {0xAC, "BROWSER_HOME"},
    {0xAD, "VOLUME_MUTE"},
    {0xAE, "VOLUME_DOWN"},
    {0xAF, "VOLUME_UP"},
    {0xB0, "MEDIA_NEXT_TRACK"},
    {0xB1, "MEDIA_PREV_TRACK"},
    {0xB2, "MEDIA_STOP"},
    {0xB3, "MEDIA_PLAY_PAUSE"},
    {0xB4, "LAUNCH_MAIL"},
    {0xB5, "LAUNCH_MEDIA_SELECT"},
    {0xB6, "LAUNCH_APP1"},
    {0xB7, "LAUNCH_APP2"},
    {0xBA, "OEM_1"},
    {0xBB, "OEM_PLUS"},
    {0xBC, "OEM_COMMA"},
    {0xBD, "OEM_MINUS"},
    {0xBE, "OEM_PERIOD"},
    {0xBF, "OEM_2"},
    {0xC0, "OEM_3"},
    {0xDB, "OEM_4"},
    {0xDC, "OEM_5"},
    {0xDD, "OEM_6"},
    {0xDE, "OEM_7"},
    {0xE2, "OEM_102"},
};

std::string NameOf(uint8_t virtualKey) {
  if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
    return std::string(1, static_cast<char>(virtualKey));
  if (virtualKey >= 0x70 && virtualKey <= 0x87) return "F" + std::to_string(virtualKey - 0x6F);
  if (virtualKey >= 0x60 && virtualKey <= 0x69) return "NUMPAD" + std::to_string(virtualKey - 0x60);
  for (const auto& [code, name] : kWindowsKeyNames)
    if (code == virtualKey) return name;
  return "VK" + std::to_string(virtualKey);
}
}  // namespace

void RecordingKeyStrokeSink::Emit(uint8_t virtualKey, KeyAction action) {
  strokes_->push_back((action == KeyAction::Release ? "-" : "+") + NameOf(virtualKey));
}
