// The pairing dialog on a Bluetooth service in memory: the lines it shows, the paired remotes and
// their removal, and that its cancel and its close box end the pairing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "fakes/FakeBluetooth.h"
#include "fakes/Fakes.h"
#include "shell/Languages.h"
#include "shell/Mainwindow1.h"
#include "shell/PairDialog.h"

namespace {
using Step = RemotePairing::Step;

// What BlueZ reads from a Wii Remote while it pairs it.
const FakeBluetooth::Records kRemoteRecords{
    "usb:v057Ep0306d0600", {"00001124-0000-1000-8000-00805f9b34fb"}, 0};

BluetoothDevice Known(const std::string& id, const std::string& name, bool paired) {
  BluetoothDevice device;
  device.path = "/org/bluez/hci0/" + id;
  device.adapter = "/org/bluez/hci0";
  device.address = "00:19:1D:00:00:0" + id.substr(id.size() - 1);
  device.name = name;
  device.paired = paired;
  device.bonded = paired;
  return device;
}

QStringList Lines(const QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

// Answers the next message box with `button`, and keeps its text; while it is open, `meanwhile`
// runs in its event loop.
struct AnswerNextBox {
  AnswerNextBox(QMessageBox::StandardButton answer, std::function<void()> whileOpen)
      : button(answer), meanwhile(std::move(whileOpen)) {}

  QMessageBox::StandardButton button;
  std::function<void()> meanwhile;
  QString text;
  bool asked = false;
  QObject guard;  // a pending look goes with this

  void Arm() {
    QTimer::singleShot(10, &guard, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) {
        if (!done) Arm();
        return;
      }
      asked = true;
      text = box->text();
      if (meanwhile) meanwhile();
      box->button(button)->click();
    });
  }
  bool done = false;
};

struct DialogBed {
  FakeBluetooth* bluetooth;            // owned by the dialog
  std::vector<HidDeviceInfo> remotes;  // the remotes' hidraw nodes the link lists
  std::unique_ptr<PairDialog> dialog;

  explicit DialogBed(std::vector<BluetoothDevice> known = {}) {
    auto service = std::make_unique<FakeBluetooth>();
    bluetooth = service.get();
    bluetooth->adapters = {{"/org/bluez/hci0", "AA:BB:CC:DD:EE:FF", true, false}};
    bluetooth->knownDevices = std::move(known);
    bluetooth->records["dev_1"] = kRemoteRecords;
    dialog = std::make_unique<PairDialog>(
        std::move(service), [this] { return remotes; }, RemotePairing::Times{5000, 10000, 5000});
  }
};

TEST(PairDialog, ListsOnlyThePairedRemotes) {
  DialogBed bed(
      {Known("dev_1", "Nintendo RVL-CNT-01", true), Known("dev_2", "Nintendo RVL-CNT-01-TR", true),
       Known("dev_3", "Nintendo RVL-CNT-01", false), Known("dev_4", "Keyboard K380", true)});
  ASSERT_TRUE(SpinUntil([&] { return bed.dialog->PairedList->count() > 0; }));
  EXPECT_EQ(Lines(bed.dialog->PairedList),
            (QStringList{"Nintendo RVL-CNT-01 (00:19:1D:00:00:01)",
                         "Nintendo RVL-CNT-01-TR (00:19:1D:00:00:02)"}));
}

TEST(PairDialog, UnpairRemovesTheChosenRemoteAndSaysSo) {
  DialogBed bed(
      {Known("dev_1", "Nintendo RVL-CNT-01", true), Known("dev_2", "Nintendo RVL-CNT-01", true)});
  ASSERT_TRUE(SpinUntil([&] { return bed.dialog->PairedList->count() == 2; }));
  EXPECT_FALSE(bed.dialog->UnpairButton->isEnabled()) << "nothing chosen yet";
  bed.dialog->PairedList->setCurrentRow(1);
  ASSERT_TRUE(bed.dialog->UnpairButton->isEnabled());
  bed.bluetooth->knownDevices.pop_back();  // as BlueZ forgets it
  AnswerNextBox yes(QMessageBox::Yes, {});
  yes.Arm();
  bed.dialog->UnpairButton->click();
  yes.done = true;
  ASSERT_TRUE(SpinUntil([&] { return bed.dialog->PairedList->count() == 1; }));
  EXPECT_EQ(bed.bluetooth->CallsNamed("RemoveDevice"),
            std::vector<std::string>{"RemoveDevice dev_2"});
  EXPECT_THAT(Lines(bed.dialog->StepList).join('\n').toStdString(),
              ::testing::HasSubstr("Nintendo RVL-CNT-01 (00:19:1D:00:00:02) の登録を解除しました"));
}

TEST(PairDialog, ShowsEachStepAndTheFailureWithItsErrorName) {
  DialogBed bed;
  bed.bluetooth->failures["Pair"] = {"org.bluez.Error.AuthenticationFailed",
                                     "Authentication Failed"};
  bed.dialog->StartPairing();
  ASSERT_TRUE(SpinUntil([&] { return bed.dialog->Pairing().CurrentStep() == Step::PressSync; }));
  BluetoothDevice remote = Known("dev_1", "Nintendo RVL-CNT-01", false);
  remote.hasRssi = true;
  bed.bluetooth->Announce(remote);
  ASSERT_TRUE(SpinUntil([&] { return !bed.dialog->Pairing().Running(); }));
  SpinUntil([&] { return bed.dialog->StepList->count() == 6; });
  const QStringList lines = Lines(bed.dialog->StepList);
  ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[0], "Bluetooth の準備をしています…");
  EXPECT_EQ(lines[1], "電池ぶたの中の赤い SYNC ボタンを押してください");
  EXPECT_EQ(lines[2], "見つかりました: Nintendo RVL-CNT-01 (00:19:1D:00:00:01)");
  EXPECT_EQ(lines[3], "ペアリングしています…");
  EXPECT_THAT(lines[4].toStdString(),
              ::testing::HasSubstr("エラー名: org.bluez.Error.AuthenticationFailed"));
  EXPECT_THAT(lines[4].toStdString(), ::testing::HasSubstr("Authentication Failed"))
      << "the service's own words";
  EXPECT_EQ(lines[5],
            "Nintendo RVL-CNT-01 (00:19:1D:00:00:01) の登録を Bluetooth から削除しました");
  EXPECT_TRUE(bed.dialog->AgainButton->isEnabled());
  EXPECT_EQ(bed.dialog->CancelButton->text(), "閉じる(&C)");
}

// The cancel button and the close box both end the search: discovery off, agent gone.
TEST(PairDialog, CancelAndTheCloseBoxEndThePairing) {
  for (const bool closeBox : {false, true}) {
    DialogBed bed;
    bed.dialog->show();
    bed.dialog->StartPairing();
    ASSERT_TRUE(SpinUntil([&] { return bed.dialog->Pairing().CurrentStep() == Step::PressSync; }));
    ASSERT_TRUE(bed.bluetooth->discoveryRunning);
    if (closeBox)
      bed.dialog->close();
    else
      bed.dialog->CancelButton->click();
    SpinUntil([] { return false; }, 30);
    EXPECT_EQ(bed.dialog->Pairing().CurrentStep(), Step::Cancelled) << closeBox;
    EXPECT_FALSE(bed.bluetooth->discoveryRunning) << closeBox;
    EXPECT_FALSE(bed.bluetooth->agentRegistered) << closeBox;
    EXPECT_EQ(bed.dialog->isVisible(), !closeBox);
  }
}

// A device named as a remote whose records are a keyboard's: never connected, removed, and the
// dialog says both why and that it was removed.
TEST(PairDialog, SaysTheImpostorIsNoRemoteAndWasRemoved) {
  DialogBed bed;
  bed.bluetooth->records["dev_1"] = {
      "usb:v046DpB342d0100", {"00001124-0000-1000-8000-00805f9b34fb"}, 0};
  bed.dialog->StartPairing();
  ASSERT_TRUE(SpinUntil([&] { return bed.dialog->Pairing().CurrentStep() == Step::PressSync; }));
  BluetoothDevice impostor = Known("dev_1", "Nintendo RVL-CNT-01", false);
  impostor.hasRssi = true;
  bed.bluetooth->Announce(impostor);
  ASSERT_TRUE(SpinUntil([&] {
    return Lines(bed.dialog->StepList).join('\n').contains("の登録を Bluetooth から削除しました");
  })) << Lines(bed.dialog->StepList).join('\n').toStdString();
  const std::string lines = Lines(bed.dialog->StepList).join('\n').toStdString();
  EXPECT_THAT(lines, ::testing::HasSubstr("Wii リモコンではありません"));
  EXPECT_THAT(lines, ::testing::HasSubstr("usb:v046DpB342d0100"));
  EXPECT_TRUE(bed.bluetooth->CallsNamed("Connect").empty());
  EXPECT_TRUE(bed.bluetooth->CallsNamed("SetTrusted").empty());
  EXPECT_EQ(bed.bluetooth->CallsNamed("RemoveDevice"),
            std::vector<std::string>{"RemoveDevice dev_1"});
}

TEST(PairDialog, SaysPairedOnceTheRemotesNodeIsThere) {
  DialogBed bed;
  int paired = 0;
  QObject::connect(bed.dialog.get(), &PairDialog::Paired, [&] { ++paired; });
  bed.dialog->StartPairing();
  ASSERT_TRUE(SpinUntil([&] { return bed.dialog->Pairing().CurrentStep() == Step::PressSync; }));
  BluetoothDevice remote = Known("dev_1", "Nintendo RVL-CNT-01", false);
  remote.hasRssi = true;
  bed.bluetooth->Announce(remote);
  ASSERT_TRUE(SpinUntil([&] { return bed.dialog->Pairing().CurrentStep() == Step::Connected; }));
  EXPECT_EQ(paired, 0) << "paired before the node was there";
  bed.remotes.push_back({0x057E, 0x0306, "/dev/hidraw0", "00:19:1d:00:00:07"});
  bed.dialog->DeviceListChanged();  // another remote's node
  SpinUntil([] { return false; }, 30);
  EXPECT_EQ(paired, 0);
  bed.remotes.push_back({0x057E, 0x0306, "/dev/hidraw1", "00:19:1d:00:00:01"});
  bed.dialog->DeviceListChanged();
  EXPECT_TRUE(SpinUntil([&] { return paired == 1; }));
  EXPECT_EQ(bed.dialog->windowTitle(), "Wiiリモコンの登録 - リモコンが使えるようになりました");
}
}  // namespace

namespace {
// From the settings window: the pairing's end links the remote as the start button does; in the
// tray the waiting link takes the new remote by itself.
TEST(PairFromTheSettingsWindow, OnceTheRemoteIsThereTheLinkStartsAsTheStartButtonStartsIt) {
  RecordingForms forms;
  forms.mainForm.show();
  forms.mainForm.Button3->click();
  auto* dialog = forms.mainForm.findChild<PairDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  ASSERT_NE(forms.record.bluetooth, nullptr);
  forms.record.bluetooth->records["dev_1"] = kRemoteRecords;
  ASSERT_TRUE(SpinUntil([&] { return dialog->Pairing().CurrentStep() == Step::PressSync; }));
  BluetoothDevice remote = Known("dev_1", "Nintendo RVL-CNT-01", false);
  remote.hasRssi = true;
  forms.record.bluetooth->Announce(remote);
  ASSERT_TRUE(SpinUntil([&] { return dialog->Pairing().CurrentStep() == Step::Connected; }));
  EXPECT_EQ(forms.link().Running(), 0);

  forms.hid().Add(0x057E, 0x0306, "00:19:1d:00:00:01");  // the remote's hidraw node
  forms.hid().Change();
  EXPECT_TRUE(SpinUntil([&] { return dialog->Pairing().CurrentStep() == Step::Ready; }));
  EXPECT_EQ(forms.link().Running(), 1);
  EXPECT_TRUE(forms.mainForm.TrayIconVisible());
  EXPECT_FALSE(forms.mainForm.isVisible());
}

// In the tray the link waits for a remote: the paired one's node is taken at once, and the
// window stays where it was.
TEST(PairFromTheSettingsWindow, FromTheTrayTheWaitingLinkTakesThePairedRemoteAtOnce) {
  RecordingForms forms;
  forms.mainForm.StartInTray();
  ASSERT_EQ(forms.link().State(), TWiiForm1::LinkState::Waiting);
  forms.mainForm.P1->trigger();
  auto* dialog = forms.mainForm.findChild<PairDialog*>();
  ASSERT_NE(dialog, nullptr);
  forms.record.bluetooth->records["dev_1"] = kRemoteRecords;
  ASSERT_TRUE(SpinUntil([&] { return dialog->Pairing().CurrentStep() == Step::PressSync; }));
  BluetoothDevice remote = Known("dev_1", "Nintendo RVL-CNT-01", false);
  remote.hasRssi = true;
  forms.record.bluetooth->Announce(remote);
  ASSERT_TRUE(SpinUntil([&] { return dialog->Pairing().CurrentStep() == Step::Connected; }));

  forms.hid().Add(0x057E, 0x0306, "00:19:1d:00:00:01");  // the remote's hidraw node
  forms.hid().Change();
  EXPECT_TRUE(SpinUntil([&] { return dialog->Pairing().CurrentStep() == Step::Ready; }));
  EXPECT_EQ(forms.link().State(), TWiiForm1::LinkState::Linked);
  EXPECT_TRUE(forms.mainForm.TrayIconVisible());
  EXPECT_FALSE(forms.mainForm.isVisible());
  EXPECT_TRUE(forms.record.messages.empty()) << ::testing::PrintToString(forms.record.messages);
  forms.link().Button2Click();
}

TEST(PairFromTheSettingsWindow, TheTrayMenuItemOpensTheSameDialog) {
  RecordingForms forms;
  forms.mainForm.P1->trigger();
  forms.mainForm.P1->trigger();  // a second request while one runs changes nothing
  EXPECT_EQ(forms.mainForm.findChildren<PairDialog*>().size(), 1u);
  auto* dialog = forms.mainForm.findChild<PairDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->Pairing().Running());
  EXPECT_EQ(forms.record.bluetooth->CallsNamed("List").size(), 2u)
      << "the paired list and one pairing: "
      << ::testing::PrintToString(forms.record.bluetooth->calls);
}
}  // namespace

namespace {
// WCAG's relative luminance and contrast ratio: 4.5 is what ordinary text needs to be read.
double Luminance(const QColor& colour) {
  const auto channel = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
         0.0722 * channel(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark theme as Breeze Dark and Adwaita-dark paint one: dark bases, light text.
QPalette DarkPalette() {
  QPalette dark = QApplication::palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    dark.setColor(group, QPalette::Window, QColor(0x31, 0x36, 0x3b));
    dark.setColor(group, QPalette::Base, QColor(0x23, 0x26, 0x29));
    dark.setColor(group, QPalette::AlternateBase, QColor(0x2a, 0x2e, 0x32));
    dark.setColor(group, QPalette::Button, QColor(0x31, 0x36, 0x3b));
    dark.setColor(group, QPalette::WindowText, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(group, QPalette::Text, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(group, QPalette::ButtonText, QColor(0xfc, 0xfc, 0xfc));
  }
  return dark;
}

QPalette LightPalette() {
  QPalette light = QApplication::palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    light.setColor(group, QPalette::Window, QColor(0xef, 0xf0, 0xf1));
    light.setColor(group, QPalette::Base, Qt::white);
    light.setColor(group, QPalette::Text, QColor(0x23, 0x26, 0x29));
    light.setColor(group, QPalette::WindowText, QColor(0x23, 0x26, 0x29));
    light.setColor(group, QPalette::ButtonText, QColor(0x23, 0x26, 0x29));
  }
  return light;
}

// The pairing fails at its first step, as it does with no system bus to ask BlueZ through: the
// name and words the real backend gets from libdbus for a missing bus socket.
const FakeBluetooth::Refusal kNoSystemBus{
    "org.freedesktop.DBus.Error.FileNotFound",
    "Failed to connect to socket /run/dbus/system_bus_socket: No such file or directory"};

QListWidgetItem* FailWith(DialogBed& bed, const FakeBluetooth::Refusal& error) {
  bed.bluetooth->listError = error;
  bed.dialog->StartPairing();
  if (!SpinUntil([&] { return !bed.dialog->Pairing().Running(); })) return nullptr;
  for (int i = 0; i < bed.dialog->StepList->count(); ++i)
    if (bed.dialog->StepList->item(i)->text().contains(QString::fromStdString(error.name)))
      return bed.dialog->StepList->item(i);
  return nullptr;
}

// The README asks for the error's name in a bug report: the log takes the focus from the
// keyboard, its lines can be selected, and Ctrl+C copies them all, in order.
TEST(PairDialogLog, TakesTheFocusAndItsSelectedLinesCopyWithCtrlC) {
  DialogBed bed;
  bed.dialog->show();
  ASSERT_NE(FailWith(bed, kNoSystemBus), nullptr)
      << Lines(bed.dialog->StepList).join('\n').toStdString();
  QListWidget* log = bed.dialog->StepList;
  EXPECT_TRUE(log->focusPolicy() & Qt::TabFocus) << "the log cannot be reached with Tab";
  ASSERT_NE(log->selectionMode(), QAbstractItemView::NoSelection) << "nothing can be selected";
  log->setFocus();
  QApplication::clipboard()->clear();
  QKeyEvent nothingSelected(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(log, &nothingSelected);
  EXPECT_EQ(QApplication::clipboard()->text(), Lines(log).join('\n'))
      << "with nothing selected, the whole log";
  log->item(1)->setSelected(true);
  QApplication::clipboard()->clear();
  QKeyEvent oneSelected(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(log, &oneSelected);
  EXPECT_EQ(QApplication::clipboard()->text(), log->item(1)->text()) << "the selected line only";
  QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  QApplication::sendEvent(log, &selectAll);
  QApplication::clipboard()->clear();
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(log, &copy);
  const QString copied = QApplication::clipboard()->text();
  EXPECT_EQ(copied, Lines(log).join('\n'));
  EXPECT_THAT(copied.toStdString(),
              ::testing::HasSubstr("org.freedesktop.DBus.Error.FileNotFound"));
}

// Every failure's first line says what to do; a command has a line of its own; what the service
// said, and its error's name, come below.
TEST(PairDialogLog, EachFailureLeadsWithWhatToDoAndTheServicesWordsBelow) {
  struct Case {
    const char* name;
    std::function<void(DialogBed&)> arrange;
    const char* firstLine;  // how the first line begins
    const char* command;    // a line of its own, or empty
    std::string errorName;  // below the first line, or empty
  };
  const std::vector<Case> cases = {
      {"NoSystemBus", [](DialogBed& bed) { bed.bluetooth->listError = kNoSystemBus; },
       "システムの D-Bus を起動してから", "sudo systemctl start dbus", kNoSystemBus.name},
      {"NoBlueZ",
       [](DialogBed& bed) {
         bed.bluetooth->listError = FakeBluetooth::Refusal{
             "org.freedesktop.DBus.Error.ServiceUnknown", "The name org.bluez was not provided"};
       },
       "Bluetooth のサービス (BlueZ) を起動してから", "sudo systemctl enable --now bluetooth",
       "org.freedesktop.DBus.Error.ServiceUnknown"},
      {"NoAdapter", [](DialogBed& bed) { bed.bluetooth->adapters.clear(); },
       "Bluetooth アダプターを差し込むか、デスクトップの Bluetooth 設定", "", ""},
      {"RadioBlocked",
       [](DialogBed& bed) {
         bed.bluetooth->adapters[0].powered = false;
         bed.bluetooth->failures["SetPowered on"] = {"org.bluez.Error.Blocked",
                                                     "Blocked through rfkill"};
       },
       "デスクトップの Bluetooth 設定で Bluetooth を有効にするか", "rfkill unblock bluetooth",
       "org.bluez.Error.Blocked"},
  };
  for (const Case& c : cases) {
    DialogBed bed;
    c.arrange(bed);
    bed.dialog->StartPairing();
    ASSERT_TRUE(SpinUntil([&] { return !bed.dialog->Pairing().Running(); })) << c.name;
    const QStringList lines = Lines(bed.dialog->StepList);
    ASSERT_GE(lines.size(), 2) << c.name;
    const QStringList failure = lines[1].split('\n');
    EXPECT_TRUE(failure[0].startsWith(QString::fromUtf8(c.firstLine)))
        << c.name << ": " << lines[1].toStdString();
    if (*c.command) {
      const auto command = std::find_if(failure.begin(), failure.end(), [&](const QString& line) {
        return line.trimmed() == c.command;
      });
      EXPECT_NE(command, failure.end())
          << c.name << ": no line of its own for " << c.command << " in " << lines[1].toStdString();
    }
    if (!c.errorName.empty()) {
      EXPECT_TRUE(failure.back().endsWith(QString::fromStdString(c.errorName)))
          << c.name << ": " << lines[1].toStdString();
      EXPECT_FALSE(failure[0].contains(QString::fromStdString(c.errorName))) << c.name;
    }
  }
}

// The failure's colour is worked out from the palette: readable on a light theme and on a dark
// one, and again when the theme changes while the dialog is open.
TEST(PairDialogLog, TheFailureReadsOnALightAndOnADarkPalette) {
  for (const bool darkFirst : {false, true}) {
    DialogBed bed;
    bed.dialog->setPalette(darkFirst ? DarkPalette() : LightPalette());
    bed.dialog->show();
    QListWidgetItem* failure = FailWith(bed, kNoSystemBus);
    ASSERT_NE(failure, nullptr);
    for (const bool dark : {darkFirst, !darkFirst}) {
      bed.dialog->setPalette(dark ? DarkPalette() : LightPalette());
      QApplication::processEvents();
      const QColor base = bed.dialog->StepList->palette().color(QPalette::Base);
      const QColor shown = failure->foreground().style() == Qt::NoBrush
                               ? bed.dialog->StepList->palette().color(QPalette::Text)
                               : failure->foreground().color();
      EXPECT_GE(Contrast(shown, base), 4.5)
          << (dark ? "dark" : "light") << " palette: " << shown.name().toStdString() << " on "
          << base.name().toStdString() << ", contrast " << Contrast(shown, base);
      EXPECT_GT(shown.red(), shown.green() + 40) << "no longer told apart as an error";
    }
  }
}

// A long line of the service's (a path with no space in it) wraps in the log's width: no
// horizontal scroll bar, in a dark palette as in a light one.
TEST(PairDialogLog, LongLinesWrapWithoutAHorizontalScrollBar) {
  for (const bool dark : {false, true}) {
    // Not owned by the dialog it paints: outlives it.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    DialogBed bed;
    LeaveUnpainted(*bed.dialog);  // wrapping is the layout's, which needs no paint
    bed.dialog->setPalette(dark ? DarkPalette() : LightPalette());
    bed.dialog->setStyle(fusion.get());
    bed.dialog->resize(520, 360);
    const FakeBluetooth::Refusal longError{
        "org.freedesktop.DBus.Error.FileNotFound",
        "Failed to connect to socket "
        "/run/user/1000/containers/a-very-long-folder-name-that-no-line-holds/"
        "another-folder-of-the-same-kind/system_bus_socket: No such file or directory"};
    QListWidgetItem* failure = FailWith(bed, longError);
    ASSERT_NE(failure, nullptr);
    // Enough lines for a vertical scroll bar, which narrows the room the lines had.
    for (int i = 0; i < 12; ++i)
      bed.dialog->StepList->addItem(QStringLiteral("%1 ").arg(i).repeated(20));
    bed.dialog->show();  // the lines are there before the log has its width
    QApplication::processEvents();
    QListWidget* log = bed.dialog->StepList;
    EXPECT_EQ(log->horizontalScrollBar()->maximum(), 0) << (dark ? "dark" : "light");
    EXPECT_FALSE(log->horizontalScrollBar()->isVisible()) << (dark ? "dark" : "light");
    EXPECT_LE(log->visualItemRect(failure).right(), log->viewport()->width())
        << (dark ? "dark" : "light");
  }
}

// "登録を解除" asks first: yes removes the chosen remote and the result is shown in view; no
// leaves it paired.
TEST(PairDialogUnpair, AsksFirstThenRemovesOnYesAndShowsTheResult) {
  for (const bool yes : {true, false}) {
    DialogBed bed(
        {Known("dev_1", "Nintendo RVL-CNT-01", true), Known("dev_2", "Nintendo RVL-CNT-01", true)});
    LeaveUnpainted(*bed.dialog);
    bed.dialog->show();
    for (int i = 0; i < 30; ++i) bed.dialog->StepList->addItem(QStringLiteral("line %1").arg(i));
    ASSERT_TRUE(SpinUntil([&] { return bed.dialog->PairedList->count() == 2; }));
    bed.dialog->PairedList->setCurrentRow(1);
    if (yes) bed.bluetooth->knownDevices.pop_back();  // as BlueZ forgets it
    AnswerNextBox answer{yes ? QMessageBox::Yes : QMessageBox::No, {}};
    answer.Arm();
    bed.dialog->UnpairButton->click();
    answer.done = true;
    EXPECT_TRUE(answer.asked) << yes << ": removed without asking";
    EXPECT_THAT(answer.text.toStdString(),
                ::testing::HasSubstr("Nintendo RVL-CNT-01 (00:19:1D:00:00:02)"));
    if (!yes) {
      SpinUntil([] { return false; }, 30);
      EXPECT_TRUE(bed.bluetooth->CallsNamed("RemoveDevice").empty());
      EXPECT_EQ(bed.dialog->PairedList->count(), 2);
      EXPECT_EQ(bed.dialog->StepList->count(), 30) << "a line for nothing done";
      continue;
    }
    ASSERT_TRUE(SpinUntil([&] { return bed.dialog->PairedList->count() == 1; }));
    EXPECT_EQ(bed.bluetooth->CallsNamed("RemoveDevice"),
              std::vector<std::string>{"RemoveDevice dev_2"});
    QListWidget* log = bed.dialog->StepList;
    QListWidgetItem* result = log->item(log->count() - 1);
    EXPECT_EQ(result->text(), "Nintendo RVL-CNT-01 (00:19:1D:00:00:02) の登録を解除しました");
    QApplication::processEvents();
    EXPECT_TRUE(log->viewport()->rect().contains(log->visualItemRect(result)))
        << "the result is out of view";
  }
}

// BlueZ refuses the removal: the line says what to do first, with the command on its own line
// and the service's words and error name below, in the failure's colour.
TEST(PairDialogUnpair, ARefusedRemovalLeadsWithWhatToDo) {
  DialogBed bed({Known("dev_1", "Nintendo RVL-CNT-01", true)});
  bed.bluetooth->failures["RemoveDevice"] = {"org.bluez.Error.Failed", "Device is busy"};
  bed.dialog->show();
  ASSERT_TRUE(SpinUntil([&] { return bed.dialog->PairedList->count() == 1; }));
  bed.dialog->PairedList->setCurrentRow(0);
  AnswerNextBox yes(QMessageBox::Yes, {});
  yes.Arm();
  bed.dialog->UnpairButton->click();
  yes.done = true;
  ASSERT_TRUE(SpinUntil([&] { return bed.dialog->StepList->count() == 1; }));
  QListWidgetItem* line = bed.dialog->StepList->item(0);
  const QStringList parts = line->text().split('\n');
  EXPECT_TRUE(parts[0].startsWith(QStringLiteral("デスクトップの Bluetooth 設定か")))
      << line->text().toStdString();
  EXPECT_TRUE(parts.contains(QStringLiteral("  bluetoothctl remove 00:19:1D:00:00:01")))
      << line->text().toStdString();
  EXPECT_EQ(parts.constLast(), QStringLiteral("エラー名: org.bluez.Error.Failed"));
  // The call and its object come along with the service's words, for a bug report.
  EXPECT_TRUE(
      parts.contains(QStringLiteral("RemoveDevice (/org/bluez/hci0/dev_1): Device is busy")))
      << line->text().toStdString();
  EXPECT_EQ(line->foreground().color(),
            FailureColour(bed.dialog->StepList->palette(), QPalette::Base));
  EXPECT_EQ(bed.dialog->PairedList->count(), 1) << "still paired";
}

// While the question is open its event loop runs: the pairing may end and BlueZ may forget a
// device. The answer acts on the remote it asked about, or on none once that one is gone.
TEST(PairDialogUnpair, TheAnswerActsOnTheRemoteAskedAboutWhateverChangedMeanwhile) {
  for (const bool askedOneGone : {false, true}) {
    DialogBed bed(
        {Known("dev_1", "Nintendo RVL-CNT-01", true), Known("dev_2", "Nintendo RVL-CNT-01", true)});
    bed.dialog->show();
    ASSERT_TRUE(SpinUntil([&] { return bed.dialog->PairedList->count() == 2; }));
    bed.dialog->StartPairing();
    ASSERT_TRUE(SpinUntil([&] { return bed.dialog->Pairing().CurrentStep() == Step::PressSync; }));
    bed.dialog->PairedList->setCurrentRow(1);
    AnswerNextBox answer{QMessageBox::Yes, [&] {
                           // Another program unpairs one; the user's cancel ends the pairing,
                           // and the dialog lists the paired remotes again.
                           bed.bluetooth->knownDevices.erase(bed.bluetooth->knownDevices.begin() +
                                                             (askedOneGone ? 1 : 0));
                           bed.dialog->CancelButton->click();
                           SpinUntil([&] { return bed.dialog->PairedList->count() == 1; });
                         }};
    answer.Arm();
    bed.dialog->UnpairButton->click();
    answer.done = true;
    ASSERT_TRUE(answer.asked);
    ASSERT_EQ(bed.dialog->PairedList->count(), 1) << askedOneGone;
    SpinUntil([] { return false; }, 30);
    const QString last = Lines(bed.dialog->StepList).constLast();
    if (askedOneGone) {
      EXPECT_TRUE(bed.bluetooth->CallsNamed("RemoveDevice").empty());
      EXPECT_THAT(last.toStdString(), ::testing::HasSubstr("はもう登録されていません"));
    } else {
      EXPECT_EQ(bed.bluetooth->CallsNamed("RemoveDevice"),
                std::vector<std::string>{"RemoveDevice dev_2"});
      EXPECT_EQ(last, "Nintendo RVL-CNT-01 (00:19:1D:00:00:02) の登録を解除しました");
    }
  }
}

// Each of the dialog's buttons has an access key of its own.
TEST(PairDialogKeys, EveryButtonHasItsOwnAccessKey) {
  DialogBed bed;
  const auto keys = [&] {
    std::set<QString> seen;
    for (QPushButton* button : bed.dialog->findChildren<QPushButton*>()) {
      const QKeySequence key = QKeySequence::mnemonic(button->text());
      EXPECT_FALSE(key.isEmpty()) << button->text().toStdString() << " has no access key";
      EXPECT_TRUE(seen.insert(key.toString()).second)
          << key.toString().toStdString() << " twice, on " << button->text().toStdString();
    }
    return seen.size();
  };
  EXPECT_GE(keys(), 3u);
  bed.bluetooth->adapters.clear();
  bed.dialog->StartPairing();
  ASSERT_TRUE(SpinUntil([&] { return !bed.dialog->Pairing().Running(); }));
  EXPECT_GE(keys(), 3u) << "after the pairing's end";
}
}  // namespace

namespace {
// The dialog with the failure of a start with no system bus, as pictures kept beside the test
// results: light and dark palette, Japanese and English (pair-dialog-error-*.png).
TEST(PairDialogPictures, TheFailureInLightAndDarkPalettesInBothLanguages) {
  const QString artifacts = QStringLiteral(WIITARVO_ARTIFACTS_DIR);
  ASSERT_TRUE(QDir().mkpath(artifacts));
  for (const char* language : {"ja_JP.UTF-8", "C"}) {
    QTranslator* translator =
        InstallLanguage(*QCoreApplication::instance(), QLocale(QString::fromLatin1(language)));
    const bool english = translator != nullptr;
    for (const bool dark : {false, true}) {
      DialogBed bed;
      bed.dialog->setFont(WindowFont());
      bed.dialog->setPalette(dark ? DarkPalette() : LightPalette());
      bed.dialog->resize(560, 380);
      bed.dialog->show();
      QListWidgetItem* failure = FailWith(bed, kNoSystemBus);
      ASSERT_NE(failure, nullptr) << language;
      EXPECT_TRUE(failure->text().startsWith(english ? QStringLiteral("Start the system D-Bus")
                                                     : QStringLiteral("システムの D-Bus")))
          << failure->text().toStdString();
      // With no bus the paired list stays empty too.
      SpinUntil([] { return false; }, 30);
      const QImage picture = bed.dialog->grab().toImage();
      const QString path =
          artifacts + QStringLiteral("/pair-dialog-error-%1-%2.png")
                          .arg(english ? QStringLiteral("en") : QStringLiteral("ja"),
                               dark ? QStringLiteral("dark") : QStringLiteral("light"));
      EXPECT_TRUE(picture.save(path)) << path.toStdString();
      // The failure is painted in its colour where its line is.
      const QRect line = bed.dialog->StepList->visualItemRect(failure).translated(
          bed.dialog->StepList->viewport()->mapTo(bed.dialog.get(), QPoint(0, 0)));
      const QColor colour = failure->foreground().color();
      int painted = 0;
      for (int y = line.top(); y <= line.bottom(); ++y)
        for (int x = line.left(); x <= line.right(); ++x) {
          const QColor pixel(picture.pixel(x * picture.width() / bed.dialog->width(),
                                           y * picture.height() / bed.dialog->height()));
          if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                  std::abs(pixel.blue() - colour.blue()) <
              60)
            ++painted;
        }
      EXPECT_GT(painted, 50) << path.toStdString() << ": the failure's text is not painted";
    }
    if (translator) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }
}
}  // namespace
