#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fakes/RecordingSeams.h"
#include "translate/KeyTable.h"

namespace {
// The name the recording sink gives a virtual key from Windows' own codes, or "VK<code>".
std::string WindowsName(uint8_t virtualKey) {
  std::vector<std::string> strokes;
  RecordingKeyStrokeSink sink(&strokes);
  sink.SendStroke(virtualKey, KeyDirection::Down);
  sink.SendStroke(virtualKey, KeyDirection::Up);
  return strokes.at(0).substr(1);
}

// Every name of the table parses to its one key and formats back to itself, and its code is the
// one Windows gives that name.
TEST(KeyTable, EveryNameRoundTripsThroughItsCode) {
  std::set<std::string> seen;
  for (const KeyName& row : KeyNames()) {
    const std::string name(row.name);
    EXPECT_TRUE(seen.insert(name).second) << name << " is listed twice";
    const KeyCombinationParse parse = ParseKeyCombination(name);
    ASSERT_TRUE(parse.Ok()) << name;
    ASSERT_EQ(parse.combination.count, 1) << name;
    EXPECT_EQ(parse.combination.keys[0], row.virtualKey) << name;
    EXPECT_EQ(FormatKeyCombination(parse.combination), name);
    EXPECT_EQ(VirtualKeyOfName(name), row.virtualKey) << name;
    EXPECT_EQ(NameOfVirtualKey(row.virtualKey), name);
    EXPECT_EQ(WindowsName(row.virtualKey), name) << "the code of " << name;
  }
}

// Each code Windows names (the recording sink's list) is in the table, and no other: the whole
// keyboard, with nothing the table made up.
TEST(KeyTable, NamesEveryKeyOfTheKeyboard) {
  for (int code = 0; code < 256; ++code) {
    const uint8_t key = static_cast<uint8_t>(code);
    const std::string windows = WindowsName(key);
    const bool windowsNamesIt = windows.rfind("VK", 0) != 0;
    EXPECT_EQ(!NameOfVirtualKey(key).empty(), windowsNamesIt) << code << " " << windows;
  }
  // The keys a layout is most asked to send, by name.
  for (const char* name : {"A",           "Z",           "0",         "9",
                           "F1",          "F12",         "F13",       "F24",
                           "NUMPAD0",     "NUMPAD9",     "ADD",       "SUBTRACT",
                           "MULTIPLY",    "DIVIDE",      "DECIMAL",   "SEPARATOR",
                           "PRIOR",       "NEXT",        "HOME",      "END",
                           "INSERT",      "DELETE",      "OEM_PLUS",  "OEM_MINUS",
                           "OEM_COMMA",   "OEM_PERIOD",  "OEM_1",     "OEM_7",
                           "OEM_102",     "VOLUME_MUTE", "VOLUME_UP", "MEDIA_NEXT_TRACK",
                           "BROWSER_BACK"})
    EXPECT_NE(VirtualKeyOfName(name), 0) << name;
}

TEST(KeyTable, ModifiersAreTheShiftControlAltAndWindowsKeys) {
  std::set<std::string> modifiers;
  for (const KeyName& row : KeyNames())
    if (IsModifierKey(row.virtualKey)) modifiers.insert(std::string(row.name));
  EXPECT_EQ(modifiers, (std::set<std::string>{"SHIFT", "CONTROL", "MENU", "LWIN", "RWIN", "LSHIFT",
                                              "RSHIFT", "LCONTROL", "RCONTROL", "LMENU", "RMENU"}));
}
}  // namespace
