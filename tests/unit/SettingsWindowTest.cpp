#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QToolButton>
#include <optional>

#include "fakes/Fakes.h"
#include "shell/InfoPage.h"

namespace {
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Bytes = std::vector<uint8_t>;

// The settings window shown, with a remote plugged in unless a test takes it away.
class SettingsWindow : public ::testing::Test {
 protected:
  SettingsWindow() {
    remote = forms.hid().Add(0x057E, 0x0306);
    forms.hid().Change();
    form().show();
  }
  TMainForm1& form() { return forms.mainForm; }
  TWiiForm1& link() { return forms.link(); }
  std::string SettingsFileText() { return forms.SettingsFileText(); }
  void ExpectSettingsShown() {
    EXPECT_TRUE(form().isVisible());
    EXPECT_FALSE(form().TrayIconVisible());
    EXPECT_EQ(link().Running(), 0);
    EXPECT_FALSE(form().Timer1()->isActive());
    EXPECT_FALSE(link().Timer0->isActive());
  }
  void ExpectInTray(bool motionTimer) {
    EXPECT_FALSE(form().isVisible());
    EXPECT_TRUE(form().TrayIconVisible());
    EXPECT_EQ(link().Running(), 1);
    EXPECT_TRUE(form().Timer1()->isActive());
    EXPECT_EQ(link().Timer0->isActive(), motionTimer);
  }

  RecordingForms forms;
  std::shared_ptr<FakeDeviceState> remote;
};

TEST_F(SettingsWindow, StartsShownWithDefaultsWhenThereIsNoSettingsFile) {
  ExpectSettingsShown();
  EXPECT_EQ(form().ComboBox0->currentIndex(), -1);
  EXPECT_EQ(form().ComboBox1->currentIndex(), -1);
  EXPECT_EQ(form().Edit1->text(), "/opt/google/earth/pro/google-earth-pro");
  EXPECT_EQ(form().LastDirection, 0);
  EXPECT_FALSE(form().Translator().State().AnyTiltHeld());
  EXPECT_EQ(form().windowTitle(), "Wii-Tarvo: Orbhold(GoogleEarth)");
  EXPECT_EQ(form().size(), QSize(435, 641));
  EXPECT_EQ(form().TrayIcon()->toolTip(), "Wii-Tarvo: Plinthar");
  QStringList menu;
  for (QAction* action : form().PopupMenu1->actions()) menu << action->text();
  EXPECT_EQ(menu, (QStringList{"設定(&S)...", "", "インフォメーション(&I)...", "",
                               "リモコンを登録(&P)...", "自動再接続(&R)", "ログイン時に起動(&L)",
                               "", "終了(&X)"}));
}

TEST_F(SettingsWindow, RefusedStartLeavesTheWindowShown) {
  LeaveUnpainted(form());  // the event loop turns with the window shown, for the queued message
  forms.hid().Remove(remote);
  forms.hid().Change();
  form().Button1Click();
  ExpectSettingsShown();
  ASSERT_TRUE(SpinUntil([&] { return !forms.record.messages.empty(); }));
  EXPECT_EQ(forms.record.messages.at(0), "beep");
}

TEST_F(SettingsWindow, StartGoesToTheTrayAndRestoreComesBack) {
  for (int motion : {-1, 0, 1}) {
    form().ComboBox0->setCurrentIndex(motion);
    form().Button1Click();
    ExpectInTray(motion == 1);
    remote->writes.clear();

    form().S1Click();

    ExpectSettingsShown();
    if (motion == 1) {
      ASSERT_EQ(remote->writes.size(), 1u);
      EXPECT_EQ(Bytes(remote->writes[0].begin(), remote->writes[0].begin() + 3),
                (Bytes{0x12, 0x00, 0x30}));
    } else {
      EXPECT_TRUE(remote->writes.empty()) << "motion " << motion;
    }
  }
}

TEST_F(SettingsWindow, DoubleClickOnTheIconRestoresLikeTheMenu) {
  form().Button1Click();
  emit form().TrayIcon()->activated(QSystemTrayIcon::DoubleClick);
  ExpectSettingsShown();
}

TEST_F(SettingsWindow, OneActivationRestoresOnAStatusNotifierTrayButNotOnAnXEmbedOne) {
  form().Button1Click();
  emit form().TrayIcon()->activated(QSystemTrayIcon::Trigger);
  ExpectInTray(false);
  forms.record.statusNotifierTray = true;
  emit form().TrayIcon()->activated(QSystemTrayIcon::Trigger);
  ExpectSettingsShown();
}

TEST_F(SettingsWindow, ExitFromTheTraySavesWithoutStoppingTheLink) {
  form().ComboBox0->setCurrentIndex(1);
  form().ComboBox1->setCurrentIndex(0);
  form().Button1Click();
  remote->writes.clear();

  form().X1Click();

  EXPECT_EQ(SettingsFileText(),
            "[SET1]\nC1_00=1\nC1_01=0\nC2_01=/opt/google/earth/pro/google-earth-pro\nC3_00=1\n");
  EXPECT_EQ(link().Running(), 1);
  EXPECT_TRUE(link().Timer0->isActive());
  EXPECT_TRUE(remote->writes.empty()) << "the reporting mode is not reset";
}

// A desktop with no notification area (GNOME without an extension): the link starts, no error,
// and the window waits minimised with its title saying how the link is. Bringing it back, as the
// window manager does, is the restore.
TEST_F(SettingsWindow, WithoutATrayTheWindowWaitsMinimisedAndBringingItBackStops) {
  forms.record.trayAvailable = false;
  form().ComboBox0->setCurrentIndex(1);
  form().Button1->click();  // through the toolkit, as a user's click

  EXPECT_TRUE(forms.record.messages.empty()) << forms.record.messages.at(0);
  EXPECT_TRUE(form().isMinimized());
  EXPECT_TRUE(form().isVisible()) << "hidden: nothing would be left to bring it back with";
  EXPECT_FALSE(form().TrayIconVisible());
  EXPECT_EQ(link().Running(), 1);
  EXPECT_TRUE(form().Timer1()->isActive());
  EXPECT_TRUE(link().Timer0->isActive());
  EXPECT_EQ(form().windowTitle(), "Wii-Tarvo: Orbhold(GoogleEarth) - 接続中");

  forms.hid().Remove(remote);
  forms.hid().Change();
  EXPECT_EQ(form().windowTitle(), "Wii-Tarvo: Orbhold(GoogleEarth) - リモコン待ち");
  remote = forms.hid().Add(0x057E, 0x0306);
  forms.hid().Change();
  ASSERT_EQ(link().Running(), 1);
  EXPECT_EQ(form().windowTitle(), "Wii-Tarvo: Orbhold(GoogleEarth) - 接続中");
  remote->writes.clear();
  forms.record.messages.clear();  // the remote's going was told

  form().setWindowState(form().windowState() & ~Qt::WindowMinimized);

  EXPECT_TRUE(SpinUntil([&] { return link().Running() == 0; }, 3000)) << "the link still runs";
  ExpectSettingsShown();
  EXPECT_FALSE(form().isMinimized());
  EXPECT_EQ(form().windowTitle(), "Wii-Tarvo: Orbhold(GoogleEarth)");
  ASSERT_FALSE(remote->writes.empty());
  EXPECT_EQ(Bytes(remote->writes.back().begin(), remote->writes.back().begin() + 3),
            (Bytes{0x12, 0x00, 0x30}))
      << "the buttons-only mode goes out before the stop, as from the tray";

  // Minimised again by the user, not by a start: nothing stops, nothing starts.
  form().setWindowState(Qt::WindowMinimized);
  form().setWindowState(Qt::WindowNoState);
  SpinUntil([] { return false; }, 50);
  EXPECT_THAT(forms.record.messages, ElementsAre());
  EXPECT_EQ(link().Running(), 0);
}

// Each start asks again: a notification area that has appeared since (an extension enabled) is
// used, and one that has gone leaves the window minimised.
TEST_F(SettingsWindow, EachStartLooksForTheNotificationAreaAnew) {
  forms.record.trayAvailable = false;
  form().Button1Click();
  ASSERT_TRUE(form().isMinimized());
  form().S1Click();
  ExpectSettingsShown();

  forms.record.trayAvailable = true;
  form().Button1Click();
  ExpectInTray(false);
  EXPECT_EQ(form().windowTitle(), "Wii-Tarvo: Orbhold(GoogleEarth)");
  form().S1Click();

  forms.record.trayAvailable = false;
  form().Button1Click();
  EXPECT_TRUE(form().isMinimized());
  EXPECT_FALSE(form().TrayIconVisible());
  form().S1Click();
  ExpectSettingsShown();
  EXPECT_FALSE(form().isMinimized());
}

TEST_F(SettingsWindow, AnErrorLeavingAHandlerIsShownAndTheProgramGoesOn) {
  forms.record.fileDialogError = "the file dialog broke";
  form().SpeedButton1->click();  // through the toolkit, as a user's click
  EXPECT_THAT(forms.record.messages, ElementsAre("error: the file dialog broke"));
  EXPECT_TRUE(form().isVisible());
  EXPECT_EQ(form().Edit1->text(), "/opt/google/earth/pro/google-earth-pro");
}

// A save that keeps failing says why and asks whether to end without saving: no keeps the
// window, yes ends the program, from the window's close box and the tray's 終了 alike.
TEST_F(SettingsWindow, UnwritableSettingsSayWhyAndAskWhetherToEndWithoutSaving) {
  // A folder where the file should be: the write fails whoever runs the test.
  const QString settingsPath = QFileInfo(QString::fromStdString(forms.record.programFile))
                                   .dir()
                                   .filePath(QStringLiteral("WiiTarvo_QZ.ini"));
  ASSERT_TRUE(QDir().mkpath(settingsPath));
  struct CloseCase {
    const char* name;
    bool answerYes;
    bool inTray;
  };
  for (const CloseCase& c :
       {CloseCase{"no, from the window", false, false}, CloseCase{"no, from the tray", false, true},
        CloseCase{"yes, from the window", true, false},
        CloseCase{"yes, from the tray", true, true}}) {
    forms.record.messages.clear();
    forms.record.answerYes = c.answerYes;
    form().show();
    if (c.inTray) {
      forms.hid().Change();
      form().Button1Click();
      ASSERT_TRUE(form().TrayIconVisible()) << c.name;
      forms.record.messages.clear();  // the start's own note that it could not save
    }
    // The tray's 終了 closes the window as its close box does.
    EXPECT_EQ(form().close(), c.answerYes) << c.name;
    EXPECT_EQ(form().isVisible(), !c.answerYes && !c.inTray) << c.name;
    ASSERT_EQ(forms.record.messages.size(), 1u) << c.name;
    EXPECT_THAT(forms.record.messages[0], HasSubstr("ask: " + settingsPath.toStdString()));
    EXPECT_THAT(forms.record.messages[0], HasSubstr("に書き込めません"));
    EXPECT_THAT(forms.record.messages[0], HasSubstr("保存せずに終了"));
    if (c.inTray) form().S1Click();
  }
}

// Where the file lives is decided as the window reads it: a folder that turns read-only or is
// remounted during the run must not send the next save to another file.
TEST_F(SettingsWindow, EverySaveGoesToTheFileThatWasRead) {
  const std::string readFrom = forms.record.settingsFile;
  forms.record.settingsFile =
      forms.record.programFolder.filePath(QStringLiteral("elsewhere.ini")).toStdString();
  form().ComboBox1->setCurrentIndex(1);
  EXPECT_TRUE(form().close());
  forms.record.settingsFile = readFrom;
  EXPECT_THAT(forms.SettingsFileText(), HasSubstr("C1_01=1\n"));
  EXPECT_FALSE(QFile::exists(forms.record.programFolder.filePath(QStringLiteral("elsewhere.ini"))));
}

TEST_F(SettingsWindow, SettingsFromTheFileReachTheControls) {
  QFile file(QFileInfo(QString::fromStdString(forms.record.programFile))
                 .dir()
                 .filePath(QStringLiteral("WiiTarvo_QZ.ini")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[SET1]\nC1_00=0x1\nC1_01=2\nC2_01=\n");
  file.close();
  // The first window read its file before we wrote it; a new one reads it now.
  PlatformRecord record;
  record.programFile = forms.record.programFile;
  record.settingsFile = forms.record.settingsFile;
  Program secondProgram(MakeRecordingServices(record));
  TMainForm1 second(secondProgram);
  EXPECT_EQ(second.ComboBox0->currentIndex(), 1);
  EXPECT_EQ(second.ComboBox1->currentIndex(), -1);
  EXPECT_EQ(second.Edit1->text(), "");
}

TEST_F(SettingsWindow, ProgramPickerStartsAtTheCurrentPathAndKeepsItOnCancel) {
  form().Edit1->setText(QString());
  form().SpeedButton1Click();
  EXPECT_EQ(form().Edit1->text(), "");
  forms.record.chosenFile = "/usr/bin/globe";
  form().SpeedButton1Click();
  EXPECT_EQ(form().Edit1->text(), "/usr/bin/globe");
  EXPECT_THAT(forms.record.fileDialogs, ElementsAre("", ""));
}

TEST_F(SettingsWindow, InformationOpensTheHelpPageInstalledWithTheProgram) {
  const QDir folder = QFileInfo(QString::fromStdString(forms.record.programFile)).dir();
  emit form().A1->triggered();  // no page beside the program: said in the error box
  EXPECT_THAT(forms.record.messages, ElementsAre(HasSubstr("ヘルプページ")));
  QFile page(folder.filePath(QStringLiteral("help.html")));
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.close();
  form().A1Click();
  EXPECT_THAT(forms.record.launches,
              ElementsAre("address: file://" + page.fileName().toStdString()));
}

TEST(InfoPage, HelpPageIsFoundBesideTheProgramOrInItsShareFolder) {
  QTemporaryDir root;
  QDir(root.path()).mkpath(QStringLiteral("bin"));
  QDir(root.path()).mkpath(QStringLiteral("share/wiitarvo-qz"));
  const std::string program = root.filePath(QStringLiteral("bin/WiiTarvo_QZ")).toStdString();
  EXPECT_EQ(HelpPagePath(program), "");
  const QString installed = root.filePath(QStringLiteral("share/wiitarvo-qz/help.html"));
  QFile(installed).open(QIODevice::WriteOnly);
  EXPECT_EQ(HelpPagePath(program), installed.toStdString());
  const QString beside = root.filePath(QStringLiteral("bin/help.html"));
  QFile(beside).open(QIODevice::WriteOnly);
  EXPECT_EQ(HelpPagePath(program), beside.toStdString());
}

// GNOME, Cinnamon and MATE open a file address through GLib ("xdg-open" calls "gio open"), which
// takes everything after "file://" as the file's name, query and fragment included; the address
// must name the page to GLib, in folders with odd names too.
TEST(InfoPage, TheHelpPageAddressNamesThePageToGLib) {
  if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
    GTEST_SKIP() << "no gio (libglib2.0-bin)";
  QTemporaryDir root;
  for (const QString& folder : {QStringLiteral("share/wiitarvo-qz"), QStringLiteral("a b#c?d%e"),
                                QStringLiteral("ユーザー")}) {
    ASSERT_TRUE(QDir(root.path()).mkpath(folder));
    const QString page = QDir(root.filePath(folder)).filePath(QStringLiteral("help.html"));
    QFile(page).open(QIODevice::WriteOnly);
    const std::string address = HelpPageAddress(page.toStdString());
    QProcess gio;
    gio.start(QStringLiteral("gio"),
              {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("standard::name"),
               QString::fromStdString(address)});
    ASSERT_TRUE(gio.waitForFinished(10000)) << address;
    EXPECT_EQ(gio.exitCode(), 0) << address << ": " << gio.readAllStandardError().toStdString();
    EXPECT_THAT(gio.readAllStandardOutput().toStdString(), HasSubstr("standard::name: help.html"))
        << address;
  }
}

TEST_F(SettingsWindow, TheTraySaysWhetherTheRemoteIsLinkedOrAwaitedAndRestoreEndsTheWait) {
  remote->battery = 80;
  form().Button1Click();
  ASSERT_TRUE(SpinUntil([&] { return link().BatteryPercent().has_value(); }));
  EXPECT_EQ(form().TrayToolTip(), "Wii-Tarvo: Plinthar - 接続中 (電池 80%)");

  forms.hid().Remove(remote);
  forms.hid().Change();
  EXPECT_EQ(form().TrayToolTip(), "Wii-Tarvo: Plinthar - リモコン待ち");
  EXPECT_TRUE(form().TrayIconVisible());
  EXPECT_TRUE(form().Timer1()->isActive()) << "the LED clock must be there when the remote is back";

  form().S1Click();
  ExpectSettingsShown();
  EXPECT_EQ(link().State(), TWiiForm1::LinkState::Idle);
  forms.hid().Add(0x057E, 0x0306);
  forms.hid().Change();
  EXPECT_EQ(link().State(), TWiiForm1::LinkState::Idle) << "the restore did not end the wait";
}

TEST_F(SettingsWindow, ReconnectCheckItemIsStoredAndTurnsTheWaitOff) {
  form().R1->setChecked(false);
  form().Button1Click();
  forms.hid().Remove(remote);
  forms.hid().Change();
  EXPECT_EQ(link().State(), TWiiForm1::LinkState::Idle);
  form().close();
  EXPECT_THAT(SettingsFileText(), HasSubstr("C3_00=0\n"));
}

// A dark desktop theme makes the toolkit's text colour light; the texts painted on the window's
// light panels would vanish with it, so they must stay dark whatever the theme.
TEST(SettingsWindowLook, TextsOnTheLightPanelsStayDarkUnderADarkTheme) {
  const QPalette saved = QApplication::palette();
  QPalette dark = saved;
  for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
    dark.setColor(role, QColor(0x2A, 0x2A, 0x2E));
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    dark.setColor(role, QColor(0xEE, 0xEE, 0xEE));
  QApplication::setPalette(dark);
  {
    RecordingForms forms;
    TMainForm1& form = forms.mainForm;
    for (int layout : {0, 1}) {
      form.ComboBox2->setCurrentIndex(layout);
      const QImage shown = form.grab().toImage();
      int labels = 0;
      for (const QLabel* label : form.findChildren<QLabel*>()) {
        if (label->window() != &form || label->isHidden()) continue;
        ++labels;
        const std::string name = label->text().toStdString();
        EXPECT_LT(label->palette().color(QPalette::WindowText).lightness(), 64) << name;
        // And the text is painted in it: dark pixels where the label is, on a light panel.
        int darkPixels = 0;
        const QRect box = label->geometry();
        for (int y = box.top(); y <= box.bottom(); ++y)
          for (int x = box.left(); x <= box.right(); ++x)
            if (QColor(shown.pixel(x, y)).lightness() < 96) ++darkPixels;
        EXPECT_GT(darkPixels, 10) << name;
      }
      // The annotations, the tilt help and the layout list's caption; in Marble, Two's label too
      // where Two's list was.
      EXPECT_EQ(labels, layout == 0 ? 9 : 10);
    }
  }
  QApplication::setPalette(saved);
}

// The launcher path's bytes against the expected ones, without printing 40,000 of them.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure()
         << actual.size() << " bytes where " << expected.size() << " were expected, first "
         << "difference at byte " << at << ": \"" << actual.substr(at > 20 ? at - 20 : 0, 60)
         << "\" instead of \"" << expected.substr(at > 20 ? at - 20 : 0, 60) << "\"";
}

// The settings window built on a settings file that holds `content`, a remote plugged in.
struct FormOnAFile {
  explicit FormOnAFile(const std::string& content) {
    QFile file(QString::fromStdString(record.settingsFile));
    file.open(QIODevice::WriteOnly);
    file.write(content.data(), static_cast<qint64>(content.size()));
    file.close();
    PlatformServices services = MakeRecordingServices(record);
    remote = record.hid->Add(0x057E, 0x0306);
    program.emplace(std::move(services));
    form.emplace(*program);
    MainForm1 = &*form;
  }
  ~FormOnAFile() {
    if (WiiForm1) WiiForm1->Button2Click();
  }
  void PressHome() {
    InputReportBuffer input;
    const uint8_t home[] = {0x30, 0x00, 0x80};
    std::copy(std::begin(home), std::end(home), input.Report.begin());
    input.ReportLength = 3;
    form->LinkWindow().HandleInputReport(input);
    input.Report[2] = 0x00;
    form->LinkWindow().HandleInputReport(input);
  }
  std::string FileBytes() {
    QFile file(QString::fromStdString(record.settingsFile));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<no file>";
  }

  PlatformRecord record;
  std::shared_ptr<FakeDeviceState> remote;
  std::optional<Program> program;  // outlives the window
  std::optional<TMainForm1> form;
};

// A launcher path as a settings file may hold it: bytes that are no UTF-8 (a file from another
// system, or written by hand), blanks around it or of its own, longer than the field takes. Every
// start saves the settings: a path the user did not change must go back byte for byte, and Home
// must launch exactly the stored bytes, whatever the field can show of them.
TEST(LauncherPathFromTheFile, AnUnchangedPathIsSavedAndLaunchedByteForByte) {
  const std::string longPath = "/" + std::string(40000, 'p');
  struct PathCase {
    const char* name;
    std::string line;
    std::string launched;
    QString shown;
  };
  const std::vector<PathCase> cases = {
      {"Latin-1 bytes", "C2_01=/home/jos\xE9/globe", "/home/jos\xE9/globe",
       QStringLiteral(u"/home/jos\uFFFD/globe")},
      {"blanks around the path", "C2_01 =  /opt/globe  ", "/opt/globe",
       QStringLiteral("/opt/globe")},
      {"blanks of the path's own, quoted", "C2_01=\" /opt/globe \"", " /opt/globe ",
       QStringLiteral(" /opt/globe ")},
      {"longer than the field takes", "C2_01=" + longPath, longPath,
       QString::fromStdString(longPath).left(32767)},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = "[SET1]\nC1_00=0\nC1_01=1\n" + c.line + "\nC3_00=1\n";
    FormOnAFile bed(content);
    EXPECT_TRUE(bed.form->Edit1->text() == c.shown)
        << "the field shows " << bed.form->Edit1->text().left(60).toStdString();
    bed.form->show();
    bed.form->Button1Click();
    ASSERT_EQ(bed.form->LinkWindow().Running(), 1);
    EXPECT_TRUE(SameBytes(bed.FileBytes(), content)) << "the start rewrote a path nobody changed";
    bed.PressHome();
    ASSERT_EQ(bed.record.launches.size(), 1u);
    EXPECT_TRUE(SameBytes(bed.record.launches.front(), c.launched));
  }
}

// Once the user edits the path, the edited text is the path: it is launched, saved (in quotes,
// for its blanks at the ends) and read back as typed.
TEST(LauncherPathFromTheFile, AnEditedPathIsTheTextAsTypedAndComesBackSo) {
  const std::string typed = " /opt/地球/globe ";
  std::string saved;
  {
    FormOnAFile bed("[SET1]\nC2_01=/home/jos\xE9/globe\n");
    bed.form->Edit1->setText(QString::fromStdString(typed));
    bed.PressHome();
    EXPECT_EQ(bed.record.launches, std::vector<std::string>{typed});
    ASSERT_TRUE(bed.form->FormClose());
    saved = bed.FileBytes();
  }
  EXPECT_THAT(saved, HasSubstr("C2_01=\"" + typed + "\"\n"));
  FormOnAFile next(saved);
  EXPECT_EQ(next.form->Edit1->text().toStdString(), typed);
  next.PressHome();
  EXPECT_EQ(next.record.launches, std::vector<std::string>{typed});
}

TEST(InfoPage, ProgramNameLosesItsFolderAndLastExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\Program Files\\Wii\\WiiTarvo_QZ.exe", "WiiTarvo_QZ"},
      {"/usr/bin/WiiTarvo_QZ", "WiiTarvo_QZ"},
      {"/opt/wii/WiiTarvo_QZ.tar.gz", "WiiTarvo_QZ.tar"},
      {"/opt/wii.d/WiiTarvo_QZ", "WiiTarvo_QZ"},
      {"C:\\wii.d\\Tarvo", "Tarvo"},
      {"D:Tarvo.exe", "Tarvo"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(InfoPageProgramName(path), name) << path;
}

TEST(InfoPage, ProgramNameIsPercentEncodedInTheAddress) {
  EXPECT_EQ(InfoPageAddress("https://x.invalid/", "/opt/my prog&sn=2#x.bin"),
            "https://x.invalid/info.php?pf=w&sn=my%20prog%26sn%3D2%23x");
}
}  // namespace

namespace {
using Strokes = std::vector<std::string>;
const std::string kFourKeys = "[SET1]\nC1_00=0\nC1_01=1\nC2_01=/opt/globe\nC3_00=1\n";

// The layout list shows the layout of the file, the keys follow it, and a save keeps what it read
// until the user picks another.
TEST(LayoutFromTheFile, TheStoredLayoutIsInEffectAndGoesBackAsItWas) {
  struct LayoutCase {
    const char* name;
    std::string line;  // C4_00's line, or none
    int listIndex;
    const char* inEffect;
    const char* told;  // the value the message names; null: no message
  };
  const std::vector<LayoutCase> cases = {
      {"absent", "", 0, "Google Earth", nullptr},
      {"Google Earth", "C4_00=GoogleEarth\n", 0, "Google Earth", nullptr},
      {"Marble", "C4_00=Marble\n", 1, "Marble", nullptr},
      {"unknown, blanks around it", "C4_00 =  WorldWind  \n", 0, "Google Earth", "「WorldWind」"},
      {"unknown case", "C4_00=marble\n", 0, "Google Earth", "「marble」"},
      {"a user layout, its section in another case",
       "C4_00=layout1\n[LAYOUT1]\nName=Mine\nA=hold:ADD\n", 2, "Mine", nullptr},
      {"a user layout the file does not have", "C4_00=LAYOUT9\n", 0, "Google Earth", "「LAYOUT9」"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = kFourKeys + c.line + "; kept\n[Other]\nk=v\n";
    FormOnAFile bed(content);
    EXPECT_EQ(bed.form->ComboBox2->currentIndex(), c.listIndex);
    EXPECT_EQ(bed.form->Translator().ActiveLayout().name, c.inEffect);
    EXPECT_TRUE(bed.record.messages.empty()) << "no box while the window is being built";
    QCoreApplication::processEvents();
    if (c.told) {
      ASSERT_EQ(bed.record.messages.size(), 1u);
      EXPECT_THAT(bed.record.messages[0], HasSubstr("message: "));
      EXPECT_THAT(bed.record.messages[0], HasSubstr(c.told));
    } else {
      EXPECT_TRUE(bed.record.messages.empty());
    }
    bed.form->show();
    bed.form->Button1Click();
    ASSERT_EQ(bed.form->LinkWindow().Running(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(bed.record.messages.size(), c.told ? 1u : 0u) << "told once";
    EXPECT_EQ(bed.FileBytes(), content) << "the start's save changed no byte";
  }
}

TEST(LayoutFromTheFile, ThePickedLayoutIsSavedAfterTheFourKeys) {
  for (const std::string& line : {std::string(), std::string("C4_00=Orrery\n")}) {
    FormOnAFile bed(kFourKeys + line);
    QCoreApplication::processEvents();
    bed.form->ComboBox2->setCurrentIndex(1);
    EXPECT_EQ(bed.form->Translator().ActiveLayout().name, "Marble");
    ASSERT_TRUE(bed.form->FormClose());
    EXPECT_EQ(bed.FileBytes(), kFourKeys + "C4_00=Marble\n") << "after " << line;
    bed.form->ComboBox2->setCurrentIndex(0);
    ASSERT_TRUE(bed.form->FormClose());
    EXPECT_EQ(bed.FileBytes(), kFourKeys + "C4_00=GoogleEarth\n");
  }
}

// A user who moves to Marble with Google Earth's default path would launch nothing with Home.
TEST(LayoutChoice, MarbleTakesMarblesPathOnlyInPlaceOfTheDefaultAndWhenItIsInstalled) {
  struct PathCase {
    const char* name;
    std::string pathLine;  // none: the default path
    bool installed;
    std::string path;  // after Marble is picked
  };
  const std::string defaultPath = "/opt/google/earth/pro/google-earth-pro";
  const std::vector<PathCase> cases = {
      {"default path, Marble installed", "", true, "/usr/bin/marble-qt"},
      {"default path stored, Marble installed", "C2_01=" + defaultPath + "\n", true,
       "/usr/bin/marble-qt"},
      {"default path, no Marble", "", false, defaultPath},
      {"the user's own path", "C2_01=/opt/globe\n", true, "/opt/globe"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormOnAFile bed("[SET1]\n" + c.pathLine);
    if (c.installed) bed.record.programs = {"/usr/bin/marble-qt"};
    ASSERT_EQ(bed.form->Edit1->text().toStdString(),
              c.pathLine.empty() ? defaultPath : c.pathLine.substr(6, c.pathLine.size() - 7));
    bed.form->ComboBox2->setCurrentIndex(1);
    EXPECT_EQ(bed.form->Edit1->text().toStdString(), c.path);
    bed.PressHome();
    EXPECT_EQ(bed.record.launches, std::vector<std::string>{c.path});
    // Back to Google Earth: the path stays as it is now.
    bed.form->ComboBox2->setCurrentIndex(0);
    EXPECT_EQ(bed.form->Edit1->text().toStdString(), c.path);
  }
  // Marble read from the file changes no path.
  FormOnAFile bed("[SET1]\nC4_00=Marble\n");
  bed.record.programs = {"/usr/bin/marble-qt"};
  EXPECT_EQ(bed.form->Edit1->text().toStdString(), defaultPath);
}

// The keys that Google Earth's A holds are not Marble's: the switch lifts them.
TEST(LayoutChoice, SwitchingWhileLinkedLiftsTheHeldKeysFirst) {
  RecordingForms forms;
  forms.Receive({0x30, 0x00, 0x08});  // A
  forms.link().Timer1Timer();
  EXPECT_EQ(forms.TakeStrokes(), (Strokes{"+CONTROL", "+UP"}));
  forms.mainForm.ComboBox2->setCurrentIndex(1);
  const Strokes lifted = forms.TakeStrokes();
  EXPECT_TRUE(KeysLeftDown(lifted).empty());
  EXPECT_EQ(lifted, (Strokes{"-CONTROL", "-UP"}));
  forms.Receive({0x30, 0x00, 0x08});
  forms.link().Timer1Timer();
  EXPECT_EQ(forms.TakeStrokes(), Strokes{"+ADD"});
  forms.Receive({0x30, 0x00, 0x00});
  forms.link().Timer1Timer();
  EXPECT_TRUE(KeysLeftDown(forms.TakeStrokes()).empty());
  forms.Receive({0x30, 0x00, 0x02});  // One
  EXPECT_EQ(forms.TakeStrokes(), (Strokes{"+CONTROL", "+SHIFT", "+F", "-F", "-SHIFT", "-CONTROL"}));
}
}  // namespace
