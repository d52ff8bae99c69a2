// Living on a desktop: the command line, one copy at a time, starting at login, and ending with
// the session.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "app/CommandLine.h"
#include "fakes/Fakes.h"
#include "platform/Autostart.h"
#include "platform/SingleInstance.h"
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

// A later copy started in `folder` steps aside and the first one is asked to show itself.
void ExpectASecondCopyToAskTheFirst(SingleInstance& first, const QString& folder) {
  int showRequests = 0;
  QObject::connect(&first, &SingleInstance::ShowRequested, [&] { ++showRequests; });
  SingleInstance second(folder);
  EXPECT_FALSE(second.Claim());
  EXPECT_TRUE(SpinUntil([&] { return showRequests == 1; }));
}

// A later copy started with --pair asks the first one to pair a remote instead of showing it.
TEST(SingleInstance, ASecondCopyWithPairAsksTheFirstToPair) {
  QTemporaryDir folder;
  SingleInstance first(folder.path());
  ASSERT_TRUE(first.Claim());
  int showRequests = 0;
  int pairRequests = 0;
  QObject::connect(&first, &SingleInstance::ShowRequested, [&] { ++showRequests; });
  QObject::connect(&first, &SingleInstance::PairRequested, [&] { ++pairRequests; });
  SingleInstance second(folder.path());
  EXPECT_FALSE(second.Claim(true));
  EXPECT_TRUE(SpinUntil([&] { return pairRequests == 1; }));
  EXPECT_EQ(showRequests, 0);
}

struct OptionsCase {
  std::vector<std::string> arguments;
  bool help, version, tray;
  bool error;
  bool pair = false;
};

TEST(CommandLine, KnowsItsOptionsAndNamesAnyOther) {
  const std::vector<OptionsCase> cases = {
      {{}, false, false, false, false},
      {{"--tray"}, false, false, true, false},
      {{"--help"}, true, false, false, false},
      {{"-h"}, true, false, false, false},
      {{"--version"}, false, true, false, false},
      {{"--tray", "--help"}, true, false, true, false},
      {{"--tary"}, false, false, false, true},
      {{"tray"}, false, false, false, true},
      {{"--pair"}, false, false, false, false, true},
      {{"--pair", "--tray"}, false, false, true, false, true},
      {{"pair"}, false, false, false, true, false},
  };
  for (const OptionsCase& c : cases) {
    const CommandLine options = ParseCommandLine(c.arguments);
    const std::string name = c.arguments.empty() ? "(none)" : c.arguments.front();
    EXPECT_EQ(options.help, c.help) << name;
    EXPECT_EQ(options.version, c.version) << name;
    EXPECT_EQ(options.tray, c.tray) << name;
    EXPECT_EQ(options.pair, c.pair) << name;
    EXPECT_EQ(!options.error.empty(), c.error) << name;
  }
  EXPECT_THAT(ParseCommandLine({"--tary"}).error, HasSubstr("--tary"));
}

TEST(AutostartEntry, StartsTheProgramIntoTheTrayWithItsPathQuoted) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/usr/bin/WiiTarvo_QZ", R"(Exec="/usr/bin/WiiTarvo_QZ" --tray)"},
      {"/home/a b/WiiTarvo_QZ", R"(Exec="/home/a b/WiiTarvo_QZ" --tray)"},
      {"/x/$HOME`\"/p", R"(Exec="/x/\\$HOME\\`\\"/p" --tray)"},
      {"/x\\y/100%", R"(Exec="/x\\\\y/100%%" --tray)"},
  };
  for (const auto& [program, exec] : cases)
    EXPECT_THAT(AutostartEntry("/tmp", program).Content(), HasSubstr(exec + "\n")) << program;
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
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr(entry.FilePath()));
  }
}

TEST(SingleInstance, ASecondCopyAsksTheFirstToShowItselfAndStepsAside) {
  QTemporaryDir runtime;
  SingleInstance first(runtime.path());
  ASSERT_TRUE(first.Claim());
  ExpectASecondCopyToAskTheFirst(first, runtime.path());
}

TEST(SingleInstance, TheNextCopyClaimsOnceTheFirstHasEnded) {
  QTemporaryDir runtime;
  {
    SingleInstance first(runtime.path());
    ASSERT_TRUE(first.Claim());
  }
  SingleInstance next(runtime.path());
  EXPECT_TRUE(next.Claim());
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
  ASSERT_TRUE(first.Claim());
  EXPECT_TRUE(first.ListenError().isEmpty()) << first.ListenError().toStdString();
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
  ASSERT_TRUE(first.Claim());
  int showRequests = 0;
  QObject::connect(&first, &SingleInstance::ShowRequested, [&] { ++showRequests; });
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
  EXPECT_TRUE(only.Claim());
  const std::string error = only.ListenError().toStdString();
  EXPECT_THAT(error, HasSubstr("bind("));
  EXPECT_THAT(error,
              HasSubstr(QDir(deep).filePath(QStringLiteral("WiiTarvo_QZ.socket")).toStdString()));
  EXPECT_THAT(error, HasSubstr(std::strerror(ENAMETOOLONG)));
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
    TMainForm1 form(std::move(services));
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
  TMainForm1 form(MakeRecordingServices(record));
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
  EXPECT_EQ(std::count_if(forms.record.messages.begin(), forms.record.messages.end(),
                          [](const std::string& m) { return m.rfind("message: ", 0) == 0; }),
            1);
  link().Button2Click();
}
}  // namespace
