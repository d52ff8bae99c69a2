#include "StatusNotifierHost.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QMutexLocker>
#include <stdexcept>

namespace {
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
}  // namespace

StatusNotifierWatcher::StatusNotifierWatcher(const QDBusConnection& connection)
    : owners_(new QDBusServiceWatcher(this)) {
  owners_->setConnection(connection);
  owners_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
  connect(owners_, &QDBusServiceWatcher::serviceUnregistered, this,
          &StatusNotifierWatcher::ServiceGone);
}

QStringList StatusNotifierWatcher::RegisteredStatusNotifierItems() const {
  const QMutexLocker lock(&mutex_);
  return items_;
}

bool StatusNotifierWatcher::IsStatusNotifierHostRegistered() const {
  const QMutexLocker lock(&mutex_);
  return !hosts_.isEmpty();
}

QStringList StatusNotifierWatcher::Registrations() const {
  const QMutexLocker lock(&mutex_);
  return registrations_;
}

// An item registers with its bus name (the item is then at /StatusNotifierItem) or with its
// object path on the caller's connection.
void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString& serviceOrPath) {
  const QString sender = message().service();
  const bool isPath = serviceOrPath.startsWith(QLatin1Char('/'));
  const QString service = isPath ? sender : serviceOrPath;
  const QString item = service + (isPath ? serviceOrPath : kItemPath);
  {
    const QMutexLocker lock(&mutex_);
    registrations_ << serviceOrPath + QStringLiteral(" (from ") + sender + QLatin1Char(')');
    if (items_.contains(item)) return;
    items_ << item;
  }
  owners_->addWatchedService(service);
  emit StatusNotifierItemRegistered(item);
}

void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString& service) {
  bool first;
  {
    const QMutexLocker lock(&mutex_);
    if (hosts_.contains(service)) return;
    first = hosts_.isEmpty();
    hosts_ << service;
  }
  owners_->addWatchedService(service);
  if (first) emit StatusNotifierHostRegistered();
}

void StatusNotifierWatcher::ServiceGone(const QString& service) {
  QStringList gone;
  bool lastHost;
  {
    const QMutexLocker lock(&mutex_);
    for (const QString& item : std::as_const(items_))
      if (item.section(QLatin1Char('/'), 0, 0) == service) gone << item;
    for (const QString& item : std::as_const(gone)) items_.removeAll(item);
    lastHost = hosts_.removeAll(service) > 0 && hosts_.isEmpty();
  }
  owners_->removeWatchedService(service);
  for (const QString& item : std::as_const(gone)) emit StatusNotifierItemUnregistered(item);
  if (lastHost) emit StatusNotifierHostUnregistered();
}

StatusNotifierDesktop::StatusNotifierDesktop()
    : watcherBus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                QStringLiteral("status-notifier-watcher"))),
      hostBus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("status-notifier-host"))),
      hostName_(QStringLiteral("org.kde.StatusNotifierHost-%1").arg(::getpid())),
      watcher_(new StatusNotifierWatcher(watcherBus_)) {
  try {
    if (!watcherBus_.isConnected() || !hostBus_.isConnected())
      throw std::runtime_error("no session bus: " +
                               watcherBus_.lastError().message().toStdString());
    if (!watcherBus_.registerObject(kWatcherPath, watcher_,
                                    QDBusConnection::ExportAllSlots |
                                        QDBusConnection::ExportAllSignals |
                                        QDBusConnection::ExportAllProperties) ||
        !watcherBus_.registerService(kWatcherService))
      throw std::runtime_error("cannot own " + kWatcherService.toStdString());
    // Registered first: the connection gives the object helpers of its own, which move with it.
    watcher_->moveToThread(&thread_);
    thread_.start();

    // The host takes a name of its own and tells the watcher, as Plasma's panel does.
    if (!hostBus_.registerService(hostName_))
      throw std::runtime_error("cannot own " + hostName_.toStdString());
    QDBusMessage call =
        QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                       QStringLiteral("RegisterStatusNotifierHost"));
    call << hostName_;
    const QDBusReply<void> reply = hostBus_.call(call);
    if (!reply.isValid())
      throw std::runtime_error("the watcher refused the host: " +
                               reply.error().message().toStdString());
  } catch (...) {
    Shutdown();
    throw;
  }
}

StatusNotifierDesktop::~StatusNotifierDesktop() {
  Shutdown();
}

void StatusNotifierDesktop::Shutdown() {
  hostBus_.unregisterService(hostName_);
  watcherBus_.unregisterService(kWatcherService);
  watcherBus_.unregisterObject(kWatcherPath);
  // Deleted on its own thread, where it emits and where its bus helpers live.
  const auto deleteWatcher = [this] { delete watcher_; };
  if (thread_.isRunning())
    QMetaObject::invokeMethod(watcher_, deleteWatcher, Qt::BlockingQueuedConnection);
  else
    deleteWatcher();
  thread_.quit();
  thread_.wait();
  QDBusConnection::disconnectFromBus(hostBus_.name());
  QDBusConnection::disconnectFromBus(watcherBus_.name());
}

QDBusPendingCall StatusNotifierDesktop::Activate(const QString& item, int x, int y) {
  const qsizetype slash = item.indexOf(QLatin1Char('/'));
  QDBusMessage call = QDBusMessage::createMethodCall(item.left(slash), item.mid(slash),
                                                     kItemInterface, QStringLiteral("Activate"));
  call << x << y;
  return hostBus_.asyncCall(call);
}
