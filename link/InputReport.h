#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "translate/RemoteState.h"

// The reader's receive buffer: the report ID in byte 0, the data bytes after it. It is not
// cleared between reads.
struct InputReportBuffer {
  static constexpr uint32_t kCapacity = 68;
  std::array<uint8_t, kCapacity> Report{};
  // Bytes that the last completed read delivered, report ID included; 0 when unknown.
  uint32_t ReportLength = 0;
};
static_assert(sizeof(InputReportBuffer::Report) == 68);

// The remote's core input reports, as far as the program reads them, byte for byte as a hidraw
// read delivers them (report ID first).
namespace wiimote {
inline constexpr uint8_t kReportButtons = 0x30;         // core buttons
inline constexpr uint8_t kReportButtonsAccel = 0x31;    // core buttons and accelerometer
inline constexpr uint8_t kReportButtonsAccelIr = 0x33;  // the same and the camera; read as 0x31
inline constexpr int kAccelRest = 130;                  // accelerometer byte of a level remote
// In motion reports the remote puts the accelerometer's low bits into bits 5 and 6 of both button
// bytes; they are no buttons, and a remote lying still may keep them set for minutes.
inline constexpr uint8_t kAccelBitsInButtons = 0x60;

struct ButtonsReport {  // 0x30
  uint8_t id;
  std::array<uint8_t, 2> buttons;
};
struct ButtonsAccelReport {  // 0x31
  uint8_t id;
  std::array<uint8_t, 2> buttons;
  uint8_t accelX;
  uint8_t accelY;
  uint8_t accelZ;
};
struct ButtonsAccelIrReport {  // 0x33
  uint8_t id;
  std::array<uint8_t, 2> buttons;
  uint8_t accelX;
  uint8_t accelY;
  uint8_t accelZ;
  std::array<uint8_t, 12> ir;
};
static_assert(sizeof(ButtonsReport) == 3);
static_assert(sizeof(ButtonsAccelReport) == 6);
static_assert(sizeof(ButtonsAccelIrReport) == 18);
// 0x33 is read as 0x31 is: its buttons and accelerometer sit in the same bytes.
static_assert(offsetof(ButtonsAccelIrReport, accelX) == offsetof(ButtonsAccelReport, accelX));
static_assert(offsetof(ButtonsAccelIrReport, accelY) == offsetof(ButtonsAccelReport, accelY));
inline constexpr uint32_t kFirstButtonByte = offsetof(ButtonsReport, buttons);
inline constexpr uint32_t kButtonBytes = 2;
}  // namespace wiimote

// What the read in `input` shows of the remote. Every report gives its ID and the button bytes
// it holds (a short read gives fewer, a read of no bytes none, with the ID the buffer still
// holds); a motion report also the accelerometer, a byte beyond the read counting as 0. Any
// other report keeps the accelerometer of `before`.
RemoteState DecodeInputReport(const InputReportBuffer& input, const RemoteState& before);
