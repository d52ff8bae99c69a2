// Figures of the link against the real kernel, next to floors measured in the same run:
//  - report to key stroke: the program (report-driven One, both in the remote's first mode 0x30,
//    which reports on change, with the motion sensor off, and in the streaming mode 0x31; a
//    forward tilt; a held button, typed at its report when the button poll sleeps and at the poll's
//    next tick when it is kept awake) against a minimal reader that reads hidraw and writes the key
//    to uinput at once;
//  - CPU and memory while linked and idle, motion sensor off and on.
// Prints figures; asserts nothing.
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "KernelForms.h"
#include "common/BenchKit.h"

namespace {
using Samples = std::vector<double>;  // milliseconds

double Percentile(Samples samples, double p) {
  if (samples.empty()) return -1;
  std::sort(samples.begin(), samples.end());
  return samples[std::min(samples.size() - 1, size_t(p * samples.size()))];
}

void Print(const char* what, const Samples& s, const Samples& floor) {
  const double m = Percentile(s, 0.5), p99 = Percentile(s, 0.99);
  const double fm = Percentile(floor, 0.5), fp99 = Percentile(floor, 0.99);
  std::printf(
      "%-34s n=%3zu median %6.2f ms  p99 %6.2f ms | floor n=%3zu median %6.2f  p99 %6.2f | "
      "ratio %.2fx / %.2fx\n",
      what, s.size(), m, p99, floor.size(), fm, fp99, m / fm, p99 / fp99);
}

// The first hidraw node of a 057E:0306 device.
std::string FindRemoteNode() {
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/hidraw")) {
    std::ifstream uevent(entry.path() / "device/uevent");
    for (std::string line; std::getline(uevent, line);)
      if (line.find("HID_ID=") == 0 && line.find("057E:00000306") != std::string::npos)
        return "/dev/" + entry.path().filename().string();
  }
  return "";
}

// The floor: read a report, write its key, nothing else.
class FloorReader {
 public:
  static constexpr const char* kName = "bench floor keyboard";
  explicit FloorReader(const std::string& node) {
    fd_ = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
    device_ = libevdev_new();
    libevdev_set_name(device_, kName);
    for (int key : {KEY_F11, KEY_LEFTCTRL, KEY_UP})
      libevdev_enable_event_code(device_, EV_KEY, key, nullptr);
    libevdev_uinput_create_from_device(device_, LIBEVDEV_UINPUT_OPEN_MANAGED, &uinput_);
    thread_ = std::thread([this] { Run(); });
  }
  ~FloorReader() {
    stop_ = true;
    thread_.join();
    libevdev_uinput_destroy(uinput_);
    libevdev_free(device_);
    ::close(fd_);
  }

 private:
  void Run() {
    uint8_t report[64];
    bool upDown = false;
    while (!stop_) {
      pollfd entry{fd_, POLLIN, 0};
      if (::poll(&entry, 1, 100) <= 0) continue;
      const ssize_t n = ::read(fd_, report, sizeof report);
      if (n < 3) continue;
      const bool one = report[2] == 0x02, a = report[2] == 0x08;
      const bool tilt = n >= 5 && report[4] > 130 + 14;  // 0x30 carries no accelerometer bytes
      const int key = one ? KEY_F11 : a ? KEY_LEFTCTRL : tilt ? KEY_UP : 0;
      if (key) Emit(key, 1);
      if (one) Emit(key, 0);
      // UP goes up again when the remote levels, so that the next tilt presses it anew.
      if (key == KEY_UP) upDown = true;
      if (upDown && n >= 5 && !tilt) {
        Emit(KEY_UP, 0);
        upDown = false;
      }
      if (report[2] == 0 && report[1] == 0 && n >= 3 && n < 5) {
        Emit(KEY_LEFTCTRL, 0);
      }
    }
  }
  void Emit(int key, int value) {
    libevdev_uinput_write_event(uinput_, EV_KEY, key, value);
    libevdev_uinput_write_event(uinput_, EV_SYN, SYN_REPORT, 0);
  }
  int fd_;
  libevdev* device_;
  libevdev_uinput* uinput_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Sends `press`, then measures until `key` goes down on `reader`; then sends `release`.
Samples Measure(KernelForms& forms, VirtualRemote& remote, EvdevReader& reader, int key,
                const std::string& press, const std::string& release, int rounds) {
  Samples samples;
  for (int i = 0; i < rounds; ++i) {
    reader.Take();
    const int64_t sent = MonotonicMicroseconds();
    remote.Command(press);
    int64_t seen = -1;
    forms.SpinUntilTrue(
        [&] {
          for (const KeyEvent& e : reader.Take())
            if (e.code == key && e.value == 1 && seen < 0) seen = e.microseconds;
          return seen >= 0;
        },
        1000);
    if (seen >= 0) samples.push_back((seen - sent) / 1000.0);
    remote.Command(release);
    forms.Spin(40);
  }
  return samples;
}
}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int rounds = 60;
  KernelForms forms;
  VirtualRemote remote;
  if (!forms.StartOn(remote)) {
    std::printf("the link did not start: %s\n", forms.State().c_str());
    return 0;
  }
  EvdevReader& ours = *forms.keyboard;
  // As the link starts: mode 0x30, motion sensor off.
  const Samples oneOnChange =
      Measure(forms, remote, ours, KEY_F11, "send 30 00 02", "send 30 00 00", rounds);
  forms.form().ComboBox0->setCurrentIndex(1);
  const std::string rest = "send 31 00 00 82 82 82";
  const Samples one = Measure(forms, remote, ours, KEY_F11, "send 31 00 02 82 82 82", rest, rounds);
  const Samples tilt = Measure(forms, remote, ours, KEY_UP, "send 31 00 00 82 A0 82", rest, rounds);
  const Samples held =
      Measure(forms, remote, ours, KEY_LEFTCTRL, "send 30 00 08", "send 30 00 00", rounds);
  forms.link().SetButtonPollSleeps(false);
  forms.link().Timer1->start();
  const Samples heldAwake =
      Measure(forms, remote, ours, KEY_LEFTCTRL, "send 30 00 08", "send 30 00 00", rounds);
  forms.link().SetButtonPollSleeps(true);

  // Linked and idle: nothing arrives, the timers run.
  const long rssLinked = ResidentKilobytes();
  const double idleOff = benchkit::IdleCpuShare(5000);
  forms.link().SetButtonPollSleeps(false);
  forms.link().Timer1->start();
  const double idleOffAwake = benchkit::IdleCpuShare(5000);
  forms.link().SetButtonPollSleeps(true);
  forms.link().Timer0->start();
  forms.form().Timer1()->start();
  const double idleOn = benchkit::IdleCpuShare(5000);
  forms.link().Timer0->stop();
  forms.form().Timer1()->stop();
  forms.link().Button2Click();

  // The floor on the same remote, now that the link has let go of it.
  Samples floorOneOnChange, floorOne, floorTilt, floorHeld;
  {
    FloorReader floor(FindRemoteNode());
    EvdevReader floorKeys(FloorReader::kName);
    floorOneOnChange =
        Measure(forms, remote, floorKeys, KEY_F11, "send 30 00 02", "send 30 00 00", rounds);
    floorOne = Measure(forms, remote, floorKeys, KEY_F11, "send 31 00 02 82 82 82", rest, rounds);
    floorTilt = Measure(forms, remote, floorKeys, KEY_UP, "send 31 00 00 82 A0 82", rest, rounds);
    floorHeld =
        Measure(forms, remote, floorKeys, KEY_LEFTCTRL, "send 30 00 08", "send 30 00 00", rounds);
  }

  std::printf("\nreport to key stroke, in the virtual machine (software emulation)\n");
  Print("One -> F11 (0x30, motion off)", oneOnChange, floorOneOnChange);
  Print("One -> F11 (per report)", one, floorOne);
  Print("tilt forward -> UP (per report)", tilt, floorTilt);
  Print("held A -> CONTROL (poll asleep)", held, floorHeld);
  Print("held A -> CONTROL (poll awake)", heldAwake, floorHeld);
  std::printf("held A over the floor, poll asleep: median +%.2f ms, p99 +%.2f ms\n",
              Percentile(held, 0.5) - Percentile(floorHeld, 0.5),
              Percentile(held, 0.99) - Percentile(floorHeld, 0.99));
  std::printf(
      "held A over the floor, poll awake: median +%.2f ms, p99 +%.2f ms (one poll period "
      "is 10 ms)\n",
      Percentile(heldAwake, 0.5) - Percentile(floorHeld, 0.5),
      Percentile(heldAwake, 0.99) - Percentile(floorHeld, 0.99));
  std::printf("\nlinked and idle (this process, which also holds the test harness):\n");
  std::printf("CPU, motion sensor off: %.2f %% of a core (button poll kept awake: %.2f %%)\n",
              idleOff * 100, idleOffAwake * 100);
  std::printf("CPU, motion sensor on (mode report every 10 ms, LEDs every 200 ms): %.2f %%\n",
              idleOn * 100);
  std::printf("resident memory while linked: %ld kB\n", rssLinked);
  return 0;
}
