// The reports that travel to the remote: LEDs, reporting mode, and the periodic counter report.
// Every one is written whole, at the device's full output report length, report ID first.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "link/LinkedRemote.h"
#include "link/OutputReport.h"

namespace {
struct LedRow {
  std::string_view pattern;  // LED1 first, "1" lit
  uint8_t ledByte;           // LED1..LED4 in bits 4..7; bit 0, the rumble, is never set
};

constexpr std::array<LedRow, 16> kLedTable = {{
    {"0000", 0x00},
    {"1000", 0x10},
    {"0100", 0x20},
    {"1100", 0x30},
    {"0010", 0x40},
    {"1010", 0x50},
    {"0110", 0x60},
    {"1110", 0x70},
    {"0001", 0x80},
    {"1001", 0x90},
    {"0101", 0xA0},
    {"1101", 0xB0},
    {"0011", 0xC0},
    {"1011", 0xD0},
    {"0111", 0xE0},
    {"1111", 0xF0},
}};
static_assert(std::all_of(kLedTable.begin(), kLedTable.end(),
                          [](const LedRow& row) { return (row.ledByte & 0x0F) == 0; }));
}  // namespace

void LinkedRemote::WriteShortReport(std::array<uint8_t, 64>& report) {
  try {
    // Only the linked remote gets output reports; with none (stopped, or waiting for the remote)
    // nothing is sent.
    HidDevice* device = device_.get();
    if (!device) return;
    const uint32_t length =
        std::min<uint32_t>(device->GetCaps().OutputReportByteLength, report.size());
    device->OpenFile();
    device->WriteFile(report.data(), length);
    device->CloseFile();
  } catch (const std::exception&) {
    emit DeviceFailed();
  }
}

void LinkedRemote::SetLeds(const std::string& LedPattern) {
  const auto row = std::find_if(kLedTable.begin(), kLedTable.end(),
                                [&](const LedRow& r) { return r.pattern == LedPattern; });
  if (row == kLedTable.end()) return;  // no LED byte for it: nothing to send
  std::array<uint8_t, 64> report = wiimote::Padded<64>(wiimote::LedReport{.leds = row->ledByte});
  WriteShortReport(report);
}

void LinkedRemote::SetReportModeAccel() {
  std::array<uint8_t, 64> report =
      wiimote::Padded<64>(wiimote::ReportModeReport{.mode = wiimote::kReportButtonsAccel});
  WriteShortReport(report);
}

void LinkedRemote::SetReportModeButtons() {
  std::array<uint8_t, 64> report =
      wiimote::Padded<64>(wiimote::ReportModeReport{.mode = wiimote::kReportButtons});
  WriteShortReport(report);
}

void LinkedRemote::ReportModeTick() {
  if (ReportModeToggle() == 0) {
    SetReportModeAccel();
    SetReportModeToggle(1);
  } else {
    SetReportModeButtons();
    SetReportModeToggle(0);
  }
}

void LinkedRemote::PeriodicOutputTick() {
  const wiimote::PeriodicReport report = wiimote::PeriodicReport::WithCounter(OutCounter);
  std::memcpy(OutReport.data(), &report, sizeof report);  // the rest of OutReport stays 0
  ++OutCounter;
  try {
    HidDevice* device = device_.get();
    if (!device) return;
    const uint32_t length = std::min<uint32_t>(outReportSize_ + 1u, OutReport.size());
    device->WriteFile(OutReport.data(), length);
  } catch (const std::exception&) {
    emit DeviceFailed();
  }
}
