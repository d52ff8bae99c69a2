#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "XServer.h"
#include "XWindows.h"
#include "fakes/Fakes.h"
#include "platform/linux/XTestKeyStrokeSink.h"
#include "translate/KeyInjector.h"

namespace {
using Events = std::vector<std::string>;

// The two windows typing through the real XTest backend into a private X server, whose focused
// window records what arrives.
class XTestTyping : public ::testing::Test {
 protected:
  XTestTyping() : recorder(server.name()) {
    PlatformServices services = MakeRecordingServices(record);
    services.createKeyStrokeSink = [name = server.name()] {
      auto opened = XTestKeyStrokeSink::Open(name);
      return KeyStrokeSinkResult{std::move(opened.value),
                                 opened.error ? opened.error->Describe() : std::string()};
    };
    formProgram = std::make_unique<Program>(std::move(services));
    form = std::make_unique<TMainForm1>(*formProgram);
    MainForm1 = form.get();
    EXPECT_EQ(form->LinkWindow().OpenKeyStrokeSink(), "");
  }

  // A report as the reader hands it over, decoded and mapped as the program does.
  void Receive(std::initializer_list<uint8_t> bytes) {
    InputReportBuffer input;
    std::copy(bytes.begin(), bytes.end(), input.Report.begin());
    input.ReportLength = static_cast<uint32_t>(bytes.size());
    form->LinkWindow().HandleInputReport(input);
  }
  // A report, then a tick of the button poll on it.
  void Hold(std::initializer_list<uint8_t> bytes) {
    Receive(bytes);
    form->LinkWindow().Timer1Timer();
  }

  PrivateXServer server;
  FocusedRecordingWindow recorder;
  PlatformRecord record;
  std::unique_ptr<Program> formProgram;  // outlives the window
  std::unique_ptr<TMainForm1> form;
};

TEST_F(XTestTyping, HeldAArrivesAsControlThenUpWithControlInTheState) {
  Hold({0x30, 0x00, 0x08});
  EXPECT_EQ(recorder.TakeKeyEvents(), (Events{"+Control_L", "+Up^"}));

  Hold({0x30, 0x00, 0x00});
  EXPECT_EQ(recorder.TakeKeyEvents(), (Events{"-Up^", "-Control_L^"}));
  EXPECT_TRUE(recorder.KeysDown().empty());
}

TEST_F(XTestTyping, TwoTapsControlLInOrder) {
  form->ComboBox1->setCurrentIndex(0);
  Receive({0x30, 0x00, 0x01});
  EXPECT_EQ(recorder.TakeKeyEvents(), (Events{"+Control_L", "+l^", "-l^", "-Control_L^"}));
  EXPECT_EQ(record.pauses, std::vector<int>{1000});
}

TEST_F(XTestTyping, LettersFollowTheLayoutInForceAtEachStroke) {
  form->ComboBox1->setCurrentIndex(1);  // Two: CONTROL+M
  Receive({0x30, 0x00, 0x01});
  EXPECT_EQ(recorder.TakeKeyEvents(), (Events{"+Control_L", "+m^", "-m^", "-Control_L^"}));

  // A French user's layout, switched while the program runs: m is where QWERTY has ';'.
  const std::string setFrench = "setxkbmap -display " + server.name() + " fr";
  ASSERT_EQ(std::system(setFrench.c_str()), 0);
  Receive({0x30, 0x00, 0x00});
  Receive({0x30, 0x00, 0x01});
  EXPECT_EQ(recorder.TakeKeyEvents(), (Events{"+Control_L", "+m^", "-m^", "-Control_L^"}));
  EXPECT_TRUE(recorder.KeysDown().empty());
}

TEST_F(XTestTyping, DestroyingTheBackendLiftsTheKeysItHolds) {
  form->ComboBox0->setCurrentIndex(1);
  Hold({0x30, 0x08, 0x00});
  Receive({0x31, 0x08, 0x00, 130 - 40, 130});  // a tilt holds SHIFT too
  // The server handles each client's requests in its own time: wait for the presses to land.
  WaitFor([&] { return recorder.KeysDown().size() == 3; }, 3000);
  ASSERT_THAT(recorder.KeysDown(), ::testing::UnorderedElementsAre("Up", "Right", "Shift_L"));

  form.reset();
  formProgram.reset();  // the backend goes with the program's input core

  EXPECT_TRUE(recorder.KeysDown().empty());
}
}  // namespace

namespace {
// The keypad's + and - zoom a globe such as Marble; they must arrive as the keypad's keys, on any
// layout, with no SHIFT of their own.
TEST(XTestKeypad, AddAndSubtractArriveAsTheKeypadsKeysOnEveryLayout) {
  PrivateXServer server;
  FocusedRecordingWindow recorder(server.name());
  auto opened = XTestKeyStrokeSink::Open(server.name());
  ASSERT_FALSE(opened.error) << opened.error->Describe();
  std::unique_ptr<XTestKeyStrokeSink> sink = std::move(opened.value);
  for (const char* layout : {"us", "fr", "de"}) {
    const std::string setLayout = "setxkbmap -display " + server.name() + " " + layout;
    ASSERT_EQ(std::system(setLayout.c_str()), 0) << setLayout;
    recorder.TakeKeyEvents();
    for (uint8_t key : {uint8_t{0x6B}, uint8_t{0x6D}}) {
      sink->SendStroke(key, KeyDirection::Down);
      sink->SendStroke(key, KeyDirection::Up);
    }
    EXPECT_EQ(recorder.TakeKeyEvents(),
              (Events{"+KP_Add", "-KP_Add", "+KP_Subtract", "-KP_Subtract"}))
        << layout;
  }
  EXPECT_TRUE(recorder.KeysDown().empty());
}
}  // namespace

namespace {
// Marble's full screen and home view: a row of three keys, and HOME, typed through the key table
// as a layout types them, on layouts that move letters about.
TEST(XTestKeyTable, ControlShiftFAndHomeArriveInTheirOrderOnEveryLayout) {
  PrivateXServer server;
  FocusedRecordingWindow recorder(server.name());
  auto opened = XTestKeyStrokeSink::Open(server.name());
  ASSERT_FALSE(opened.error) << opened.error->Describe();
  std::unique_ptr<XTestKeyStrokeSink> sink = std::move(opened.value);
  KeyInjector keys;
  keys.SetSink(std::move(sink));
  for (const char* layout : {"us", "fr", "de"}) {
    const std::string setLayout = "setxkbmap -display " + server.name() + " " + layout;
    ASSERT_EQ(std::system(setLayout.c_str()), 0) << setLayout;
    recorder.TakeKeyEvents();
    keys.PressKey("CONTROL+SHIFT+F");
    keys.ReleaseKey("CONTROL+SHIFT+F");
    keys.PressKey("HOME");
    keys.ReleaseKey("HOME");
    EXPECT_EQ(recorder.TakeKeyEvents(), (Events{"+Control_L", "+Shift_L^", "+f^", "-f^",
                                                "-Shift_L^", "-Control_L^", "+Home", "-Home"}))
        << layout;
  }
  EXPECT_TRUE(recorder.KeysDown().empty());
}
}  // namespace

namespace {
// A key that stands for a character reaches the focused window as that character on the layout in
// force: the right SHIFT goes down before it where the layout needs it, and up after it.
TEST(XTestCharacters, KeysThatNeedShiftOnTheLayoutArriveAsTheirCharacter) {
  struct Case {
    const char* layout;
    const char* keys;
    Events typed;  // what each press typed, SHIFT's own press included
  };
  const Case cases[] = {
      {"us", "OEM_PLUS", {"Shift_R", "plus"}},
      {"us", "OEM_MINUS", {"minus"}},
      {"us", "OEM_7", {"apostrophe"}},
      {"us", "CONTROL+OEM_PLUS", {"Control_L", "Shift_R", "plus"}},
      // The user's own SHIFT is left alone: no second one, and it shifts what the key types.
      {"us", "SHIFT+OEM_PLUS", {"Shift_L", "plus"}},
      {"de", "OEM_PLUS", {"plus"}},
      {"de", "SHIFT+OEM_PLUS", {"Shift_L", "asterisk"}},
      {"de", "OEM_MINUS", {"minus"}},
      {"de", "OEM_2", {"Shift_R", "slash"}},
      {"de", "OEM_1", {"Shift_R", "semicolon"}},
      {"de", "Z", {"z"}},
      {"fr", "1", {"Shift_R", "1"}},
      {"fr", "OEM_PERIOD", {"Shift_R", "period"}},
      {"fr", "M", {"m"}},
  };
  PrivateXServer server;
  FocusedRecordingWindow recorder(server.name());
  auto opened = XTestKeyStrokeSink::Open(server.name());
  ASSERT_FALSE(opened.error) << opened.error->Describe();
  std::unique_ptr<XTestKeyStrokeSink> sink = std::move(opened.value);
  KeyInjector keys;
  keys.SetSink(std::move(sink));
  for (const Case& c : cases) {
    const std::string setLayout = "setxkbmap -display " + server.name() + " " + c.layout;
    ASSERT_EQ(std::system(setLayout.c_str()), 0) << setLayout;
    recorder.TakeKeyEvents();
    keys.TapKey(c.keys);
    EXPECT_EQ(recorder.TakeTypedKeysyms(), c.typed) << c.layout << " " << c.keys;
    EXPECT_TRUE(recorder.KeysDown().empty()) << c.layout << " " << c.keys;
  }
}

// A held '+' on a US layout: the added SHIFT stays down while the key is held, so the server's own
// key repeat types '+' too (with SHIFT up after the press it types '='), and goes up after the key.
TEST(XTestCharacters, AHeldShiftedKeyRepeatsAsItsCharacterAndLeavesNoShiftDown) {
  PrivateXServer server;
  FocusedRecordingWindow recorder(server.name());
  auto opened = XTestKeyStrokeSink::Open(server.name());
  ASSERT_FALSE(opened.error) << opened.error->Describe();
  std::unique_ptr<XTestKeyStrokeSink> sink = std::move(opened.value);
  KeyInjector keys;
  keys.SetSink(std::move(sink));
  const std::string setLayout = "setxkbmap -display " + server.name() + " us";
  ASSERT_EQ(std::system(setLayout.c_str()), 0) << setLayout;
  recorder.TakeKeyEvents();

  keys.PressKey("OEM_PLUS");
  keys.PressKey("OEM_PLUS");  // the poll's next tick: a repeat
  ASSERT_TRUE(WaitFor([&] { return recorder.KeysDown().size() == 2; }, 3000));
  EXPECT_THAT(recorder.KeysDown(), ::testing::UnorderedElementsAre("Shift_R", "equal"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // past the server's repeat delay
  keys.ReleaseHeldKeys();

  const Events typed = recorder.TakeTypedKeysyms();
  ASSERT_GE(typed.size(), 2u);
  EXPECT_EQ(typed[0], "Shift_R");
  const Events characters(typed.begin() + 1, typed.end());
  EXPECT_GE(characters.size(), 2u) << "the server repeated nothing";
  EXPECT_THAT(characters, ::testing::Each("plus"));
  EXPECT_TRUE(recorder.KeysDown().empty());
}
}  // namespace
