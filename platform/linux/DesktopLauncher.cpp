#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>
#include <cerrno>
#include <filesystem>

#include "platform/Launcher.h"

extern char** environ;

namespace {
bool LooksLikeAddress(const std::string& text) {
  return text.find("://") != std::string::npos;
}

bool IsExecutableFile(const std::string& path) {
  struct stat status = {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The path goes to the program by its bytes, which a QString cannot always carry (a name in
// another 8-bit encoding than UTF-8): no shell, no arguments. A child starts it and ends at once,
// so the program belongs to init and nobody waits for it, as with QProcess::startDetached.
void StartDetached(const std::string& program) {
  char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
  const pid_t child = ::fork();
  if (child < 0) return;
  if (child == 0) {
    // Only calls that are safe between fork and exec in a process with threads.
    ::setsid();
    if (::fork() == 0) {
      sigset_t none;
      ::sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execve(program.c_str(), arguments, environ);
    }
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// A file address whose path is the path's bytes, percent-encoded, whatever their encoding.
QUrl FileAddress(const std::string& path) {
  return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
}

class DesktopLauncher final : public ProgramLauncher {
 public:
  void Launch(const std::string& path) override {
    if (path.empty()) return;
    if (LooksLikeAddress(path)) {
      QDesktopServices::openUrl(QUrl(QString::fromStdString(path)));
      return;
    }
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(path, error).string();
    if (error) return;
    if (IsExecutableFile(absolute)) {
      StartDetached(absolute);
      return;
    }
    QDesktopServices::openUrl(FileAddress(absolute));
  }

  void OpenAddress(const std::string& address) override {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
  }
};
}  // namespace

std::unique_ptr<ProgramLauncher> CreateDesktopLauncher() {
  return std::make_unique<DesktopLauncher>();
}

const char* DefaultLauncherPath() {
  return "/opt/google/earth/pro/google-earth-pro";
}
