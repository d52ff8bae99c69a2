#pragma once
// Home, One and Two act once per press: Home starts the globe program, One toggles full screen
// and Two the chosen map layer. A press is a report whose second button byte shows the button
// alone after a report that did not; a remote streaming motion reports shows a held button in
// a hundred reports a second.
#include <string>

#include "platform/Launcher.h"
#include "platform/Pause.h"
#include "translate/KeyInjector.h"
#include "translate/MappingChoices.h"

class OneShotButtons {
 public:
  OneShotButtons(KeyInjector& keys, ProgramLauncher& launcher, Pause& pause,
                 const MappingChoices& choices)
      : keys_(keys), launcher_(launcher), pause_(pause), choices_(choices) {}
  // One report's second button byte, as two hexadecimal digits.
  void OnReport(const std::string& secondByte);
  // A new link: the first press acts whatever the remote showed before.
  void Reset() { previousByte_ = kNoButton; }

 private:
  KeyInjector& keys_;
  ProgramLauncher& launcher_;
  Pause& pause_;
  const MappingChoices& choices_;
  static constexpr const char* kNoButton = "00";
  std::string previousByte_ = kNoButton;
};
