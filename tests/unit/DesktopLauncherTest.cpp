#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Launcher.h"

namespace {
namespace fs = std::filesystem;

// A program that proves it ran by creating `marker`.
void WriteMarkerProgram(const fs::path& program, const fs::path& marker, bool executable) {
  std::ofstream(program) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  ::chmod(program.c_str(), executable ? 0755 : 0644);
}

bool AppearsWithin(const fs::path& path, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return fs::exists(path);
}

class DesktopLauncherTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  fs::path root{dir.path().toStdString()};
  std::unique_ptr<ProgramLauncher> launcher = CreateDesktopLauncher();
};

TEST_F(DesktopLauncherTest, StartsExactlyTheNamedProgramEvenWithShellCharacters) {
  const fs::path marker = root / "ran";
  const fs::path program = root / "globe $(touch pwned); `id` & 'x'.sh";
  WriteMarkerProgram(program, marker, true);

  launcher->Launch(program.string());

  EXPECT_TRUE(AppearsWithin(marker, std::chrono::seconds(5)));
  EXPECT_FALSE(fs::exists(root / "pwned"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

// A settings file from another system may name the program in another 8-bit encoding: the path's
// bytes are the file's name, whether or not they are UTF-8.
TEST_F(DesktopLauncherTest, StartsAProgramWhoseNameIsNoUtf8ByItsBytes) {
  const fs::path marker = root / "ran";
  const fs::path program = root / "glob\xE9 terrestre";  // Latin-1 "globé terrestre"
  WriteMarkerProgram(program, marker, true);

  launcher->Launch(program.string());

  EXPECT_TRUE(AppearsWithin(marker, std::chrono::seconds(5)));
  fs::remove(program);  // Qt, which removes the folder, cannot name it
}

TEST_F(DesktopLauncherTest, DoesNotRunAFileThatIsNotExecutable) {
  const fs::path marker = root / "ran";
  const fs::path program = root / "notes.sh";
  WriteMarkerProgram(program, marker, false);

  launcher->Launch(program.string());

  EXPECT_FALSE(AppearsWithin(marker, std::chrono::milliseconds(500)));
}

TEST(DefaultLauncherPath, IsTheGlobeProgramsUsualInstallPath) {
  EXPECT_STREQ(DefaultLauncherPath(), "/opt/google/earth/pro/google-earth-pro");
}
}  // namespace
