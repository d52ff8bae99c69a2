#pragma once
#include <cstdint>

// What the mappings remember between reports: which tilts hold keys down, and the direction that
// the LEDs echo.
struct MappingState {
  uint8_t TiltCtrlUpHeld = 0;
  uint8_t TiltCtrlDownHeld = 0;
  uint8_t TiltShiftRightHeld = 0;
  uint8_t TiltShiftLeftHeld = 0;
  // Starts at 0, so the LEDs echo "up" until a mapping writes it; a release sets -1.
  int32_t LastDirection = 0;

  bool AnyTiltHeld() const {
    return TiltCtrlUpHeld || TiltCtrlDownHeld || TiltShiftRightHeld || TiltShiftLeftHeld;
  }
  void ClearTiltFlags() {
    TiltCtrlUpHeld = TiltCtrlDownHeld = TiltShiftRightHeld = TiltShiftLeftHeld = 0;
  }
};
