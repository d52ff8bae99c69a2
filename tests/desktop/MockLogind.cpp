/*
 * Runs dbusmock's logind template as a child process on a private bus and steers it over D-Bus.
 * Steering goes through Call on the control_ connection, which blocks for the reply, so a change
 * is in place when the method returns. What clients asked is found by searching the mock's log
 * file. StartLogind has to succeed first: it creates the session objects and installs
 * SetActiveQuietly, which InvalidateActive needs.
 */
#include "MockLogind.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QRegularExpression>
#include <QVariantMap>

#include "fakes/Fakes.h"

namespace {
// The Debian package installs dbusmock for the system's own Python, whatever python3 comes
// first on the PATH.
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
// dbusmock's own control interface, offered by the mocked objects beside the interfaces they
// imitate.
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
constexpr int kStartMs = 20000;  // Python with dbus and GLib, under a sanitizer on a busy machine

QDBusMessage MockCall(const QString& path, const QString& method,
                      const QList<QVariant>& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, path, kMockInterface, method);
  call.setArguments(arguments);
  return call;
}
}  // namespace

const QString MockLogind::kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_32");
const QString MockLogind::kAutoPath = QStringLiteral("/org/freedesktop/login1/session/auto");

// Tries the import with the interpreter StartLogind uses, so a pass here speaks for the same
// Python.
std::string MockLogind::Missing() {
  if (!PrivateSessionBus::DaemonInstalled()) return "dbus-daemon is not installed";
  QProcess probe;
  probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
  // A missing interpreter ends up here too: waitForFinished is false when the process never
  // started, as well as on a timeout.
  if (!probe.waitForFinished(kStartMs) || probe.exitStatus() != QProcess::NormalExit ||
      probe.exitCode() != 0)
    return "python3-dbusmock is not installed (" + kPython.toStdString() + " cannot import it)";
  return {};
}

MockLogind::MockLogind() {
  // Qt keeps bus connections in a process-wide table, and connecting under a name in use hands
  // back the old connection. The counter gives each mock its own name (the first is
  // mock-logind-control-1), so a second mock does not talk to the first one's bus.
  static int mocks = 0;
  const QString name = QStringLiteral("mock-logind-control-%1").arg(++mocks);
  control_ = QDBusConnection::connectToBus(QString::fromStdString(bus_.address()), name);
  connections_ << name;
}

MockLogind::~MockLogind() {
  // The process is stopped while the bus still runs, since bus_ is destroyed only after this body.
  // It gets five seconds to end by itself before it is killed.
  if (logind_.state() != QProcess::NotRunning) {
    logind_.terminate();
    if (!logind_.waitForFinished(5000)) {
      logind_.kill();
      logind_.waitForFinished(5000);
    }
  }
  const std::lock_guard<std::mutex> lock(connectionsMutex_);
  for (const QString& name : connections_) QDBusConnection::disconnectFromBus(name);
}

bool MockLogind::StartLogind(bool active) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Only the child sees this address as the system bus; the test's own environment stays as it is.
  environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                     QString::fromStdString(bus_.address()));
  logind_.setProcessEnvironment(environment);
  // Python's errors reach the test's output, so a traceback explains a failed start.
  logind_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  logind_.setStandardOutputFile(QProcess::nullDevice());
  logind_.start(kPython, {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                          QStringLiteral("--template"), QStringLiteral("logind"),
                          QStringLiteral("--logfile"), folder_.filePath(QStringLiteral("log"))});
  // Also ends when the process has exited, so a failed start does not use up the 20 seconds. That
  // is why a true result still needs the state check below.
  const bool up = SpinUntil(
      [&] {
        return logind_.state() == QProcess::NotRunning ||
               control_.interface()->isServiceRegistered(kService).value();
      },
      kStartMs);
  if (!up || logind_.state() == QProcess::NotRunning) {
    ADD_FAILURE() << "python3-dbusmock's logind did not come up on " << bus_.address();
    return false;
  }
  // The id is the last element of the object's path: "_32" gives kSessionPath, "auto" gives
  // kAutoPath. The uid is unsigned so that it travels as a D-Bus uint32.
  Call(kManagerPath, QStringLiteral("AddSession"),
       {QStringLiteral("_32"), QStringLiteral("seat0"), 1000u, QStringLiteral("tester"), active});
  Call(kManagerPath, QStringLiteral("AddSession"),
       {QStringLiteral("auto"), QStringLiteral("seat0"), 1000u, QStringLiteral("tester"), active});
  // The template's GetSession echoes its argument into the path; logind answers the session's
  // own object, which is never named "auto".
  Call(kManagerPath, QStringLiteral("AddMethod"),
       {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"),
        QStringLiteral("s"), QStringLiteral("o"), QStringLiteral("ret = '%1'").arg(kSessionPath)});
  // Changes a session's Active with no signal, for a test that announces it by name only.
  for (const QString& path : {kSessionPath, kAutoPath})
    Call(path, QStringLiteral("AddMethod"),
         {kMockInterface, QStringLiteral("SetActiveQuietly"), QStringLiteral("b"), QString(),
          QStringLiteral("self.props['%1']['Active'] = args[0]").arg(kSessionInterface)});
  return true;
}

// Adding GetSession again puts this body in place of the one StartLogind installed, for the calls
// that follow.
void MockLogind::FailGetSession() {
  Call(kManagerPath, QStringLiteral("AddMethod"),
       {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"),
        QStringLiteral("s"), QStringLiteral("o"),
        QStringLiteral("raise dbus.exceptions.DBusException('Caller does not belong to any known "
                       "session', name='org.freedesktop.login1.NoSessionForPID')")});
}

// The path is well formed but no object is added there, so GetSession itself succeeds and only the
// client's next call, on that path, fails.
void MockLogind::AnswerMissingSession() {
  Call(kManagerPath, QStringLiteral("AddMethod"),
       {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"),
        QStringLiteral("s"), QStringLiteral("o"),
        QStringLiteral("ret = '/org/freedesktop/login1/session/gone'")});
}

// UpdateProperties both stores the value and sends PropertiesChanged with it.
void MockLogind::ChangeActive(const QString& path, bool active) {
  Call(path, QStringLiteral("UpdateProperties"),
       {kSessionInterface, QVariantMap{{QStringLiteral("Active"), active}}});
}

void MockLogind::InvalidateActive(const QString& path, bool active) {
  // The value is set before the signal goes out; the other way round, a client reading at once
  // could still get the old one.
  Call(path, QStringLiteral("SetActiveQuietly"), {active});
  // The dictionary of changed values is empty and Active is in the list of invalidated names. The
  // three values travel as one array, which the signature "sa{sv}as" tells the mock how to type.
  Call(path, QStringLiteral("EmitSignal"),
       {QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
        QStringLiteral("sa{sv}as"),
        QVariant::fromValue(QList<QVariant>{kSessionInterface, QVariantMap(),
                                            QStringList{QStringLiteral("Active")}})});
}

QDBusConnection MockLogind::Connect(const QString& name) {
  {
    // The lock covers only the list, not the connecting. A name must be new to the whole process,
    // or Qt returns the connection that already has it.
    const std::lock_guard<std::mutex> lock(connectionsMutex_);
    connections_ << name;
  }
  return QDBusConnection::connectToBus(QString::fromStdString(bus_.address()), name);
}

void MockLogind::Flush(const QDBusConnection& connection) {
  // The mock answers in the order it sends, and Qt hands signals and answers of one connection to
  // this thread in the order they came: once the answer to a Ping is in, so is every signal sent
  // before it. The second Ping goes out after whatever a receiver asked in return.
  for (int round = 0; round < 2; ++round) {
    // Sent asynchronously because the wait must run the event loop: a blocking call could return
    // with earlier signals still queued for their receivers.
    QDBusPendingCallWatcher ping(connection.asyncCall(QDBusMessage::createMethodCall(
        kService, kManagerPath, QStringLiteral("org.freedesktop.DBus.Peer"),
        QStringLiteral("Ping"))));
    bool answered = false;
    QObject::connect(&ping, &QDBusPendingCallWatcher::finished, [&] { answered = true; });
    if (!SpinUntil([&] { return answered; }, kStartMs)) {
      ADD_FAILURE() << "no answer to a Ping of the mock logind";
      return;
    }
    // An error is an answer too, so it fails the test but the next round still runs.
    if (ping.isError())
      ADD_FAILURE() << "Ping of the mock logind: " << ping.error().message().toStdString();
  }
}

// Counts over the whole log since the start, so a test after one step's reads compares two counts.
// The closing newline keeps longer property names out, and a GetAll is not counted.
int MockLogind::ActiveReads(const QString& path) const {
  return LogText().count(QStringLiteral("Get %1 %2.Active\n").arg(path, kSessionInterface));
}

QStringList MockLogind::GetSessionArguments() const {
  QStringList arguments;
  static const QRegularExpression call(QStringLiteral("GetSession \"([^\"]*)\"\n"));
  for (auto match = call.globalMatch(LogText()); match.hasNext();)
    arguments << match.next().captured(1);
  return arguments;
}

// A failure is recorded without stopping the test, and the caller carries on with its next step.
void MockLogind::Call(const QString& path, const QString& method,
                      const QList<QVariant>& arguments) {
  const QDBusMessage reply = control_.call(MockCall(path, method, arguments));
  if (reply.type() == QDBusMessage::ErrorMessage)
    ADD_FAILURE() << "the mock logind's " << method.toStdString() << " on " << path.toStdString()
                  << ": " << reply.errorMessage().toStdString();
}

// Empty while there is no log file yet, so both counts above then read as no calls.
QString MockLogind::LogText() const {
  QFile log(folder_.filePath(QStringLiteral("log")));
  return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}
