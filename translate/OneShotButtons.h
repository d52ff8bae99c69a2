#pragma once
// The actions that act once per press (tap, the Two choice, launch). A button presses when its
// byte of a report shows it alone after a report whose byte did not; a remote streaming motion
// reports shows a held button in a hundred reports a second. Today's layout gives them to Home
// (start the globe program), One (full screen) and Two (the chosen map layer).
#include <array>
#include <cstdint>
#include <optional>

#include "platform/Launcher.h"
#include "platform/Pause.h"
#include "translate/KeyInjector.h"
#include "translate/Layout.h"
#include "translate/MappingChoices.h"
#include "translate/RemoteState.h"

class OneShotButtons {
 public:
  OneShotButtons(KeyInjector& keys, ProgramLauncher& launcher, Pause& pause,
                 const MappingChoices& choices, const Layout& layout)
      : keys_(keys), launcher_(launcher), pause_(pause), choices_(choices), layout_(layout) {}
  // One report's buttons.
  void OnReport(const CoreButtons& buttons);
  // A new link: the first press acts whatever the remote showed before.
  void Reset() { previous_ = kNoButtons; }
  // Carries out a tap, the Two choice or a launch; any other action does nothing.
  void Act(const Action& action);

 private:
  KeyInjector& keys_;
  ProgramLauncher& launcher_;
  Pause& pause_;
  const MappingChoices& choices_;
  const Layout& layout_;
  // Each button byte of the report before; none when that report did not hold it.
  using Bytes = std::array<std::optional<uint8_t>, 2>;
  static constexpr Bytes kNoButtons = {uint8_t{0}, uint8_t{0}};
  Bytes previous_ = kNoButtons;
};
