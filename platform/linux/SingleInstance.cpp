#include "platform/SingleInstance.h"

#include <unistd.h>

#include <QDir>
#include <QLockFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "platform/linux/UserSocket.h"

namespace {
constexpr char kShowRequest[] = "show\n";
constexpr char kPairRequest[] = "pair\n";
constexpr int kAnswerWaitMs = 2000;
constexpr size_t kLongestRequest = 64;

// One later copy's connection: read until its request is whole or it hangs up.
struct Client {
  UniqueFd fd;
  std::unique_ptr<QSocketNotifier> readable;
  std::string received;
};
}  // namespace

struct SingleInstance::Server {
  UniqueFd listener;
  std::unique_ptr<QSocketNotifier> incoming;
  std::map<int, Client> clients;
};

QString UserRuntimeFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty()) return runtime;
  const QString fallback = QDir::temp().filePath(QStringLiteral("wiitarvo-%1").arg(::getuid()));
  QDir().mkpath(fallback);
  QFile::setPermissions(fallback,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return fallback;
}

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent),
      lockPath_(QDir(folder).filePath(QStringLiteral("WiiTarvo_QZ.lock"))),
      socketPath_(QDir(folder).filePath(QStringLiteral("WiiTarvo_QZ.socket"))),
      lock_(std::make_unique<QLockFile>(lockPath_)) {}

SingleInstance::~SingleInstance() {
  if (server_) ::unlink(QFile::encodeName(socketPath_).constData());
}

bool SingleInstance::Claim(bool pair) {
  // A lock left by a copy that crashed is stale (its process is gone) and is taken over.
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock()) {
    const std::string error = SendToUser(QFile::encodeName(socketPath_).toStdString(),
                                         pair ? kPairRequest : kShowRequest, kAnswerWaitMs);
    if (!error.empty()) std::fprintf(stderr, "WiiTarvo_QZ: %s\n", error.c_str());
    return false;
  }
  Listen();
  return true;
}

void SingleInstance::Listen() {
  try {
    server_ = std::make_unique<Server>();
    server_->listener = ListenForUser(QFile::encodeName(socketPath_).toStdString());
  } catch (const std::runtime_error& error) {
    server_.reset();
    listenError_ = QString::fromLocal8Bit(error.what());
    std::fprintf(stderr, "WiiTarvo_QZ: %s\n", error.what());
    return;
  }
  server_->incoming =
      std::make_unique<QSocketNotifier>(server_->listener.Get(), QSocketNotifier::Read);
  connect(server_->incoming.get(), &QSocketNotifier::activated, this,
          &SingleInstance::AcceptCopies);
}

void SingleInstance::AcceptCopies() {
  for (UniqueFd peer = AcceptFromUser(server_->listener.Get()); peer.Get() >= 0;
       peer = AcceptFromUser(server_->listener.Get())) {
    const int fd = peer.Get();
    Client& client = server_->clients[fd];
    client.fd = std::move(peer);
    client.readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(client.readable.get(), &QSocketNotifier::activated, this,
            [this, fd] { ReadRequest(fd); });
  }
}

void SingleInstance::ReadRequest(int fd) {
  Client& client = server_->clients.at(fd);
  char buffer[kLongestRequest];
  const ssize_t size = ::read(fd, buffer, sizeof(buffer));
  if (size < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (size > 0) client.received.append(buffer, static_cast<size_t>(size));
  const bool pairAsked = client.received.find("pair") != std::string::npos;
  const bool asked = pairAsked || client.received.find("show") != std::string::npos;
  if (asked || size <= 0 || client.received.size() > kLongestRequest) {
    // Closed from inside its own notifier's signal: the notifier goes once the signal returns.
    client.readable->setEnabled(false);
    client.readable.release()->deleteLater();
    server_->clients.erase(fd);
  }
  if (pairAsked)
    emit PairRequested();
  else if (asked)
    emit ShowRequested();
}
