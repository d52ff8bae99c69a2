#include "platform/linux/LogindSession.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMetaObject>
#include <cstdio>
#include <optional>

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kActive = QStringLiteral("Active");
// logind answers a local call at once; a hung one must not hold the program's exit for long.
constexpr int kCallTimeoutMs = 3000;

// Where the session cannot be followed the program carries on as if it were always active, and
// says why once on standard error.
void Tell(const QString& call, const QString& reason) {
  std::fprintf(stderr, "WiiTarvo_QZ: %s: %s; a switch to another user will not stop the link\n",
               qUtf8Printable(call), qUtf8Printable(reason));
}

QString ErrorText(const QDBusError& error) {
  return error.message().trimmed() + QStringLiteral(" (") + error.name() + QStringLiteral(")");
}

QString GetActiveCall(const QString& path) {
  return QStringLiteral("org.freedesktop.DBus.Properties.Get(\"%1\", \"%2.%3\")")
      .arg(path, kSessionInterface, kActive);
}

QDBusMessage GetActiveMessage(const QString& path) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, path, kPropertiesInterface, QStringLiteral("Get"));
  call << kSessionInterface << kActive;
  return call;
}

// The value of Active as a Get answer or a PropertiesChanged carries it; nothing when it is not
// a boolean.
std::optional<bool> ActiveValue(QVariant value) {
  if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  if (value.metaType().id() != QMetaType::Bool) return std::nullopt;
  return value.toBool();
}
}  // namespace

LogindSession::LogindSession(std::function<QDBusConnection()> connect) {
  asking_ = std::thread([this, connect = std::move(connect)] {
    const QDBusConnection bus = connect();
    QString path;
    if (bus.isConnected())
      path = FindAndWatch(bus);
    else
      Tell(QStringLiteral("connect to the system bus"), ErrorText(bus.lastError()));
    // Runs on the main thread; dropped if this object is gone by then.
    const auto begin = [this, bus, path] { Begin(bus, path); };
    QMetaObject::invokeMethod(this, begin, Qt::QueuedConnection);
  });
}

LogindSession::~LogindSession() {
  asking_.join();
}

QString LogindSession::FindAndWatch(const QDBusConnection& bus) {
  // "auto" is the caller's own session, or else the user's display session: a program that the
  // desktop started may run outside any session.
  QDBusMessage getSession = QDBusMessage::createMethodCall(
      kService, kManagerPath, kManagerInterface, QStringLiteral("GetSession"));
  getSession << QStringLiteral("auto");
  const QString getSessionCall = kManagerInterface + QStringLiteral(".GetSession(\"auto\")");
  const QDBusMessage session = bus.call(getSession, QDBus::Block, kCallTimeoutMs);
  if (session.type() == QDBusMessage::ErrorMessage) {
    Tell(getSessionCall, ErrorText(QDBusError(session)));
    return {};
  }
  const QList<QVariant> arguments = session.arguments();
  const QString path =
      arguments.isEmpty() ? QString() : arguments.first().value<QDBusObjectPath>().path();
  if (path.isEmpty()) {
    Tell(getSessionCall, QStringLiteral("the answer is no object path"));
    return {};
  }
  // The path logind named: signals come from the session's own object, never from
  // ".../session/auto". Watched before the first read, so no change falls in between.
  QDBusConnection watching = bus;
  if (!watching.connect(kService, path, kPropertiesInterface, QStringLiteral("PropertiesChanged"),
                        this, SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList)))) {
    Tell(QStringLiteral("watch org.freedesktop.DBus.Properties.PropertiesChanged on \"%1\"")
             .arg(path),
         ErrorText(watching.lastError()));
    return {};
  }
  return path;
}

void LogindSession::Begin(const QDBusConnection& bus, const QString& path) {
  if (path.isEmpty()) {
    MarkAnswered();
    return;
  }
  bus_ = bus;
  path_ = path;
  ReadActive();
}

void LogindSession::SetActiveChangedHandler(std::function<void(bool active)> handler) {
  handler_ = std::move(handler);
}

void LogindSession::OnPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                        const QStringList& invalidated) {
  if (interface != kSessionInterface) return;
  if (const auto value = changed.find(kActive); value != changed.end()) {
    if (const std::optional<bool> active = ActiveValue(*value)) Set(*active);
  } else if (invalidated.contains(kActive)) {
    ReadActive();
  }
}

// Asked without waiting, on the main thread: the answer comes back among the signals in the order
// logind sent them, so whichever of the two is newer has the last word.
void LogindSession::ReadActive() {
  // A signal before the first read was sent: that read's answer is newer anyway.
  if (path_.isEmpty()) return;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(GetActiveMessage(path_)), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, path = path_](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *finished;
            const std::optional<bool> active =
                reply.isError() ? std::nullopt : ActiveValue(QVariant::fromValue(reply.value()));
            if (active) {
              Set(*active);
            } else if (!readFailureTold_) {
              readFailureTold_ = true;
              Tell(GetActiveCall(path), reply.isError()
                                            ? ErrorText(reply.error())
                                            : QStringLiteral("the answer is no boolean"));
            }
            MarkAnswered();
          });
}

void LogindSession::SetAnsweredHandler(std::function<void()> handler) {
  answeredHandler_ = std::move(handler);
}

void LogindSession::MarkAnswered() {
  if (answered_) return;
  answered_ = true;
  if (answeredHandler_) answeredHandler_();
}

void LogindSession::Set(bool active) {
  if (active == active_) return;
  active_ = active;
  if (handler_) handler_(active);
}

std::unique_ptr<SessionActivity> CreateSessionActivity() {
  return std::make_unique<LogindSession>([] { return QDBusConnection::systemBus(); });
}
