#pragma once
// The buttons whose action is held: their keys are pressed again on every poll tick and all go up
// together once the remote is idle.
#include <array>
#include <string>
#include <vector>

#include "translate/KeyInjector.h"
#include "translate/Layout.h"
#include "translate/MappingState.h"
#include "translate/RemoteState.h"

class HeldButtonMapping {
 public:
  HeldButtonMapping(MappingState& state, KeyInjector& keys, const Layout& layout)
      : state_(state), keys_(keys), layout_(layout) {
    LayoutChanged();
  }
  // The layout changed under the reference: the held keys and the release of all follow it.
  void LayoutChanged();
  // One poll tick on the latest buttons. Returns whether a held button pressed its keys; when
  // none did, a further tick on the same buttons and tilts sends nothing that the keys do not
  // already show.
  bool Tick(const CoreButtons& buttons);

 private:
  bool Hold(Control control);

  MappingState& state_;
  KeyInjector& keys_;
  const Layout& layout_;
  // Parsed once per layout, not on every tick: each Held control's keys, and the release of all.
  std::array<std::vector<KeyCombination>, kControlCount> heldKeys_;
  std::vector<KeyCombination> releaseOrder_;
};
