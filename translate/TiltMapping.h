#pragma once
// Tilting the remote holds zoom and rotate keys, with press and release thresholds so that a
// remote held near a limit does not flicker.
#include <cstdint>

#include "translate/KeyInjector.h"
#include "translate/MappingState.h"

class TiltMapping {
 public:
  TiltMapping(MappingState& state, KeyInjector& keys) : state_(state), keys_(keys) {}
  // One motion report; the accelerometer bytes minus their rest value.
  void Apply(int32_t accelX, int32_t accelY);

 private:
  MappingState& state_;
  KeyInjector& keys_;
};
