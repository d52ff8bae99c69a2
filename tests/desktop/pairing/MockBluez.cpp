/*
 * Runs a mock BlueZ as a child process, python-dbusmock with the project's template, and steers it
 * over the system bus. The constructor returns once org.bluez is taken and the destructor once it
 * is free again, so mocks must follow one another and not overlap. Most methods go through Call,
 * which blocks and turns a D-Bus error into an exception. What the pairing did is read back from
 * the log file that the child writes, filtered down to the calls a pairing makes.
 */
#include "MockBluez.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <set>
#include <stdexcept>

namespace {
const QString kService = QStringLiteral("org.bluez");
// The interface dbusmock itself offers on its objects, used here to replace methods and change
// properties; kTest is the template's own.
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kTest = QStringLiteral("org.wiitarvo.Test");

// The calls a pairing makes; the mock's log holds the test's own set-up calls too.
const std::set<std::string> kPairingCalls = {"RegisterAgent",
                                             "UnregisterAgent",
                                             "SetDiscoveryFilter",
                                             "StartDiscovery",
                                             "StopDiscovery",
                                             "RemoveDevice",
                                             "Pair",
                                             "CancelPairing",
                                             "Connect",
                                             "Set"};
}  // namespace

// The path BlueZ gives a device: 00:19:1d:aa:00:01 becomes /org/bluez/hci0/dev_00_19_1D_AA_00_01.
// The adapter is fixed to hci0.
QString DevicePath(const QString& address) {
  return QStringLiteral("/org/bluez/hci0/dev_") + QString(address).replace(':', '_').toUpper();
}

// Returns the first Python that can import dbusmock, or an empty string if neither can, which the
// constructor reports as an error.
std::string MockBluez::Python() {
  // Debian's python3-dbusmock lives beside Debian's own Python; a python3 found first on PATH
  // (a pyenv, a virtualenv) may not see it.
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    const std::string command = std::string(python) + " -c 'import dbusmock' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) return python;
  }
  return {};
}

MockBluez::MockBluez() : logPath_(folder_.filePath(QStringLiteral("bluez-calls.log"))) {
  const std::string python = Python();
  if (python.empty()) throw std::runtime_error("no python3 with dbusmock (python3-dbusmock)");
  // The strings are made before the fork, so that the child has nothing left to allocate and only
  // sets its signal and calls exec.
  const std::string log = logPath_.toStdString();
  const std::string tmpl = WIITARVO_PAIRING_TEMPLATE;
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The child asks for SIGTERM when its parent dies, so a crashed test leaves no mock behind. If
  // exec fails, _exit ends it without running the parent's exit handlers.
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::execlp(python.c_str(), python.c_str(), "-m", "dbusmock", "--system", "--template",
             tmpl.c_str(), "-l", log.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  QElapsedTimer waited;
  waited.start();
  QDBusConnectionInterface* bus = QDBusConnection::systemBus().interface();
  while (!bus || !bus->isServiceRegistered(kService)) {
    // Gives up after 15 seconds, or at once when the child has already ended, for example with 127
    // because exec failed.
    if (waited.elapsed() > 15000 || ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      throw std::runtime_error("the mock BlueZ did not take org.bluez on the private bus");
    }
    QThread::msleep(20);
  }
}

MockBluez::~MockBluez() {
  // kill with 0 or a negative number would signal a whole group of processes, so only a real
  // child's id may go further.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  // The next mock takes the name afresh: wait until this one's is gone.
  QDBusConnectionInterface* bus = QDBusConnection::systemBus().interface();
  // Looks up to 250 times, 20 ms apart, so it waits about 5 seconds at most.
  for (int i = 0; bus && i < 250 && bus->isServiceRegistered(kService); ++i) QThread::msleep(20);
}

// Sends one call and waits up to 15 seconds for the reply. No events are handled meanwhile, so it
// must not be used for a method during which the mock calls back into this process;
// AskAuthorization has its own way for that.
QDBusMessage MockBluez::Call(const QString& path, const QString& interface, const QString& method,
                             const QVariantList& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, method);
  call.setArguments(arguments);
  const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 15000);
  if (reply.type() == QDBusMessage::ErrorMessage)
    throw std::runtime_error((interface + '.' + method + " on " + path + ": " + reply.errorName() +
                              ": " + reply.errorMessage())
                                 .toStdString());
  return reply;
}

QString MockBluez::AddAdapter(const QString& name) {
  return Call(QStringLiteral("/"), QStringLiteral("org.bluez.Mock"), QStringLiteral("AddAdapter"),
              {name, QStringLiteral("test-computer")})
      .arguments()
      .value(0)
      .toString();
}

// Returns the new device's object path, which Hear, Name, Records, Fail and Slow take.
QString MockBluez::AddRemote(const QString& address, const QString& name, uint32_t deviceClass,
                             const QStringList& flags) {
  return Call(QStringLiteral("/"), kTest, QStringLiteral("AddRemote"),
              {QStringLiteral("hci0"), address, name, deviceClass, flags})
      .arguments()
      .value(0)
      .toString();
}

void MockBluez::Hear(const QString& device) {
  // The path is wrapped as a QDBusObjectPath because a plain QString would be sent as a D-Bus
  // string, which is another type.
  Call(QStringLiteral("/"), kTest, QStringLiteral("Hear"),
       {QVariant::fromValue(QDBusObjectPath(device))});
}

void MockBluez::Name(const QString& device, const QString& name) {
  Call(QStringLiteral("/"), kTest, QStringLiteral("Name"),
       {QVariant::fromValue(QDBusObjectPath(device)), name});
}

void MockBluez::Records(const QString& device, const QString& modalias, const QStringList& uuids,
                        uint32_t deviceClass) {
  Call(QStringLiteral("/"), kTest, QStringLiteral("Records"),
       {QVariant::fromValue(QDBusObjectPath(device)), modalias, uuids, deviceClass});
}

// Has the mock ask our agent and returns the outcome: "granted", or the name of the error the
// agent answered with.
std::string MockBluez::AskAuthorization(const QString& device, const QString& busName,
                                        const QString& agentPath, const QString& uuid) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/"), kTest,
                                                     QStringLiteral("AskAuthorization"));
  call.setArguments({QVariant::fromValue(QDBusObjectPath(device)), busName,
                     QVariant::fromValue(QDBusObjectPath(agentPath)), uuid});
  // The agent lives in this process, so a blocking call would wait for an answer that cannot be
  // given. The call is sent asynchronously and the loop below handles events, which lets the agent
  // reply.
  QDBusPendingCall pending = QDBusConnection::systemBus().asyncCall(call, 15000);
  QElapsedTimer waited;
  waited.start();
  while (!pending.isFinished() && waited.elapsed() < 15000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  const QDBusMessage reply = pending.reply();
  if (reply.type() == QDBusMessage::ErrorMessage)
    throw std::runtime_error(
        ("AskAuthorization: " + reply.errorName() + ": " + reply.errorMessage()).toStdString());
  return reply.arguments().value(0).toString().toStdString();
}

QStringList MockBluez::Agents() {
  return Call(QStringLiteral("/"), kTest, QStringLiteral("Agents"))
      .arguments()
      .value(0)
      .toStringList();
}

void MockBluez::ShareDiscovery(const QString& adapter) {
  Call(QStringLiteral("/"), kTest, QStringLiteral("ShareDiscovery"), {adapter});
}

// Only stores whom to ask. The question itself comes later, during Pair, so the blocking Call is
// fine here.
void MockBluez::PairAsksAgent(const QString& device, const QString& busName,
                              const QString& agentPath) {
  Call(QStringLiteral("/"), kTest, QStringLiteral("PairAsksAgent"),
       {QVariant::fromValue(QDBusObjectPath(device)), busName,
        QVariant::fromValue(QDBusObjectPath(agentPath))});
}

QString MockBluez::PinAnswer(const QString& device) {
  return Call(QStringLiteral("/"), kTest, QStringLiteral("PinAnswer"),
              {QVariant::fromValue(QDBusObjectPath(device))})
      .arguments()
      .value(0)
      .toString();
}

void MockBluez::Fail(const QString& path, const QString& interface, const QString& method,
                     const QString& errorName, const QString& inSignature, const QString& words) {
  // AddMethod replaces the method's body with Python code. For Connect and "br-connection-refused"
  // it is raise dbus.exceptions.DBusException('br-connection-refused',
  // name='org.bluez.Error.Failed'). The words and the name stand between single quotes, so they
  // must not contain one.
  Call(path, kMock, QStringLiteral("AddMethod"),
       {interface, method, inSignature, QString(),
        QStringLiteral("raise dbus.exceptions.DBusException('%1', name='%2')")
            .arg(words, errorName)});
}

// The replaced method only sleeps and then returns nothing: the caller sees a late success, but
// the device's properties do not change.
void MockBluez::Slow(const QString& path, const QString& interface, const QString& method,
                     double seconds) {
  Call(path, kMock, QStringLiteral("AddMethod"),
       {interface, method, QString(), QString(),
        QStringLiteral("import time\ntime.sleep(%1)").arg(seconds)});
}

void MockBluez::Update(const QString& path, const QString& interface,
                       const QVariantMap& properties) {
  Call(path, kMock, QStringLiteral("UpdateProperties"), {interface, properties});
}

QVariant MockBluez::Property(const QString& path, const QString& interface, const QString& name) {
  const QVariant value = Call(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                              QStringLiteral("Get"), {interface, name})
                             .arguments()
                             .value(0);
  // Get returns its value wrapped in a D-Bus variant; it is unwrapped here so that callers can use
  // toBool directly.
  return value.value<QDBusVariant>().variant();
}

// Reads the whole log anew each time, so a later call can return more entries. A log that cannot
// be opened counts as no calls, which lets a test poll before the file exists.
std::vector<std::string> MockBluez::Calls() const {
  QFile file(logPath_);
  std::vector<std::string> calls;
  if (!file.open(QIODevice::ReadOnly)) return calls;
  // "1700000000.123 Pair", "... RegisterAgent "/org/..." "KeyboardDisplay"",
  // "... Set /org/bluez/hci0 org.bluez.Adapter1.Powered True" (the mock's own Set),
  // "... Set "org.bluez.Adapter1" "Powered" True" (a Set the test replaced).
  static const QRegularExpression ownSet(
      QStringLiteral(R"re(^Set \S+ org\.bluez\.(\w+)\.(\w+) (\S+))re"));
  static const QRegularExpression replacedSet(
      QStringLiteral(R"re(^Set "org\.bluez\.(\w+)" "(\w+)" (\S+))re"));
  for (const QByteArray& raw : file.readAll().split('\n')) {
    // Cuts off the time stamp: "1700000000.123 Pair" becomes "Pair". The empty piece after the
    // last newline has no name and is dropped by the next check.
    const QString line = QString::fromUtf8(raw).section(' ', 1);
    const QString name = line.section(' ', 0, 0);
    // A method that raises leaves a second line with " raised: " in it; counting that one too
    // would show the call twice.
    if (!kPairingCalls.count(name.toStdString()) || line.contains(QStringLiteral(" raised: ")))
      continue;
    if (name != QStringLiteral("Set")) {
      calls.push_back(name.toStdString());
      continue;
    }
    // Both forms give the same text: Set /org/bluez/hci0 org.bluez.Adapter1.Powered True and Set
    // "org.bluez.Adapter1" "Powered" True each become "Set Adapter1.Powered True". A case can
    // therefore expect one wording whether or not it replaced Set.
    QRegularExpressionMatch match = ownSet.match(line);
    if (!match.hasMatch()) match = replacedSet.match(line);
    // A Set that fits neither form is kept as its whole line, so that it shows up in a failed
    // comparison instead of vanishing.
    calls.push_back(match.hasMatch()
                        ? QStringLiteral("Set %1.%2 %3")
                              .arg(match.captured(1), match.captured(2), match.captured(3))
                              .toStdString()
                        : line.toStdString());
  }
  return calls;
}

// Compares whole entries, so "Pair" is not found in "CancelPairing", and a Set has to be given
// with its property and value.
bool MockBluez::Received(const std::string& call) const {
  for (const std::string& received : Calls())
    if (received == call) return true;
  return false;
}
