#include <gtest/gtest.h>

#include <vector>

#include "fakes/Fakes.h"

namespace {
using Strokes = std::vector<std::string>;

struct InjectorCase {
  const char* name;
  Strokes press;
  Strokes release;
};

class KeyTableRows : public ::testing::TestWithParam<InjectorCase> {};

TEST_P(KeyTableRows, PressAndReleaseSendTheRowsStrokesInOrder) {
  const InjectorCase& c = GetParam();
  RecordingForms forms;
  forms.link().PressKey(c.name);
  EXPECT_EQ(forms.TakeStrokes(), c.press);
  forms.link().ReleaseKey(c.name);
  EXPECT_EQ(forms.TakeStrokes(), c.release);
}

INSTANTIATE_TEST_SUITE_P(
    AllFourteen, KeyTableRows,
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
        InjectorCase{"F11", {"+F11"}, {"-F11"}}));

TEST(KeyStrokeInjector, NamesOutsideTheTableSendNothing) {
  RecordingForms forms;
  for (const char* name : {"up", " UP", "UP ", "", "SHIFT+UP", "CONTROL+X", "Control", "F1"}) {
    forms.link().PressKey(name);
    forms.link().ReleaseKey(name);
    EXPECT_TRUE(forms.TakeStrokes().empty()) << '"' << name << '"';
  }
}

TEST(KeyStrokeInjector, KeepsNoStateBetweenCalls) {
  RecordingForms forms;
  forms.link().PressKey("UP");
  forms.link().PressKey("UP");
  forms.link().ReleaseKey("DOWN");
  EXPECT_EQ(forms.TakeStrokes(), (Strokes{"+UP", "+UP", "-DOWN"}));
}

TEST(KeyStrokeInjector, SendsNothingWithoutABackend) {
  PlatformRecord record;
  PlatformServices services = MakeRecordingServices(record);
  services.createKeyStrokeSink = [] { return KeyStrokeSinkResult{nullptr, "no way to type"}; };
  TMainForm1 form(std::move(services));
  EXPECT_EQ(WiiForm1->OpenKeyStrokeSink(), "no way to type");
  WiiForm1->PressKey("UP");
  EXPECT_TRUE(record.strokes.empty());
}
}  // namespace
