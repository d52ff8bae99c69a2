// The floor for the idle and start-up figures: a Qt Widgets program that only shows an empty
// window, as large as the settings window, so that the difference to the real program is what
// the program itself adds.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("WiiTarvo floor window"));
  window.setFixedSize(435, 641);
  window.show();
  return application.exec();
}
