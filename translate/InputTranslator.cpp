#include "translate/InputTranslator.h"

#include "translate/ReportText.h"

InputTranslator::InputTranslator(ProgramLauncher& launcher, Pause& pause)
    : oneShot_(keys_, launcher, pause, choices_) {}

void InputTranslator::ProcessReport(const std::string& reportId, const std::string& buttons,
                                    int32_t accelX, int32_t accelY) {
  if (choices_.motionSensorOn && (reportId == "31" || reportId == "33"))
    tilt_.Apply(accelX, accelY);
  oneShot_.OnReport(Piece(buttons, 3, 2));
}

bool InputTranslator::ProcessHeldButtons(const std::string& buttons) {
  return held_.Tick(buttons);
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
