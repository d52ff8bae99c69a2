// Reports per second through the reader: a remote whose reads complete at once, the reader
// thread, the hand-over to the main thread's event loop and the decoding and mapping there.
// Beside it, the same reader with an empty hand-over job: what the thread hand-over alone costs.
//
// Usage: bench_reader_throughput [seconds per run, default 2]
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/Program.h"
#include "common/BenchKit.h"
#include "link/DevInThread.h"
#include "link/Wiiwindow1.h"
#include "shell/Mainwindow1.h"

namespace {
struct Figures {
  double reportsPerSecond = 0;
  double cpuMicrosPerReport = 0;
  uint64_t reports = 0;
  double seconds = 0;
};

// Runs the event loop for `ms` and measures reports and CPU across that window only.
Figures Measure(const benchkit::ReadyDeviceShared& counters, int ms) {
  QEventLoop loop;
  // A short warm-up first, so the window starts with the reader already going.
  QTimer::singleShot(200, &loop, &QEventLoop::quit);
  loop.exec();
  // A read is started only after the previous report was handed over and decoded, so reads
  // started counts the hand-overs done plus the one in flight, at both ends of the window.
  const uint64_t before = counters.readsStarted.load();
  const double cpuBefore = benchkit::ProcessCpuSeconds();
  QElapsedTimer clock;
  clock.start();
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  Figures f;
  f.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  f.reports = counters.readsStarted.load() - before;
  const double cpu = benchkit::ProcessCpuSeconds() - cpuBefore;
  f.reportsPerSecond = static_cast<double>(f.reports) / f.seconds;
  f.cpuMicrosPerReport = f.reports ? cpu * 1e6 / static_cast<double>(f.reports) : 0;
  return f;
}

// The program's own path: the link started with the start button, so the reader, the button
// poll and the periodic output report all run as they do with a real remote.
Figures RunLink(const std::vector<benchkit::Report>& stream, int ms, uint64_t* strokes,
                uint64_t* writes, std::chrono::microseconds period = {}) {
  benchkit::ReadyDeviceShared counters;
  counters.period = period;
  benchkit::CountingKeyStrokeSink* sink = nullptr;
  auto program = std::make_unique<Program>(benchkit::MakeSilentServices(
      [&sink] {
        auto owned = std::make_unique<benchkit::CountingKeyStrokeSink>();
        sink = owned.get();
        return KeyStrokeSinkResult{std::move(owned), {}};
      },
      std::make_unique<benchkit::OneRemoteController>(&stream, &counters)));
  auto main = std::make_unique<TMainForm1>(*program);
  MainForm1 = main.get();
  main->LinkWindow();  // built when first needed; the figures below use it through WiiForm1
  main->ComboBox0->setCurrentIndex(1);  // motion sensor on: every 0x31 report runs the tilt rules
  main->ComboBox1->setCurrentIndex(0);
  QCoreApplication::processEvents();  // the HID layer's first device announcement
  if (WiiForm1->ListBox0->count() == 0) WiiForm1->HidCtlDeviceChange();
  WiiForm1->Button1Click();
  if (WiiForm1->Running() != 1) {
    std::fprintf(stderr, "the link did not start\n");
    std::exit(2);
  }
  const Figures f = Measure(counters, ms);
  WiiForm1->Button2Click();
  *strokes = sink ? sink->downs + sink->ups : 0;
  *writes = counters.writes.load();
  main.reset();
  program.reset();
  return f;
}

// The floor: the same reader thread and hand-over, with a job that does nothing.
Figures RunHandOverOnly(const std::vector<benchkit::Report>& stream, int ms,
                        std::chrono::microseconds period = {}) {
  benchkit::ReadyDeviceShared counters;
  counters.period = period;
  benchkit::ReadyHidDevice device(&stream, &counters);
  QObject context;
  auto reader = std::make_unique<TDevInThread>(&device, &context, [] {});
  const Figures f = Measure(counters, ms);
  reader->Terminate();
  reader->WaitFor();
  reader.reset();
  return f;
}

void Print(const char* name, const Figures& f) {
  std::printf("%-34s %12.0f reports/s  %8.2f us CPU/report  (%llu reports in %.2f s)\n", name,
              f.reportsPerSecond, f.cpuMicrosPerReport, static_cast<unsigned long long>(f.reports),
              f.seconds);
}
}  // namespace

int main(int argc, char** argv) {
  benchkit::UseOffscreenQtUnlessSet();
  QApplication application(argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const int ms = static_cast<int>(seconds * 1000);
  const std::vector<benchkit::Report> stream = benchkit::MakeReportStream(10000);

  // The two runs take turns, so a busy spell of the machine falls on both alike.
  std::vector<Figures> links, floors;
  uint64_t strokes = 0, writes = 0;
  for (int round = 0; round < rounds; ++round) {
    links.push_back(RunLink(stream, ms, &strokes, &writes));
    Print("link (hand-over + decode + map)", links.back());
    floors.push_back(RunHandOverOnly(stream, ms));
    Print("floor (hand-over, empty job)", floors.back());
  }
  auto median = [](std::vector<Figures> runs, auto field) {
    std::sort(runs.begin(), runs.end(),
              [field](const Figures& a, const Figures& b) { return a.*field < b.*field; });
    return runs[runs.size() / 2].*field;
  };
  const double linkRate = median(links, &Figures::reportsPerSecond);
  const double floorRate = median(floors, &Figures::reportsPerSecond);
  const double linkCpu = median(links, &Figures::cpuMicrosPerReport);
  const double floorCpu = median(floors, &Figures::cpuMicrosPerReport);
  std::printf("key strokes typed in the last link run: %llu; output reports written: %llu\n",
              static_cast<unsigned long long>(strokes), static_cast<unsigned long long>(writes));

  // key=value lines for bench/run-bench.sh: medians over the rounds.
  std::printf("reader_rounds=%d\nreader_seconds_per_run=%.1f\n", rounds, seconds);
  std::printf("reader_link_reports_per_s=%.0f\nreader_floor_reports_per_s=%.0f\n", linkRate,
              floorRate);
  std::printf("reader_link_cpu_us_per_report=%.2f\nreader_floor_cpu_us_per_report=%.2f\n", linkCpu,
              floorCpu);
  // The ratios pair each link run with the floor run right after it, so a busy spell that hits
  // one round does not skew them; the median of the pairs is printed.
  std::vector<double> timeRatios, cpuRatios;
  for (int round = 0; round < rounds; ++round) {
    timeRatios.push_back(floors[round].reportsPerSecond / links[round].reportsPerSecond);
    cpuRatios.push_back(links[round].cpuMicrosPerReport / floors[round].cpuMicrosPerReport);
  }
  auto medianOf = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  std::printf("reader_link_over_floor_time=%.2f\nreader_link_over_floor_cpu=%.2f\n",
              medianOf(timeRatios), medianOf(cpuRatios));
  // A remote in reporting mode 0x31 sends about 100 reports a second.
  std::printf("reader_link_cpu_percent_at_100_per_s=%.3f\n", linkCpu * 100 / 1e4);
  std::printf("reader_floor_cpu_percent_at_100_per_s=%.3f\n", floorCpu * 100 / 1e4);
  std::printf("reader_goal_50000=%s\n", linkRate >= 50000 ? "met" : "missed");

  // The same two at a real remote's pace, 100 reports a second: each report now wakes both
  // threads from sleep, which the flat-out runs above never do, so this is the measured cost
  // beside the implied one. The link's button poll (10 ms) and output report timer run too.
  const auto paced = std::chrono::milliseconds(10);
  const int pacedMs = std::max(ms, 3000);
  const Figures pacedLink = RunLink(stream, pacedMs, &strokes, &writes, paced);
  Print("link at 100 reports/s", pacedLink);
  const Figures pacedFloor = RunHandOverOnly(stream, pacedMs, paced);
  Print("floor at 100 reports/s", pacedFloor);
  const double pacedLinkCpu = pacedLink.cpuMicrosPerReport * pacedLink.reportsPerSecond;
  const double pacedFloorCpu = pacedFloor.cpuMicrosPerReport * pacedFloor.reportsPerSecond;
  std::printf("paced_link_reports_per_s=%.1f\npaced_floor_reports_per_s=%.1f\n",
              pacedLink.reportsPerSecond, pacedFloor.reportsPerSecond);
  std::printf("paced_link_cpu_percent=%.3f\npaced_floor_cpu_percent=%.3f\n", pacedLinkCpu / 1e4,
              pacedFloorCpu / 1e4);
  return 0;
}
