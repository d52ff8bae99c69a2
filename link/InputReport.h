#pragma once
#include <array>
#include <cstdint>

// The reader's receive buffer: the report ID in byte 0, the data bytes after it. It is not
// cleared between reads.
struct InputReportBuffer {
  static constexpr uint32_t kCapacity = 68;
  std::array<uint8_t, kCapacity> Report{};
  // Bytes that the last completed read delivered, report ID included; 0 when unknown.
  uint32_t ReportLength = 0;
};
static_assert(sizeof(InputReportBuffer::Report) == 68);

// Layout of the remote's core input reports, as far as the program reads them.
namespace wiimote {
inline constexpr uint8_t kReportButtons = 0x30;       // core buttons
inline constexpr uint8_t kReportButtonsAccel = 0x31;  // core buttons and accelerometer
inline constexpr int kAccelRest = 130;                // accelerometer byte of a level remote
// In motion reports the remote puts the accelerometer's low bits into bits 5 and 6 of both button
// bytes; they are no buttons, and a remote lying still may keep them set for minutes.
inline constexpr uint8_t kAccelBitsInButtons = 0x60;
inline constexpr uint32_t kFirstButtonByte = 1;  // after the report ID
inline constexpr uint32_t kButtonBytes = 2;
}  // namespace wiimote
