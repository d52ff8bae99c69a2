#pragma once
// The small window of the pairing: where the pairing is, one line a step, a picture of where the
// SYNC button is, the remotes already paired (each can be removed), and a cancel that cancels.
// It shows the pairing's steps and forwards the clicks; the pairing itself is RemotePairing.
// The log of steps takes the focus and its lines can be selected and copied (Ctrl+C, or its
// context menu): a bug report needs the error's name. Its colours come from the palette.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "pairing/RemotePairing.h"
#include "platform/Bluetooth.h"

class QColor;
class QLabel;
class QPalette;
class QListWidget;
class QPushButton;

class PairDialog : public QDialog {
  Q_OBJECT

 public:
  // `remotesListed` gives the remotes in the link's device list (see RemotePairing).
  PairDialog(std::unique_ptr<Bluetooth> bluetooth, RemotePairing::RemotesListed remotesListed,
             RemotePairing::Times times, QWidget* parent = nullptr);
  ~PairDialog() override;

  // Starts a pairing, unless one runs.
  void StartPairing();
  // The link's device list changed.
  void DeviceListChanged();

  RemotePairing& Pairing() { return *pairing_; }
  QListWidget* StepList;
  QListWidget* PairedList;
  QPushButton* UnpairButton;
  QPushButton* AgainButton;
  QPushButton* CancelButton;

 signals:
  // A remote was paired and its hidraw node is there.
  void Paired();

 protected:
  void reject() override;  // the close box and Escape cancel the pairing too

 private:
  void ShowStep(RemotePairing::Step step, const QString& text);
  void PairingFinished(bool connected);
  void RefreshPairedList();
  void UnpairSelected();
  void Unpair(const BluetoothDevice& remote);
  void CancelClicked();
  void AddLine(const QString& text);

  std::unique_ptr<Bluetooth> bluetooth_;
  std::unique_ptr<RemotePairing> pairing_;
  std::vector<BluetoothDevice> paired_;  // entry i belongs to line i of PairedList
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The colour of a failure's line on `background` of `palette`: a red that leans toward the
// palette's text colour until it reads (a contrast of 4.5 or more), dark on a light theme and
// light on a dark one.
QColor FailureColour(const QPalette& palette, int background);

// The paired remotes among the devices the service knows.
std::vector<BluetoothDevice> PairedRemotes(const std::vector<BluetoothDevice>& devices);
