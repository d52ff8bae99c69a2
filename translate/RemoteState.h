#pragma once
// The remote as its last input report showed it, decoded once from the report's bytes. The
// mappings read only this; none of them looks at a report's bytes or at a text made of them.
#include <array>
#include <cstdint>
#include <optional>

// The two core-button bytes, as many of them as the report held: the first carries the cross
// key and Plus, the second A, B, One, Two, Minus and Home.
struct CoreButtons {
  std::array<uint8_t, 2> bytes{};  // report byte 1 first; a byte that did not come is 0
  uint8_t count = 0;               // how many of the two came: 0, 1 or 2

  std::optional<uint8_t> Byte(int index) const {
    if (index < 0 || index >= count) return std::nullopt;
    return bytes[static_cast<size_t>(index)];
  }
  // Both bytes came and show no button.
  bool AllUp() const { return count == 2 && bytes[0] == 0 && bytes[1] == 0; }
  bool operator==(const CoreButtons&) const = default;
};

struct RemoteState {
  std::optional<uint8_t> reportId;  // none before the first report
  // A report with accelerometer data (0x31, 0x33): only those move the tilts.
  bool motionReport = false;
  // With the accelerometer's low bits (which motion reports carry in both bytes) cleared.
  CoreButtons buttons;
  // The accelerometer minus its rest value, from the last motion report; other reports keep it.
  int32_t accelX = 0;
  int32_t accelY = 0;
};
