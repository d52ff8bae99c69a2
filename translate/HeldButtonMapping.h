#pragma once
// The buttons that act while held (cross key, A, B, Minus, Plus): their keys are pressed again on
// every poll tick and all go up together once the remote is idle.
#include <string>

#include "translate/KeyInjector.h"
#include "translate/MappingState.h"

class HeldButtonMapping {
 public:
  HeldButtonMapping(MappingState& state, KeyInjector& keys) : state_(state), keys_(keys) {}
  // One poll tick on the latest button text (four hexadecimal digits, first byte first). Returns
  // whether a held button pressed its keys; when none did, a further tick on the same buttons and
  // tilts sends nothing that the keys do not already show.
  bool Tick(const std::string& buttons);

 private:
  MappingState& state_;
  KeyInjector& keys_;
};
