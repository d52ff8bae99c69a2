#pragma once
// Tilting the remote acts as a control of its own in each of four directions, with press and
// release limits so that a remote held near a limit does not flicker.
#include <array>
#include <cstdint>

#include "translate/KeyInjector.h"
#include "translate/Layout.h"
#include "translate/MappingState.h"
#include "translate/OneShotButtons.h"

class TiltMapping {
 public:
  TiltMapping(MappingState& state, KeyInjector& keys, OneShotButtons& oneShot, const Layout& layout)
      : state_(state), keys_(keys), oneShot_(oneShot), layout_(layout) {}
  // One motion report; the accelerometer bytes minus their rest value.
  void Apply(int32_t accelX, int32_t accelY);
  // No tilt counts as past its limit any more (a new link).
  void Reset() { tilted_ = {}; }

 private:
  MappingState& state_;
  KeyInjector& keys_;
  OneShotButtons& oneShot_;
  const Layout& layout_;
  // Past the press limit, for the tilts whose action acts once per press; a held tilt keeps its
  // flag in the mapping state, where the release of all looks.
  std::array<bool, 4> tilted_{};
};
