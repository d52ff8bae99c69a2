// The installed program as a user meets it, against the real kernel: its window on an X server
// with a tray host, a virtual remote, and the keys read back from its uinput keyboard.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "KernelHarness.h"
#include "XServer.h"
#include "XWindows.h"

namespace {
using ::testing::Contains;

const std::string kTitle = "Wii-Tarvo: Orbhold(GoogleEarth)";
// LED patterns of direction 0 (lights closing in) as LED bytes, frame by frame.
const std::vector<std::string> kClosingIn = {"1100", "1190", "1160", "1160"};

std::string ProgramPath() {
  return EnvOr("WIITARVO_INSTALLED", "") + "/bin/WiiTarvo_QZ";
}
// Run as root, the installed program keeps its settings in the configuration folder.
std::string SettingsPath() {
  return EnvOr("XDG_CONFIG_HOME", "") + "/WiiTarvo_QZ/WiiTarvo_QZ.ini";
}

std::string ReadFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<missing>";
}

void WriteFile(const std::string& path, const std::string& text) {
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text.data(), static_cast<qint64>(text.size()));
}

std::vector<std::string> LedReports(const std::vector<VirtualRemote::Output>& outputs,
                                    std::vector<int64_t>* times = nullptr) {
  std::vector<std::string> leds;
  for (const auto& out : outputs)
    if (out.hex.rfind("11", 0) == 0) {
      leds.push_back(out.hex.substr(0, 4));
      if (times) times->push_back(out.milliseconds);
    }
  return leds;
}

TEST(InstalledProgram, StartsFromItsWindowTypesLightsRestoresAndSavesOnClose) {
  WriteFile(SettingsPath(), "; kept as it is\n[SET1]\nC1_00=1\nC1_01=0\n");
  PrivateXServer server;
  ChildProcess trayHost(
      {"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"},
      server.name());
  XDesktop desktop(server.name());
  ASSERT_NE(desktop.TrayOwner(20000), 0u) << "trayer did not take the notification area";
  VirtualRemote remote;
  ChildProcess program({ProgramPath()}, server.name());
  const unsigned long window = desktop.FindWindow(kTitle, 20000);
  ASSERT_NE(window, 0u) << "the program showed no window";
  // Let the device list settle: the remote's arrival is announced a little after start-up.
  WaitFor([] { return false; }, 1500);

  // The start button has the focus, so a key press on the window starts.
  desktop.TapKey(window, "space");
  ASSERT_TRUE(WaitFor([&] { return !desktop.IsShown(window); }, 10000))
      << "the window did not go to the tray";
  ASSERT_TRUE(WaitFor([&] { return desktop.TrayIcons().size() == 1; }, 10000)) << "no tray icon";

  EvdevReader keyboard("WiiTarvo_QZ virtual keyboard");
  for (int i = 0; i < 20 && keyboard.Take().empty(); ++i) {
    remote.Command("send 30 00 08");  // A, until the reader is surely reading
    WaitFor([] { return false; }, 100);
  }
  std::vector<int> codes;
  WaitFor(
      [&] {
        for (const KeyEvent& e : keyboard.Take()) codes.push_back(e.code);
        return std::count(codes.begin(), codes.end(), KEY_UP) >= 2;
      },
      5000);
  EXPECT_THAT(codes, Contains(KEY_LEFTCTRL));
  EXPECT_THAT(codes, Contains(KEY_UP));

  // While A is held, LastDirection is 0: the LEDs play "closing in", one frame per 200 ms.
  const size_t ledsBefore = LedReports(remote.TimedOutputs()).size();
  WaitFor([&] { return LedReports(remote.TimedOutputs()).size() >= ledsBefore + 8; }, 5000);
  remote.Command("send 30 00 00");
  std::vector<int64_t> times;
  const std::vector<std::string> leds = LedReports(remote.TimedOutputs(), &times);
  ASSERT_GE(leds.size(), 5u);
  const auto start = std::find(kClosingIn.begin(), kClosingIn.end(), leds[0]);
  ASSERT_NE(start, kClosingIn.end()) << leds[0];
  size_t frame = static_cast<size_t>(start - kClosingIn.begin());
  for (size_t i = 0; i < leds.size(); ++i, ++frame)
    EXPECT_EQ(leds[i], kClosingIn[frame % 4]) << "LED report " << i;
  std::vector<int64_t> gaps;
  for (size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
  std::sort(gaps.begin(), gaps.end());
  std::printf("LED reports: %zu, median gap %lld ms\n", leds.size(),
              static_cast<long long>(gaps[gaps.size() / 2]));
  EXPECT_NEAR(static_cast<double>(gaps[gaps.size() / 2]), 200.0, 60.0);

  // Restore by double-clicking the icon: the buttons-only mode goes out and the link stops.
  const size_t before = remote.Outputs().size();
  desktop.DoubleClick(desktop.TrayIcons().front());
  ASSERT_TRUE(WaitFor([&] { return desktop.IsShown(window); }, 10000)) << "no restore";
  WaitFor([] { return false; }, 600);
  const std::vector<std::string> after = remote.Outputs();
  ASSERT_GT(after.size(), before);
  EXPECT_EQ(after.back().substr(0, 6), "120030") << "the last report is the buttons-only mode";
  WaitFor([] { return false; }, 500);
  EXPECT_EQ(remote.Outputs().size(), after.size()) << "nothing is written once the link stops";

  desktop.Close(window);
  EXPECT_TRUE(WaitFor([&] { return !program.Running(); }, 10000)) << "the program did not end";
  EXPECT_EQ(
      ReadFile(SettingsPath()),
      "; kept as it is\n[SET1]\nC1_00=1\nC1_01=0\nC2_01=/opt/google/earth/pro/google-earth-pro\n"
      "C3_00=1\n");
  const std::string besideProgram = EnvOr("WIITARVO_INSTALLED", "") + "/bin/WiiTarvo_QZ.ini";
  EXPECT_FALSE(QFile::exists(QString::fromStdString(besideProgram))) << "root wrote beside it";
}

// Debian's GNOME has no notification area: a window manager with a task bar and no tray host.
// The start links, the window waits minimised saying so, the keys arrive, and the task bar's
// entry brings the window back, which stops the link as the tray's restore does.
TEST(InstalledProgram, WithoutANotificationAreaWaitsMinimisedTypesAndComesBackStopped) {
  WriteFile(SettingsPath(), "[SET1]\nC1_00=0\nC1_01=0\n");
  // The title in English, whatever this machine's language.
  ::setenv("LANG", "C.UTF-8", 1);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::unsetenv("LANGUAGE");
  PrivateXServer server;
  ChildProcess windowManager({"openbox", "--sm-disable"}, server.name());
  XDesktop desktop(server.name());
  ASSERT_TRUE(WaitFor([&] { return desktop.WindowManagerRunning(); }, 20000)) << "no openbox";
  VirtualRemote remote;
  ChildProcess program({ProgramPath()}, server.name());
  const unsigned long window = desktop.FindWindow(kTitle, 20000);
  ASSERT_NE(window, 0u) << "the program showed no window";
  ASSERT_TRUE(WaitFor([&] { return desktop.WmState(window) == 1; }, 10000));
  WaitFor([] { return false; }, 1500);
  const std::vector<unsigned long> managed = desktop.ManagedWindows();

  desktop.TapKey(window, "space");

  ASSERT_TRUE(WaitFor([&] { return desktop.WmState(window) == 3; }, 10000))
      << "the window was not minimised: WM_STATE " << desktop.WmState(window);
  EXPECT_TRUE(WaitFor([&] { return desktop.Title(window) == kTitle + " - connected"; }, 5000))
      << desktop.Title(window);
  EXPECT_EQ(desktop.ManagedWindows(), managed) << "a window came or went (an error box?)";
  EXPECT_EQ(desktop.TrayOwner(0), 0u);

  EvdevReader keyboard("WiiTarvo_QZ virtual keyboard");
  const std::vector<Key> keys = HoldAUntilTypedAndLetGo(remote, keyboard);
  EXPECT_THAT(keys, Contains(Key{KEY_LEFTCTRL, 1}));
  EXPECT_THAT(keys, Contains(Key{KEY_UP, 1}));
  EXPECT_THAT(keys, Contains(Key{KEY_UP, 0}));
  EXPECT_TRUE(keyboard.KeysDown().empty());
  EXPECT_EQ(desktop.WmState(window), 3) << "typing brought the window back";

  // The task bar's entry: the window manager maps the window again, and the link stops.
  desktop.Activate(window);
  ASSERT_TRUE(
      WaitFor([&] { return desktop.WmState(window) == 1 && desktop.IsShown(window); }, 10000))
      << "WM_STATE " << desktop.WmState(window);
  EXPECT_TRUE(WaitFor([&] { return desktop.Title(window) == kTitle; }, 5000))
      << desktop.Title(window);
  WaitFor([] { return false; }, 600);
  const size_t written = remote.Outputs().size();
  remote.Command("send 30 00 08");
  WaitFor([] { return false; }, 500);
  remote.Command("send 30 00 00");
  EXPECT_TRUE(Keys(keyboard.Take()).empty()) << "keys after the window came back";
  EXPECT_EQ(remote.Outputs().size(), written) << "the link still writes to the remote";

  desktop.Close(window);
  EXPECT_TRUE(WaitFor([&] { return !program.Running(); }, 10000)) << "the program did not end";
}
}  // namespace
