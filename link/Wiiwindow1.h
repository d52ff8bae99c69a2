#pragma once
// The remote link window: reads the remote, decodes its reports, types the keys, and writes the
// reports that set the remote's LEDs and reporting mode. It is never shown in normal use.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/InputReport.h"
#include "platform/KeyStrokes.h"

class TWiiForm1 : public QWidget {
  Q_OBJECT

 public:
  TWiiForm1(QWidget* owner, std::function<KeyStrokeSinkResult()> createKeyStrokeSink);
  ~TWiiForm1() override;

  // Decoding of one input report into the shared report state, then the per-report mapping.
  void HandleInputReport(const InputReportBuffer& input);

  // The key-stroke injector: the strokes of one key name from the key table.
  void PressKey(const std::string& keyName);
  void ReleaseKey(const std::string& keyName);

  // Makes sure a key-stroke backend is there; returns why not when none can be had.
  std::string OpenKeyStrokeSink();
  // Lifts every key that the backend still holds down.
  void ReleaseHeldKeys();

  // Shared report state.
  std::string LastReportId;
  std::string LastButtons;
  int32_t AccelX = 0;
  int32_t AccelY = 0;

  uint8_t Running = 0;

 private:
  std::function<KeyStrokeSinkResult()> createKeyStrokeSink_;
  std::unique_ptr<KeyStrokeSink> keyStrokeSink_;
};

extern TWiiForm1* WiiForm1;
