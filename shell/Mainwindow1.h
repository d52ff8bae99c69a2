#pragma once
// The settings window: the user's only window, and the home of the mapping state.
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Services.h"

class QComboBox;
class QLineEdit;
class QTimer;
class TWiiForm1;

class TMainForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TMainForm1(PlatformServices services, QWidget* parent = nullptr);
  ~TMainForm1() override;

  void FormCreate();

  // Per-report mapping: tilt and the one-shot buttons.
  void ProcessReport(std::string LastReportId, std::string LastButtons);
  // Per-tick mapping of the buttons that act while held.
  void ProcessHeldButtons(std::string LastReportId, std::string LastButtons);

  bool AnyTiltHeld() const {
    return TiltCtrlUpHeld || TiltCtrlDownHeld || TiltShiftRightHeld || TiltShiftLeftHeld;
  }

  // Mapping state. LastDirection starts at 0, so the LEDs echo "up" until a mapping writes it.
  uint8_t TiltCtrlUpHeld = 0;
  uint8_t TiltCtrlDownHeld = 0;
  uint8_t TiltShiftRightHeld = 0;
  uint8_t TiltShiftLeftHeld = 0;
  int32_t LastDirection = 0;

  QComboBox* ComboBox0;  // motion sensor: 0 off, 1 on
  QComboBox* ComboBox1;  // what Two toggles: 0 grid, 1 overview map
  QLineEdit* Edit1;      // launcher path
  QTimer* Timer1;        // LED feedback, 200 ms

 private:
  void ApplyTiltRules();
  void HandleOneShotButtons(const std::string& secondByte);
  void TapKey(const std::string& keyName);

  PlatformServices services_;
  ProgramLauncher* launcher_;
  Pause* pause_;
};

extern TMainForm1* MainForm1;
