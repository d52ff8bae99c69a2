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
  RunWithoutDisplay(std::string(WIITARVO_PROGRAM) + " --bogus 2>/dev/null", status);
  EXPECT_NE(status, 0);
}
}  // namespace
