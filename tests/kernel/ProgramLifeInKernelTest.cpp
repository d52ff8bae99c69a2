// The installed program's life as a whole, against the real kernel: its window on an X server
// with a tray host, a virtual remote, and the keys read back from its uinput keyboard. A remote it
// may not read brings a message and leaves the window shown; a second copy types nothing and brings
// the first one's window back; each ending signal saves the settings and lifts every key; --tray
// links with nobody touching the window, whether the remote is there at the start or comes later.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "BedDevices.h"
#include "KernelHarness.h"
#include "XProbe.h"
#include "XServer.h"
#include "XWindows.h"

namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kTitle = "Wii-Tarvo: Orbhold(GoogleEarth)";
const std::string kKeyboardName = "WiiTarvo_QZ virtual keyboard";
constexpr uid_t kNobody = 65534;

std::string ProgramPath() {
  return EnvOr("WIITARVO_INSTALLED", "") + "/bin/WiiTarvo_QZ";
}
// Run as root, the installed program keeps its settings in the configuration folder.
std::string SettingsPath() {
  return EnvOr("XDG_CONFIG_HOME", "") + "/WiiTarvo_QZ/WiiTarvo_QZ.ini";
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) return "<missing>";
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream file(path, std::ios::trunc);
  file << text;
}

void Pause(int ms) {
  WaitFor([] { return false; }, ms);
}

// The program's keyboard read on a thread of its own, so no event is lost however long the test
// waits elsewhere.
class KeyRecorder {
 public:
  explicit KeyRecorder(int timeoutMs = 20000) {
    const auto found = [&] {
      for (int i = 0; i < 64 && fd_ < 0; ++i) {
        const std::string name =
            ReadFile("/sys/class/input/event" + std::to_string(i) + "/device/name");
        if (name != kKeyboardName + "\n") continue;
        node_ = "/dev/input/event" + std::to_string(i);
        fd_ = ::open(node_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      }
      return fd_ >= 0;
    };
    if (!WaitFor(found, timeoutMs)) throw std::runtime_error("no " + kKeyboardName + " appeared");
    int clock = CLOCK_MONOTONIC;
    ::ioctl(fd_, EVIOCSCLOCKID, &clock);
    for (int code : DownNow()) state_[code] = 1;
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    thread_ = std::thread([this] { Run(); });
  }
  ~KeyRecorder() {
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::close(fd_);
  }

  // The keys the kernel holds down on the keyboard now, asked through a descriptor of its own
  // (asking drops the key events queued for the asker).
  std::vector<int> DownNow() {
    std::vector<int> down;
    const int fd = ::open(node_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    unsigned char bits[KEY_MAX / 8 + 1] = {};
    const bool asked = fd >= 0 && ::ioctl(fd, EVIOCGKEY(sizeof bits), bits) >= 0;
    if (fd >= 0) ::close(fd);
    if (!asked) throw std::runtime_error("cannot ask " + node_ + " for its keys");
    for (int code = 0; code <= KEY_MAX; ++code)
      if (bits[code / 8] & (1 << (code % 8))) down.push_back(code);
    return down;
  }

  std::vector<KeyEvent> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<int> Down() {
    std::lock_guard lock(mutex_);
    std::vector<int> down;
    for (const auto& [code, value] : state_)
      if (value != 0) down.push_back(code);
    return down;
  }
  bool ADown() {
    const std::vector<int> down = Down();
    return std::count(down.begin(), down.end(), KEY_LEFTCTRL) &&
           std::count(down.begin(), down.end(), KEY_UP);
  }
  bool Gone() {
    std::lock_guard lock(mutex_);
    return gone_;
  }
  bool Overflowed() {
    std::lock_guard lock(mutex_);
    return overflowed_;
  }

 private:
  void Run() {
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      input_event events[64];
      const ssize_t got = ::read(fd_, events, sizeof events);
      std::lock_guard lock(mutex_);
      if (got < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        gone_ = true;  // ENODEV: the program's keyboard went
        return;
      }
      for (size_t i = 0; i < static_cast<size_t>(got) / sizeof(input_event); ++i) {
        const input_event& e = events[i];
        if (e.type == EV_SYN && e.code == SYN_DROPPED) overflowed_ = true;
        if (e.type != EV_KEY) continue;
        events_.push_back(
            {e.code, e.value, int64_t(e.input_event_sec) * 1000000 + e.input_event_usec});
        state_[e.code] = e.value;
      }
    }
  }

  std::string node_;
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  std::vector<KeyEvent> events_;
  std::map<int, int> state_;
  bool gone_ = false;
  bool overflowed_ = false;
  std::thread thread_;
};

struct Key {
  int code;
  int value;
  bool operator==(const Key&) const = default;
};
void PrintTo(const Key& k, std::ostream* os) {
  *os << k.code << "=" << k.value;
}
// Presses and releases of one key, without the auto-repeats of a held one.
std::vector<Key> EdgesOf(const std::vector<KeyEvent>& events, int code, int64_t sinceUs = 0) {
  std::vector<Key> edges;
  for (const KeyEvent& e : events)
    if (e.code == code && e.value != 2 && e.microseconds >= sinceUs)
      edges.push_back({e.code, e.value});
  return edges;
}
int64_t FirstPress(const std::vector<KeyEvent>& events, int code) {
  for (const KeyEvent& e : events)
    if (e.code == code && e.value == 1) return e.microseconds;
  return -1;
}

// Opens `node` for reading as `uid` with no groups, in a child process: 0, or why not (errno).
int OpenErrorAs(uid_t uid, const std::string& node) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(255);
    const int fd = ::open(node.c_str(), O_RDONLY);
    ::_exit(fd >= 0 ? 0 : errno);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ProgramLife : public ::testing::Test {
 protected:
  void SetUp() override {
    IgnoreXErrors();
    ASSERT_NE(desktop.TrayOwner(20000), 0u) << "trayer did not take the notification area";
  }

  // The program writes its reports to the remote once it is linked (LEDs, and the modes with
  // the motion sensor on).
  static bool Linked(BedDevice& remote, int timeoutMs = 20000) {
    return WaitFor([&] { return !ProgramReports(remote.Outputs()).empty(); }, timeoutMs);
  }

  PrivateXServer server;
  ChildProcess trayHost{
      {"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"},
      server.name()};
  XDesktop desktop{server.name()};
};

// Started by a user who may not read the remote's node (no udev rules yet): the start shows a
// message and the window stays where it is, with no tray icon and nothing written to the remote.
// The message's words cannot be read from outside the program; UnreadableRemoteInKernelTest
// checks them with the same kernel and the same node.
TEST_F(ProgramLife, ARemoteItMayNotReadBringsAMessageAndTheWindowStays) {
  BedDevice remote("virtual_remote", {"--bus", "usb"});
  ASSERT_TRUE(WaitFor([&] { return !remote.Node().empty(); }, 10000));
  const std::string node = remote.Node();
  ASSERT_EQ(OpenErrorAs(kNobody, node), EACCES) << node << " must be root's only here";

  const std::string home = EnvOr("SCRATCH", "/tmp") + "/nobody-home";
  const std::string runtime = home + "/run";
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  ASSERT_EQ(::chown(home.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(runtime.c_str(), kNobody, kNobody), 0);
  XProbe x(server.name());
  x.AllowOtherUsers();
  ChildProcess program(
      {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env", "HOME=" + home,
       "XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + home + "/.config", ProgramPath()},
      server.name());
  const unsigned long window = desktop.FindWindow(kTitle, 20000);
  ASSERT_NE(window, 0u) << "the program showed no window";
  Pause(1500);  // the list settles
  EXPECT_THAT(x.ShownWindowsTitled(kTitle), ElementsAre(window)) << "nothing shown before start";
  desktop.TapKey(window, "space");

  unsigned long box = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (unsigned long w : x.ShownWindowsTitled(kTitle))
          if (w != window) box = w;
        return box != 0;
      },
      10000))
      << "no message was shown";
  EXPECT_TRUE(desktop.IsShown(window));
  EXPECT_THAT(desktop.TrayIcons(), IsEmpty());

  desktop.TapKey(box, "Return");  // the message's OK
  EXPECT_TRUE(WaitFor([&] { return !desktop.IsShown(box); }, 5000));
  Pause(500);
  EXPECT_TRUE(desktop.IsShown(window)) << "the window stays";
  EXPECT_THAT(desktop.TrayIcons(), IsEmpty());
  EXPECT_TRUE(program.Running());
  EXPECT_THAT(ProgramReports(remote.Outputs()), IsEmpty()) << "nothing was written to the remote";
  desktop.Close(window);
  EXPECT_TRUE(WaitFor([&] { return !program.Running(); }, 10000));
  EXPECT_EQ(program.Wait(), 0);
}

// A copy linked in the tray with A held, and a second copy started (from the menu, or at login
// with --tray): the second makes no keyboard of its own and ends with 0, so no key is typed
// twice. From the menu, the first shows its window, which stops the link and lifts the keys; over
// it all CONTROL and UP went down once and up once, and nothing is written to the remote
// afterwards. At login, the first is left linked as it was.
TEST_F(ProgramLife, ASecondCopyTypesNothingAndBringsTheFirstOnesWindowBack) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--tray"}}) {
    SCOPED_TRACE(options.empty() ? "second copy with no option" : "second copy with --tray");
    WriteFile(SettingsPath(), "[SET1]\nC1_00=1\nC1_01=0\n");  // the motion sensor on
    BedDevice remote("virtual_remote", {"--bus", "usb"});
    ASSERT_TRUE(WaitFor([&] { return !remote.Node().empty(); }, 10000));
    ChildProcess first({ProgramPath(), "--tray"}, server.name());
    ASSERT_TRUE(Linked(remote));
    KeyRecorder keys;
    remote.Command("buttons 00 08");
    ASSERT_TRUE(WaitFor([&] { return keys.ADown(); }, 5000));

    std::vector<std::string> argv{ProgramPath()};
    argv.insert(argv.end(), options.begin(), options.end());
    ChildProcess second(argv, server.name());
    int keyboards = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
          keyboards = std::max(keyboards, InputDevicesNamed(kKeyboardName));
          return !second.Running();
        },
        20000))
        << "the second copy did not end";
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_EQ(keyboards, 1) << "only the first copy has a keyboard";

    if (!options.empty()) {
      // A start at login finds this copy linked and leaves it so: no window, and the link types on.
      EXPECT_EQ(desktop.FindWindow(kTitle, 2000), 0u) << "the running copy showed its window";
      EXPECT_TRUE(first.Running());
      remote.Command("buttons 00 00");
      EXPECT_TRUE(WaitFor([&] { return keys.Down().empty(); }, 5000)) << "the link let go of A";
      EXPECT_THAT(EdgesOf(keys.Events(), KEY_UP), ElementsAre(Key{KEY_UP, 1}, Key{KEY_UP, 0}));
      first.Signal(SIGTERM);
      EXPECT_TRUE(WaitFor([&] { return !first.Running(); }, 10000));
      EXPECT_EQ(first.Wait(), 0);
      continue;
    }

    const unsigned long window = desktop.FindWindow(kTitle, 10000);
    EXPECT_NE(window, 0u) << "the first copy shows its window";
    EXPECT_TRUE(WaitFor([&] { return keys.Down().empty(); }, 5000)) << "its link lifted the keys";
    const std::vector<KeyEvent> events = keys.Events();
    EXPECT_THAT(EdgesOf(events, KEY_LEFTCTRL),
                ElementsAre(Key{KEY_LEFTCTRL, 1}, Key{KEY_LEFTCTRL, 0}));
    EXPECT_THAT(EdgesOf(events, KEY_UP), ElementsAre(Key{KEY_UP, 1}, Key{KEY_UP, 0}));
    EXPECT_FALSE(keys.Overflowed());
    EXPECT_TRUE(first.Running());
    Pause(600);
    const size_t written = remote.Outputs().size();
    Pause(500);
    EXPECT_EQ(remote.Outputs().size(), written) << "nothing is written once the link stopped";

    desktop.Close(window);
    EXPECT_TRUE(WaitFor([&] { return !first.Running(); }, 10000));
    EXPECT_EQ(first.Wait(), 0);
  }
}

// A logout, kill or closed terminal while linked with A held: each of SIGTERM, SIGINT and SIGHUP
// ends the program with 0, after writing the settings (the file is changed behind its back after
// the start, so only a write at the end brings its values back) and lifting CONTROL and UP. The
// kernel lifts the keys of a keyboard that goes, so the program's keyboard is kept past its end
// (KeepUinputDevice, and a copy of its descriptor) and what it left down is asked afterwards;
// a program killed outright shows that a key left down is seen.
TEST_F(ProgramLife, EachEndingSignalSavesLiftsTheKeysAndExitsWithZero) {
  const std::string programFile = std::filesystem::canonical(ProgramPath()).string();
  // SIGKILL last, as the bed's own check: a program that cannot lift anything leaves both keys
  // down, and the kept keyboard shows them.
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(signalNumber));
    WriteFile(SettingsPath(), "; before the start\n[SET1]\nC1_00=1\nC1_01=0\n");
    BedDevice remote("virtual_remote", {"--bus", "usb"});
    ASSERT_TRUE(WaitFor([&] { return !remote.Node().empty(); }, 10000));
    ChildProcess program(
        {"env", std::string("LD_PRELOAD=") + WIITARVO_KEEP_UINPUT_DEVICE, ProgramPath(), "--tray"},
        server.name());
    ASSERT_TRUE(Linked(remote));
    KeyRecorder keys;
    remote.Command("buttons 00 08");
    ASSERT_TRUE(WaitFor([&] { return keys.ADown(); }, 5000));
    const std::vector<int> pids = ProcessesOf(programFile);
    ASSERT_EQ(pids.size(), 1u);
    const int kept = CopyDescriptorOf(pids.front(), "/dev/uinput");
    ASSERT_GE(kept, 0) << "a copy of the program's /dev/uinput descriptor";

    const std::string atStart = ReadFile(SettingsPath());
    ASSERT_EQ(atStart.rfind("; before the start\n[SET1]\nC1_00=1\n", 0), 0u) << atStart;
    WriteFile(SettingsPath(), "; after the start\n[SET1]\nC1_00=0\n");
    const int64_t sent = MonotonicMicroseconds();
    program.Signal(signalNumber);
    ASSERT_TRUE(WaitFor([&] { return !program.Running(); }, 15000)) << "the program did not end";
    if (signalNumber == SIGKILL) {
      EXPECT_EQ(program.Wait(), -1);
      const std::vector<int> left = keys.DownNow();
      EXPECT_EQ(std::count(left.begin(), left.end(), KEY_LEFTCTRL), 1);
      EXPECT_EQ(std::count(left.begin(), left.end(), KEY_UP), 1);
      ::close(kept);
      continue;
    }
    EXPECT_EQ(program.Wait(), 0);

    EXPECT_THAT(keys.DownNow(), IsEmpty()) << "a key was left down on the program's keyboard";
    const std::vector<KeyEvent> events = keys.Events();
    EXPECT_THAT(EdgesOf(events, KEY_LEFTCTRL, sent), ElementsAre(Key{KEY_LEFTCTRL, 0}));
    EXPECT_THAT(EdgesOf(events, KEY_UP, sent), ElementsAre(Key{KEY_UP, 0}));
    EXPECT_FALSE(keys.Overflowed());
    EXPECT_EQ(ReadFile(SettingsPath()),
              "; after the start\n" + atStart.substr(atStart.find('\n') + 1));
    ::close(kept);
    EXPECT_TRUE(WaitFor([&] { return keys.Gone(); }, 5000)) << "the keyboard goes with the copy";
  }
}

// Started with --tray (as at login): straight into the tray, and a held A types with nobody
// touching the window, whether the remote is there at the start or comes later. With the motion
// sensor on the program's mode reports bring the held A; with it off the remote reports A when
// it is pressed after the link. The times from a later remote's arrival to the link and to the
// first key are printed as figures.
TEST_F(ProgramLife, StartedInTheTrayAHeldATypesWithoutTheWindow) {
  struct Row {
    const char* name;
    bool remoteFirst;
    bool motion;
  };
  const Row rows[] = {
      {"remote_there_motion_on", true, true},
      {"remote_later_motion_on", false, true},
      {"remote_later_motion_off", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFile(SettingsPath(),
              std::string("[SET1]\nC1_00=") + (row.motion ? "1" : "0") + "\nC1_01=0\n");
    bool windowShown = false;
    const auto noteWindow = [&] { windowShown |= desktop.FindWindow(kTitle, 0) != 0; };
    std::unique_ptr<BedDevice> remote;
    const auto makeRemote = [&] {
      remote =
          std::make_unique<BedDevice>("virtual_remote", std::vector<std::string>{"--bus", "usb"});
      if (row.motion) remote->Command("buttons 00 08");  // held from the first moment
    };
    if (row.remoteFirst) {
      makeRemote();
      ASSERT_TRUE(WaitFor([&] { return !remote->Node().empty(); }, 10000));
    }
    ChildProcess program({ProgramPath(), "--tray"}, server.name());
    ASSERT_TRUE(WaitFor(
        [&] {
          noteWindow();
          return desktop.TrayIcons().size() == 1;
        },
        20000))
        << "no tray icon";
    KeyRecorder keys;  // the program opens its keyboard as it starts waiting
    if (!row.remoteFirst) {
      Pause(1500);
      EXPECT_THAT(keys.Down(), IsEmpty());
      makeRemote();
    }
    if (!row.motion) {
      ASSERT_TRUE(Linked(*remote, 10000));
      remote->Command("buttons 00 08");
    }
    ASSERT_TRUE(WaitFor(
        [&] {
          noteWindow();
          return keys.ADown();
        },
        10000))
        << "A did not type";
    if (!row.remoteFirst) {
      // From the remote's arrival to the program's first report to it, and to the first key when
      // A was held from the start.
      const int64_t created = remote->LastEvent("create");
      std::printf(
          "figure tray_link_ms %s %lld\n", row.name,
          static_cast<long long>(ProgramReports(remote->Outputs()).front().milliseconds - created));
      if (row.motion)
        std::printf("figure tray_key_ms %s %lld\n", row.name,
                    static_cast<long long>(FirstPress(keys.Events(), KEY_UP) / 1000 - created));
    }
    noteWindow();
    EXPECT_FALSE(windowShown) << "the window was shown";
    EXPECT_EQ(desktop.TrayIcons().size(), 1u);
    remote->Command("buttons 00 00");
    EXPECT_TRUE(WaitFor([&] { return keys.Down().empty(); }, 5000));
    program.Signal(SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return !program.Running(); }, 10000));
    EXPECT_EQ(program.Wait(), 0);
  }
}
}  // namespace
