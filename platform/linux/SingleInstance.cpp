#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/SystemError.h"
#include "platform/linux/UserSocket.h"

namespace {
constexpr size_t kLongestRequest = 63;
constexpr char kTaken[] = "ok\n";
constexpr char kUnknown[] = "unknown\n";
constexpr int kLockRetryMs = 100;
// After an accept that failed for want of descriptors or memory: waiting is the only mend, and a
// level-triggered notifier would call again at once for as long as the connection waits.
constexpr int kAcceptPauseMs = 1000;

std::string Word(CopyRequest request) {
  for (const CopyRequestWord& entry : kCopyRequestWords)
    if (entry.request == request) return std::string(entry.word);
  return {};
}

// One later copy's connection: read until its request is whole, it hangs up, or it has been
// silent too long.
struct Client {
  UniqueFd fd;
  std::unique_ptr<QSocketNotifier> readable;
  std::unique_ptr<QTimer> deadline;
  std::string received;
};

std::string Encoded(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// A folder that lstat shows to be a folder of this user's, open to nobody else.
bool IsPrivateFolderOfThisUser(const std::string& folder) {
  struct stat info = {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::getuid() && (info.st_mode & 07777) == 0700;
}

void MakePrivateFolder(const std::string& folder) {
  std::string partial;
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    partial = folder.substr(0, slash);
    ::mkdir(partial.c_str(), 0700);  // an existing folder is left as it is
    if (slash == std::string::npos) break;
  }
}
}  // namespace

struct SingleInstance::Server {
  UniqueFd listener;
  std::unique_ptr<QSocketNotifier> incoming;
  std::map<int, Client> clients;
};

QString UserRuntimeFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty()) return runtime;
  // A folder under the shared temporary folder may have been made first by another user, who
  // could then read the socket's requests or hold the lock; it is used only when it is ours.
  const std::string fallback =
      Encoded(QDir::temp().filePath(QStringLiteral("wiitarvo-%1").arg(::getuid())));
  ::mkdir(fallback.c_str(), 0700);
  if (IsPrivateFolderOfThisUser(fallback)) return QFile::decodeName(fallback.c_str());
  // A fixed second place, so that a later copy that finds the same folder in the way finds the
  // first copy here.
  const QString home = qEnvironmentVariable("HOME", QDir::homePath());
  const std::string second = Encoded(home + QStringLiteral("/.cache/WiiTarvo_QZ"));
  MakePrivateFolder(second);
  return QFile::decodeName(second.c_str());
}

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : SingleInstance(folder, Timing{}, parent) {}

SingleInstance::SingleInstance(const QString& folder, Timing timing, QObject* parent)
    : QObject(parent),
      lockPath_(QDir(folder).filePath(QStringLiteral("WiiTarvo_QZ.lock"))),
      socketPath_(QDir(folder).filePath(QStringLiteral("WiiTarvo_QZ.socket"))),
      timing_(timing) {}

SingleInstance::~SingleInstance() {
  StopListening();
  if (lockFd_ >= 0) ::close(lockFd_);
}

// flock: the kernel lets the lock go with the process that held it, so a lock that cannot be
// had is held by a copy that runs, never a crashed one's. Any other failure sets error_.
bool SingleInstance::TryLock() {
  const std::string path = Encoded(lockPath_);
  if (lockFd_ < 0) {
    lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
      error_ = ErrnoError("open", path, errno);
      return false;
    }
  }
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
    error_.reset();
    return true;
  }
  const int reason = errno;
  if (reason != EWOULDBLOCK) {
    error_ = ErrnoError("flock", path, reason);
    ::close(lockFd_);
    lockFd_ = -1;
  }
  return false;
}

SingleInstance::Outcome SingleInstance::Claim(CopyRequest request) {
  if (TryLock()) {
    Listen();
    return Outcome::Only;
  }
  if (lockFd_ < 0) return Outcome::Unlocked;

  const OrError<std::string> answer =
      RequestFromUser(Encoded(socketPath_), Word(request) + "\n", timing_.answerWaitMs);
  if (!answer.error) {
    if (answer.value != kTaken)
      std::fprintf(stderr, "WiiTarvo_QZ: the running copy answered %s", answer.value.c_str());
    return Outcome::Handed;
  }
  // No answer: the running copy may be ending (saving, or past its event loop).
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timing_.lockWaitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kLockRetryMs));
    if (TryLock()) {
      Listen();
      return Outcome::Only;
    }
    if (lockFd_ < 0) return Outcome::Unlocked;
  }
  error_ = answer.error;
  return Outcome::NoAnswer;
}

void SingleInstance::Listen() {
  try {
    server_ = std::make_unique<Server>();
    server_->listener = ListenForUser(Encoded(socketPath_));
  } catch (const SystemFailure& failure) {
    server_.reset();
    listenError_ = failure.error();
    std::fprintf(stderr, "WiiTarvo_QZ: %s\n", failure.what());
    return;
  }
  server_->incoming =
      std::make_unique<QSocketNotifier>(server_->listener.Get(), QSocketNotifier::Read);
  connect(server_->incoming.get(), &QSocketNotifier::activated, this,
          &SingleInstance::AcceptCopies);
}

// Never called from inside a notifier's or timer's own signal: they go at once.
void SingleInstance::StopListening() {
  if (!server_) return;
  ::unlink(Encoded(socketPath_).c_str());
  server_.reset();
}

void SingleInstance::AcceptCopies() {
  while (true) {
    Accepted accepted = AcceptFromUser(server_->listener.Get());
    if (accepted.error) {
      accepted.error->object = Encoded(socketPath_);
      std::fprintf(stderr, "WiiTarvo_QZ: %s\n", accepted.error->Describe().c_str());
      server_->incoming->setEnabled(false);
      QTimer::singleShot(kAcceptPauseMs, this, [this] {
        if (server_) server_->incoming->setEnabled(true);
      });
      return;
    }
    if (accepted.peer.Get() < 0) return;
    const int fd = accepted.peer.Get();
    Client& client = server_->clients[fd];
    client.fd = std::move(accepted.peer);
    client.readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(client.readable.get(), &QSocketNotifier::activated, this,
            [this, fd] { ReadRequest(fd); });
    client.deadline = std::make_unique<QTimer>();
    client.deadline->setSingleShot(true);
    connect(client.deadline.get(), &QTimer::timeout, this, [this, fd] { DropClient(fd); });
    client.deadline->start(timing_.silentClientMs);
  }
}

// Closed from inside its own notifier's or timer's signal: they go once the signal returns.
void SingleInstance::DropClient(int fd) {
  if (!server_) return;
  const auto found = server_->clients.find(fd);
  if (found == server_->clients.end()) return;
  Client& client = found->second;
  client.readable->setEnabled(false);
  client.readable.release()->deleteLater();
  client.deadline->stop();
  client.deadline.release()->deleteLater();
  server_->clients.erase(found);
}

void SingleInstance::ReadRequest(int fd) {
  Client& client = server_->clients.at(fd);
  char buffer[kLongestRequest + 1];
  const ssize_t size = ::read(fd, buffer, sizeof(buffer));
  if (size < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (size > 0) client.received.append(buffer, static_cast<size_t>(size));
  const size_t lineEnd = client.received.find('\n');
  if (lineEnd == std::string::npos) {
    if (size <= 0 || client.received.size() > kLongestRequest) DropClient(fd);
    return;
  }
  const std::string word = client.received.substr(0, lineEnd);
  std::optional<CopyRequest> request;
  for (const CopyRequestWord& entry : kCopyRequestWords)
    if (entry.word == word) request = entry.request;
  const std::string answer = request ? kTaken : kUnknown;
  [[maybe_unused]] const ssize_t sent =
      ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  DropClient(fd);
  if (request) emit Requested(*request);
}
