#pragma once
// Home, One and Two act once per report that shows them: Home starts the globe program, One
// toggles full screen and Two the chosen map layer.
#include <string>

#include "platform/Launcher.h"
#include "platform/Pause.h"
#include "translate/KeyInjector.h"
#include "translate/MappingSettings.h"

class OneShotButtons {
 public:
  OneShotButtons(KeyInjector& keys, ProgramLauncher& launcher, Pause& pause,
                 const MappingSettings& settings)
      : keys_(keys), launcher_(launcher), pause_(pause), settings_(settings) {}
  // One report's second button byte, as two hexadecimal digits.
  void OnReport(const std::string& secondByte);

 private:
  KeyInjector& keys_;
  ProgramLauncher& launcher_;
  Pause& pause_;
  const MappingSettings& settings_;
};
