#include "platform/SingleInstance.h"

#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace {
constexpr char kShowRequest[] = "show\n";
constexpr int kAnswerWaitMs = 2000;
}  // namespace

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

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Claim() {
  // A lock left by a copy that crashed is stale (its process is gone) and is taken over.
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock()) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (socket.waitForConnected(kAnswerWaitMs)) {
      socket.write(kShowRequest);
      socket.waitForBytesWritten(kAnswerWaitMs);
      socket.disconnectFromServer();
    }
    return false;
  }
  QLocalServer::removeServer(socketPath_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Serve);
  server_->listen(socketPath_);
  return true;
}

void SingleInstance::Serve() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (socket->readAll().contains("show")) emit ShowRequested();
    });
  }
}
