#include "translate/InputTranslator.h"

InputTranslator::InputTranslator(ProgramLauncher& launcher, Pause& pause)
    : oneShot_(keys_, launcher, pause, choices_, layout_) {}

// Whatever the old layout holds goes up first: the new one may not name those keys at all.
void InputTranslator::UseLayout(Layout layout) {
  LinkStopped();
  layout_ = std::move(layout);
  held_.LayoutChanged();
}

void InputTranslator::ProcessReport(const RemoteState& remote) {
  if (choices_.motionSensorOn && remote.motionReport) tilt_.Apply(remote.accelX, remote.accelY);
  oneShot_.OnReport(remote.buttons);
}

bool InputTranslator::ProcessHeldButtons(const CoreButtons& buttons) {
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
  tilt_.Reset();
}
