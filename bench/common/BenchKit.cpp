#include "common/BenchKit.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace benchkit {

void CountingKeyStrokeSink::Emit(uint8_t /*virtualKey*/, KeyAction action) {
  (action == KeyAction::Release ? ups : downs) += 1;
}

namespace {
// Core button bits: first byte cross key and Plus, second byte A, B, One, Two, Minus, Home.
constexpr uint8_t kLeft = 0x01, kRight = 0x02, kDown = 0x04, kUp = 0x08, kPlus = 0x10;
constexpr uint8_t kTwo = 0x01, kOne = 0x02, kB = 0x04, kA = 0x08, kMinus = 0x10, kHome = 0x80;

struct Hold {
  uint8_t first;
  uint8_t second;
};

// What the user holds during each stretch of reports; idle half of the time, as in real use.
constexpr Hold kHolds[] = {
    {0, 0},      {kUp, 0},  {0, 0},           {kLeft, 0}, {0, 0},
    {0, kA},     {0, 0},    {kRight, 0},      {0, 0},     {kDown, 0},
    {0, 0},      {0, kB},   {0, 0},           {kPlus, 0}, {0, 0},
    {0, kMinus}, {0, 0},    {kUp | kLeft, 0}, {0, 0},     {kDown | kRight, 0},
    {0, 0},      {kUp, kA}, {0, 0},           {0, 0},
};
constexpr size_t kHoldLength = 40;  // reports per stretch
constexpr size_t kModeRun = 8;      // reports per reporting-mode run
}  // namespace

std::vector<Report> MakeReportStream(size_t count) {
  std::vector<Report> stream(count);
  constexpr size_t kHoldCount = sizeof(kHolds) / sizeof(kHolds[0]);
  for (size_t i = 0; i < count; ++i) {
    Report& r = stream[i];
    const Hold hold = kHolds[(i / kHoldLength) % kHoldCount];
    uint8_t second = hold.second;
    // A one-shot button for a single report now and then: Two, One, Home in turn.
    if (i % 997 == 500) second = std::array<uint8_t, 3>{kTwo, kOne, kHome}[(i / 997) % 3];
    const bool withAccel = (i / kModeRun) % 4 != 3;  // three runs of 0x31 to one of 0x30
    r.bytes[0] = withAccel ? wiimote::kReportButtonsAccel : wiimote::kReportButtons;
    r.bytes[1] = hold.first;
    r.bytes[2] = second;
    r.length = 3;
    if (withAccel) {
      // Slow tilts around rest, wide enough to cross the press and release thresholds.
      const double t = static_cast<double>(i);
      const int x = wiimote::kAccelRest + static_cast<int>(std::lround(26 * std::sin(t / 170)));
      const int y = wiimote::kAccelRest + static_cast<int>(std::lround(22 * std::sin(t / 110)));
      r.bytes[3] = static_cast<uint8_t>(x);
      r.bytes[4] = static_cast<uint8_t>(y);
      r.bytes[5] = 154;  // gravity on Z
      r.length = 6;
    }
  }
  return stream;
}

bool ReadyHidDevice::ReadFileEx(uint8_t* buffer, uint32_t length) {
  const Report& r = (*stream_)[next_];
  next_ = (next_ + 1) % stream_->size();
  lastCount_ = std::min<uint32_t>(length, r.length);
  std::copy_n(r.bytes.begin(), lastCount_, buffer);
  counters_->readsStarted.fetch_add(1, std::memory_order_relaxed);
  return true;
}

uint32_t ReadyHidDevice::WaitForRead(uint32_t milliseconds) {
  if (counters_->period.count() == 0) return kWaitIoCompletion;
  const auto now = std::chrono::steady_clock::now();
  if (due_ == std::chrono::steady_clock::time_point{}) due_ = now;
  if (now < due_) {
    std::this_thread::sleep_until(std::min(due_, now + std::chrono::milliseconds(milliseconds)));
    if (std::chrono::steady_clock::now() < due_) return kWaitTimeout;
  }
  due_ += counters_->period;
  return kWaitIoCompletion;
}

void OneRemoteController::Enumerate(
    const std::function<bool(const HidDeviceInfo&, int)>& callback) {
  callback(HidDeviceInfo{0x057E, 0x0306, "/dev/hidraw-bench", "00:19:1d:be:0c:01"}, 0);
}

std::unique_ptr<HidDevice> OneRemoteController::CheckOutByIndex(int index) {
  if (index != 0) return nullptr;
  return std::make_unique<ReadyHidDevice>(stream_, counters_);
}

void OneRemoteController::SetDeviceChangeHandler(std::function<void()> handler) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(handler), Qt::QueuedConnection);
}

namespace {
class NoLauncher final : public ProgramLauncher {
 public:
  void Launch(const std::string&) override {}
  void OpenAddress(const std::string&) override {}
};
class NoPause final : public Pause {
 public:
  void Sleep(int) override {}
};
class NoMessages final : public UserMessages {
 public:
  void Beep() override {}
  void ShowMessage(const std::string&) override {}
  void ShowError(const std::string&) override {}
  void Notify(const std::string&) override {}
  bool AskYesNo(const std::string&) override { return false; }
  int Choose(const std::string&, const std::vector<std::string>& choices) override {
    return static_cast<int>(choices.size()) - 1;
  }
};
}  // namespace

PlatformServices MakeSilentServices(std::function<KeyStrokeSinkResult()> createSink,
                                    std::unique_ptr<HidController> hid) {
  static QTemporaryDir programFolder;
  PlatformServices services;
  services.createKeyStrokeSink = std::move(createSink);
  services.hid = std::move(hid);
  services.launcher = std::make_unique<NoLauncher>();
  services.pause = std::make_unique<NoPause>();
  services.messages = std::make_unique<NoMessages>();
  services.isTrayAvailable = [] { return false; };
  services.isStatusNotifierTray = [] { return false; };
  services.chooseFile = [](const std::string&) { return std::optional<std::string>(); };
  services.programFilePath = [] {
    return programFolder.filePath(QStringLiteral("WiiTarvo_QZ")).toStdString();
  };
  services.settingsFilePath = [] {
    return programFolder.filePath(QStringLiteral("WiiTarvo_QZ.ini")).toStdString();
  };
  services.autostartFolder = [] {
    return programFolder.filePath(QStringLiteral("autostart")).toStdString();
  };
  return services;
}

void UseOffscreenQtUnlessSet() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

double IdleCpuShare(int milliseconds) {
  const double before = ProcessCpuSeconds();
  // A real event loop, not a polling one, so the figure is the program's and not the harness's.
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
  return (ProcessCpuSeconds() - before) * 1000 / milliseconds;
}

}  // namespace benchkit
