#pragma once
// The input core on recording seams, with the user's choices set by the test.
#include <cctype>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fakes/RecordingSeams.h"
#include "translate/InputTranslator.h"

using Strokes = std::vector<std::string>;

// Button bytes written as the link window shows them ("0800": Up; "08": only the first byte
// came; "": none came), for tables that read like the reports. Uppercase whole bytes only.
inline CoreButtons Buttons(const std::string& hex) {
  if (hex.size() % 2 != 0 || hex.size() > 4) throw std::invalid_argument("button bytes: " + hex);
  CoreButtons buttons;
  for (size_t i = 0; i < hex.size(); i += 2) {
    for (char c : hex.substr(i, 2))
      if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F'))
        throw std::invalid_argument("button bytes: " + hex);
    buttons.bytes[i / 2] = static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16));
    ++buttons.count;
  }
  return buttons;
}

struct Core {
  Core() {
    translator.Keys().SetSink(std::make_unique<RecordingKeyStrokeSink>(&strokes));
    settings = {true, 0, "/opt/globe/globe"};
  }

  Strokes TakeStrokes() { return std::exchange(strokes, {}); }
  // One motion report with the given buttons and tilt (accelerometer minus rest).
  void Report(const std::string& id, const std::string& buttons, int x = 0, int y = 0) {
    RemoteState remote;
    remote.reportId = static_cast<uint8_t>(std::stoul(id, nullptr, 16));
    remote.motionReport = id == "31" || id == "33";
    remote.buttons = Buttons(buttons);
    remote.accelX = x;
    remote.accelY = y;
    translator.ProcessReport(remote);
  }
  // One tick of the button poll.
  void Tick(const std::string& buttons) { translator.ProcessHeldButtons(Buttons(buttons)); }

  Strokes strokes;
  std::vector<std::string> launches;
  std::vector<int> pauses;
  RecordingLauncher launcher{&launches};
  RecordingPause pause{&pauses};
  InputTranslator translator{launcher, pause};
  MappingState& state = translator.State();
  MappingChoices& settings = translator.Choices();
};
