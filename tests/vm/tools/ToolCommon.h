#pragma once
// What the test machine's small tools share: a millisecond clock, errors that name the call, the
// path and the reason, the ready file, and a wait for input with a deadline.
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Set by each tool's main(): its name in messages, and its exit code on a failed call.
inline const char* g_toolName = "tool";
inline int g_failExitCode = 3;

inline long long nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

[[noreturn]] inline void fail(const char* call, const std::string& path, int err) {
  std::fprintf(stderr, "%s: %s %s: %s\n", g_toolName, call, path.c_str(), std::strerror(err));
  std::exit(g_failExitCode);
}

// Creates `path` (if one is given) to tell a waiting script that the tool is ready.
inline void touch(const std::string& path) {
  if (path.empty()) return;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fail("open", path, errno);
  close(fd);
}

// Waits until `fd` has input: true when it has, false once `deadline` (nowMs) has passed.
inline bool waitReadable(int fd, long long deadline, const std::string& path) {
  for (;;) {
    long long left = deadline - nowMs();
    if (left <= 0) return false;
    pollfd pfd{fd, POLLIN, 0};
    int rc = poll(&pfd, 1, static_cast<int>(left));
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) fail("poll", path, errno);
  }
}
