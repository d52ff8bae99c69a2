#pragma once
#include <string>

// The user's choices that the mappings act on. The settings window puts them here whenever the
// user changes them, so a rule reads what the window shows.
struct MappingChoices {
  bool motionSensorOn = false;
  // 0 toggles the grid (CONTROL+L), 1 the overview map (CONTROL+M), anything else nothing.
  int twoButtonChoice = -1;
  std::string launcherPath;
};
