// The floors for the idle and start-up figures: a Qt Widgets program that only shows an empty
// window, as large as the settings window, so that the difference to the real program is what
// the program itself adds. With --label the window holds one line of Japanese in the system's
// font: what any window pays to draw its first text (the font configuration read, the font
// database filled, a font engine), which the empty window never pays.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
  const bool withLabel = argc > 1 && std::strcmp(argv[1], "--label") == 0;
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(withLabel ? QStringLiteral("WiiTarvo text floor window")
                                  : QStringLiteral("WiiTarvo floor window"));
  window.setFixedSize(435, 641);
  if (withLabel) {
    auto* label = new QLabel(QStringLiteral("Wiiリモコンの設定"), &window);
    label->move(16, 16);
  }
  window.show();
  return application.exec();
}
