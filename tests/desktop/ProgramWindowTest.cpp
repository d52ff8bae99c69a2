#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "XServer.h"
#include "XWindows.h"

namespace {
const std::string kTitle = "Wii-Tarvo: Orbhold(GoogleEarth)";

// The program as a user starts it: its own file in a folder of its own, on a real X server.
TEST(ProgramWindow, OpensItsSettingsWindowWithTitleAndSize) {
  PrivateXServer server;
  QTemporaryDir folder;
  const QString program = folder.filePath(QStringLiteral("WiiTarvo_QZ"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(WIITARVO_PROGRAM), program));
  ChildProcess running({program.toStdString()}, server.name(), folder.path().toStdString());
  XDesktop desktop(server.name());

  const unsigned long window = desktop.FindWindow(kTitle, 15000);
  ASSERT_NE(window, 0u) << "no window titled " << kTitle;
  EXPECT_TRUE(WaitFor([&] { return desktop.IsShown(window); }, 5000));
  int width = 0, height = 0;
  desktop.Size(window, width, height);
  EXPECT_EQ(width, 435);
  EXPECT_EQ(height, 641);

  // Kept for people to look at: the window as the user sees it.
  const QString artifacts = QStringLiteral(WIITARVO_ARTIFACTS_DIR);
  QDir().mkpath(artifacts);
  const QString shot = artifacts + QStringLiteral("/settings-window.png");
  QFile::remove(shot);
  const std::string command = "import -display " + server.name() + " -window " +
                              std::to_string(window) + " '" + shot.toStdString() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_GT(QFileInfo(shot).size(), 1000);
  EXPECT_TRUE(running.Running()) << "the program ended on its own";
}
}  // namespace
