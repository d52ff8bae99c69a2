#include <gtest/gtest.h>

#include <vector>

#include "CoreFixture.h"
#include "translate/KeyInjector.h"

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

TEST(KeyStrokeInjector, NamesOutsideTheTableSendNothing) {
  Core core;
  for (const char* name : {"up", " UP", "UP ", "", "SHIFT+UP", "CONTROL+X", "Control", "F1", "+",
                           "-", "add", "KP_ADD", "SHIFT+CONTROL+F", "CONTROL+F", "f", "Home"}) {
    core.translator.Keys().PressKey(name);
    core.translator.Keys().ReleaseKey(name);
    EXPECT_TRUE(core.TakeStrokes().empty()) << '"' << name << '"';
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
}  // namespace
