#pragma once
// The program's core: turns the remote's decoded reports into key strokes, launches and the
// direction that the LEDs echo. It knows nothing of windows; the forms feed it and it types
// through the key-stroke seam.
#include <cstdint>
#include <functional>
#include <string>

#include "translate/HeldButtonMapping.h"
#include "translate/KeyInjector.h"
#include "translate/MappingSettings.h"
#include "translate/MappingState.h"
#include "translate/OneShotButtons.h"
#include "translate/TiltMapping.h"

class InputTranslator {
 public:
  InputTranslator(MappingState& state, ProgramLauncher& launcher, Pause& pause,
                  const MappingSettings& settings);

  KeyInjector& Keys() { return keys_; }
  MappingState& State() { return state_; }

  // One decoded report: its ID and buttons as hexadecimal text, the accelerometer minus rest.
  void ProcessReport(const std::string& reportId, const std::string& buttons, int32_t accelX,
                     int32_t accelY);
  // One tick of the button poll on the latest buttons; whether a held button acted.
  bool ProcessHeldButtons(const std::string& buttons);
  // Called when a mapping gives the LEDs a direction to echo again after a release.
  void SetDirectionShownHandler(std::function<void()> handler) {
    directionShown_ = std::move(handler);
  }
  // A link starts: whatever the remote showed before counts as released.
  void LinkStarted();
  // The link stopped: every key the program holds goes up, and no tilt counts as held.
  void LinkStopped();

 private:
  MappingState& state_;
  const MappingSettings& settings_;
  KeyInjector keys_;
  TiltMapping tilt_{state_, keys_};
  HeldButtonMapping held_{state_, keys_};
  OneShotButtons oneShot_;
  std::function<void()> directionShown_;

  void TellIfDirectionShown(int32_t before) const;
};
