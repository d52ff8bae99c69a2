#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <exception>

#include "app/CommandLine.h"
#include "platform/FontWarmUp.h"
#include "platform/SingleInstance.h"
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
      ShowException(QString::fromUtf8(error.what()));
    } catch (...) {
      ShowException(QCoreApplication::translate("main", "不明なエラー"));
    }
    return false;
  }

  static void ShowException(const QString& text) {
    QMessageBox::critical(nullptr, applicationDisplayName(), text);
  }
};

// Answers --help, --version and unknown options; returns the exit code, or -1 to go on.
int AnswerCommandLine(const CommandLine& options, const char* programName) {
  if (!options.error.empty()) {
    std::fprintf(stderr, "%s: %s\n%s", programName, options.error.c_str(),
                 UsageText(programName).c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(UsageText(programName).c_str(), stdout);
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
  TApplication application(argc, argv);
  application.setApplicationDisplayName(QStringLiteral("Wii-Tarvo: Orbhold(GoogleEarth)"));
  // The program lives on in the notification area with no window shown; only closing the settings
  // window ends it (closing a message box while in the tray must not).
  application.setQuitOnLastWindowClosed(false);
  // Wayland docks match the window to its desktop entry by this name (X11 uses the window class).
  application.setDesktopFileName(QStringLiteral("wiitarvo-qz"));
  // Before any window: every text is translated when it is made.
  InstallLanguage(application, QLocale::system());
  // Message boxes, menus and tooltips too: the system's default font for a Japanese locale is
  // the whole CJK collection.
  fontWarmUp.Wait();
  QApplication::setFont(WindowFont());

  // A second copy would open a second link and type every key twice.
  SingleInstance instance(UserRuntimeFolder());
  if (!instance.Claim(options.pair)) return 0;
  try {
    TMainForm1 mainForm(CreateSystemServices());
    MainForm1 = &mainForm;
    QObject::connect(&instance, &SingleInstance::ShowRequested, &mainForm,
                     &TMainForm1::ShowFromAnotherCopy);
    QObject::connect(&instance, &SingleInstance::PairRequested, &mainForm, &TMainForm1::P1Click);
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::Received, &mainForm,
                     &TMainForm1::EndBySignal);
    if (options.tray) {
      mainForm.StartInTray();
    } else {
      mainForm.show();
      // From the event loop, whose dispatch shows what the pairing's start throws.
      if (options.pair) QTimer::singleShot(0, &mainForm, &TMainForm1::P1Click);
    }
    application.exec();
  } catch (const std::exception& error) {
    TApplication::ShowException(QString::fromUtf8(error.what()));
  }
  return 0;
}
