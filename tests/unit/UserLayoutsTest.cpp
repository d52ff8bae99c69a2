/*
 * Checks that layouts written as text in a settings file survive the trip from Layout to file and
 * back, and that anything unreadable is reported by section, line and text instead of being half
 * accepted. The tests climb from a single action string, through whole file contents held in
 * memory, to a real file on disk. Two helpers build the two sides of each comparison: one the
 * exact text a write gives, the other the Layout it stands for. WithUserLayouts and
 * WriteUserLayouts also fill in the section names of the list passed to them, so the tests look at
 * that list again after the call.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "shell/KeyNames.h"
#include "shell/SettingsFile.h"
#include "shell/UserLayouts.h"

// The user's layouts in the settings file: what reads, what does not (and where), and what a
// write leaves alone.
namespace {

// Every control's line as a write puts it, for a layout that sets only the ones given.
std::string Body(const std::string& name, const std::vector<std::pair<Control, std::string>>& set,
                 const std::string& ending = "\n") {
  // Lines come out in the order of the Control values, whatever the order of set. Setting only A
  // to "hold:ADD" still gives a line for every control, with "none" for the others. The ending
  // goes after each line, the last included, so another section can be appended directly.
  std::string body = "Name=" + name + ending;
  for (size_t i = 0; i < kControlCount; ++i) {
    std::string value = "none";
    // The loop doesn't stop at a match, so if a control is given twice the later text wins.
    for (const auto& [control, text] : set)
      if (static_cast<size_t>(control) == i) value = text;
    body += std::string(ControlName(static_cast<Control>(i))) + "=" + value + ending;
  }
  return body;
}

// Controls that aren't given keep the default Action, which must compare equal to one read from
// "none" for the whole-layout comparisons below to hold.
Layout Make(const std::string& name, const std::vector<std::pair<Control, Action>>& set) {
  Layout layout;
  layout.name = name;
  for (const auto& [control, action] : set) layout.Of(control) = action;
  return layout;
}

TEST(UserLayoutText, EveryKeyNameGoesThroughTheFileAndBackAsItWas) {
  // An empty list would let the loop pass without testing anything, hence the assertion that
  // follows.
  const std::vector<std::string> names = KeyListNames();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The same key goes in as a hold and as a tap, since each kind has its own prefix in the file.
    const Layout layout = Make("Every key", {{Control::A, Action::Held({name})},
                                             {Control::One, Action::Tap({name})},
                                             {Control::TiltLeft, Action::Held({name})}});
    EXPECT_EQ(ActionText(layout.Of(Control::A)), "hold:" + name);
    EXPECT_EQ(ActionText(layout.Of(Control::One)), "tap:" + name);
    // An empty section marks a layout that has no place in the file yet; the write picks one, here
    // LAYOUT1 because the content is empty.
    std::vector<UserLayout> layouts{{"", layout}};
    const std::string content = WithUserLayouts("", layouts);
    // The newlines on both sides tie the match to a whole line, so a longer key name that merely
    // starts with this one can't satisfy it.
    EXPECT_NE(content.find("\nA=hold:" + name + "\n"), std::string::npos) << content;
    const UserLayoutsInFile read = ReadUserLayouts(content);
    EXPECT_TRUE(read.broken.empty());
    ASSERT_EQ(read.layouts.size(), 1u);
    EXPECT_EQ(read.layouts[0].section, "LAYOUT1");
    EXPECT_TRUE(read.layouts[0].layout == layout) << content;
  }
}

// Each action reads as the file says it, and goes back as it came.
TEST(UserLayoutText, ActionsReadAndWriteBack) {
  // "none" and an unreadable text are different results: the first reads as an Action that does
  // nothing, the second gives no Action at all.
  struct ActionCase {
    const char* text;
    std::optional<Action> action;  // none: does not read
  };
  const std::vector<ActionCase> cases = {
      {"none", Action{}},
      {"launch", Action::Launch()},
      {"hold:ADD", Action::Held({"ADD"})},
      {"hold:CONTROL+UP", Action::Held({"CONTROL+UP"})},
      {"hold:OEM_PLUS", Action::Held({"OEM_PLUS"})},
      {"tap:CONTROL+MENU+LWIN+F24", Action::Tap({"CONTROL+MENU+LWIN+F24"})},
      {"tap:CONTROL+SHIFT+F", Action::Tap({"CONTROL+SHIFT+F"})},
      {"tap:CONTROL+L", Action::Tap({"CONTROL+L"})},
      {"tap:SHIFT+TAB", Action::Tap({"SHIFT+TAB"})},
      {"tap:SHIFT+CONTROL+F", Action::Tap({"SHIFT+CONTROL+F"})},
      {"hold:A+B", std::nullopt},
      {"hold:ALT+F", std::nullopt},
      {"hold:", std::nullopt},
      {"hold:UP+", std::nullopt},
      {"hold:+UP", std::nullopt},
      {"hold:up", std::nullopt},
      {"hold:NO_SUCH_KEY", std::nullopt},
      {"press:UP", std::nullopt},
      {"HOLD:UP", std::nullopt},
      {"launch:UP", std::nullopt},
      {"", std::nullopt},
  };
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Action> read = ParseActionText(c.text);
    // Once both sides are known to agree, checking read alone is enough before either optional is
    // dereferenced.
    ASSERT_EQ(read.has_value(), c.action.has_value());
    if (!read) continue;
    EXPECT_EQ(read->kind, c.action->kind);
    EXPECT_EQ(read->keys, c.action->keys);
    // Writing back keeps the order of the modifiers: "tap:SHIFT+CONTROL+F" must not turn into
    // "tap:CONTROL+SHIFT+F".
    EXPECT_EQ(ActionText(*read), c.text);
  }
}

// A copy of a built-in layout holds what its keys do now: Two's choice becomes the tap of the
// key it names.
TEST(UserLayoutText, ACopyOfGoogleEarthTapsWhatTwosChoiceNames) {
  struct TwoCase {
    int choice;
    Action two;
  };
  // Choices 0 and 1 become taps of CONTROL+L and CONTROL+M; -1 names no key, so Two ends up with
  // the action that does nothing.
  for (const TwoCase& c : {TwoCase{0, Action::Tap({"CONTROL+L"})},
                           TwoCase{1, Action::Tap({"CONTROL+M"})}, TwoCase{-1, Action{}}}) {
    SCOPED_TRACE(c.choice);
    const Layout copy = AsUserLayout(GoogleEarthLayout(), c.choice);
    EXPECT_EQ(copy.Of(Control::Two).kind, c.two.kind);
    EXPECT_EQ(copy.Of(Control::Two).keys, c.two.keys);
    EXPECT_EQ(copy.Of(Control::A).keys, (std::vector<std::string>{"CONTROL+UP"}));
    EXPECT_EQ(copy.Of(Control::Home).kind, Action::Kind::Launch);
  }
  // Marble's CONTROL+SHIFT+F reads back the same from the file.
  std::vector<UserLayout> layouts{{"", AsUserLayout(MarbleLayout(), 0)}};
  // The layout needs a name of its own, because the reader refuses a section that carries a
  // built-in layout's name.
  layouts[0].layout.name = "Mine";
  const UserLayoutsInFile read = ReadUserLayouts(WithUserLayouts("", layouts));
  ASSERT_EQ(read.layouts.size(), 1u);
  EXPECT_TRUE(read.layouts[0].layout == layouts[0].layout);
}

TEST(UserLayoutsInTheFile, ReadAsTheFileSaysOrToldWhereItDoesNot) {
  struct ReadCase {
    const char* name;
    std::string content;
    std::vector<std::string> layouts;  // "section:name"
    std::vector<std::string> broken;   // "section:line:text"
  };
  // Puts another section ahead of the layout, which the reader has to pass over.
  const std::string head = "[SET1]\nC4_00=LAYOUT1\n";
  const std::vector<ReadCase> cases = {
      {"a whole section",
       head + "[LAYOUT1]\n" + Body("Web globe", {{Control::A, "hold:ADD"}}),
       {"LAYOUT1:Web globe"},
       {}},
      {"controls missing do nothing, names in any case, comments",
       "[layout7]\n; mine\nNAME = \" spaced \" \na=hold:ADD\n\n",
       {"layout7: spaced "},
       {}},
      {"not layout sections", "[LAYOUT0]\nx\n[LAYOUTS]\nx\n[LAYOUT01]\nx\n[LAYOUT]\n", {}, {}},
      {"unknown control", "[LAYOUT1]\nName=x\nC=hold:UP\n", {}, {"LAYOUT1:3:C=hold:UP"}},
      {"unknown key", "[LAYOUT2]\nName=x\nA= hold:NOPE\n", {}, {"LAYOUT2:3:A= hold:NOPE"}},
      {"unknown kind", "[LAYOUT1]\nName=x\nB=press:UP\n", {}, {"LAYOUT1:3:B=press:UP"}},
      {"a line that is no entry", "[LAYOUT1]\nName=x\nhold UP\n", {}, {"LAYOUT1:3:hold UP"}},
      {"a control twice", "[LAYOUT1]\nName=x\nA=none\na=launch\n", {}, {"LAYOUT1:4:a=launch"}},
      {"no name", "x=y\n[LAYOUT3]\nA=none\n", {}, {"LAYOUT3:2:[LAYOUT3]"}},
      {"empty name", "[LAYOUT1]\nName=\n", {}, {"LAYOUT1:2:Name="}},
      {"a built-in layout's name", "[LAYOUT1]\nName=Marble\n", {}, {"LAYOUT1:2:Name=Marble"}},
      {"the same section twice",
       "[LAYOUT1]\nName=a\n[LAYOUT1]\nName=b\n",
       {"LAYOUT1:a"},
       {"LAYOUT1:3:[LAYOUT1]"}},
      {"a broken section before one of its name",
       "[LAYOUT1]\nName=a\nA=?\n[LAYOUT1]\nName=b\n",
       {},
       {"LAYOUT1:3:A=?", "LAYOUT1:4:[LAYOUT1]"}},
      {"the same name twice",
       "[LAYOUT1]\nName=a\n[LAYOUT2]\nName=a\n",
       {"LAYOUT1:a"},
       {"LAYOUT2:3:[LAYOUT2]"}},
      {"one broken among good ones, CRLF",
       "[LAYOUT1]\r\nName=a\r\n[LAYOUT2]\r\nName=b\r\nOne=tap:\r\n[LAYOUT3]\r\nName=c\r\n",
       {"LAYOUT1:a", "LAYOUT3:c"},
       {"LAYOUT2:5:One=tap:"}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const UserLayoutsInFile read = ReadUserLayouts(c.content);
    // Flattening to strings lets one comparison cover the number, the order and the content of the
    // results.
    std::vector<std::string> layouts;
    for (const UserLayout& l : read.layouts) layouts.push_back(l.section + ":" + l.layout.name);
    std::vector<std::string> broken;
    for (const BrokenSection& b : read.broken)
      broken.push_back(b.section + ":" + std::to_string(b.line) + ":" + b.text);
    EXPECT_EQ(layouts, c.layouts);
    EXPECT_EQ(broken, c.broken);
  }
  // The rows above compare only section and name; this one checks that each action lands on its
  // own control.
  const UserLayoutsInFile whole =
      ReadUserLayouts("[LAYOUT1]\n" + Body("w", {{Control::A, "hold:ADD"},
                                                 {Control::One, "tap:CONTROL+SHIFT+F"},
                                                 {Control::Home, "launch"},
                                                 {Control::TiltBack, "hold:SHIFT+DOWN"}}));
  ASSERT_EQ(whole.layouts.size(), 1u);
  EXPECT_TRUE(whole.layouts[0].layout ==
              Make("w", {{Control::A, Action::Held({"ADD"})},
                         {Control::One, Action::Tap({"CONTROL+SHIFT+F"})},
                         {Control::Home, Action::Launch()},
                         {Control::TiltBack, Action::Held({"SHIFT+DOWN"})}}));
}

// Whatever the write does not need to change keeps its bytes: the other sections, comments, a
// section that does not read, an unchanged layout written by hand.
TEST(UserLayoutsInTheFile, AWriteChangesOnlyTheLayoutsThatChanged) {
  const std::string set1 = "; mine\r\n[SET1]\r\nC4_00=LAYOUT2\r\n";
  // The odd case and spacing are deliberate: any rewriting of this section, even to an equal
  // layout, would show up in the bytes.
  const std::string byHand = "[Layout2]\r\nname = By hand \r\n a = hold:ADD\r\n";
  const std::string broken = "[LAYOUT5]\r\nName=Broken\r\nA=hold:??\r\n";
  // There is no line ending at the end of the file, so an added section must first be preceded by
  // one; the "added" rows expect that extra "\r\n".
  const std::string other = "; the next one\r\n[Other]\r\nk=v";
  const std::string content = set1 + byHand + broken + other;
  const std::vector<UserLayout> inFile = ReadUserLayouts(content).layouts;
  // The section LAYOUT5 has an unreadable action, so only Layout2 comes back.
  ASSERT_EQ(inFile.size(), 1u);
  const Layout added = Make("New", {{Control::B, Action::Tap({"F11"})}});

  struct WriteCase {
    const char* name;
    std::vector<UserLayout> layouts;
    std::string expected;
    std::vector<std::string> sections;  // after the write
  };
  // The copy keeps its section "Layout2", which ties it to its place in the file even when the
  // name changes.
  UserLayout changed = inFile[0];
  changed.layout.Of(Control::B) = Action::Held({"SUBTRACT"});
  UserLayout renamed = inFile[0];
  renamed.layout.name = "Renamed";
  // A changed section is written out in full with the file's own "\r\n", but its header keeps its
  // spelling. A readable section absent from the list is deleted, whereas the broken one stays
  // although it is never in the list. New numbers follow the highest in use: with 2 and the broken
  // 5 present the next is 6, and asking for LAYOUT5 gives 6 as well.
  const std::vector<WriteCase> cases = {
      {"unchanged", inFile, content, {"Layout2"}},
      {"changed",
       {changed},
       set1 + "[Layout2]\r\n" +
           Body("By hand", {{Control::A, "hold:ADD"}, {Control::B, "hold:SUBTRACT"}}, "\r\n") +
           broken + other,
       {"Layout2"}},
      {"renamed",
       {renamed},
       set1 + "[Layout2]\r\n" + Body("Renamed", {{Control::A, "hold:ADD"}}, "\r\n") + broken +
           other,
       {"Layout2"}},
      {"deleted", {}, set1 + broken + other, {}},
      {"added after the highest number, the broken one's too",
       {inFile[0], {"", added}},
       content + "\r\n[LAYOUT6]\r\n" + Body("New", {{Control::B, "tap:F11"}}, "\r\n"),
       {"Layout2", "LAYOUT6"}},
      {"the broken one's section is not taken",
       {inFile[0], {"LAYOUT5", added}},
       content + "\r\n[LAYOUT6]\r\n" + Body("New", {{Control::B, "tap:F11"}}, "\r\n"),
       {"Layout2", "LAYOUT6"}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The write changes section names in the list, so it gets a copy and not the constant row.
    std::vector<UserLayout> layouts = c.layouts;
    const std::string written = WithUserLayouts(content, layouts);
    EXPECT_EQ(written, c.expected);
    std::vector<std::string> sections;
    for (const UserLayout& l : layouts) sections.push_back(l.section);
    EXPECT_EQ(sections, c.sections);
    // What was written reads back as the layouts, and the broken section is still told.
    const UserLayoutsInFile read = ReadUserLayouts(written);
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ(read.layouts.size(), layouts.size());
    for (size_t i = 0; i < layouts.size(); ++i)
      EXPECT_TRUE(read.layouts[i].layout == layouts[i].layout) << i;
    // This holds for every row, the one that deletes the readable layout included.
    ASSERT_EQ(read.broken.size(), 1u);
    EXPECT_EQ(read.broken[0].section, "LAYOUT5");
  }
}

// Through the file itself, beside the settings that WriteSettings keeps.
TEST(UserLayoutsInTheFile, TheSettingsFileKeepsThemBesideItsOtherKeys) {
  // The folder and the file in it are removed when this object goes out of scope, so it has to
  // outlive every read below.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string path = folder.filePath(QStringLiteral("WiiTarvo_QZ.ini")).toStdString();
  WriteSettings(path, {1, 0, "/usr/bin/marble-qt", true, "GoogleEarth"});
  std::vector<UserLayout> layouts{{"", Make("Zoom", {{Control::A, Action::Held({"ADD"})}})}};
  // The layout must be written before the settings can refer to it, since its section name is only
  // known after this call.
  WriteUserLayouts(path, layouts);
  ASSERT_EQ(layouts[0].section, "LAYOUT1");
  // The second settings write changes the chosen layout while the layout's section is already in
  // the file, and must leave that section in place.
  WriteSettings(path, {1, 0, "/usr/bin/marble-qt", true, "LAYOUT1"});
  const UserLayoutsInFile read = ReadUserLayoutsFile(path);
  ASSERT_EQ(read.layouts.size(), 1u);
  EXPECT_TRUE(read.layouts[0].layout == layouts[0].layout);
  EXPECT_EQ(ReadSettings(path, {}).layout, "LAYOUT1");
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Comparing the whole content also shows that C4_00 was replaced and not added a second time,
  // and that a new file uses plain "\n".
  EXPECT_EQ(file.readAll().toStdString(),
            "[SET1]\nC1_00=1\nC1_01=0\nC2_01=/usr/bin/marble-qt\nC3_00=1\nC4_00=LAYOUT1\n"
            "[LAYOUT1]\n" +
                Body("Zoom", {{Control::A, "hold:ADD"}}));
  // A file that doesn't exist reads as having no layouts.
  EXPECT_TRUE(ReadUserLayoutsFile(path + ".missing").layouts.empty());
}
}  // namespace
