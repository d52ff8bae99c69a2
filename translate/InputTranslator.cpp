#include "translate/InputTranslator.h"

#include "translate/ReportText.h"

InputTranslator::InputTranslator(MappingState& state, ProgramLauncher& launcher, Pause& pause,
                                 const MappingSettings& settings)
    : state_(state), settings_(settings), oneShot_(keys_, launcher, pause, settings) {}

void InputTranslator::ProcessReport(const std::string& reportId, const std::string& buttons,
                                    int32_t accelX, int32_t accelY) {
  const int32_t before = state_.LastDirection;
  if (settings_.MotionSensorOn() && (reportId == "31" || reportId == "33"))
    tilt_.Apply(accelX, accelY);
  oneShot_.OnReport(Piece(buttons, 3, 2));
  TellIfDirectionShown(before);
}

bool InputTranslator::ProcessHeldButtons(const std::string& buttons) {
  const int32_t before = state_.LastDirection;
  const bool acted = held_.Tick(buttons);
  TellIfDirectionShown(before);
  return acted;
}

void InputTranslator::TellIfDirectionShown(int32_t before) const {
  if (directionShown_ && before < 0 && state_.LastDirection >= 0) directionShown_();
}

void InputTranslator::LinkStarted() {
  oneShot_.Reset();
}

void InputTranslator::LinkStopped() {
  keys_.ReleaseHeldKeys();
  // The tilt's keys just went up; a flag left at 1 would hold back every release of the held
  // buttons on the next link until a tilt came back.
  state_.ClearTiltFlags();
}
