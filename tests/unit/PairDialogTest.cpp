// The pairing dialog on a Bluetooth service in memory: the lines it shows, the paired remotes and
// their removal, and that its cancel and its close box end the pairing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include "fakes/FakeBluetooth.h"
#include "fakes/Fakes.h"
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
  bed.dialog->UnpairButton->click();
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
  EXPECT_EQ(bed.dialog->CancelButton->text(), "閉じる");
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
