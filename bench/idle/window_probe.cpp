// Starts a program and reports when its window is mapped; optionally lets it sit idle and
// reports its CPU time and memory.
//
//   window_probe TITLE IDLE_SECONDS -- PROGRAM [ARGS...]
//
// Watches the root window for MapNotify before the program is started, so no mapping can be
// missed, and takes the time from just before exec to the MapNotify of a top-level window whose
// name contains TITLE, and the CPU time the program had used by then, ended threads too (which a
// loaded machine stretches far less than the wall time). With IDLE_SECONDS > 0 it then waits one
// second for the program to settle and samples /proc/PID/stat and /proc/PID/status across
// IDLE_SECONDS. The program is ended with SIGTERM afterwards. Prints key=value lines.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

std::string WindowName(Display* display, Window window) {
  const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    name.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  if (name.empty()) {
    char* plain = nullptr;
    if (XFetchName(display, window, &plain) && plain) {
      name = plain;
      XFree(plain);
    }
  }
  return name;
}

// utime + stime of the process, in clock ticks.
long long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold spaces; the fields after it start past the last ')'.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  return utime + stime;
}

// Run time of the whole process in nanoseconds, from the scheduler's own account: its CPU clock,
// which also holds the threads that have ended (a start-up helper thread is gone by the time
// the window is mapped, and its time counts). -1 when the process is gone.
long long RunNanos(pid_t pid) {
  clockid_t clock;
  timespec used{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0) return -1;
  return static_cast<long long>(used.tv_sec) * 1000000000LL + used.tv_nsec;
}

std::string StatusField(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) {
      std::string value = line.substr(std::strlen(key));
      value.erase(0, value.find_first_not_of(" \t"));
      return value;
    }
  return "?";
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
    std::fprintf(stderr, "usage: %s TITLE IDLE_SECONDS -- PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  const std::string title = argv[1];
  const double idleSeconds = std::atof(argv[2]);
  // On a busy machine a fresh X server can refuse a connection for a moment; try for 5 s.
  Display* display = XOpenDisplay(nullptr);
  for (int attempt = 0; !display && attempt < 50; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    display = XOpenDisplay(nullptr);
  }
  if (!display) {
    std::fprintf(stderr, "window_probe: cannot open the X display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[4], argv + 4);
    std::perror("exec");
    _exit(127);
  }

  bool mapped = false;
  double startupMs = 0;
  long long startupRunNanos = -1;
  const Clock::time_point deadline = start + std::chrono::seconds(60);
  while (!mapped && Clock::now() < deadline) {
    if (!XPending(display)) {
      pollfd p{ConnectionNumber(display), POLLIN, 0};
      poll(&p, 1, 100);
      if (waitpid(pid, nullptr, WNOHANG) == pid) break;
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify) continue;
    const Clock::time_point at = Clock::now();
    if (WindowName(display, event.xmap.window).find(title) == std::string::npos) continue;
    mapped = true;
    startupMs = std::chrono::duration<double, std::milli>(at - start).count();
    startupRunNanos = RunNanos(pid);
  }
  if (!mapped) {
    std::fprintf(stderr, "window_probe: no window named \"%s\" was mapped\n", title.c_str());
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 1;
  }
  std::printf("startup_ms=%.1f\n", startupMs);
  if (startupRunNanos >= 0) std::printf("startup_cpu_ms=%.1f\n", startupRunNanos / 1e6);

  if (idleSeconds > 0) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long long ticks0 = CpuTicks(pid);
    const long long ns0 = RunNanos(pid);
    const Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
    const long long ticks1 = CpuTicks(pid);
    const long long ns1 = RunNanos(pid);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("idle_seconds=%.2f\n", wall);
    std::printf("cpu_ms_per_s_stat=%.3f\n", (ticks1 - ticks0) / tick * 1000 / wall);
    if (ns0 >= 0 && ns1 >= 0) std::printf("cpu_ms_per_s_sched=%.3f\n", (ns1 - ns0) / 1e6 / wall);
    std::printf("rss=%s\n", StatusField(pid, "VmRSS:").c_str());
    std::printf("rss_peak=%s\n", StatusField(pid, "VmHWM:").c_str());
    std::printf("threads=%s\n", StatusField(pid, "Threads:").c_str());
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  XCloseDisplay(display);
  return 0;
}
