#include <QApplication>
#include <QMessageBox>
#include <exception>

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
      ShowException(QStringLiteral("Unknown error"));
    }
    return false;
  }

  static void ShowException(const QString& text) {
    QMessageBox::critical(nullptr, applicationDisplayName(), text);
  }
};
}  // namespace

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  application.setApplicationDisplayName(QStringLiteral("Wii-Tarvo: Orbhold(GoogleEarth)"));
  // The program lives on in the notification area with no window shown; only closing the settings
  // window ends it (closing a message box while in the tray must not).
  application.setQuitOnLastWindowClosed(false);
  try {
    TMainForm1 mainForm(CreateSystemServices());
    MainForm1 = &mainForm;
    mainForm.show();
    application.exec();
  } catch (const std::exception& error) {
    TApplication::ShowException(QString::fromUtf8(error.what()));
  }
  return 0;
}
