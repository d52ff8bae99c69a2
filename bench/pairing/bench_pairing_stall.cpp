// The longest stall of the main thread's event loop while a remote is paired: the pairing, its
// BlueZ backend and the dialog on the main thread, BlueZ a mock (python-dbusmock) on a private
// bus standing in for the system bus. A 1 ms precise timer ticks throughout; the longest gap
// between two ticks, less the 1 ms, is the longest time the loop could not answer the user.
// The floor is the same timer in the same process with nothing else to do.
//
// Prints figures, never fails on a slow machine. Needs dbus-daemon and python3-dbusmock.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "MockBluez.h"
#include "pairing/RemotePairing.h"
#include "platform/Bluetooth.h"
#include "shell/PairDialog.h"
#include "sni/SessionBus.h"

namespace {
// The gaps between ticks of a 1 ms timer while `work` runs the event loop, in microseconds.
class StallMeter {
 public:
  StallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed() / 1000;
      if (last_ >= 0) gaps_.push_back(now - last_);
      last_ = now;
    });
  }
  void Start() {
    gaps_.clear();
    last_ = -1;
    clock_.start();
    timer_.start();
  }
  void Stop() { timer_.stop(); }
  // The longest gap beyond the timer's own millisecond.
  double Worst() const {
    return gaps_.empty() ? 0 : Over(*std::max_element(gaps_.begin(), gaps_.end()));
  }
  const std::vector<qint64>& Gaps() const { return gaps_; }
  static double Over(qint64 gap) { return std::max<qint64>(0, gap - 1000) / 1000.0; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = -1;
  std::vector<qint64> gaps_;
};

// The 99th percentile (nearest rank) of gaps pooled over every round: one round has fewer than a
// hundred gaps, where a percentile of its own would only be its longest.
double P99(std::vector<qint64> gaps) {
  if (gaps.empty()) return 0;
  std::sort(gaps.begin(), gaps.end());
  const size_t rank = (gaps.size() * 99 + 99) / 100;  // ceil(0.99 n), from 1
  return StallMeter::Over(gaps[rank - 1]);
}

void Spin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool SpinUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// A call to the mock that leaves the event loop running, as the user's remote would not wait.
void AskMock(const QString& path, const QString& interface, const QString& method,
             const QVariantList& arguments) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), path, interface, method);
  call.setArguments(arguments);
  QDBusConnection::systemBus().asyncCall(call);  // its answer is not waited for
}
}  // namespace

int main(int argc, char** argv) {
  if (!PrivateSessionBus::DaemonInstalled() || MockBluez::Python().empty()) {
    std::fputs("bench_pairing_stall: needs dbus-daemon and python3-dbusmock; skipped\n", stderr);
    return 0;
  }
  const int rounds = std::getenv("PAIRING_ROUNDS") ? std::atoi(std::getenv("PAIRING_ROUNDS")) : 10;
  PrivateSessionBus bus;
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  StallMeter meter;

  std::vector<double> worst, floorWorst;
  std::vector<qint64> gaps, floorGaps;  // of every round
  std::vector<double> seconds;
  for (int round = 0; round < rounds; ++round) {
    MockBluez mock;
    mock.AddAdapter();
    std::vector<HidDeviceInfo> remotes;
    const QString address = QStringLiteral("00:19:1D:AA:01:%1").arg(round, 2, 10, QLatin1Char('0'));

    // The floor: the same timer, nothing else, as long as a pairing takes.
    meter.Start();
    Spin(300);
    meter.Stop();
    floorWorst.push_back(meter.Worst());
    floorGaps.insert(floorGaps.end(), meter.Gaps().begin(), meter.Gaps().end());

    meter.Start();
    QElapsedTimer took;
    took.start();
    auto dialog = std::make_unique<PairDialog>(
        CreateSystemBluetooth(), [&] { return remotes; }, RemotePairing::Times{}, nullptr);
    dialog->show();
    dialog->StartPairing();
    RemotePairing& pairing = dialog->Pairing();
    bool ok =
        SpinUntil([&] { return pairing.CurrentStep() == RemotePairing::Step::PressSync; }, 10000);
    if (ok) {
      AskMock(QStringLiteral("/"), QStringLiteral("org.wiitarvo.Test"), QStringLiteral("AddRemote"),
              {QStringLiteral("hci0"), address, QStringLiteral("Nintendo RVL-CNT-01"),
               uint32_t{kRemoteDeviceClass}, QStringList{QStringLiteral("heard")}});
      ok =
          SpinUntil([&] { return pairing.CurrentStep() == RemotePairing::Step::Connected; }, 10000);
    }
    if (ok) {
      remotes.push_back({0x057E, 0x0306, "/dev/hidraw-bench", address.toLower().toStdString()});
      dialog->DeviceListChanged();
      ok = SpinUntil([&] { return pairing.CurrentStep() == RemotePairing::Step::Ready; }, 10000);
    }
    Spin(50);  // the answers to the clean-up
    seconds.push_back(took.elapsed() / 1000.0);
    meter.Stop();
    dialog.reset();
    if (!ok) {
      std::fprintf(stderr, "round %d: the pairing did not reach its end: %s\n", round,
                   qPrintable(pairing.FailureText()));
      return 1;
    }
    worst.push_back(meter.Worst());
    gaps.insert(gaps.end(), meter.Gaps().begin(), meter.Gaps().end());
  }

  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const auto maximum = [](const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
  };
  std::printf("pairing against the mock BlueZ, %d rounds (dialog shown, %s platform)\n", rounds,
              qPrintable(QGuiApplication::platformName()));
  std::printf("  one pairing, start to ready:        median %.3f s\n", median(seconds));
  std::printf(
      "  longest event-loop stall, pairing:  worst %.2f ms, median of rounds %.2f ms, "
      "p99 of all %zu gaps %.2f ms\n",
      maximum(worst), median(worst), gaps.size(), P99(gaps));
  std::printf(
      "  longest event-loop stall, floor:    worst %.2f ms, median of rounds %.2f ms, "
      "p99 of all %zu gaps %.2f ms\n",
      maximum(floorWorst), median(floorWorst), floorGaps.size(), P99(floorGaps));
  return 0;
}
