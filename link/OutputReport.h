#pragma once
// The reports that travel to the remote, byte for byte as they are written (report ID first).
// Each is written at the device's full output report length; the bytes after a report's own
// are 0.
#include <array>
#include <cstdint>
#include <cstring>

namespace wiimote {
struct LedReport {
  static constexpr uint8_t kId = 0x11;
  uint8_t id = kId;
  uint8_t leds = 0;  // LED1..LED4 in bits 4..7; bit 0, the rumble, is never set
};
struct ReportModeReport {
  static constexpr uint8_t kId = 0x12;
  uint8_t id = kId;
  // Continuous reporting (0x04) off: the remote reports when its data change; no rumble.
  uint8_t flags = 0x00;
  uint8_t mode = 0;  // the input report to send from now on (0x30, 0x31)
};
// The periodic report: a running counter, least significant byte first.
struct PeriodicReport {
  uint8_t id = 0x00;
  std::array<uint8_t, 4> counter{};

  static PeriodicReport WithCounter(uint32_t value) {
    PeriodicReport report;
    for (size_t i = 0; i < report.counter.size(); ++i)
      report.counter[i] = static_cast<uint8_t>(value >> (8 * i));
    return report;
  }
};
static_assert(sizeof(LedReport) == 2);
static_assert(sizeof(ReportModeReport) == 3);
static_assert(sizeof(PeriodicReport) == 5);

// `report` at the start of a zeroed buffer of `N` bytes.
template <size_t N, typename Report>
std::array<uint8_t, N> Padded(const Report& report) {
  static_assert(sizeof(Report) <= N);
  std::array<uint8_t, N> bytes{};
  std::memcpy(bytes.data(), &report, sizeof report);
  return bytes;
}
}  // namespace wiimote
