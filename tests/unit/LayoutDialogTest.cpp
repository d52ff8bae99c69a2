// The user's layouts as the user meets them: the dialog that makes them (its widgets driven as a
// user drives them), the key capture, the settings window's list and picture, and the keys a
// layout of every kind sends through the recording sink.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTranslator>
#include <functional>
#include <map>
#include <optional>

#include "fakes/Fakes.h"
#include "shell/KeyNames.h"
#include "shell/Languages.h"
#include "shell/LayoutDialog.h"
#include "shell/RemotePicture.h"
#include "shell/SettingsFile.h"

namespace {
using ::testing::HasSubstr;
using Strokes = std::vector<std::string>;

// Sends the press and its release straight to the widget. sendEvent returns only once the handler
// has run, so the caller can check the result on the next line. Both events carry the same
// modifiers, so a modifier pressed or released by itself has to be sent by hand, as the field test
// below does.
void Press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(widget, &release);
}

// Types into a line edit as the keyboard does, over what is selected.
void Type(QLineEdit* field, const QString& text) {
  // Selecting everything first makes the first character replace the old text. An empty text sends
  // no key at all and leaves the field as it was, so the "no name" step types two spaces instead.
  field->setFocus();
  field->selectAll();
  // The key code is 0 because the line edit inserts the event's text, not its code. One event per
  // character means whatever listens to the field sees every state in between, as with real
  // typing.
  for (const QChar c : text) Press(field, 0, Qt::NoModifier, QString(c));
}

TEST(KeyCapture, APressNamesItsCombinationInTheKeyTablesWords) {
  struct CaptureCase {
    // The key as Qt reports it, which may be the shifted character: SHIFT with the 1 key arrives
    // as Key_Exclam and is expected back as "1".
    int key;
    Qt::KeyboardModifiers modifiers;
    // Empty when the press must be captured as nothing.
    std::optional<std::string> keys;
  };
  const auto ctrl = Qt::ControlModifier;
  const auto shift = Qt::ShiftModifier;
  const auto alt = Qt::AltModifier;
  const auto super = Qt::MetaModifier;
  const auto keypad = Qt::KeypadModifier;
  // The keypad flag decides between "5" and "NUMPAD5" but changes nothing for the arrows. SHIFT
  // stays in the name for F24 and Tab, and is dropped for "OEM_PLUS" and "1", where it only
  // selects the character.
  const std::vector<CaptureCase> cases = {
      {Qt::Key_F, ctrl | shift, "CONTROL+SHIFT+F"},
      {Qt::Key_F, shift | ctrl, "CONTROL+SHIFT+F"},  // modifiers in one order, however pressed
      {Qt::Key_L, ctrl, "CONTROL+L"},
      {Qt::Key_Up, Qt::NoModifier, "UP"},
      {Qt::Key_Up, keypad, "UP"},
      {Qt::Key_Delete, alt | ctrl, "CONTROL+MENU+DELETE"},
      {Qt::Key_E, super, "LWIN+E"},
      {Qt::Key_5, Qt::NoModifier, "5"},
      {Qt::Key_5, keypad, "NUMPAD5"},
      {Qt::Key_Plus, keypad, "ADD"},
      {Qt::Key_Minus, keypad, "SUBTRACT"},
      {Qt::Key_F13, Qt::NoModifier, "F13"},
      {Qt::Key_F24, shift, "SHIFT+F24"},
      {Qt::Key_PageUp, Qt::NoModifier, "PRIOR"},
      {Qt::Key_PageDown, ctrl, "CONTROL+NEXT"},
      // A character that needs SHIFT names its key alone: the keys are typed as the character.
      {Qt::Key_Plus, shift, "OEM_PLUS"},
      {Qt::Key_Minus, Qt::NoModifier, "OEM_MINUS"},
      {Qt::Key_Plus, ctrl | shift, "CONTROL+OEM_PLUS"},
      {Qt::Key_Exclam, shift, "1"},
      {Qt::Key_Backtab, shift, "SHIFT+TAB"},
      {Qt::Key_VolumeUp, Qt::NoModifier, "VOLUME_UP"},
      // A modifier alone is taken at its release, not at its press.
      {Qt::Key_Control, ctrl, std::nullopt},
      {Qt::Key_unknown, Qt::NoModifier, std::nullopt},
  };
  for (const CaptureCase& c : cases) {
    SCOPED_TRACE(c.keys.value_or("none"));
    // The code is printed in hex, which is how Qt's key values are written, so a failing row can
    // be looked up.
    EXPECT_EQ(CapturedKeys(c.key, c.modifiers), c.keys) << std::hex << c.key;
    // The capture and the key table have to agree: a name the table cannot type would make a
    // layout that sends nothing for that control.
    if (c.keys) {
      EXPECT_TRUE(IsKeyText(*c.keys)) << "the key table types what is captured";
    }
  }
  // Every key Qt names that the capture takes is a key the table types, with every modifier.
  int taken = 0;
  // The sweep covers 224 character codes and 512 special ones. With three sets of modifiers that
  // is 736 * 3 = 2208 calls, and many of these codes are no key at all.
  std::vector<int> qtKeys;
  for (int key = 0x20; key <= 0xff; ++key) qtKeys.push_back(key);              // characters
  for (int key = 0x01000000; key <= 0x010001ff; ++key) qtKeys.push_back(key);  // the others
  for (const int key : qtKeys) {
    // No modifier, the four together, and the keypad flag alone. The first and last are wrapped as
    // KeyboardModifiers because a braced list in a range loop needs a single type.
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(), ctrl | shift | alt | super, Qt::KeyboardModifiers(keypad)}) {
      const auto keys = CapturedKeys(key, modifiers);
      // A code the capture refuses is skipped, since only what it accepts has to be typable.
      if (!keys) continue;
      ++taken;
      EXPECT_TRUE(IsKeyText(*keys)) << *keys;
    }
  }
  // Keeps the sweep from passing on nothing: if the capture refused every key, no check in the
  // loop would run. The count is of combinations, so one key can add up to three.
  EXPECT_GT(taken, 100) << "letters, digits, F1-F24, the keypad, punctuation and the rest";
}

// Drives one field through a whole sequence, so each check depends on the text the earlier keys
// left there. The dialog owns both fields, and the second is there to receive the focus when Tab
// moves on.
TEST(KeyCapture, TheFieldTakesCombinationsAndModifiersAloneAndLetsEscapeAndTabThrough) {
  QDialog dialog;
  auto* field = new KeyCaptureField(&dialog);
  auto* next = new QLineEdit(&dialog);
  // Collects each signal, so the test sees how often the field captured something and not just its
  // last text.
  std::vector<QString> captured;
  QObject::connect(field, &KeyCaptureField::Captured,
                   [&](const QString& keys) { captured.push_back(keys); });
  dialog.show();
  field->setFocus();

  Press(field, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("F"));
  EXPECT_EQ(field->text(), "CONTROL+SHIFT+F");
  // Press and release are sent separately here so that the text can be checked between them.
  QKeyEvent shiftDown(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QApplication::sendEvent(field, &shiftDown);
  EXPECT_EQ(field->text(), "CONTROL+SHIFT+F") << "a modifier's press alone is no key yet";
  // The release no longer carries the SHIFT flag, so the name cannot be taken from this event's
  // modifiers.
  QKeyEvent shiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
  QApplication::sendEvent(field, &shiftUp);
  EXPECT_EQ(field->text(), "SHIFT");
  // CONTROL pressed and then a key: the key with CONTROL, not CONTROL at its release.
  QKeyEvent controlDown(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  QApplication::sendEvent(field, &controlDown);
  // A key arrives while CONTROL is still down, which uses the modifier up: its release afterwards
  // must not capture "CONTROL" by itself.
  Press(field, Qt::Key_Tab, Qt::ControlModifier);
  QKeyEvent controlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  QApplication::sendEvent(field, &controlUp);
  EXPECT_EQ(field->text(), "CONTROL+TAB");
  // Exactly three captures, in order. A fourth entry would mean that the release of CONTROL was
  // taken as a key after CONTROL+TAB.
  EXPECT_EQ(captured, (std::vector<QString>{"CONTROL+SHIFT+F", "SHIFT", "CONTROL+TAB"}));
  EXPECT_EQ(dialog.focusWidget(), field) << "CONTROL+TAB is a key, not a move";

  Press(field, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible()) << "Escape alone cancels the dialog";
  EXPECT_EQ(field->text(), "CONTROL+TAB");
  // Escape has hidden the dialog, so it is shown and focused again before the next keys.
  dialog.show();
  field->setFocus();
  // With a modifier, Escape is a combination like the others and must not reach the dialog as a
  // cancel.
  Press(field, Qt::Key_Escape, Qt::ShiftModifier);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(field->text(), "SHIFT+ESCAPE");
  // Only the press is sent: the focus moves on it, and a release after that would belong to the
  // next field.
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(field, &tab);
  EXPECT_EQ(dialog.focusWidget(), next) << "Tab alone moves on";
  EXPECT_EQ(field->text(), "SHIFT+ESCAPE");
}

// The dialog on its own: what each of its steps leaves in the layouts it would keep.
struct DialogStep {
  // Shown in the trace of a failure, to tell which step it came from.
  const char* name;
  // The steps share one dialog and run in order, so an action starts from whatever the steps
  // before it left. Moving or removing one changes what the later ones find.
  std::function<void(LayoutDialog&)> act;
  std::function<void(LayoutDialog&)> check;
};

// A user layout in section LAYOUT4 with control A alone set; the other controls keep the defaults
// of Layout.
UserLayout Saved(const std::string& name, Action a) {
  Layout layout;
  layout.name = name;
  layout.Of(Control::A) = std::move(a);
  return {"LAYOUT4", layout};
}

// The list has Google Earth in row 0, Marble in row 1, then the user's layouts, while Layouts()
// holds the user's alone. Row 3 is therefore Layouts()[1], and row 2 is Layouts()[0].
TEST(TheLayoutDialog, MakesRenamesDeletesAndKeepsTheBuiltInOnesAsTheyAre) {
  const std::vector<DialogStep> steps = {
      {"a built-in layout is shown and cannot be changed",
       [](LayoutDialog& d) { d.LayoutList->setCurrentRow(1); },
       [](LayoutDialog& d) {
         // Rows is indexed by the Control value. The disabled fields still show what the built-in
         // layout sends.
         EXPECT_EQ(d.Rows[size_t(Control::One)].keys->text(), "CONTROL+SHIFT+F");
         EXPECT_FALSE(d.Rows[0].kind->isEnabled());
         EXPECT_FALSE(d.Rows[0].keys->isEnabled());
         EXPECT_FALSE(d.NameEdit->isEnabled());
         EXPECT_FALSE(d.DeleteButton->isEnabled());
         EXPECT_TRUE(d.NewButton->isEnabled());
         EXPECT_EQ(d.Layouts().size(), 1u);
       }},
      {"new from Marble", [](LayoutDialog& d) { d.NewButton->click(); },
       [](LayoutDialog& d) {
         // ASSERT leaves only this lambda, not the test. It protects the indexing below, but the
         // following steps still run after a failure here.
         ASSERT_EQ(d.Layouts().size(), 2u);
         const UserLayout& made = d.Layouts()[1];
         // A layout that is not in the file yet has no section. It gets one when it is written, as
         // the window test below shows with [LAYOUT1].
         EXPECT_EQ(made.section, "");
         EXPECT_EQ(made.layout.name, "Marbleのコピー");
         EXPECT_EQ(made.layout.Of(Control::A).keys, std::vector<std::string>{"ADD"});
         EXPECT_EQ(d.LayoutList->currentRow(), 3);
         EXPECT_EQ(d.LayoutList->item(3)->text(), "Marbleのコピー");
         EXPECT_TRUE(d.Rows[0].kind->isEnabled());
         EXPECT_TRUE(d.Buttons->button(QDialogButtonBox::Ok)->isEnabled());
       }},
      {"renamed as typed", [](LayoutDialog& d) { Type(d.NameEdit, QStringLiteral("Web globe")); },
       [](LayoutDialog& d) {
         EXPECT_EQ(d.Layouts()[1].layout.name, "Web globe");
         EXPECT_EQ(d.LayoutList->item(3)->text(), "Web globe");
       }},
      {"a name that is taken holds the confirm back",
       [](LayoutDialog& d) { Type(d.NameEdit, QStringLiteral("Saved")); },
       [](LayoutDialog& d) {
         // "Saved" belongs to the layout in row 2, so the name clashes and the problem line has to
         // quote it.
         EXPECT_FALSE(d.Buttons->button(QDialogButtonBox::Ok)->isEnabled());
         EXPECT_THAT(d.ProblemLabel->text().toStdString(), HasSubstr("Saved"));
         EXPECT_FALSE(d.ProblemLabel->isHidden());
       }},
      {"a built-in layout's name too",
       [](LayoutDialog& d) { Type(d.NameEdit, QStringLiteral("Google Earth")); },
       [](LayoutDialog& d) { EXPECT_FALSE(d.Buttons->button(QDialogButtonBox::Ok)->isEnabled()); }},
      {"no name", [](LayoutDialog& d) { Type(d.NameEdit, QStringLiteral("  ")); },
       [](LayoutDialog& d) { EXPECT_FALSE(d.Buttons->button(QDialogButtonBox::Ok)->isEnabled()); }},
      {"a free name again", [](LayoutDialog& d) { Type(d.NameEdit, QStringLiteral("Zoom")); },
       [](LayoutDialog& d) {
         EXPECT_TRUE(d.Buttons->button(QDialogButtonBox::Ok)->isEnabled());
         EXPECT_TRUE(d.ProblemLabel->isHidden());
       }},
      {"B taps a combination pressed in its field",
       [](LayoutDialog& d) {
         auto& row = d.Rows[size_t(Control::B)];
         // The kinds are picked by their place in the list: 0 holds, 1 taps, 2 launches, 3 does
         // nothing. A change to that order has to be followed in all these steps.
         row.kind->setCurrentIndex(1);
         Press(row.keys, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
       },
       [](LayoutDialog& d) {
         const Action& b = d.Layouts()[1].layout.Of(Control::B);
         EXPECT_EQ(b.kind, Action::Kind::Tap);
         EXPECT_EQ(b.keys, std::vector<std::string>{"CONTROL+SHIFT+F"});
       }},
      {"Minus holds a key picked from the list",
       [](LayoutDialog& d) {
         auto& row = d.Rows[size_t(Control::Minus)];
         const int escape = row.keyList->findText(QStringLiteral("ESCAPE"));
         // Strictly above 0, because entry 0 is the resting entry the list returns to after a
         // pick, not a key.
         ASSERT_GT(escape, 0);
         row.keyList->setCurrentIndex(escape);
         // Setting the index from code does not emit activated, which Qt sends only for a user's
         // choice, so the test emits it itself.
         emit row.keyList->activated(escape);
       },
       [](LayoutDialog& d) {
         const Action& minus = d.Layouts()[1].layout.Of(Control::Minus);
         EXPECT_EQ(minus.kind, Action::Kind::Held);
         EXPECT_EQ(minus.keys, std::vector<std::string>{"ESCAPE"});
         EXPECT_EQ(d.Rows[size_t(Control::Minus)].keys->text(), "ESCAPE");
         // The picked key moves to the field and the list goes back to its resting entry, ready
         // for the next pick.
         EXPECT_EQ(d.Rows[size_t(Control::Minus)].keyList->currentIndex(), 0);
       }},
      {"Plus launches, and its keys go",
       [](LayoutDialog& d) { d.Rows[size_t(Control::Plus)].kind->setCurrentIndex(2); },
       [](LayoutDialog& d) {
         const Action& plus = d.Layouts()[1].layout.Of(Control::Plus);
         EXPECT_EQ(plus.kind, Action::Kind::Launch);
         // Marble's Plus holds ADD. Changing the kind to launch must clear that key and not just
         // disable the field, or the layout would keep a key it never sends.
         EXPECT_TRUE(plus.keys.empty());
         EXPECT_FALSE(d.Rows[size_t(Control::Plus)].keys->isEnabled());
         EXPECT_TRUE(d.Buttons->button(QDialogButtonBox::Ok)->isEnabled());
       }},
      {"a hold without keys holds the confirm back",
       [](LayoutDialog& d) { d.Rows[size_t(Control::Home)].kind->setCurrentIndex(0); },
       [](LayoutDialog& d) {
         // Home launches in Marble and so has no keys. Changing it to hold leaves a hold of
         // nothing, which blocks the confirm until keys are given or the kind changes.
         EXPECT_FALSE(d.Buttons->button(QDialogButtonBox::Ok)->isEnabled());
         EXPECT_THAT(d.ProblemLabel->text().toStdString(), HasSubstr("HOMEボタン"));
       }},
      {"Home does nothing",
       [](LayoutDialog& d) { d.Rows[size_t(Control::Home)].kind->setCurrentIndex(3); },
       [](LayoutDialog& d) {
         EXPECT_EQ(d.Layouts()[1].layout.Of(Control::Home).kind, Action::Kind::Nothing);
         // Doing nothing needs no keys, so the choice of kind alone clears the problem.
         EXPECT_TRUE(d.Buttons->button(QDialogButtonBox::Ok)->isEnabled());
       }},
      {"the saved one deleted",
       [](LayoutDialog& d) {
         d.LayoutList->setCurrentRow(2);
         d.DeleteButton->click();
       },
       [](LayoutDialog& d) {
         // With row 2 gone, "Zoom" moves from row 3 to row 2 and from Layouts()[1] to
         // Layouts()[0]: two built-in rows and one of the user's make 3.
         ASSERT_EQ(d.Layouts().size(), 1u);
         EXPECT_EQ(d.Layouts()[0].layout.name, "Zoom");
         EXPECT_EQ(d.LayoutList->count(), 3);
         EXPECT_EQ(d.LayoutList->currentRow(), 2);
       }},
      {"a new one from Google Earth: Two taps what its list names",
       [](LayoutDialog& d) {
         d.LayoutList->setCurrentRow(0);
         d.NewButton->click();
       },
       [](LayoutDialog& d) {
         ASSERT_EQ(d.Layouts().size(), 2u);
         EXPECT_EQ(d.Layouts()[1].layout.name, "Google Earthのコピー");
         const Action& two = d.Layouts()[1].layout.Of(Control::Two);
         EXPECT_EQ(two.kind, Action::Kind::Tap);
         EXPECT_EQ(two.keys, std::vector<std::string>{"CONTROL+M"});
         EXPECT_EQ(d.Rows[size_t(Control::Two)].kind->currentIndex(), 1);
       }},
  };
  LayoutDialog dialog({Saved("Saved", Action::Held({"UP"}))}, 1, 0);
  dialog.show();
  // The check follows its action at once, with no event processing between, so the dialog has to
  // update its state synchronously.
  for (const DialogStep& step : steps) {
    SCOPED_TRACE(step.name);
    step.act(dialog);
    step.check(dialog);
  }
}

// The settings window with its file: the dialog opened from its button, and what a confirm or a
// cancel leaves in the file, the list and the keys.
struct WindowBed {
  // The settings file is written before the window is built, because the window reads its layouts
  // while it is constructed. Failures are reported with EXPECT, as ASSERT cannot return from a
  // constructor.
  explicit WindowBed(const std::string& content) {
    QFile file(QString::fromStdString(record.settingsFile));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // Written in binary mode and by length, so the bytes on disk are exactly the test's and can be
    // compared later byte for byte.
    file.write(content.data(), static_cast<qint64>(content.size()));
    file.close();
    PlatformServices services = MakeRecordingServices(record);
    remote = record.hid->Add(0x057E, 0x0306);
    program.emplace(std::move(services));
    form.emplace(*program);
    // The global points into this object's own storage, so a bed must stay where it was built.
    MainForm1 = &*form;
    form->LinkWindow().OpenKeyStrokeSink();
  }
  ~WindowBed() {
    // The window goes first, while MainForm1 still points to it and the program it was built on is
    // alive. The global is cleared afterwards so that the next test does not find a dead window.
    form.reset();
    MainForm1 = nullptr;
  }
  // Reads the file afresh each time. The marker keeps a file that cannot be opened apart from an
  // empty one.
  std::string FileBytes() {
    QFile file(QString::fromStdString(record.settingsFile));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<no file>";
  }
  QStringList ListEntries() {
    QStringList entries;
    for (int i = 0; i < form->ComboBox2->count(); ++i) entries << form->ComboBox2->itemText(i);
    return entries;
  }
  // Copies the bytes to the front of the buffer and gives their number as the report's length. The
  // copy is not checked, so a test must not pass more bytes than Report holds.
  void Receive(std::initializer_list<uint8_t> bytes) {
    InputReportBuffer input;
    std::copy(bytes.begin(), bytes.end(), input.Report.begin());
    input.ReportLength = static_cast<uint32_t>(bytes.size());
    form->LinkWindow().HandleInputReport(input);
  }
  // One report, then a tick of the button poll: the strokes of both.
  Strokes Hold(std::initializer_list<uint8_t> bytes) {
    Receive(bytes);
    form->LinkWindow().Timer1Timer();
    // Takes the strokes and empties the record, so each call returns only what its own report
    // caused.
    return std::exchange(record.strokes, {});
  }

  // Declared first and so destroyed last: the services the program runs on write into it.
  PlatformRecord record;
  std::shared_ptr<FakeDeviceState> remote;
  std::optional<Program> program;  // outlives the window
  std::optional<TMainForm1> form;
};

// Five lines long, which the line number expected in the broken section's test depends on. It has
// no C4_00, so a window built on it starts with Google Earth.
const std::string kSet1 = "[SET1]\nC1_00=1\nC1_01=0\nC2_01=/opt/globe\nC3_00=1\n";

TEST(LayoutsFromTheWindow, NothingIsWrittenUntilTheConfirmAndThenTheNewLayoutIsInEffect) {
  // The comment and the foreign section are there to show that a write leaves everything it does
  // not own in place.
  const std::string content = kSet1 + "; kept\n[Other]\nk=v\n";
  struct EndCase {
    const char* name;
    bool confirm;
  };
  // Both cases make the same edits and differ only in how the dialog is closed, so what differs
  // afterwards is due to the confirm.
  for (const EndCase& c : {EndCase{"Escape", false}, EndCase{"confirm", true}}) {
    SCOPED_TRACE(c.name);
    WindowBed bed(content);
    bed.form->show();
    LeaveUnpainted(*bed.form);
    bed.form->ComboBox2->setCurrentIndex(1);
    // The click returns with the dialog open, so the test can go on and drive it from here.
    bed.form->Button4->click();
    LayoutDialog* dialog = bed.form->LayoutsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->LayoutList->currentRow(), 1) << "opens on the layout in use";
    dialog->NewButton->click();
    Type(dialog->NameEdit, QStringLiteral("Orrery"));
    auto& a = dialog->Rows[size_t(Control::A)];
    // The copy of Marble already holds a key on A, so only the key changes and the kind stays
    // hold.
    Press(a.keys, Qt::Key_F11);
    EXPECT_EQ(bed.FileBytes(), content);
    if (c.confirm) {
      dialog->Buttons->button(QDialogButtonBox::Ok)->click();
    } else {
      Press(dialog->NameEdit, Qt::Key_Escape);
    }
    // The window lets go of the dialog only after events have run, hence the wait. The dialog
    // pointer is not used after this.
    ASSERT_TRUE(SpinUntil([&] { return bed.form->LayoutsDialog() == nullptr; }));
    if (!c.confirm) {
      EXPECT_EQ(bed.FileBytes(), content);
      EXPECT_EQ(bed.ListEntries(), (QStringList{"Google Earth", "Marble"}));
      EXPECT_EQ(bed.form->Translator().ActiveLayout().name, "Marble");
      continue;
    }
    // The new section goes after everything the file had. All fifteen controls are written out,
    // the fourteen copied from Marble as well as A, and C4_00 is not there yet.
    const std::string withLayout =
        content +
        "[LAYOUT1]\nName=Orrery\nCrossUp=hold:UP\nCrossDown=hold:DOWN\n"
        "CrossLeft=hold:LEFT\nCrossRight=hold:RIGHT\nA=hold:F11\nB=hold:SUBTRACT\n"
        "Minus=hold:SUBTRACT\nPlus=hold:ADD\nOne=tap:CONTROL+SHIFT+F\nTwo=tap:HOME\n"
        "Home=launch\nTiltForward=hold:ADD\nTiltBack=hold:SUBTRACT\nTiltLeft=hold:LEFT\n"
        "TiltRight=hold:RIGHT\n";
    EXPECT_EQ(bed.FileBytes(), withLayout);
    EXPECT_EQ(bed.ListEntries(), (QStringList{"Google Earth", "Marble", "Orrery"}));
    EXPECT_EQ(bed.form->ComboBox2->currentIndex(), 2);
    EXPECT_EQ(bed.form->Translator().ActiveLayout().name, "Orrery");
    // 0x08 in the third byte is the A button. F11 instead of Marble's ADD shows that the new
    // layout is in effect without a restart.
    EXPECT_EQ(bed.Hold({0x30, 0x00, 0x08}), (Strokes{"+F11"}));
    // The choice goes to C4_00 with the other settings, as the list's other choices do.
    ASSERT_TRUE(bed.form->FormClose());
    const std::string saved = bed.FileBytes();
    // The layout is stored by its section, not by its name, so "Orrery" is saved as LAYOUT1.
    EXPECT_NE(saved.find("C3_00=1\nC4_00=LAYOUT1\n"), std::string::npos) << saved;
  }
}

// A file that cannot be written loses nothing the user made: the error is shown, the dialog stays
// open with its layouts, and the list and the keys stay as they were.
TEST(LayoutsFromTheWindow, ARefusedWriteKeepsTheDialogAndItsLayouts) {
  WindowBed bed(kSet1);
  bed.form->show();
  LeaveUnpainted(*bed.form);
  bed.form->Button4->click();
  LayoutDialog* dialog = bed.form->LayoutsDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->NewButton->click();
  Type(dialog->NameEdit, QStringLiteral("Kept"));
  // A folder where the file should be: it can be neither read nor replaced.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(bed.record.settingsFile)));
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(bed.record.settingsFile)));
  dialog->Buttons->button(QDialogButtonBox::Ok)->click();
  // Runs whatever the click has queued, so a dialog that was about to close would be gone before
  // the checks.
  QCoreApplication::processEvents();
  ASSERT_EQ(bed.record.messages.size(), 1u);
  EXPECT_THAT(bed.record.messages[0], HasSubstr(bed.record.settingsFile));
  ASSERT_EQ(bed.form->LayoutsDialog(), dialog) << "the dialog stays for another try";
  EXPECT_TRUE(dialog->isVisible());
  ASSERT_EQ(dialog->Layouts().size(), 1u);
  EXPECT_EQ(dialog->Layouts()[0].layout.name, "Kept");
  EXPECT_EQ(bed.ListEntries(), (QStringList{"Google Earth", "Marble"}));
  EXPECT_EQ(bed.form->Translator().ActiveLayout().name, "Google Earth");

  // With the folder gone, the same dialog is confirmed again without retyping, and its layout is
  // written to a new file.
  ASSERT_TRUE(QDir().rmdir(QString::fromStdString(bed.record.settingsFile)));
  dialog->Buttons->button(QDialogButtonBox::Ok)->click();
  ASSERT_TRUE(SpinUntil([&] { return bed.form->LayoutsDialog() == nullptr; }));
  EXPECT_EQ(bed.ListEntries(), (QStringList{"Google Earth", "Marble", "Kept"}));
  EXPECT_THAT(bed.FileBytes(), HasSubstr("[LAYOUT1]\nName=Kept\n"));
}

TEST(LayoutsFromTheWindow, ALayoutOfEveryKindTypesThroughTheSink) {
  // C4_00 is in small letters and the section in capitals, so the match must ignore case. Plus is
  // left out of the section to see what an absent control does.
  WindowBed bed(kSet1 +
                "C4_00=layout3\n[LAYOUT3]\nName=Every kind\nA=hold:ADD\nB=tap:F11\n"
                "One=tap:CONTROL+SHIFT+F\nHome=launch\nMinus=none\n"
                "TiltForward=hold:SHIFT+UP\nCrossLeft=hold:CONTROL+LEFT\n");
  ASSERT_EQ(bed.form->Translator().ActiveLayout().name, "Every kind");
  // Place 2 is the first after the two built-in layouts; the 3 in LAYOUT3 has no part in it.
  EXPECT_EQ(bed.form->ComboBox2->currentIndex(), 2);
  // The let-go lifts every key the layout holds anywhere: the names the program has always lifted
  // first, then in the order of the controls; the sink records a combination's keys one by one.
  const Strokes releaseAll = {"-ADD", "-LEFT", "-CONTROL", "-UP", "-SHIFT"};
  struct KindCase {
    const char* name;
    // The second and third bytes are the buttons. A 0x31 report adds the tilt values, where 130
    // and 130 are level and 170 in the second is tilted forward.
    std::vector<uint8_t> report;
    Strokes strokes;
    int32_t direction;  // the LED echo's, which belongs to the control
    size_t launches;
    // A tap pauses once however many keys it has, and a hold does not pause.
    size_t pauses;
  };
  // Combinations go down in the written order and come up reversed: CONTROL+LEFT is lifted as
  // LEFT, then CONTROL. The let-go row has no F11, because a tap has already released its own
  // keys.
  const std::vector<KindCase> cases = {
      {"A held", {0x30, 0x00, 0x08}, {"+ADD"}, 0, 0, 0},
      {"let go", {0x30, 0x00, 0x00}, releaseAll, -1, 0, 0},
      {"B taps", {0x30, 0x00, 0x04}, {"+F11", "-F11"}, -1, 0, 1},
      {"One taps a combination",
       {0x30, 0x00, 0x02},
       {"+CONTROL", "+SHIFT", "+F", "-F", "-SHIFT", "-CONTROL"},
       -1,
       0,
       1},
      {"Home launches", {0x30, 0x00, 0x80}, {}, -1, 1, 0},
      {"Minus does nothing", {0x30, 0x00, 0x10}, {}, -1, 0, 0},
      {"absent: Plus does nothing", {0x30, 0x10, 0x00}, {}, -1, 0, 0},
      {"cross left holds a combination", {0x30, 0x01, 0x00}, {"+CONTROL", "+LEFT"}, 2, 0, 0},
      {"tilted forward", {0x31, 0x00, 0x00, 130, 170}, {"+SHIFT", "+UP"}, 0, 0, 0},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The record keeps counting through all the rows, so each row compares the growth from here
    // and not the total.
    const size_t launches = bed.record.launches.size();
    const size_t pauses = bed.record.pauses.size();
    InputReportBuffer input;
    std::copy(c.report.begin(), c.report.end(), input.Report.begin());
    input.ReportLength = static_cast<uint32_t>(c.report.size());
    bed.form->LinkWindow().HandleInputReport(input);
    bed.form->LinkWindow().Timer1Timer();
    EXPECT_EQ(std::exchange(bed.record.strokes, {}), c.strokes);
    EXPECT_EQ(bed.form->LastDirection, c.direction);
    EXPECT_EQ(bed.record.launches.size() - launches, c.launches);
    EXPECT_EQ(bed.record.pauses.size() - pauses, c.pauses);
    // Returns the remote to rest between rows. The strokes this report causes are then dropped, so
    // the next row sees only its own.
    bed.Receive({0x31, 0x00, 0x00, 130, 130});  // let go, level
    bed.record.strokes.clear();
  }
}

// A section that does not read is kept, not offered, and told once with its line; C4_00 naming
// it falls back to Google Earth.
TEST(LayoutsFromTheWindow, ABrokenSectionIsToldOnceAndKeptAsItIs) {
  // Only B=press:F is wrong in LAYOUT2, since its A line reads well in LAYOUT1. One bad line is
  // enough to keep the whole section off the list.
  const std::string content = kSet1 +
                              "C4_00=LAYOUT2\n[LAYOUT1]\nName=Good\nA=hold:ADD\n"
                              "[LAYOUT2]\nName=Bad\nA=hold:ADD\nB=press:F\n; end\n";
  WindowBed bed(content);
  EXPECT_EQ(bed.ListEntries(), (QStringList{"Google Earth", "Marble", "Good"}));
  EXPECT_EQ(bed.form->ComboBox2->currentIndex(), 0);
  EXPECT_EQ(bed.form->Translator().ActiveLayout().name, "Google Earth");
  EXPECT_TRUE(bed.record.messages.empty()) << "no box while the window is being built";
  // The message waits for the event loop, so it appears here and not during construction.
  QCoreApplication::processEvents();
  ASSERT_EQ(bed.record.messages.size(), 1u);
  EXPECT_THAT(bed.record.messages[0], HasSubstr("[LAYOUT2]"));
  EXPECT_THAT(bed.record.messages[0], HasSubstr("13 行目"));
  EXPECT_THAT(bed.record.messages[0], HasSubstr("B=press:F"));
  EXPECT_THAT(bed.record.messages[0], ::testing::Not(HasSubstr("この版にない")));
  bed.form->show();
  bed.form->Button1Click();
  QCoreApplication::processEvents();
  EXPECT_EQ(bed.record.messages.size(), 1u) << "told once";
  EXPECT_EQ(bed.FileBytes(), content);
  // A confirm of the dialog with nothing changed keeps every byte too.
  bed.form->Button4Click();
  ASSERT_NE(bed.form->LayoutsDialog(), nullptr);
  // The dialog writes back the layouts it knows, so the section that could not be read has to
  // survive without being one of them.
  bed.form->LayoutsDialog()->Buttons->button(QDialogButtonBox::Ok)->click();
  ASSERT_TRUE(SpinUntil([&] { return bed.form->LayoutsDialog() == nullptr; }));
  EXPECT_EQ(bed.FileBytes(), content);
}

// The picture says what a user layout sends; a label too long for its place is cut short, with
// the whole text in its tooltip.
TEST(LayoutsFromTheWindow, ThePictureFollowsAUserLayoutAndCutsWhatDoesNotFit) {
  // Seven long key names, far wider than the label's place in the picture.
  const std::string longKeys = "LCONTROL+RCONTROL+LSHIFT+RSHIFT+LMENU+RMENU+BROWSER_FAVORITES";
  WindowBed bed(kSet1 + "C4_00=LAYOUT1\n[LAYOUT1]\nName=Mine\nA=hold:" + longKeys +
                "\nB=tap:F11\nTwo=launch\nCrossUp=hold:UP\nCrossDown=hold:DOWN\n"
                "TiltForward=hold:UP\n");
  // Looks for the whole text in the label or in its tooltip, so a label that was cut short is
  // still found by what it should say. Returns null if no label matches.
  const auto label = [&](const QString& text) -> QLabel* {
    for (QLabel* l : bed.form->findChildren<QLabel*>())
      if (l->text() == text || l->toolTip() == text) return l;
    return nullptr;
  };
  const QLabel* b = label("F11 を押す");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->toolTip().isEmpty()) << "a text that fits needs no tooltip";
  const QLabel* a = label(QString::fromStdString(longKeys) + " を押し続ける");
  ASSERT_NE(a, nullptr);
  // Ends in the ellipsis character, which marks the text as cut.
  EXPECT_TRUE(a->text().endsWith(QChar(0x2026))) << a->text().toStdString();
  EXPECT_EQ(a->toolTip(), QString::fromStdString(longKeys) + " を押し続ける");
  EXPECT_GE(a->x(), 0);
  // The cut label must end before the white strip begins, or it would cover the picture of the
  // remote.
  EXPECT_LE(a->geometry().right(), RemotePicture::kWhiteStrip.left());
  // The section names only up and down, so left and right are shown as doing nothing.
  EXPECT_NE(label("↑UP ↓DOWN ←なし →なし"), nullptr);
  EXPECT_TRUE(bed.form->ComboBox1->isHidden()) << "Two names no choice of the list";
  // Two launches in this layout, so a plain label says so in place of the hidden list.
  EXPECT_NE(label("プログラムを起動"), nullptr);
  const QLabel* tilt = bed.form->findChild<QLabel*>(QStringLiteral("Label8"));
  ASSERT_NE(tilt, nullptr);
  EXPECT_EQ(tilt->text(), "┗前後傾：UP / なし\n　左右傾：なし / なし");
  // Back on a built-in layout, its own texts.
  bed.form->ComboBox2->setCurrentIndex(1);
  // The same label is read again, so the window must reuse its labels when the layout changes and
  // reset the tooltip along with the text.
  EXPECT_EQ(a->text(), "地球の拡大");
  EXPECT_TRUE(a->toolTip().isEmpty());
}

// The dialog in both languages: every text fits its place, and a picture of it is kept beside
// the test results (layout-dialog-ja.png, layout-dialog-en.png).
TEST(LayoutDialogInLanguage, EveryTextFitsAndItsPictureIsKept) {
  const QString artifacts = QStringLiteral(WIITARVO_ARTIFACTS_DIR);
  ASSERT_TRUE(QDir().mkpath(artifacts));
  for (const char* language : {"ja_JP.UTF-8", "C"}) {
    SCOPED_TRACE(language);
    QTranslator* translator =
        InstallLanguage(*QCoreApplication::instance(), QLocale(QString::fromLatin1(language)));
    // Japanese is the language of the source texts and needs no translator, so a null pointer
    // means Japanese and anything else English.
    const bool english = translator != nullptr;
    {
      LayoutDialog dialog({Saved("Saved", Action::Held({"CONTROL", "UP"}))}, 0, 2);
      dialog.show();
      dialog.NewButton->click();  // the problem line shown too, for its room
      Type(dialog.NameEdit, QStringLiteral("Saved"));
      // Lets the layout settle before any geometry is read.
      QCoreApplication::processEvents();
      EXPECT_EQ(dialog.NewButton->text(), english ? "New" : "新規作成");
      EXPECT_EQ(dialog.Rows[0].name->text(), english ? "Cross key up" : "十字キー上");
      const QRect inside = dialog.rect();
      std::map<std::string, QRect> boxes;
      for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        // Only direct children are measured. Deeper ones, such as the buttons inside the button
        // box, have coordinates relative to their own parent and cannot be compared with the
        // dialog's.
        if (widget->isHidden() || widget->parentWidget() != &dialog) continue;
        const std::string name = widget->metaObject()->className() +
                                 (": " + widget->property("text").toString().toStdString()) + "@" +
                                 std::to_string(widget->y());
        EXPECT_TRUE(inside.contains(widget->geometry())) << name;
        EXPECT_LE(widget->minimumSizeHint().width(), widget->width()) << name;
        // A label's whole text, a button's text, every entry of a list where the list shows it.
        const auto* label = qobject_cast<QLabel*>(widget);
        // A label that wraps may be narrower than its whole text, so it is left out here.
        if ((label && !label->wordWrap()) || qobject_cast<QPushButton*>(widget)) {
          EXPECT_LE(widget->sizeHint().width(), widget->width()) << name;
        }
        if (auto* list = qobject_cast<QComboBox*>(widget)) {
          QStyleOptionComboBox option;
          option.initFrom(list);
          // Asks the style for the part of the box that shows text, without the arrow, as the
          // width of the whole widget would let a cut entry pass.
          const int room =
              list->style()
                  ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list)
                  .width();
          // Every entry is measured, not just the current one, since each can be chosen and must
          // then fit.
          for (int i = 0; i < list->count(); ++i)
            EXPECT_LE(list->fontMetrics().horizontalAdvance(list->itemText(i)), room)
                << name << ": " << list->itemText(i).toStdString();
        }
        if (auto* list = qobject_cast<QListWidget*>(widget)) {
          EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << name << ": an entry is cut";
          for (int i = 0; i < list->count(); ++i)
            EXPECT_LE(list->visualItemRect(list->item(i)).left() +
                          list->fontMetrics().horizontalAdvance(list->item(i)->text()),
                      list->viewport()->width())
                << name << ": " << list->item(i)->text().toStdString();
        }
        boxes[name] = widget->geometry();
      }
      // Starting the inner loop after the outer box compares each pair once and never a box with
      // itself: four boxes give six pairs.
      for (auto a = boxes.begin(); a != boxes.end(); ++a)
        for (auto b = std::next(a); b != boxes.end(); ++b)
          EXPECT_FALSE(a->second.intersects(b->second)) << a->first << " and " << b->first;
      const QString path =
          artifacts + QStringLiteral("/layout-dialog-%1.png")
                          .arg(english ? QStringLiteral("en") : QStringLiteral("ja"));
      EXPECT_TRUE(dialog.grab().toImage().save(path)) << path.toStdString();
    }
    // The dialog is already destroyed at this point. The translator is removed before it is
    // deleted, and without this the tests that follow would run in English.
    if (translator) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }
}
}  // namespace
