#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "ProgramEnvironment.h"
#include "XServer.h"
#include "XWindows.h"

namespace {
const std::string kTitle = "Wii-Tarvo: Orbhold(GoogleEarth)";

bool AllBlack(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0) return false;
  return true;
}

// The window as the X server shows it, saved at `path`. A window is mapped before the program
// has painted it (black on this server until then), so shots are taken until one shows
// something and the next one is the same.
QImage ShotOfThePaintedWindow(const std::string& display, unsigned long window,
                              const QString& path) {
  const std::string command = "import -display " + display + " -window " + std::to_string(window) +
                              " '" + path.toStdString() + "'";
  QImage last;
  QImage shot;
  WaitFor(
      [&] {
        QFile::remove(path);
        if (std::system(command.c_str()) != 0) return false;
        last = std::exchange(shot, QImage(path).convertToFormat(QImage::Format_RGB32));
        return !shot.isNull() && !AllBlack(shot) && shot == last;
      },
      10000);
  return shot;
}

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
  const QImage image = ShotOfThePaintedWindow(server.name(), window, shot);
  EXPECT_FALSE(image.isNull() || AllBlack(image)) << "the window was never painted";
  EXPECT_GT(QFileInfo(shot).size(), 1000);
  EXPECT_TRUE(running.Running()) << "the program ended on its own";
}

// The system language reaches the program through LANG: Japanese keeps the texts as they are
// written, anything else gets English. Both windows are kept as pictures for people to look at.
TEST(ProgramWindow, SpeaksJapaneseOnAJapaneseSystemAndEnglishOnAnyOther) {
  PrivateXServer server;
  QTemporaryDir folder;
  QTemporaryDir runtime;  // its own lock, whatever else runs on this machine
  const QString program = folder.filePath(QStringLiteral("WiiTarvo_QZ"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(WIITARVO_PROGRAM), program));
  const QString artifacts = QStringLiteral(WIITARVO_ARTIFACTS_DIR);
  QDir().mkpath(artifacts);

  const std::vector<std::pair<std::string, QString>> languages = {
      {"ja_JP.UTF-8", QStringLiteral("settings-window-ja.png")},
      {"C", QStringLiteral("settings-window-en.png")},
  };
  std::map<std::string, QImage> shots;
  for (const auto& [lang, file] : languages) {
    ProgramEnvironment environment;
    environment.Set("LANG", lang.c_str())
        .Set("LC_ALL", nullptr)
        .Set("LC_MESSAGES", nullptr)
        .Set("LANGUAGE", nullptr)
        .Set("XDG_RUNTIME_DIR", runtime.path().toUtf8().constData());
    ChildProcess running({program.toStdString()}, server.name(), folder.path().toStdString());
    XDesktop desktop(server.name());
    const unsigned long window = desktop.FindWindow(kTitle, 15000);
    ASSERT_NE(window, 0u) << "LANG=" << lang << ": no window titled " << kTitle;
    EXPECT_TRUE(WaitFor([&] { return desktop.IsShown(window); }, 5000)) << lang;

    const QString shot = artifacts + QLatin1Char('/') + file;
    const QImage image = ShotOfThePaintedWindow(server.name(), window, shot);
    ASSERT_FALSE(image.isNull()) << shot.toStdString();
    EXPECT_FALSE(AllBlack(image)) << lang << ": the window was never painted";
    EXPECT_EQ(image.size(), QSize(435, 641)) << lang;
    shots[lang] = image;
    EXPECT_TRUE(running.Running()) << "LANG=" << lang << ": the program ended on its own";
  }

  // The texts left of the picture differ between the two languages; the picture itself does not,
  // so both shots are of the same window.
  const QImage& japanese = shots["ja_JP.UTF-8"];
  const QImage& english = shots["C"];
  const QRect leftTexts(0, 0, 135, 641);
  const QRect picture((435 - 76) / 2, (641 - 600) / 2, 76, 600);
  EXPECT_NE(japanese.copy(leftTexts), english.copy(leftTexts));
  EXPECT_EQ(japanese.copy(picture), english.copy(picture));
}

// Each layout's window in both languages, kept as pictures for people to look at: the layout
// comes from the settings file beside the program, as a user's choice would.
TEST(ProgramWindow, ShowsEachLayoutsLabelsInBothLanguages) {
  PrivateXServer server;
  QTemporaryDir folder;
  QTemporaryDir runtime;
  QTemporaryDir config;
  ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("WiiTarvo_QZ")));
  const QString program = folder.filePath(QStringLiteral("WiiTarvo_QZ"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(WIITARVO_PROGRAM), program));
  const QString artifacts = QStringLiteral(WIITARVO_ARTIFACTS_DIR);
  QDir().mkpath(artifacts);

  std::map<std::string, QImage> shots;
  for (const char* layout : {"GoogleEarth", "Marble"}) {
    for (const auto& [lang, tag] :
         std::vector<std::pair<std::string, std::string>>{{"ja_JP.UTF-8", "ja"}, {"C", "en"}}) {
      const std::string name = std::string(layout) + "-" + tag;
      // Beside the program, or in the configuration folder where this one's folder is not safe.
      for (const QString& path : {folder.filePath(QStringLiteral("WiiTarvo_QZ.ini")),
                                  config.filePath(QStringLiteral("WiiTarvo_QZ/WiiTarvo_QZ.ini"))}) {
        QFile settings(path);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
            << path.toStdString();
        settings.write(QByteArray("[SET1]\nC4_00=") + layout + "\n");
      }
      ProgramEnvironment environment;
      environment.Set("LANG", lang.c_str())
          .Set("LC_ALL", nullptr)
          .Set("LC_MESSAGES", nullptr)
          .Set("LANGUAGE", nullptr)
          .Set("XDG_RUNTIME_DIR", runtime.path().toUtf8().constData())
          .Set("XDG_CONFIG_HOME", config.path().toUtf8().constData());
      ChildProcess running({program.toStdString()}, server.name(), folder.path().toStdString());
      XDesktop desktop(server.name());
      const unsigned long window = desktop.FindWindow(kTitle, 15000);
      ASSERT_NE(window, 0u) << name << ": no window titled " << kTitle;
      EXPECT_TRUE(WaitFor([&] { return desktop.IsShown(window); }, 5000)) << name;
      const QString shot =
          artifacts + QStringLiteral("/settings-window-%1.png").arg(QString::fromStdString(name));
      const QImage image = ShotOfThePaintedWindow(server.name(), window, shot);
      ASSERT_FALSE(image.isNull()) << shot.toStdString();
      EXPECT_EQ(image.size(), QSize(435, 641)) << name;
      shots[name] = image;
      EXPECT_TRUE(running.Running()) << name << ": the program ended on its own";
    }
  }
  // The labels of Minus and Plus say another action, and Two's list gives way to a label; the
  // picture stays as it is.
  const QRect picture((435 - 76) / 2, (641 - 600) / 2, 76, 600);
  const QRect twoRow(300, 289, 129, 22);
  for (const char* tag : {"ja", "en"}) {
    const QImage& googleEarth = shots[std::string("GoogleEarth-") + tag];
    const QImage& marble = shots[std::string("Marble-") + tag];
    EXPECT_NE(googleEarth.copy(twoRow), marble.copy(twoRow)) << tag;
    EXPECT_EQ(googleEarth.copy(picture), marble.copy(picture)) << tag;
  }
}
}  // namespace
