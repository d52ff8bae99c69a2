// The whole program pairs a remote as a user starts it: `WiiTarvo_QZ --pair` on a private X
// server, BlueZ a mock on the private system bus. The dialog's title carries its current line,
// which is how the test reads it from outside; the dialog is kept as a picture in both languages.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <optional>
#include <utility>

#include "MockBluez.h"
#include "ProgramEnvironment.h"
#include "XServer.h"
#include "XWindows.h"

namespace {
const QString kAddress = QStringLiteral("00:19:1D:AA:00:01");
const char kRemote[] = "Nintendo RVL-CNT-01";

ProgramEnvironment& SetLanguage(ProgramEnvironment& environment, const char* lang,
                                const QTemporaryDir& runtime) {
  return environment.Set("LANG", lang)
      .Set("LC_ALL", nullptr)
      .Set("LC_MESSAGES", nullptr)
      .Set("LANGUAGE", nullptr)
      .Set("XDG_RUNTIME_DIR", runtime.path().toUtf8().constData());
}

bool Painted(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0) return true;
  return false;
}

// The window as the X server shows it, once painted and still.
QImage Shot(const std::string& display, unsigned long window, const QString& path) {
  const std::string command = "import -display " + display + " -window " + std::to_string(window) +
                              " '" + path.toStdString() + "'";
  QImage last, shot;
  WaitFor(
      [&] {
        QFile::remove(path);
        if (std::system(command.c_str()) != 0) return false;
        last = std::exchange(shot, QImage(path).convertToFormat(QImage::Format_RGB32));
        return !shot.isNull() && Painted(shot) && shot == last;
      },
      10000);
  return shot;
}

struct LanguageRun {
  const char* lang;
  std::string connectedTitle;
  const char* shot;
};

TEST(ProgramPairing, PairFromTheCommandLineThroughToConnected) {
  const std::string line = std::string(kRemote) + " (" + kAddress.toStdString() + ")";
  const std::vector<LanguageRun> languages = {
      {"ja_JP.UTF-8", "Wiiリモコンの登録 - 接続しました: " + line, "pair-dialog-ja.png"},
      {"C", "Pair a Wii Remote - Connected: " + line, "pair-dialog-en.png"},
  };
  const QString artifacts = QStringLiteral(WIITARVO_ARTIFACTS_DIR);
  QDir().mkpath(artifacts);
  for (const LanguageRun& language : languages) {
    MockBluez bluez;
    bluez.AddAdapter();
    PrivateXServer server;
    QTemporaryDir folder;
    QTemporaryDir runtime;
    const QString program = folder.filePath(QStringLiteral("WiiTarvo_QZ"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(WIITARVO_PROGRAM), program));
    ProgramEnvironment environment;
    SetLanguage(environment, language.lang, runtime);
    ChildProcess running({program.toStdString(), "--pair"}, server.name(),
                         folder.path().toStdString());
    XDesktop desktop(server.name());

    ASSERT_TRUE(WaitFor([&] { return bluez.Received("StartDiscovery"); }, 20000))
        << language.lang << ": no discovery started";
    bluez.AddRemote(kAddress, QString::fromUtf8(kRemote), 0x002504, {QStringLiteral("heard")});
    ASSERT_TRUE(WaitFor([&] { return bluez.Received("Connect"); }, 20000))
        << language.lang << ": never connected";
    const unsigned long dialog = desktop.FindWindow(language.connectedTitle, 15000);
    ASSERT_NE(dialog, 0u) << language.lang << ": no window titled " << language.connectedTitle;

    const QString path = artifacts + QLatin1Char('/') + QString::fromLatin1(language.shot);
    const QImage image = Shot(server.name(), dialog, path);
    EXPECT_TRUE(Painted(image)) << path.toStdString() << " was never painted";
    // Connected, not yet trusted: no node of this remote is there (no kernel here), and the
    // agent stays for the remote's own connections until it is.
    const std::vector<std::string> calls = {"RegisterAgent",  "SetDiscoveryFilter",
                                            "StartDiscovery", "StopDiscovery",
                                            "Pair",           "Connect"};
    WaitFor([&] { return bluez.Calls() == calls; }, 5000);
    EXPECT_EQ(bluez.Calls(), calls) << language.lang;
    EXPECT_TRUE(running.Running()) << language.lang << ": the program ended on its own";
  }
}

// A copy started with --pair while another runs asks the running one to pair, and ends.
TEST(ProgramPairing, ASecondCopyAsksTheRunningOneToPair) {
  MockBluez bluez;
  bluez.AddAdapter();
  PrivateXServer server;
  QTemporaryDir folder;
  QTemporaryDir runtime;
  const QString program = folder.filePath(QStringLiteral("WiiTarvo_QZ"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(WIITARVO_PROGRAM), program));
  ProgramEnvironment environment;
  SetLanguage(environment, "ja_JP.UTF-8", runtime);
  ChildProcess first({program.toStdString()}, server.name(), folder.path().toStdString());
  XDesktop desktop(server.name());
  ASSERT_NE(desktop.FindWindow("Wii-Tarvo: Orbhold(GoogleEarth)", 15000), 0u);
  EXPECT_FALSE(bluez.Received("StartDiscovery")) << "pairing began without being asked";

  ChildProcess second({program.toStdString(), "--pair"}, server.name(),
                      folder.path().toStdString());
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_TRUE(WaitFor([&] { return bluez.Received("StartDiscovery"); }, 20000))
      << "the running copy did not start pairing";
  EXPECT_NE(desktop.FindWindow("Wiiリモコンの登録 - 電池ぶたの中の赤い SYNC ボタンを押してください",
                               15000),
            0u);
  EXPECT_TRUE(first.Running());
}
}  // namespace
