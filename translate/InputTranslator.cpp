#include "translate/InputTranslator.h"

#include "translate/ReportText.h"

InputTranslator::InputTranslator(MappingState& state, ProgramLauncher& launcher, Pause& pause,
                                 const MappingSettings& settings)
    : state_(state), settings_(settings), oneShot_(keys_, launcher, pause, settings) {}

void InputTranslator::ProcessReport(const std::string& reportId, const std::string& buttons,
                                    int32_t accelX, int32_t accelY) {
  if (settings_.MotionSensorOn() && (reportId == "31" || reportId == "33"))
    tilt_.Apply(accelX, accelY);
  oneShot_.OnReport(Piece(buttons, 3, 2));
}

void InputTranslator::ProcessHeldButtons(const std::string& buttons) {
  held_.Tick(buttons);
}

void InputTranslator::LinkStopped() {
  keys_.ReleaseHeldKeys();
}
