#pragma once
// The input core on recording seams, with the user's choices set by the test.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fakes/RecordingSeams.h"
#include "translate/InputTranslator.h"

using Strokes = std::vector<std::string>;

struct Core {
  Core() {
    translator.Keys().SetSink(std::make_unique<RecordingKeyStrokeSink>(&strokes));
    settings = {true, 0, "/opt/globe/globe"};
  }

  Strokes TakeStrokes() { return std::exchange(strokes, {}); }
  // One motion report with the given buttons and tilt (accelerometer minus rest).
  void Report(const std::string& id, const std::string& buttons, int x = 0, int y = 0) {
    translator.ProcessReport(id, buttons, x, y);
  }

  Strokes strokes;
  std::vector<std::string> launches;
  std::vector<int> pauses;
  RecordingLauncher launcher{&launches};
  RecordingPause pause{&pauses};
  InputTranslator translator{launcher, pause};
  MappingState& state = translator.State();
  MappingChoices& settings = translator.Choices();
};
