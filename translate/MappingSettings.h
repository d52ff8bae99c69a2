#pragma once
#include <string>

// The user's choices that the mappings act on, read at the moment a rule needs them.
class MappingSettings {
 public:
  virtual ~MappingSettings() = default;
  virtual bool MotionSensorOn() const = 0;
  // 0 toggles the grid (CONTROL+L), 1 the overview map (CONTROL+M), anything else nothing.
  virtual int TwoButtonChoice() const = 0;
  virtual std::string LauncherPath() const = 0;
};
