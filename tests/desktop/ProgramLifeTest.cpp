// The program's life on a desktop session: one copy at a time, the session ending, and the
// options that need no display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "XServer.h"
#include "XWindows.h"

namespace {
const std::string kTitle = "Wii-Tarvo: Orbhold(GoogleEarth)";

// The program in a folder of its own, with a runtime folder of its own for its lock.
class ProgramLife : public ::testing::Test {
 protected:
  ProgramLife() {
    program = folder.filePath(QStringLiteral("WiiTarvo_QZ")).toStdString();
    EXPECT_TRUE(QFile::copy(QStringLiteral(WIITARVO_PROGRAM), QString::fromStdString(program)));
    ::setenv("XDG_RUNTIME_DIR", runtime.path().toUtf8().constData(), 1);
  }
  // Root keeps its settings in its configuration folder, never beside the program; a user keeps
  // them beside a program in a folder of the user's own, as this one is.
  QString SettingsFilePath() const {
    if (::geteuid() != 0) return BesideTheProgram();
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/WiiTarvo_QZ/WiiTarvo_QZ.ini");
  }
  QString BesideTheProgram() const { return folder.filePath(QStringLiteral("WiiTarvo_QZ.ini")); }
  std::string SettingsFileText() {
    QFile file(SettingsFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<no file>";
  }
  std::unique_ptr<ChildProcess> Start() {
    return std::make_unique<ChildProcess>(std::vector<std::string>{program}, server.name(),
                                          folder.path().toStdString());
  }

  PrivateXServer server;
  QTemporaryDir folder;
  QTemporaryDir runtime;
  std::string program;
};

TEST_F(ProgramLife, EachEndingSignalSavesTheSettingsAndEndsCleanly) {
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    QFile::remove(SettingsFilePath());
    auto running = Start();
    XDesktop desktop(server.name());
    const unsigned long window = desktop.FindWindow(kTitle, 15000);
    ASSERT_NE(window, 0u) << "signal " << signalNumber;
    running->Signal(signalNumber);
    ASSERT_TRUE(WaitFor([&] { return !running->Running(); }, 10000))
        << "still running after signal " << signalNumber;
    EXPECT_EQ(running->Wait(), 0) << "signal " << signalNumber;
    EXPECT_THAT(SettingsFileText(), ::testing::HasSubstr("[SET1]")) << "signal " << signalNumber;
    if (::geteuid() == 0) {
      EXPECT_FALSE(QFile::exists(BesideTheProgram())) << "root wrote there";
    }
  }
}

TEST_F(ProgramLife, ASecondCopyShowsTheFirstAndEnds) {
  auto first = Start();
  XDesktop desktop(server.name());
  ASSERT_NE(desktop.FindWindow(kTitle, 15000), 0u);
  auto second = Start();
  ASSERT_TRUE(WaitFor([&] { return !second->Running(); }, 10000)) << "the second copy stayed";
  EXPECT_EQ(second->Wait(), 0);
  EXPECT_TRUE(first->Running());
  EXPECT_NE(desktop.FindWindow(kTitle, 2000), 0u);
}

// Only a lock that a running copy holds means another copy: a runtime folder where no lock can be
// made (a file, or another user's folder after su) must not keep the program from starting.
TEST_F(ProgramLife, ARuntimeFolderWithoutRoomForTheLockDoesNotStopTheProgram) {
  const QString notAFolder = folder.filePath(QStringLiteral("runtime-is-a-file"));
  QFile(notAFolder).open(QIODevice::WriteOnly);
  ::setenv("XDG_RUNTIME_DIR", notAFolder.toUtf8().constData(), 1);
  auto running = Start();
  XDesktop desktop(server.name());
  EXPECT_NE(desktop.FindWindow(kTitle, 15000), 0u) << "the program took this for a second copy";
  EXPECT_TRUE(running->Running());
}

// A signal that comes while a dialog runs its own loop before the program's event loop (here the
// start-up error of --tray when there is no way to type) ends the program, not only the dialog.
TEST(ProgramEnd, ASignalDuringAStartUpDialogEndsTheProgram) {
  if (::access("/dev/uinput", W_OK) == 0) GTEST_SKIP() << "/dev/uinput works: no start-up error";
  PrivateXServer server({"-extension", "XTEST"});  // no XTest: no key backend at all
  QTemporaryDir folder;
  QTemporaryDir runtime;
  const std::string program = folder.filePath(QStringLiteral("WiiTarvo_QZ")).toStdString();
  ASSERT_TRUE(QFile::copy(QStringLiteral(WIITARVO_PROGRAM), QString::fromStdString(program)));
  ::setenv("XDG_RUNTIME_DIR", runtime.path().toUtf8().constData(), 1);
  ChildProcess running({program, "--tray"}, server.name(), folder.path().toStdString());
  XDesktop desktop(server.name());
  // The window comes up with the error box, and shows once the box's loop runs.
  ASSERT_NE(desktop.FindWindow(kTitle, 15000), 0u);
  running.Signal(SIGTERM);
  ASSERT_TRUE(WaitFor([&] { return !running.Running(); }, 10000))
      << "the program ran on once the dialog had ended";
  EXPECT_EQ(running.Wait(), 0);
}

std::string RunWithoutDisplay(const std::string& command, int& status) {
  std::string output;
  FILE* pipe =
      ::popen(("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + command).c_str(), "r");
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  status = pipe ? ::pclose(pipe) : -1;
  return output;
}

TEST(ProgramOptions, HelpAndVersionNeedNoDisplay) {
  int status = -1;
  EXPECT_THAT(RunWithoutDisplay(std::string(WIITARVO_PROGRAM) + " --help", status),
              ::testing::HasSubstr("--tray"));
  EXPECT_EQ(status, 0);
  EXPECT_THAT(RunWithoutDisplay(std::string(WIITARVO_PROGRAM) + " --version", status),
              ::testing::MatchesRegex("WiiTarvo_QZ [0-9]+\\.[0-9]+\\.[0-9]+\n"));
  EXPECT_EQ(status, 0);
  // Answered before anything needs a display, whatever else is there.
  EXPECT_THAT(
      RunWithoutDisplay(std::string(WIITARVO_PROGRAM) + " -session 10d5c3a --bogus --help", status),
      ::testing::HasSubstr("--tray"));
  EXPECT_EQ(status, 0);
}

// --help speaks the system's language as the window does, still with no display: Japanese on a
// Japanese system, English on any other.
TEST(ProgramOptions, HelpSpeaksTheSystemsLanguage) {
  struct Case {
    const char* lang;
    const char* says;
    const char* saysNot;
  };
  for (const Case& c : {Case{"ja_JP.UTF-8", "使い方: ", "Usage:"}, Case{"C", "Usage: ", "使い方"},
                        Case{"en_US.UTF-8", "Usage: ", "使い方"}}) {
    int status = -1;
    const std::string shown =
        RunWithoutDisplay(std::string("-u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=") + c.lang + " " +
                              WIITARVO_PROGRAM + " --help",
                          status);
    EXPECT_EQ(status, 0) << c.lang;
    EXPECT_THAT(shown, ::testing::HasSubstr(c.says)) << c.lang;
    EXPECT_THAT(shown, ::testing::Not(::testing::HasSubstr(c.saysNot))) << c.lang;
    EXPECT_THAT(shown, ::testing::HasSubstr("--tray")) << c.lang;
  }
}

// A session manager restarts an X11 program with "-session <id>"; Qt's own options and any other
// argument must not keep the program from starting either.
TEST_F(ProgramLife, StartsWithQtsOptionsAndIgnoresUnknownArgumentsWithOneLineEach) {
  const std::string errors = folder.filePath(QStringLiteral("stderr.txt")).toStdString();
  ChildProcess running({"sh", "-c", "exec \"$0\" \"$@\" 2>\"" + errors + "\"", program, "-session",
                        "10d5c3a4b5", "-style", "Fusion", "--bogus", "stray"},
                       server.name(), folder.path().toStdString());
  XDesktop desktop(server.name());
  EXPECT_NE(desktop.FindWindow(kTitle, 15000), 0u) << "the program did not start";
  EXPECT_TRUE(running.Running());
  running.Signal(SIGTERM);
  EXPECT_EQ(running.Wait(), 0);
  QFile file(QString::fromStdString(errors));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string text = file.readAll().toStdString();
  EXPECT_THAT(text, ::testing::HasSubstr("ignoring unknown argument --bogus\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("ignoring unknown argument stray\n"));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("-session")));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("Fusion")));
}
}  // namespace
