// Living on a desktop: the command line, one copy at a time, starting at login, and ending with
// the session.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "app/CommandLine.h"
#include "fakes/Fakes.h"
#include "platform/Autostart.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "platform/linux/UniqueFd.h"

namespace {
using ::testing::HasSubstr;

sockaddr_un SocketAddress(const QByteArray& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
  return address;
}

// A socket bound at `path` as a copy's would be; closing it leaves the file behind.
UniqueFd BoundSocket(const QString& path) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
  const sockaddr_un address = SocketAddress(QFile::encodeName(path));
  EXPECT_EQ(::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0)
      << std::strerror(errno);
  return fd;
}

constexpr uid_t kNobody = 65534;

// Connects to `path` as user `uid` in a child process and sends `message`; the child's exit
// status: 0 when sent, 1 when the connection failed.
int SendAsUser(uid_t uid, const QString& path, const std::string& message) {
  const sockaddr_un address = SocketAddress(QFile::encodeName(path));
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setresuid(uid, uid, uid) != 0) ::_exit(2);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
      ::_exit(1);
    const bool sent =
        ::write(fd.Get(), message.data(), message.size()) == static_cast<ssize_t>(message.size());
    ::_exit(sent ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using Outcome = SingleInstance::Outcome;

// Short waits, so that a copy that gets no answer gives up within the test's patience.
constexpr SingleInstance::Timing kQuick{500, 1500, 300};

// A later copy's claim, made on a thread of its own as in a process of its own, while this
// thread's event loop lets the first copy answer. `error` gets the later copy's Error().
Outcome ClaimAsLaterCopy(const QString& folder, CopyRequest request,
                         SingleInstance::Timing timing = {},
                         std::optional<SystemError>* error = nullptr) {
  Outcome outcome = Outcome::Only;
  std::optional<SystemError> why;
  std::atomic<bool> done = false;
  std::thread later([&] {
    SingleInstance copy(folder, timing);
    outcome = copy.Claim(request);
    why = copy.Error();
    if (outcome == Outcome::Only) copy.StopListening();
    done = true;
  });
  SpinUntil([&] { return done.load(); }, 30000);
  later.join();
  if (error) *error = why;
  return outcome;
}

// Connects to the socket at `path`, sends `request` and returns what comes back before the other
// end hangs up (at most two seconds): "<no connection>" when nobody listens.
std::string AnswerTo(const QString& path, const std::string& request) {
  const sockaddr_un address = SocketAddress(QFile::encodeName(path));
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    return "<no connection>";
  const timeval limit{2, 0};
  ::setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  if (::write(fd.Get(), request.data(), request.size()) != static_cast<ssize_t>(request.size()))
    return "<not sent>";
  std::string answer;
  char buffer[64];
  for (ssize_t got; (got = ::read(fd.Get(), buffer, sizeof buffer)) > 0;)
    answer.append(buffer, got);
  return answer;
}

// A later copy started in `folder` hands its request over, and the first one gets it.
void ExpectASecondCopyToAskTheFirst(SingleInstance& first, const QString& folder) {
  std::vector<CopyRequest> requests;
  QObject::connect(&first, &SingleInstance::Requested,
                   [&](CopyRequest request) { requests.push_back(request); });
  EXPECT_EQ(ClaimAsLaterCopy(folder, CopyRequest::Show), Outcome::Handed);
  EXPECT_TRUE(SpinUntil([&] { return requests.size() == 1; }));
  EXPECT_EQ(requests, std::vector<CopyRequest>{CopyRequest::Show});
}

// A later copy started with --pair asks the first one to pair a remote instead of showing it.
TEST(SingleInstance, ASecondCopyWithPairAsksTheFirstToPair) {
  QTemporaryDir folder;
  SingleInstance first(folder.path());
  ASSERT_EQ(first.Claim(CopyRequest::Show), Outcome::Only);
  std::vector<CopyRequest> requests;
  QObject::connect(&first, &SingleInstance::Requested,
                   [&](CopyRequest request) { requests.push_back(request); });
  EXPECT_EQ(ClaimAsLaterCopy(folder.path(), CopyRequest::Pair), Outcome::Handed);
  EXPECT_TRUE(SpinUntil([&] { return requests.size() == 1; }));
  EXPECT_EQ(requests, std::vector<CopyRequest>{CopyRequest::Pair});
}

struct OptionsCase {
  std::vector<std::string> arguments;
  bool help, version, tray;
  std::vector<std::string> unknown;
  bool pair = false;
};

// An argument the program does not know is no reason to end: a session manager restarts it with
// "-session <id>", and Qt's own options reach it before Qt has taken them out.
TEST(CommandLine, KnowsItsOptionsAndListsAnyOtherToIgnore) {
  const std::vector<OptionsCase> cases = {
      {{}, false, false, false, {}},
      {{"--tray"}, false, false, true, {}},
      {{"--help"}, true, false, false, {}},
      {{"-h"}, true, false, false, {}},
      {{"--version"}, false, true, false, {}},
      {{"--tray", "--help"}, true, false, true, {}},
      {{"--tary"}, false, false, false, {"--tary"}},
      {{"tray"}, false, false, false, {"tray"}},
      {{"-session", "10d5c3a", "--tray"}, false, false, true, {"-session", "10d5c3a"}},
      {{"-platform", "xcb", "--version"}, false, true, false, {"-platform", "xcb"}},
      {{"--pair"}, false, false, false, {}, true},
      {{"--pair", "--tray"}, false, false, true, {}, true},
      {{"pair"}, false, false, false, {"pair"}, false},
  };
  for (const OptionsCase& c : cases) {
    const CommandLine options = ParseCommandLine(c.arguments);
    const std::string name = c.arguments.empty() ? "(none)" : c.arguments.front();
    EXPECT_EQ(options.help, c.help) << name;
    EXPECT_EQ(options.version, c.version) << name;
    EXPECT_EQ(options.tray, c.tray) << name;
    EXPECT_EQ(options.unknown, c.unknown) << name;
    EXPECT_EQ(options.pair, c.pair) << name;
  }
}

// The entry as a desktop reads it: GLib's launcher (GNOME, Cinnamon, MATE) starts a script at the
// program's path, which writes down the path it was started as and its arguments.
TEST(AutostartEntry, StartsTheProgramIntoTheTrayWithItsPathQuoted) {
  if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
    GTEST_SKIP() << "no gio (libglib2.0-bin)";
  QTemporaryDir root;
  const QString record = root.filePath(QStringLiteral("started-as"));
  for (const QString& folder :
       {QStringLiteral("bin"), QStringLiteral("a b"), QStringLiteral("x/$HOME`\"'p"),
        QStringLiteral("x\\y;&|<>*?"), QStringLiteral("ユーザー/#~=[]")}) {
    ASSERT_TRUE(QDir(root.path()).mkpath(folder)) << folder.toStdString();
    const QString program = QDir(root.filePath(folder)).filePath(QStringLiteral("WiiTarvo_QZ"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" >\"$0.tmp\" && mv \"$0.tmp\" '" +
                 QFile::encodeName(record) + "'\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::remove(record);
    const AutostartEntry entry(root.filePath(QStringLiteral("autostart")).toStdString(),
                               program.toStdString());
    entry.SetEnabled(true);
    QProcess gio;
    gio.start(QStringLiteral("gio"),
              {QStringLiteral("launch"), QString::fromStdString(entry.FilePath())});
    ASSERT_TRUE(gio.waitForFinished(10000));
    EXPECT_EQ(gio.exitCode(), 0) << program.toStdString() << ": "
                                 << gio.readAllStandardError().toStdString();
    EXPECT_TRUE(SpinUntil([&] { return QFile::exists(record); }, 5000)) << program.toStdString();
    QFile started(record);
    started.open(QIODevice::ReadOnly);
    EXPECT_EQ(QString::fromUtf8(started.readAll()), program + QStringLiteral("\n--tray\n"));
  }
}

// "%" must be written "%%", which GLib's launcher refuses to load; a line break would end the
// entry's line. Such a path is refused with the path named, and no entry is left.
TEST(AutostartEntry, APathThatNoEntryCanCarryIsRefusedByName) {
  QTemporaryDir root;
  const std::string folder = root.filePath(QStringLiteral("autostart")).toStdString();
  for (const std::string program :
       {"/home/u/100%/WiiTarvo_QZ", "/home/u/%f/WiiTarvo_QZ", "/home/u/a\nExec=evil/WiiTarvo_QZ",
        "/home/u/a\rb/p", "/home/u/tab\there/p"}) {
    const AutostartEntry entry(folder, program);
    try {
      entry.SetEnabled(true);
      ADD_FAILURE() << "no error for " << program;
    } catch (const std::runtime_error& error) {
      EXPECT_THAT(error.what(), HasSubstr(program));
    }
    EXPECT_FALSE(entry.Enabled()) << program;
  }
}

TEST(AutostartEntry, CheckingAndUncheckingWritesAndRemovesTheEntry) {
  QTemporaryDir home;
  const std::string folder = home.filePath(QStringLiteral("config/autostart")).toStdString();
  const AutostartEntry entry(folder, "/usr/bin/WiiTarvo_QZ");
  EXPECT_FALSE(entry.Enabled());
  entry.SetEnabled(true);
  ASSERT_TRUE(entry.Enabled());
  QFile file(QString::fromStdString(entry.FilePath()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), entry.Content());
  entry.SetEnabled(false);
  EXPECT_FALSE(entry.Enabled());
  entry.SetEnabled(false);  // already gone: nothing to do
}

TEST(AutostartEntry, AFolderThatCannotBeMadeIsNamedInTheError) {
  QTemporaryDir home;
  QFile blocker(home.filePath(QStringLiteral("autostart")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
  const AutostartEntry entry(blocker.fileName().toStdString(), "/usr/bin/WiiTarvo_QZ");
  try {
    entry.SetEnabled(true);
    ADD_FAILURE() << "no error";
  } catch (const SystemFailure& error) {
    EXPECT_EQ(error.error().object, entry.FilePath());
    EXPECT_EQ(error.error().code, ENOTDIR) << error.what();
    EXPECT_EQ(ShownText(error),
              entry.FilePath() + " に書き込めません: (" + SystemErrorText(ENOTDIR) + ")");
  }
}

TEST(SingleInstance, ASecondCopyAsksTheFirstToShowItselfAndStepsAside) {
  QTemporaryDir runtime;
  SingleInstance first(runtime.path());
  ASSERT_EQ(first.Claim(CopyRequest::Show), Outcome::Only);
  ExpectASecondCopyToAskTheFirst(first, runtime.path());
}

// Each word goes through the table both ways; a word the running copy does not know is answered
// "unknown" and asks for nothing.
TEST(SingleInstance, EachRequestIsAnsweredAndReachesTheFirstCopy) {
  QTemporaryDir runtime;
  SingleInstance first(runtime.path());
  ASSERT_EQ(first.Claim(CopyRequest::Show), Outcome::Only);
  std::vector<CopyRequest> requests;
  QObject::connect(&first, &SingleInstance::Requested,
                   [&](CopyRequest request) { requests.push_back(request); });
  for (const CopyRequestWord& entry : kCopyRequestWords) {
    requests.clear();
    EXPECT_EQ(ClaimAsLaterCopy(runtime.path(), entry.request), Outcome::Handed) << entry.word;
    EXPECT_TRUE(SpinUntil([&] { return !requests.empty(); })) << entry.word;
    EXPECT_EQ(requests, std::vector<CopyRequest>{entry.request}) << entry.word;
  }
  const QString socketPath = runtime.filePath(QStringLiteral("WiiTarvo_QZ.socket"));
  requests.clear();
  std::string answer;
  std::atomic<bool> done = false;
  std::thread asker([&] {
    answer = AnswerTo(socketPath, "dance\n");
    done = true;
  });
  SpinUntil([&] { return done.load(); });
  asker.join();
  SpinUntil([] { return false; }, 100);
  EXPECT_EQ(answer, "unknown\n");
  EXPECT_TRUE(requests.empty());
}

TEST(SingleInstance, TheNextCopyClaimsOnceTheFirstHasEnded) {
  QTemporaryDir runtime;
  {
    SingleInstance first(runtime.path());
    ASSERT_EQ(first.Claim(CopyRequest::Show), Outcome::Only);
  }
  SingleInstance next(runtime.path());
  EXPECT_EQ(next.Claim(CopyRequest::Show), Outcome::Only);
}

// A first copy past its event loop (or busy saving) holds the lock but answers nobody: a later
// copy must not end as if its request had been taken. It waits for the lock and runs once the
// first copy has gone, or says why it cannot.
TEST(SingleInstance, ALaterCopyThatGetsNoAnswerWaitsForTheLock) {
  struct EndingCase {
    const char* name;
    bool stillListening;  // busy: its socket takes the connection but nobody answers
    int holdsTheLockMs;
    Outcome expected;
  };
  const EndingCase cases[] = {
      {"past its event loop, ends soon", false, 700, Outcome::Only},
      {"saving, ends soon", true, 1200, Outcome::Only},
      {"past its event loop, never ends", false, 10000, Outcome::NoAnswer},
  };
  for (const EndingCase& c : cases) {
    QTemporaryDir runtime;
    std::optional<SingleInstance> first(std::in_place, runtime.path());
    ASSERT_EQ(first->Claim(CopyRequest::Show), Outcome::Only) << c.name;
    if (!c.stillListening) first->StopListening();
    // The first copy's thread is busy: it does not turn its event loop until it lets go.
    std::atomic<bool> done = false;
    Outcome outcome = Outcome::Only;
    std::optional<SystemError> error;
    std::thread later([&] {
      SingleInstance copy(runtime.path(), kQuick);
      outcome = copy.Claim(CopyRequest::Show);
      error = copy.Error();
      done = true;
    });
    const auto start = std::chrono::steady_clock::now();
    while (!done &&
           std::chrono::steady_clock::now() - start < std::chrono::milliseconds(c.holdsTheLockMs))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    first.reset();
    later.join();
    EXPECT_EQ(outcome, c.expected) << c.name << ": " << (error ? error->Describe() : "");
    if (c.expected == Outcome::NoAnswer) {
      // The request that went unanswered, on the running copy's socket.
      ASSERT_TRUE(error.has_value()) << c.name;
      EXPECT_EQ(error->object, runtime.filePath("WiiTarvo_QZ.socket").toStdString()) << c.name;
      EXPECT_NE(error->code, 0) << c.name << ": " << error->Describe();
    }
  }
}

// A copy that crashed leaves its socket file behind; the next copy must listen in its place.
TEST(SingleInstance, ACrashedCopysSocketIsReplacedAndOnlyThisUserMayUseIt) {
  QTemporaryDir runtime;
  const QString socketPath = runtime.filePath(QStringLiteral("WiiTarvo_QZ.socket"));
  {
    const UniqueFd leftover = BoundSocket(socketPath);  // bound, never unlinked
  }
  ASSERT_TRUE(QFile::exists(socketPath));
  SingleInstance first(runtime.path());
  ASSERT_EQ(first.Claim(CopyRequest::Show), Outcome::Only);
  EXPECT_FALSE(first.ListenError()) << first.ListenError()->Describe();
  struct stat status = {};
  ASSERT_EQ(::stat(QFile::encodeName(socketPath).constData(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  ExpectASecondCopyToAskTheFirst(first, runtime.path());
}

// Another user who reaches the socket (a folder opened to others) is not obeyed.
TEST(SingleInstance, AnotherUsersRequestIsIgnored) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to send as another user";
  QTemporaryDir runtime;
  SingleInstance first(runtime.path());
  ASSERT_EQ(first.Claim(CopyRequest::Show), Outcome::Only);
  int showRequests = 0;
  QObject::connect(&first, &SingleInstance::Requested, [&] { ++showRequests; });
  const QString socketPath = runtime.filePath(QStringLiteral("WiiTarvo_QZ.socket"));
  ::chmod(QFile::encodeName(runtime.path()).constData(), 0711);
  ::chmod(QFile::encodeName(socketPath).constData(), 0666);

  EXPECT_EQ(SendAsUser(kNobody, socketPath, "show\n"), 0) << "nobody could not even connect";
  SpinUntil([] { return false; }, 300);
  EXPECT_EQ(showRequests, 0);
  EXPECT_EQ(SendAsUser(::getuid(), socketPath, "show\n"), 0);
  EXPECT_TRUE(SpinUntil([&] { return showRequests == 1; }));
}

// A socket path longer than the kernel takes: the copy still runs, and says why later copies
// cannot reach it.
TEST(SingleInstance, ASocketThatCannotBeMadeIsNamedAndTheCopyRunsOn) {
  QTemporaryDir runtime;
  const QString deep = runtime.filePath(QString(120, QLatin1Char('d')));
  ASSERT_TRUE(QDir().mkpath(deep));
  SingleInstance only(deep);
  EXPECT_EQ(only.Claim(CopyRequest::Show), Outcome::Only);
  const std::optional<SystemError>& error = only.ListenError();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->call, "bind");
  EXPECT_EQ(error->object, QDir(deep).filePath(QStringLiteral("WiiTarvo_QZ.socket")).toStdString());
  EXPECT_EQ(error->code, ENAMETOOLONG);
}

// The settings window as the program starts it, with a remote plugged in unless taken away.
class DesktopLife : public ::testing::Test {
 protected:
  DesktopLife() { remote = forms.hid().Add(0x057E, 0x0306); }
  TMainForm1& form() { return forms.mainForm; }
  TWiiForm1& link() { return forms.link(); }
  std::string SettingsFileText() { return forms.SettingsFileText(); }

  RecordingForms forms;
  std::shared_ptr<FakeDeviceState> remote;
};

// The link window is built by the first start, not with the settings window. Whichever way the
// link starts, it must find a remote that was plugged in before, and keep the reconnect choice.
TEST(LinkWindowOnDemand, EachWayOfStartingBuildsItAndLinksAtOnce) {
  struct StartCase {
    const char* name;
    void (TMainForm1::*start)();
    TWiiForm1::LinkState state;
  };
  const StartCase cases[] = {
      {"start button", &TMainForm1::Button1Click, TWiiForm1::LinkState::Linked},
      {"--tray", &TMainForm1::StartInTray, TWiiForm1::LinkState::Linked},
  };
  for (const StartCase& c : cases) {
    PlatformRecord record;
    PlatformServices services = MakeRecordingServices(record);
    const auto remote = record.hid->Add(0x057E, 0x0306);
    Program formProgram(std::move(services));
    TMainForm1 form(formProgram);
    MainForm1 = &form;
    EXPECT_EQ(WiiForm1, nullptr) << c.name << ": built before it was needed";
    form.R1->setChecked(false);
    (form.*c.start)();
    ASSERT_NE(WiiForm1, nullptr) << c.name;
    EXPECT_EQ(&form.LinkWindow(), WiiForm1) << c.name;
    EXPECT_EQ(WiiForm1->State(), c.state) << c.name;
    EXPECT_FALSE(WiiForm1->AutoReconnect()) << c.name << ": the unchecked reconnect item was lost";
    form.LinkWindow().Button2Click();
  }
}

// Closing or ending a copy whose link never started must not need the link window.
TEST(LinkWindowOnDemand, EndingWithoutEverLinkingLeavesItUnbuilt) {
  PlatformRecord record;
  Program formProgram(MakeRecordingServices(record));
  TMainForm1 form(formProgram);
  MainForm1 = &form;
  EXPECT_TRUE(form.FormClose());
  form.EndBySignal();
  EXPECT_EQ(WiiForm1, nullptr);
}

TEST_F(DesktopLife, TrayStartWaitsForTheFirstListAndLinks) {
  form().R1->setChecked(false);  // --tray waits whatever the reconnect item says
  form().StartInTray();
  EXPECT_EQ(link().State(), TWiiForm1::LinkState::Waiting);
  EXPECT_TRUE(form().TrayIconVisible());
  EXPECT_FALSE(form().isVisible());
  forms.hid().Change();  // the first device list, soon after start-up
  EXPECT_EQ(link().State(), TWiiForm1::LinkState::Linked);
  EXPECT_TRUE(form().Timer1()->isActive());
  EXPECT_THAT(SettingsFileText(), HasSubstr("C1_00="));
  link().Button2Click();
}

TEST_F(DesktopLife, TrayStartWithoutTheRemoteWaitsForIt) {
  forms.hid().Remove(remote);
  forms.hid().Change();
  form().StartInTray();
  EXPECT_EQ(link().State(), TWiiForm1::LinkState::Waiting);
  forms.hid().Add(0x057E, 0x0330);
  forms.hid().Change();
  EXPECT_EQ(link().State(), TWiiForm1::LinkState::Linked);
  link().Button2Click();
}

TEST_F(DesktopLife, TrayStartWaitsForALateTray) {
  forms.record.trayAvailable = false;
  form().StartInTray();
  EXPECT_FALSE(form().TrayIconVisible());
  SpinUntil([] { return false; }, 700);
  forms.record.trayAvailable = true;
  EXPECT_TRUE(SpinUntil([&] { return form().TrayIconVisible(); }, 3000));
  EXPECT_FALSE(form().isVisible());
  EXPECT_TRUE(forms.record.messages.empty());
  link().Button2Click();
}

TEST_F(DesktopLife, AnotherCopyRestoresFromTheTrayOrRaisesTheWindow) {
  forms.hid().Change();
  form().Button1Click();
  ASSERT_TRUE(form().TrayIconVisible());
  form().ShowFromAnotherCopy();
  EXPECT_TRUE(form().isVisible());
  EXPECT_FALSE(form().TrayIconVisible());
  EXPECT_EQ(link().State(), TWiiForm1::LinkState::Idle);
  form().ShowFromAnotherCopy();
  EXPECT_TRUE(form().isVisible());
}

TEST_F(DesktopLife, ASignalSavesLiftsTheKeysAndStopsTheLink) {
  forms.hid().Change();
  form().ComboBox0->setCurrentIndex(1);
  form().Button1Click();
  forms.Receive({0x30, 0x00, 0x08});
  link().Timer1Timer();
  form().ComboBox1->setCurrentIndex(1);  // changed after the start: only the signal saves it
  form().EndBySignal();
  EXPECT_EQ(link().Running(), 0);
  EXPECT_THAT(forms.record.strokes, ::testing::IsSupersetOf({"-UP", "-CONTROL"}));
  EXPECT_THAT(SettingsFileText(), HasSubstr("C1_01=1\n"));
  QCoreApplication::processEvents();  // the link tells the user from the event loop
  EXPECT_TRUE(forms.record.messages.empty()) << "a dialog would hold up the logout";
}

TEST_F(DesktopLife, AStartThatCannotSaveStillLinksAndSaysSoOnce) {
  forms.hid().Change();
  QDir(QFileInfo(QString::fromStdString(forms.record.programFile)).dir())
      .mkdir(QStringLiteral("WiiTarvo_QZ.ini"));  // a folder where the file should be
  form().Button1Click();
  EXPECT_EQ(link().Running(), 1);
  form().S1Click();
  form().Button1Click();
  EXPECT_EQ(link().Running(), 1);
  SpinUntil([] { return false; }, 100);  // the box comes once the start is over
  EXPECT_EQ(std::count_if(forms.record.messages.begin(), forms.record.messages.end(),
                          [](const std::string& m) { return m.rfind("message: ", 0) == 0; }),
            1);
  link().Button2Click();
}
}  // namespace

namespace {
// Root opens any file; this thread's file access drops to another user for a while.
class ScopedFileAccessAs {
 public:
  explicit ScopedFileAccessAs(uid_t uid) : wasRoot_(::geteuid() == 0) {
    if (wasRoot_) ::setfsuid(uid);
  }
  ~ScopedFileAccessAs() {
    if (wasRoot_) ::setfsuid(0);
  }

 private:
  bool wasRoot_;
};

class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::optional<QString>& value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) previous_ = qEnvironmentVariable(name);
    if (value)
      qputenv(name, value->toLocal8Bit());
    else
      qunsetenv(name);
  }
  ~ScopedEnvironment() {
    if (previous_)
      qputenv(name_, previous_->toLocal8Bit());
    else
      qunsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<QString> previous_;
};

// Only a lock that a running copy holds means another copy. Any other reason the lock cannot be
// had (a runtime folder that is a file, or not the user's to write, as after su) leaves this copy
// running, without the lock, with the reason named.
TEST(SingleInstance, ALockThatNobodyHoldsButCannotBeTakenLetsTheCopyRunAndSaysWhy) {
  QTemporaryDir scratch;
  const QString aFile = scratch.filePath(QStringLiteral("a-file"));
  QFile(aFile).open(QIODevice::WriteOnly);
  const QString notWritable = scratch.filePath(QStringLiteral("root-only"));
  QDir().mkpath(notWritable);
  ::chmod(QFile::encodeName(notWritable).constData(), 0755);
  const QString linked = scratch.filePath(QStringLiteral("linked"));
  QDir().mkpath(linked);
  QFile::link(aFile, linked + QStringLiteral("/WiiTarvo_QZ.lock"));
  struct LockCase {
    const char* name;
    QString folder;
    bool asAnotherUser;
    int code;
  };
  const LockCase cases[] = {
      {"the runtime folder is a file", aFile, false, ENOTDIR},
      {"the runtime folder is missing", scratch.filePath(QStringLiteral("gone")), false, ENOENT},
      {"the runtime folder is not the user's to write", notWritable, true, EACCES},
      {"a link in place of the lock file", linked, false, ELOOP},
  };
  for (const LockCase& c : cases) {
    if (c.asAnotherUser && ::geteuid() != 0) continue;
    SingleInstance copy(c.folder, kQuick);
    Outcome outcome;
    {
      ScopedFileAccessAs access(c.asAnotherUser ? kNobody : ::geteuid());
      outcome = copy.Claim(CopyRequest::Show);
    }
    EXPECT_EQ(outcome, Outcome::Unlocked) << c.name;
    ASSERT_TRUE(copy.Error().has_value()) << c.name;
    EXPECT_EQ(copy.Error()->call, "open") << c.name;
    EXPECT_EQ(copy.Error()->object, QDir(c.folder).filePath("WiiTarvo_QZ.lock").toStdString())
        << c.name;
    EXPECT_EQ(copy.Error()->code, c.code) << c.name << ": " << copy.Error()->Describe();
  }
}

// Without XDG_RUNTIME_DIR the lock lives in a folder under the temporary folder, but only when
// that folder is the user's alone: one made first by another user, or opened to others, or a
// link, is passed over for a fixed folder in the user's home, which a later copy finds too.
TEST(SingleInstance, TheTemporaryFolderIsUsedOnlyWhenItIsTheUsersAlone) {
  struct FolderCase {
    const char* name;
    std::optional<uid_t> owner;  // nullopt: not there yet
    mode_t mode;
    bool link;
    bool inTemporaryFolder;
  };
  const FolderCase cases[] = {
      {"not there yet", std::nullopt, 0, false, true},
      {"the user's own, private", ::getuid(), 0700, false, true},
      {"made first by another user", kNobody, 0700, false, false},
      {"the user's own, open to others", ::getuid(), 0777, false, false},
      {"a link to the user's own folder", ::getuid(), 0700, true, false},
  };
  for (const FolderCase& c : cases) {
    if (c.owner && *c.owner != ::getuid() && ::geteuid() != 0) continue;
    QTemporaryDir temporary;
    QTemporaryDir home;
    ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnvironment tmp("TMPDIR", temporary.path());
    ScopedEnvironment homeFolder("HOME", home.path());
    const QString inTemporary =
        QDir(temporary.path()).filePath(QStringLiteral("wiitarvo-%1").arg(::getuid()));
    const QByteArray place = QFile::encodeName(inTemporary);
    if (c.owner) {
      const QByteArray real = c.link ? QFile::encodeName(temporary.filePath("real")) : place;
      ASSERT_EQ(::mkdir(real.constData(), 0700), 0) << c.name;
      ASSERT_EQ(::chown(real.constData(), *c.owner, *c.owner), 0) << c.name;
      ASSERT_EQ(::chmod(real.constData(), c.mode), 0) << c.name;
      if (c.link) {
        ASSERT_EQ(::symlink(real.constData(), place.constData()), 0) << c.name;
      }
    }
    const QString inHome = QDir(home.path()).filePath(QStringLiteral(".cache/WiiTarvo_QZ"));
    const QString chosen = UserRuntimeFolder();
    EXPECT_EQ(chosen.toStdString(), (c.inTemporaryFolder ? inTemporary : inHome).toStdString())
        << c.name;
    struct stat info = {};
    ASSERT_EQ(::lstat(QFile::encodeName(chosen).constData(), &info), 0) << c.name;
    EXPECT_EQ(info.st_mode & 07777, 0700u) << c.name;
    EXPECT_EQ(info.st_uid, ::getuid()) << c.name;
    EXPECT_EQ(UserRuntimeFolder().toStdString(), chosen.toStdString())
        << c.name << ": a later copy looks elsewhere";
  }
}

// A process of this user that connects and never sends must not hold a connection (and a
// descriptor) of the running copy for ever.
TEST(SingleInstance, AConnectionThatSaysNothingIsClosed) {
  QTemporaryDir runtime;
  SingleInstance first(runtime.path(), kQuick);
  ASSERT_EQ(first.Claim(CopyRequest::Show), Outcome::Only);
  const sockaddr_un address =
      SocketAddress(QFile::encodeName(runtime.filePath(QStringLiteral("WiiTarvo_QZ.socket"))));
  UniqueFd silent(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  ASSERT_EQ(::connect(silent.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)),
            0);
  char byte;
  EXPECT_TRUE(SpinUntil([&] { return ::read(silent.Get(), &byte, 1) == 0; }, 3000))
      << "still open after 3 s of silence";
}

// A copy out of descriptors cannot accept the connection that waits; a level-triggered notifier
// would then call it again at once, for as long as the connection waits.
TEST(SingleInstance, AnAcceptThatFailsForWantOfDescriptorsDoesNotSpin) {
  QTemporaryDir runtime;
  // Patient with silent connections: the waiting one must still be there at the end.
  SingleInstance first(runtime.path(), {500, 1500, 10000});
  ASSERT_EQ(first.Claim(CopyRequest::Show), Outcome::Only);
  // A first turn of an event loop while descriptors are still there: the sanitizers' type checks
  // look at the program's mappings through a file the first time they meet a type. It comes
  // before the connection, which it would otherwise accept while it still can.
  QEventLoop warmUp;
  QTimer::singleShot(0, &warmUp, &QEventLoop::quit);
  warmUp.exec();
  const sockaddr_un address =
      SocketAddress(QFile::encodeName(runtime.filePath(QStringLiteral("WiiTarvo_QZ.socket"))));
  UniqueFd waiting(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  ASSERT_EQ(::connect(waiting.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)),
            0);
  rlimit previous{};
  ::getrlimit(RLIMIT_NOFILE, &previous);
  // The lowest free descriptor number: with the limit there, the next accept4 gets EMFILE.
  const int lowestFree = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
  ::close(lowestFree);
  const rlimit none{static_cast<rlim_t>(lowestFree), previous.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  // The event loop as the program runs it, asleep in poll while nothing is ready; each return
  // from poll is counted.
  int wakeUps = 0;
  const QMetaObject::Connection counting = QObject::connect(
      QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { ++wakeUps; });
  QEventLoop loop;
  QTimer::singleShot(600, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(counting);
  ::setrlimit(RLIMIT_NOFILE, &previous);
  EXPECT_LT(wakeUps, 50) << "the event loop spun on the failed accept";
  // With descriptors back, the waiting copy is served.
  char answer[8];
  ASSERT_EQ(::send(waiting.Get(), "show\n", 5, MSG_NOSIGNAL), 5) << std::strerror(errno);
  EXPECT_TRUE(SpinUntil([&] { return ::read(waiting.Get(), answer, sizeof answer) > 0; }, 3000));
}

// Without the pipe that carries a signal to the event loop, a handler would swallow every
// signal; the default action must stay, so that a logout still ends the program.
TEST(TerminationSignals, WithoutThePipeTheSignalsKeepTheirDefaultAction) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Their runtimes check an object's type through a pipe of their own, which a process with no
  // descriptor to spare cannot make: they would report the constructor instead of running it.
  GTEST_SKIP() << "the sanitizers need free descriptors of their own";
#endif
  const pid_t child = ::fork();
  if (child == 0) {
    // One descriptor left: too few for a pipe, enough for the sanitizers' own look at a file.
    const int lowestFree = ::fcntl(0, F_DUPFD, 0);
    ::close(lowestFree);
    const rlimit one{static_cast<rlim_t>(lowestFree) + 1, static_cast<rlim_t>(lowestFree) + 1};
    ::setrlimit(RLIMIT_NOFILE, &one);
    TerminationSignals termination;
    if (!termination.Error() || termination.Error()->call != "pipe2") ::_exit(3);
    ::raise(SIGTERM);
    ::_exit(4);  // the signal was swallowed
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
      << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

// Records, for each key that goes up, whether the settings file was there yet.
class SaveWatchingSink final : public KeyStrokeSink {
 public:
  SaveWatchingSink(std::vector<std::string>* order, std::string file)
      : order_(order), file_(std::move(file)) {}

 protected:
  void Emit(uint8_t, KeyAction action) override {
    if (action != KeyAction::Release) return;
    order_->push_back(QFile::exists(QString::fromStdString(file_)) ? "key up after the save"
                                                                   : "key up before the save");
  }

 private:
  std::vector<std::string>* order_;
  std::string file_;
};

// A key held while the session ends would repeat for as long as the save waits for the disk.
TEST(EndBySignal, LiftsTheKeysBeforeSaving) {
  PlatformRecord record;
  PlatformServices services = MakeRecordingServices(record);
  const auto remote = record.hid->Add(0x057E, 0x0306);
  std::vector<std::string> order;
  services.createKeyStrokeSink = [&] {
    return KeyStrokeSinkResult{std::make_unique<SaveWatchingSink>(&order, record.settingsFile), {}};
  };
  Program formProgram(std::move(services));
  TMainForm1 form(formProgram);
  MainForm1 = &form;
  form.Button1Click();
  ASSERT_EQ(form.LinkWindow().Running(), 1);
  QFile::remove(QString::fromStdString(record.settingsFile));  // the start saved too
  InputReportBuffer input;
  const uint8_t pressA[] = {0x30, 0x00, 0x08};
  std::copy(std::begin(pressA), std::end(pressA), input.Report.begin());
  input.ReportLength = 3;
  form.LinkWindow().HandleInputReport(input);
  form.LinkWindow().Timer1Timer();
  form.EndBySignal();
  EXPECT_TRUE(QFile::exists(QString::fromStdString(record.settingsFile)));
  ASSERT_FALSE(order.empty()) << "no key went up";
  EXPECT_THAT(order, ::testing::Each(std::string("key up before the save")));
}

// A message box runs an event loop of its own: whatever that loop serves happens in the middle of
// the code that opened the box. This one serves `insideTheBox` once, at the first plain message.
class BoxServingAnEvent final : public UserMessages {
 public:
  BoxServingAnEvent(std::vector<std::string>* messages, std::function<void()>* insideTheBox)
      : messages_(messages), insideTheBox_(insideTheBox) {}
  void Beep() override { messages_->push_back("beep"); }
  void ShowMessage(const std::string& text) override {
    messages_->push_back("message: " + text);
    if (*insideTheBox_) std::exchange(*insideTheBox_, {})();
  }
  void ShowError(const std::string& text) override { messages_->push_back("error: " + text); }
  void Notify(const std::string& text) override { messages_->push_back("notify: " + text); }
  bool AskYesNo(const std::string& text) override {
    messages_->push_back("ask: " + text);
    return false;
  }
  int Choose(const std::string& text, const std::vector<std::string>& choices) override {
    messages_->push_back("choose: " + text);
    return static_cast<int>(choices.size()) - 1;
  }

 private:
  std::vector<std::string>* messages_;
  std::function<void()>* insideTheBox_;
};

// A start whose save fails tells the user in a box. The start must have reached its place (the
// tray) before that box opens: the user's restore from the tray, served by the box's loop, would
// otherwise be undone by the rest of the start, which hid the restored window in the tray and ran
// the LED clock and the motion timer for a link that no longer ran.
TEST(StartThatCannotSave, ReachesItsPlaceBeforeTheBoxAndARestoreInsideTheBoxStands) {
  struct StartCase {
    const char* name;
    void (TMainForm1::*start)();
  };
  const StartCase cases[] = {{"start button", &TMainForm1::Button1Click},
                             {"--tray", &TMainForm1::StartInTray}};
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformRecord record;
    std::function<void()> insideTheBox;
    PlatformServices services = MakeRecordingServices(record);
    services.messages = std::make_unique<BoxServingAnEvent>(&record.messages, &insideTheBox);
    const auto remote = record.hid->Add(0x057E, 0x0306);
    // A folder where the settings file should be: every save fails.
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(record.settingsFile)));
    Program formProgram(std::move(services));
    TMainForm1 form(formProgram);
    MainForm1 = &form;
    LeaveUnpainted(form);
    form.ComboBox0->setCurrentIndex(1);  // the motion sensor: the start runs its timer too
    if (c.start == &TMainForm1::Button1Click) form.show();
    std::string whenTheBoxOpened = "<no box>";
    insideTheBox = [&] {
      whenTheBoxOpened = form.TrayIconVisible() && !form.isVisible() ? "start over, in the tray"
                                                                     : "start not over";
      form.S1Click();
    };
    (form.*c.start)();
    EXPECT_TRUE(SpinUntil([&] { return whenTheBoxOpened != "<no box>"; }, 2000));
    EXPECT_EQ(whenTheBoxOpened, "start over, in the tray");
    SpinUntil([] { return false; }, 100);
    EXPECT_TRUE(form.isVisible()) << "the restored window went back to the tray";
    EXPECT_FALSE(form.TrayIconVisible());
    EXPECT_EQ(form.LinkWindow().State(), TWiiForm1::LinkState::Idle);
    EXPECT_FALSE(form.Timer1()->isActive()) << "the LED clock runs for a stopped link";
    EXPECT_FALSE(form.LinkWindow().Timer0->isActive()) << "the motion timer runs for no link";
    EXPECT_EQ(std::count_if(record.messages.begin(), record.messages.end(),
                            [](const std::string& m) { return m.rfind("message: ", 0) == 0; }),
              1);
    form.LinkWindow().Button2Click();
  }
}

// At login the panel may come up late. A user who opens the program from the menu meanwhile (a
// second start, whose request reaches this copy through its socket) asked for the window: that is
// the restore, as from the tray. The wait ends there, so a panel that comes up after it does not
// take the window away again while the link runs on.
TEST_F(DesktopLife, AShowRequestWhileATrayStartWaitsForThePanelIsARestore) {
  QTemporaryDir runtime;
  SingleInstance first(runtime.path());
  ASSERT_EQ(first.Claim(CopyRequest::Show), Outcome::Only);
  QObject::connect(&first, &SingleInstance::Requested, &form(), [this](CopyRequest request) {
    if (request == CopyRequest::Show) form().ShowFromAnotherCopy();
  });
  LeaveUnpainted(form());
  forms.hid().Change();
  forms.record.trayAvailable = false;
  form().StartInTray();
  ASSERT_EQ(link().State(), TWiiForm1::LinkState::Linked);
  ASSERT_FALSE(form().isVisible());
  SpinUntil([] { return false; }, 600);  // one try of the wait has gone by

  EXPECT_EQ(ClaimAsLaterCopy(runtime.path(), CopyRequest::Show), Outcome::Handed);
  EXPECT_TRUE(SpinUntil([&] { return form().isVisible(); }));
  forms.record.trayAvailable = true;      // the panel comes up
  SpinUntil([] { return false; }, 1500);  // three more tries' worth

  EXPECT_TRUE(form().isVisible()) << "the window the user asked for went to the tray";
  EXPECT_FALSE(form().TrayIconVisible());
  EXPECT_EQ(link().State(), TWiiForm1::LinkState::Idle) << "the link runs on behind the window";
  EXPECT_FALSE(form().Timer1()->isActive());
  link().Button2Click();
}

// A second start with --tray (a login start while the program already runs) leaves a link that
// runs or waits as it is.
TEST(TrayRequest, LeavesALinkThatRunsOrWaitsAsItIs) {
  for (const bool remoteThere : {true, false}) {
    SCOPED_TRACE(remoteThere ? "linked" : "waiting for the remote");
    RecordingForms forms;
    if (remoteThere) forms.hid().Add(0x057E, 0x0306);
    forms.hid().Change();
    TMainForm1& form = forms.mainForm;
    const TWiiForm1::LinkState state =
        remoteThere ? TWiiForm1::LinkState::Linked : TWiiForm1::LinkState::Waiting;
    form.StartInTray();
    ASSERT_EQ(forms.link().State(), state);
    const int ledFrame = forms.link().Link().Linked().LedFrame();
    forms.link().Link().Linked().SetLedFrame(ledFrame + 3);
    QFile::remove(QString::fromStdString(forms.record.settingsFile));
    form.StartInTray();
    EXPECT_EQ(forms.link().State(), state);
    EXPECT_TRUE(form.TrayIconVisible());
    EXPECT_EQ(forms.link().Link().Linked().LedFrame(), ledFrame + 3);
    EXPECT_EQ(forms.SettingsFileText(), "<no file>") << "a start that did nothing saved";
    forms.link().Button2Click();
  }
}
}  // namespace
