#pragma once
// The program's core: turns the remote's decoded state into key strokes, launches and the
// direction that the LEDs echo, through the rules of a layout. It knows nothing of windows; the
// forms feed it and it types through the key-stroke seam.
#include <cstdint>

#include "translate/HeldButtonMapping.h"
#include "translate/KeyInjector.h"
#include "translate/Layout.h"
#include "translate/MappingChoices.h"
#include "translate/MappingState.h"
#include "translate/OneShotButtons.h"
#include "translate/RemoteState.h"
#include "translate/TiltMapping.h"

class InputTranslator {
 public:
  InputTranslator(ProgramLauncher& launcher, Pause& pause);

  KeyInjector& Keys() { return keys_; }
  // What the mappings remember between reports: the tilt flags and LastDirection.
  MappingState& State() { return state_; }
  const MappingState& State() const { return state_; }
  // The user's choices the rules read; the settings window keeps them current.
  MappingChoices& Choices() { return choices_; }
  // What each control sends: the built-in "Google Earth" unless another is given.
  const Layout& ActiveLayout() const { return layout_; }
  void UseLayout(Layout layout);

  // One decoded report: the tilts (motion reports only) and the once-per-press actions.
  void ProcessReport(const RemoteState& remote);
  // One tick of the button poll on the latest buttons; whether a held button acted.
  bool ProcessHeldButtons(const CoreButtons& buttons);
  // A link starts: whatever the remote showed before counts as released.
  void LinkStarted();
  // The link stopped: every key the program holds goes up, and no tilt counts as held.
  void LinkStopped();

 private:
  MappingState state_;
  MappingChoices choices_;
  Layout layout_ = GoogleEarthLayout();
  KeyInjector keys_;
  OneShotButtons oneShot_;
  TiltMapping tilt_{state_, keys_, oneShot_, layout_};
  HeldButtonMapping held_{state_, keys_, layout_};
};
