// Cost of one input report on the main thread: decoding it into the shared report state and
// mapping it to keys (HandleInputReport -> ProcessReport), and of one button-poll tick
// (ProcessHeldButtons). The floor beside them does the same tilt and one-shot work on the raw
// bytes, to show how much the program's decoding, layout and key names cost beyond it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "app/Program.h"
#include "common/BenchKit.h"
#include "link/Wiiwindow1.h"
#include "platform/VirtualKeys.h"
#include "shell/Mainwindow1.h"
#include "shell/UserLayouts.h"

namespace {
constexpr size_t kStreamLength = 10000;

const std::vector<benchkit::Report>& Stream() {
  static const std::vector<benchkit::Report> stream = benchkit::MakeReportStream(kStreamLength);
  return stream;
}

std::vector<InputReportBuffer> StreamAsBuffers() {
  std::vector<InputReportBuffer> buffers;
  for (const benchkit::Report& r : Stream()) {
    InputReportBuffer b;
    std::copy_n(r.bytes.begin(), r.length, b.Report.begin());
    b.ReportLength = r.length;
    buffers.push_back(b);
  }
  return buffers;
}

// Both windows on silent services; the counting sink is owned by the link window.
struct Forms {
  benchkit::CountingKeyStrokeSink* sink = nullptr;
  std::unique_ptr<Program> program;  // outlives the window
  std::unique_ptr<TMainForm1> main;

  explicit Forms(int motionSensor, bool userLayout = false) {
    program = std::make_unique<Program>(benchkit::MakeSilentServices(
        [this] {
          auto owned = std::make_unique<benchkit::CountingKeyStrokeSink>();
          sink = owned.get();
          return KeyStrokeSinkResult{std::move(owned), {}};
        },
        nullptr));
    main = std::make_unique<TMainForm1>(*program);
    MainForm1 = main.get();
    main->ComboBox0->setCurrentIndex(motionSensor);
    main->ComboBox1->setCurrentIndex(0);
    main->LinkWindow().OpenKeyStrokeSink();
    if (userLayout) main->Translator().UseLayout(GoogleEarthAsUserLayout());
  }
  ~Forms() { main.reset(); }

  // Google Earth's keys as a layout of the user's, read back from the settings file's text as the
  // window reads one: the same strokes, each a combination the key table parses ("CONTROL+UP").
  static Layout GoogleEarthAsUserLayout() {
    std::vector<UserLayout> layouts{{"", AsUserLayout(GoogleEarthLayout(), 0)}};
    layouts[0].layout.name = "Mine";
    return ReadUserLayouts(WithUserLayouts("", layouts)).layouts.at(0).layout;
  }
};

void Report(benchmark::State& state, int motionSensor, bool userLayout = false) {
  Forms forms(motionSensor, userLayout);
  const std::vector<InputReportBuffer> buffers = StreamAsBuffers();
  size_t i = 0;
  for (auto _ : state) {
    WiiForm1->HandleInputReport(buffers[i]);
    if (++i == buffers.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["strokes/report"] =
      benchmark::Counter(static_cast<double>(forms.sink->downs + forms.sink->ups) /
                         static_cast<double>(state.iterations()));
}

void BM_HandleInputReport_MotionOn(benchmark::State& state) {
  Report(state, 1);
}
void BM_HandleInputReport_MotionOff(benchmark::State& state) {
  Report(state, 0);
}
void BM_HandleInputReport_MotionOn_UserLayout(benchmark::State& state) {
  Report(state, 1, true);
}

// One poll tick (Timer1, every 10 ms while linked) on the state the stream leaves behind.
void HeldButtons(benchmark::State& state, bool userLayout) {
  Forms forms(1, userLayout);
  std::vector<RemoteState> states;
  for (const InputReportBuffer& b : StreamAsBuffers()) {
    WiiForm1->HandleInputReport(b);
    states.push_back(WiiForm1->Link().Linked().Remote());
  }
  size_t i = 0;
  for (auto _ : state) {
    WiiForm1->Link().Linked().SetRemoteState(states[i]);
    WiiForm1->Timer1Timer();
    if (++i == states.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["strokes/tick"] =
      benchmark::Counter(static_cast<double>(forms.sink->downs + forms.sink->ups) /
                         static_cast<double>(state.iterations()));
}

void BM_ProcessHeldButtons(benchmark::State& state) {
  HeldButtons(state, false);
}
void BM_ProcessHeldButtons_UserLayout(benchmark::State& state) {
  HeldButtons(state, true);
}

// The floor: the tilt rules with the same thresholds and the one-shot buttons, on raw bytes,
// typing into the same kind of sink. No strings, no key-name lookup.
struct FloorTilt {
  bool useX;
  int sign, pressAbove, releaseBelow;
  uint8_t modifier, arrow;
};
constexpr FloorTilt kFloorTilts[] = {
    {false, +1, 14, 5, vk::Control, vk::Up},
    {false, -1, 14, 5, vk::Control, vk::Down},
    {true, +1, 18, 5, vk::Shift, vk::Left},
    {true, -1, 18, 5, vk::Shift, vk::Right},
};

void BM_FloorRawBytes(benchmark::State& state) {
  benchkit::CountingKeyStrokeSink sink;
  const std::vector<InputReportBuffer> buffers = StreamAsBuffers();
  bool held[4] = {};
  int ax = 0, ay = 0;
  int32_t lastDirection = 0;
  size_t i = 0;
  for (auto _ : state) {
    const InputReportBuffer& b = buffers[i];
    if (++i == buffers.size()) i = 0;
    const uint8_t id = b.Report[0];
    if (id == 0x31 || id == 0x33) {
      ax = b.Report[3] - wiimote::kAccelRest;
      ay = b.Report[4] - wiimote::kAccelRest;
      for (int r = 0; r < 4; ++r) {
        const FloorTilt& t = kFloorTilts[r];
        const int value = t.sign * (t.useX ? ax : ay);
        if (value > t.pressAbove && !held[r]) {
          held[r] = true;
          sink.SendStroke(t.modifier, KeyDirection::Down);
          sink.SendStroke(t.arrow, KeyDirection::Down);
          lastDirection = r;
        } else if (value < t.releaseBelow && held[r]) {
          held[r] = false;
          sink.SendStroke(t.arrow, KeyDirection::Up);
          sink.SendStroke(t.modifier, KeyDirection::Up);
          lastDirection = -1;
        }
      }
    }
    const uint8_t second = b.ReportLength > 2 ? b.Report[2] : 0;
    if (second == 0x02) {
      sink.SendStroke(vk::F11, KeyDirection::Down);
      sink.SendStroke(vk::F11, KeyDirection::Up);
    } else if (second == 0x01) {
      sink.SendStroke(vk::Control, KeyDirection::Down);
      sink.SendStroke(vk::L, KeyDirection::Down);
      sink.SendStroke(vk::L, KeyDirection::Up);
      sink.SendStroke(vk::Control, KeyDirection::Up);
    }
    benchmark::DoNotOptimize(lastDirection);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["strokes/report"] = benchmark::Counter(static_cast<double>(sink.downs + sink.ups) /
                                                        static_cast<double>(state.iterations()));
}

BENCHMARK(BM_HandleInputReport_MotionOn);
BENCHMARK(BM_HandleInputReport_MotionOff);
BENCHMARK(BM_HandleInputReport_MotionOn_UserLayout);
BENCHMARK(BM_ProcessHeldButtons);
BENCHMARK(BM_ProcessHeldButtons_UserLayout);
BENCHMARK(BM_FloorRawBytes);
}  // namespace

// Whether a run stopped early and its times mean nothing. Google Benchmark 1.8 replaced the
// run's error_occurred flag by skipped, which also covers SkipWithMessage.
template <typename BenchmarkRun>
bool RunStoppedEarly(const BenchmarkRun& run) {
  if constexpr (requires { run.skipped; })
    return static_cast<bool>(run.skipped);
  else
    return run.error_occurred;
}

// Keeps each benchmark's time per item beside the console table, for the summary lines.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(OutputOptions options) : ConsoleReporter(options) {}
  struct Times {
    double realNs = 0;
    double cpuNs = 0;
  };
  std::map<std::string, Times> times;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !RunStoppedEarly(run))
        times[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
    ConsoleReporter::ReportRuns(runs);
  }
};

int main(int argc, char** argv) {
  benchkit::UseOffscreenQtUnlessSet();
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Colours only on a terminal, so that a saved log reads cleanly.
  SummaryReporter reporter(isatty(fileno(stdout)) ? benchmark::ConsoleReporter::OO_Defaults
                                                  : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::cout << std::flush;  // the table first, then the summary lines after it

  // key=value lines for bench/run-bench.sh; times in ns per report or per tick.
  const auto& t = reporter.times;
  auto print = [&](const char* key, const char* name) {
    const auto it = t.find(name);
    if (it == t.end()) return;
    std::printf("%s_real_ns=%.1f\n%s_cpu_ns=%.1f\n", key, it->second.realNs, key, it->second.cpuNs);
  };
  print("report_motion_on", "BM_HandleInputReport_MotionOn");
  print("report_motion_off", "BM_HandleInputReport_MotionOff");
  print("held_tick", "BM_ProcessHeldButtons");
  print("floor_raw", "BM_FloorRawBytes");
  const auto on = t.find("BM_HandleInputReport_MotionOn");
  const auto floor = t.find("BM_FloorRawBytes");
  if (on != t.end() && floor != t.end())
    std::printf("report_over_floor_cpu=%.1f\n", on->second.cpuNs / floor->second.cpuNs);
  if (on != t.end())
    std::printf("report_goal_1us=%s\n", on->second.realNs < 1000 ? "met" : "missed");
  return 0;
}
