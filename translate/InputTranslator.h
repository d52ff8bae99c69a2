#pragma once
// The program's core: turns the remote's decoded reports into key strokes, launches and the
// direction that the LEDs echo. It knows nothing of windows; the forms feed it and it types
// through the key-stroke seam.
#include <cstdint>
#include <string>

#include "translate/HeldButtonMapping.h"
#include "translate/KeyInjector.h"
#include "translate/MappingChoices.h"
#include "translate/MappingState.h"
#include "translate/OneShotButtons.h"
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

  // One decoded report: its ID and buttons as hexadecimal text, the accelerometer minus rest.
  void ProcessReport(const std::string& reportId, const std::string& buttons, int32_t accelX,
                     int32_t accelY);
  // One tick of the button poll on the latest buttons; whether a held button acted.
  bool ProcessHeldButtons(const std::string& buttons);
  // A link starts: whatever the remote showed before counts as released.
  void LinkStarted();
  // The link stopped: every key the program holds goes up, and no tilt counts as held.
  void LinkStopped();

 private:
  MappingState state_;
  MappingChoices choices_;
  KeyInjector keys_;
  TiltMapping tilt_{state_, keys_};
  HeldButtonMapping held_{state_, keys_};
  OneShotButtons oneShot_;
};
