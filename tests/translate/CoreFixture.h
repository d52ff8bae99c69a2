#pragma once
// The input core on recording seams, with the user's choices set by the test.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fakes/RecordingSeams.h"
#include "translate/InputTranslator.h"

using Strokes = std::vector<std::string>;

class FixedSettings final : public MappingSettings {
 public:
  bool MotionSensorOn() const override { return motionSensorOn; }
  int TwoButtonChoice() const override { return twoButtonChoice; }
  std::string LauncherPath() const override { return launcherPath; }

  bool motionSensorOn = true;
  int twoButtonChoice = 0;
  std::string launcherPath = "/opt/globe/globe";
};

struct Core {
  Core() { translator.Keys().SetSink(std::make_unique<RecordingKeyStrokeSink>(&strokes)); }

  Strokes TakeStrokes() { return std::exchange(strokes, {}); }
  // One motion report with the given buttons and tilt (accelerometer minus rest).
  void Report(const std::string& id, const std::string& buttons, int x = 0, int y = 0) {
    translator.ProcessReport(id, buttons, x, y);
  }

  Strokes strokes;
  std::vector<std::string> launches;
  std::vector<int> pauses;
  MappingState state;
  FixedSettings settings;
  RecordingLauncher launcher{&launches};
  RecordingPause pause{&pauses};
  InputTranslator translator{state, launcher, pause, settings};
};
