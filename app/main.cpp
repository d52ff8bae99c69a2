#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <exception>

#include "app/CommandLine.h"
#include "app/Program.h"
#include "platform/FontWarmUp.h"
#include "platform/Messages.h"
#include "platform/SingleInstance.h"
#include "platform/SystemError.h"
#include "platform/TerminationSignals.h"
#include "shell/Languages.h"
#include "shell/Mainwindow1.h"

namespace {
// Every event handler runs inside notify(): an exception that leaves one is shown here, in the
// standard error box, and the program goes on.
class TApplication final : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      ShowException(QString::fromStdString(ShownText(error)));
    } catch (...) {
      ShowException(QCoreApplication::translate("main", "不明なエラー"));
    }
    return false;
  }

  static void ShowException(const QString& text) {
    QMessageBox::critical(nullptr, applicationDisplayName(), text);
  }
};

// Answers --help and --version, whatever else the command line holds; returns the exit code, or
// -1 to go on.
int AnswerCommandLine(const CommandLine& options, const char* programName) {
  if (options.help) {
    // In the system's language, as the window speaks it; there is no application object yet.
    const TranslateText translate = [](const char* context, const char* source) {
      return TextInLanguage(QLocale::system(), context, source).toStdString();
    };
    std::fputs(UsageText(programName, translate).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("WiiTarvo_QZ %s\n", WIITARVO_VERSION);
    return 0;
  }
  return -1;
}
}  // namespace

int main(int argc, char** argv) {
  const CommandLine options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (const int code = AnswerCommandLine(options, argv[0]); code >= 0) return code;

  FontWarmUp fontWarmUp;
  // Takes Qt's own options out of argv: a session manager restarts the program with -session.
  TApplication application(argc, argv);
  const CommandLine afterQt = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  for (const std::string& ignored : afterQt.unknown)
    std::fprintf(stderr, "WiiTarvo_QZ: ignoring unknown argument %s\n", ignored.c_str());
  application.setApplicationDisplayName(QStringLiteral("Wii-Tarvo: Orbhold(GoogleEarth)"));
  // The program lives on in the notification area with no window shown; only closing the settings
  // window ends it (closing a message box while in the tray must not).
  application.setQuitOnLastWindowClosed(false);
  // Wayland docks match the window to its desktop entry by this name (X11 uses the window class).
  application.setDesktopFileName(QStringLiteral("wiitarvo-qz"));
  // Before any window: every text is translated when it is made.
  InstallLanguage(application, QLocale::system());
  InstallToolkitLanguage(application, QLocale::system());
  // Message boxes, menus and tooltips too: the system's default font for a Japanese locale is
  // the whole CJK collection.
  fontWarmUp.Wait();
  QApplication::setFont(WindowFont());

  // A second copy would open a second link and type every key twice.
  SingleInstance instance(UserRuntimeFolder());
  const CopyRequest request = afterQt.pair   ? CopyRequest::Pair
                              : afterQt.tray ? CopyRequest::Tray
                                             : CopyRequest::Show;
  switch (instance.Claim(request)) {
    case SingleInstance::Outcome::Only:
      break;
    case SingleInstance::Outcome::Handed:
      return 0;
    case SingleInstance::Outcome::NoAnswer:
      std::fprintf(stderr, "WiiTarvo_QZ: %s\n", instance.Error()->Describe().c_str());
      TApplication::ShowException(
          WithReason(QCoreApplication::translate(
                         "main", "起動中のコピー (%1 をロック中) が応答せず、終了もしません")
                         .arg(instance.LockPath()),
                     *instance.Error()));
      return 1;
    case SingleInstance::Outcome::Unlocked: {
      // Nothing shows that another copy runs, so this one runs on; said once, without a dialog
      // that would hold up a start at login.
      std::fprintf(stderr, "WiiTarvo_QZ: %s\n", instance.Error()->Describe().c_str());
      const QString text =
          WithReason(QCoreApplication::translate("main", "二重起動を防ぐロック %1 を取れません")
                         .arg(instance.LockPath()),
                     *instance.Error());
      CreateDialogMessages()->Notify(text.toStdString());
      break;
    }
  }
  try {
    Program program(CreateSystemServices());
    TMainForm1 mainForm(program);
    MainForm1 = &mainForm;
    QObject::connect(&instance, &SingleInstance::Requested, &mainForm,
                     [&mainForm](CopyRequest request) {
                       switch (request) {
                         case CopyRequest::Show:
                           mainForm.ShowFromAnotherCopy();
                           break;
                         case CopyRequest::Tray:
                           mainForm.StartInTray();
                           break;
                         case CopyRequest::Pair:
                           mainForm.P1Click();
                           break;
                       }
                     });
    TerminationSignals terminationSignals;
    if (terminationSignals.Error())
      std::fprintf(stderr, "WiiTarvo_QZ: %s\n", terminationSignals.Error()->Describe().c_str());
    QObject::connect(&terminationSignals, &TerminationSignals::Received, &mainForm,
                     &TMainForm1::EndBySignal);
    if (afterQt.tray) {
      mainForm.StartInTray();
    } else {
      mainForm.show();
      // From the event loop, whose dispatch shows what the pairing's start throws.
      if (afterQt.pair) QTimer::singleShot(0, &mainForm, &TMainForm1::P1Click);
    }
    // An end asked for while a dialog ran its own loop before this one (the start-up error of
    // --tray, say) ended only that loop.
    if (!mainForm.Ended()) application.exec();
    // Nobody would answer a later copy any more; it waits for the lock instead.
    instance.StopListening();
  } catch (const std::exception& error) {
    TApplication::ShowException(QString::fromStdString(ShownText(error)));
  }
  return 0;
}
