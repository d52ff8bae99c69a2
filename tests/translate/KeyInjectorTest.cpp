#include <gtest/gtest.h>

#include <vector>

#include "CoreFixture.h"
#include "translate/KeyInjector.h"
#include "translate/KeyTable.h"

namespace {
struct InjectorCase {
  const char* name;
  Strokes press;
  Strokes release;
};

class KeyTableRows : public ::testing::TestWithParam<InjectorCase> {};

TEST_P(KeyTableRows, PressAndReleaseSendTheRowsStrokesInOrder) {
  const InjectorCase& c = GetParam();
  Core core;
  core.translator.Keys().PressKey(c.name);
  EXPECT_EQ(core.TakeStrokes(), c.press);
  core.translator.Keys().ReleaseKey(c.name);
  EXPECT_EQ(core.TakeStrokes(), c.release);
}

INSTANTIATE_TEST_SUITE_P(
    EveryRow, KeyTableRows,
    ::testing::Values(
        InjectorCase{"UP", {"+UP"}, {"-UP"}}, InjectorCase{"DOWN", {"+DOWN"}, {"-DOWN"}},
        InjectorCase{"LEFT", {"+LEFT"}, {"-LEFT"}}, InjectorCase{"RIGHT", {"+RIGHT"}, {"-RIGHT"}},
        InjectorCase{"SPACE", {"+SPACE"}, {"-SPACE"}},
        InjectorCase{"RETURN", {"+RETURN"}, {"-RETURN"}},
        InjectorCase{"ESCAPE", {"+ESCAPE"}, {"-ESCAPE"}}, InjectorCase{"TAB", {"+TAB"}, {"-TAB"}},
        InjectorCase{"SHIFT", {"+SHIFT"}, {"-SHIFT"}},
        InjectorCase{"CONTROL", {"+CONTROL"}, {"-CONTROL"}},
        InjectorCase{"SHIFT+TAB", {"+SHIFT", "+TAB"}, {"-TAB", "-SHIFT"}},
        InjectorCase{"CONTROL+L", {"+CONTROL", "+L"}, {"-L", "-CONTROL"}},
        InjectorCase{"CONTROL+M", {"+CONTROL", "+M"}, {"-M", "-CONTROL"}},
        InjectorCase{"F11", {"+F11"}, {"-F11"}}, InjectorCase{"ADD", {"+ADD"}, {"-ADD"}},
        InjectorCase{"SUBTRACT", {"+SUBTRACT"}, {"-SUBTRACT"}}, InjectorCase{"F", {"+F"}, {"-F"}},
        InjectorCase{"HOME", {"+HOME"}, {"-HOME"}},
        // Three keys: each modifier down before the key, the key up first.
        InjectorCase{
            "CONTROL+SHIFT+F", {"+CONTROL", "+SHIFT", "+F"}, {"-F", "-SHIFT", "-CONTROL"}}));

// Combinations of any keys: each key down in the order written (modifiers in any order), up in
// the reverse order; a modifier may be the main key.
INSTANTIATE_TEST_SUITE_P(
    Combinations, KeyTableRows,
    ::testing::Values(
        InjectorCase{"SHIFT+UP", {"+SHIFT", "+UP"}, {"-UP", "-SHIFT"}},
        InjectorCase{"CONTROL+X", {"+CONTROL", "+X"}, {"-X", "-CONTROL"}},
        InjectorCase{"SHIFT+CONTROL+F", {"+SHIFT", "+CONTROL", "+F"}, {"-F", "-CONTROL", "-SHIFT"}},
        InjectorCase{"MENU+F4", {"+MENU", "+F4"}, {"-F4", "-MENU"}},
        InjectorCase{"LWIN+E", {"+LWIN", "+E"}, {"-E", "-LWIN"}},
        InjectorCase{"CONTROL+OEM_PLUS", {"+CONTROL", "+OEM_PLUS"}, {"-OEM_PLUS", "-CONTROL"}},
        InjectorCase{"CONTROL+0", {"+CONTROL", "+0"}, {"-0", "-CONTROL"}},
        InjectorCase{"CONTROL+SHIFT", {"+CONTROL", "+SHIFT"}, {"-SHIFT", "-CONTROL"}},
        InjectorCase{"RCONTROL+RMENU+DELETE",
                     {"+RCONTROL", "+RMENU", "+DELETE"},
                     {"-DELETE", "-RMENU", "-RCONTROL"}},
        InjectorCase{"SHIFT+NUMPAD7", {"+SHIFT", "+NUMPAD7"}, {"-NUMPAD7", "-SHIFT"}},
        InjectorCase{"F24", {"+F24"}, {"-F24"}},
        InjectorCase{"MEDIA_PLAY_PAUSE", {"+MEDIA_PLAY_PAUSE"}, {"-MEDIA_PLAY_PAUSE"}},
        // Every modifier once, and a key: the longest combination there is.
        InjectorCase{"SHIFT+CONTROL+MENU+LWIN+RWIN+LSHIFT+RSHIFT+LCONTROL+RCONTROL+LMENU+RMENU+A",
                     {"+SHIFT", "+CONTROL", "+MENU", "+LWIN", "+RWIN", "+LSHIFT", "+RSHIFT",
                      "+LCONTROL", "+RCONTROL", "+LMENU", "+RMENU", "+A"},
                     {"-A", "-RMENU", "-LMENU", "-RCONTROL", "-LCONTROL", "-RSHIFT", "-LSHIFT",
                      "-RWIN", "-LWIN", "-MENU", "-CONTROL", "-SHIFT"}}));

// What a combination's text parses to formats back to the same text, byte for byte.
TEST(KeyCombination, EveryCombinationFormatsBackToItsText) {
  for (const char* text : {"SHIFT+UP", "SHIFT+CONTROL+F", "CONTROL+SHIFT+F", "MENU+F4",
                           "CONTROL+SHIFT", "RCONTROL+RMENU+DELETE", "CONTROL+OEM_PLUS", "0"}) {
    const KeyCombinationParse parse = ParseKeyCombination(text);
    ASSERT_TRUE(parse.Ok()) << text;
    EXPECT_EQ(FormatKeyCombination(parse.combination), text);
  }
  EXPECT_EQ(FormatKeyCombination(KeyCombination{}), "");
}

// Texts that name no keys, each with why and the part at fault; the injector types none of them.
TEST(KeyStrokeInjector, NamesOutsideTheTableSendNothing) {
  struct Malformed {
    const char* text;
    KeyNameError error;
    const char* part;
  };
  const Malformed cases[] = {
      {"", KeyNameError::Empty, ""},
      // Names match whole and case-sensitively, with nothing around them.
      {"up", KeyNameError::UnknownName, "up"},
      {" UP", KeyNameError::UnknownName, " UP"},
      {"UP ", KeyNameError::UnknownName, "UP "},
      {"Control", KeyNameError::UnknownName, "Control"},
      {"f", KeyNameError::UnknownName, "f"},
      {"Home", KeyNameError::UnknownName, "Home"},
      {"add", KeyNameError::UnknownName, "add"},
      {"KP_ADD", KeyNameError::UnknownName, "KP_ADD"},
      {"VK_UP", KeyNameError::UnknownName, "VK_UP"},
      {"-", KeyNameError::UnknownName, "-"},
      {"F0", KeyNameError::UnknownName, "F0"},
      {"F25", KeyNameError::UnknownName, "F25"},
      {"NUMPAD10", KeyNameError::UnknownName, "NUMPAD10"},
      // Win32's names only: no second spelling of a key.
      {"PAGEUP", KeyNameError::UnknownName, "PAGEUP"},
      {"CONTROL+ALT+DELETE", KeyNameError::UnknownName, "ALT"},
      {"WIN+E", KeyNameError::UnknownName, "WIN"},
      {"CONTROL+L ", KeyNameError::UnknownName, "L "},
      // "+" only joins names.
      {"+", KeyNameError::EmptyPart, ""},
      {"CONTROL+", KeyNameError::EmptyPart, ""},
      {"+L", KeyNameError::EmptyPart, ""},
      {"CONTROL++L", KeyNameError::EmptyPart, ""},
      {"CONTROL+SHIFT+", KeyNameError::EmptyPart, ""},
      // Modifiers first, then one main key.
      {"A+B", KeyNameError::TwoMainKeys, "B"},
      {"CONTROL+L+M", KeyNameError::TwoMainKeys, "M"},
      {"L+CONTROL", KeyNameError::TwoMainKeys, "CONTROL"},
      {"UP+DOWN", KeyNameError::TwoMainKeys, "DOWN"},
      {"SHIFT+SHIFT+F", KeyNameError::RepeatedKey, "SHIFT"},
      {"CONTROL+SHIFT+CONTROL", KeyNameError::RepeatedKey, "CONTROL"},
  };
  Core core;
  for (const Malformed& c : cases) {
    const KeyCombinationParse parse = ParseKeyCombination(c.text);
    EXPECT_EQ(parse.error, c.error) << '"' << c.text << '"';
    EXPECT_EQ(parse.part, c.part) << '"' << c.text << '"';
    EXPECT_EQ(parse.combination.count, 0) << '"' << c.text << '"';
    core.translator.Keys().PressKey(c.text);
    core.translator.Keys().ReleaseKey(c.text);
    EXPECT_TRUE(core.TakeStrokes().empty()) << '"' << c.text << '"';
  }
}

TEST(KeyStrokeInjector, KeepsNoStateBetweenCalls) {
  Core core;
  core.translator.Keys().PressKey("UP");
  core.translator.Keys().PressKey("UP");
  core.translator.Keys().ReleaseKey("DOWN");
  EXPECT_EQ(core.TakeStrokes(), (Strokes{"+UP", "+UP", "-DOWN"}));
}

TEST(KeyStrokeInjector, SendsNothingWithoutABackend) {
  KeyInjector keys;
  keys.PressKey("UP");
  keys.ReleaseHeldKeys();
  EXPECT_FALSE(keys.HasSink());
}

// The sink keeps the one record of held keys: a second key-down is a repeat, a release of all
// lifts exactly the keys still down, and a sink that goes away lifts them too.
class ActionLog final : public KeyStrokeSink {
 public:
  explicit ActionLog(std::vector<std::pair<uint8_t, KeyAction>>* log) : log_(log) {}
  ~ActionLog() override { ReleaseHeldKeys(); }

 protected:
  void Emit(uint8_t virtualKey, KeyAction action) override {
    log_->push_back({virtualKey, action});
  }

 private:
  std::vector<std::pair<uint8_t, KeyAction>>* log_;
};

TEST(KeyStrokeSink, TracksHeldKeysForEveryBackend) {
  using Log = std::vector<std::pair<uint8_t, KeyAction>>;
  Log log;
  {
    ActionLog sink(&log);
    sink.SendStroke(0x26, KeyDirection::Down);
    sink.SendStroke(0x26, KeyDirection::Down);
    sink.SendStroke(0x11, KeyDirection::Down);
    sink.SendStroke(0x11, KeyDirection::Up);
    sink.SendStroke(0x10, KeyDirection::Down);
    EXPECT_TRUE(sink.IsDown(0x26));
    EXPECT_FALSE(sink.IsDown(0x11));
    EXPECT_EQ(log, (Log{{0x26, KeyAction::Press},
                        {0x26, KeyAction::Repeat},
                        {0x11, KeyAction::Press},
                        {0x11, KeyAction::Release},
                        {0x10, KeyAction::Press}}));
    log.clear();
    sink.ReleaseHeldKeys();
    EXPECT_EQ(log, (Log{{0x10, KeyAction::Release}, {0x26, KeyAction::Release}}));
    EXPECT_FALSE(sink.AnyDown());
    sink.SendStroke(0x7A, KeyDirection::Down);
    log.clear();
  }
  EXPECT_EQ(log, (Log{{0x7A, KeyAction::Release}}));
}
// The SHIFT a backend adds for keys that need it: down with the first of them, up after the last,
// never up for a key it was not added for, and down again for the next one.
TEST(AddedShift, GoesDownWithTheFirstShiftedKeyAndUpAfterTheLast) {
  AddedShift shift;
  EXPECT_TRUE(shift.Press(0xBB));
  EXPECT_FALSE(shift.Press(0xBF));
  EXPECT_FALSE(shift.Release(0x26));
  EXPECT_FALSE(shift.Release(0xBB));
  EXPECT_FALSE(shift.Release(0xBB)) << "a second release of the same key";
  EXPECT_TRUE(shift.Release(0xBF));
  EXPECT_FALSE(shift.Release(0xBF));
  EXPECT_TRUE(shift.Press(0xBB));
}
}  // namespace
