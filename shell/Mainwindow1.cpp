#include "shell/Mainwindow1.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "link/Wiiwindow1.h"

TMainForm1* MainForm1 = nullptr;

namespace {
QComboBox* MakeList(QWidget* parent, const QString& hint, const QStringList& entries) {
  auto* list = new QComboBox(parent);
  list->addItems(entries);
  list->setCurrentIndex(-1);
  list->setToolTip(hint);
  list->setMaxVisibleItems(20);
  return list;
}
}  // namespace

TMainForm1::TMainForm1(PlatformServices services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      launcher_(services_.launcher.get()),
      pause_(services_.pause.get()) {
  setWindowTitle(QStringLiteral("Wii-Tarvo: Orbhold(GoogleEarth)"));
  ComboBox0 =
      MakeList(this, QStringLiteral("モーションセンサー設定"),
               {QStringLiteral("モーションセンサーOFF"), QStringLiteral("モーションセンサーON")});
  ComboBox1 = MakeList(this, QStringLiteral("2ボタン割り当て"),
                       {QStringLiteral("グリッドON/OFF"), QStringLiteral("概観マップON/OFF")});
  Edit1 = new QLineEdit(QString::fromUtf8(DefaultLauncherPath()), this);
  Edit1->setToolTip(QStringLiteral("GoogleEarthの起動(ランチャー)"));
  Timer1 = new QTimer(this);
  Timer1->setInterval(200);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ComboBox0);
  layout->addWidget(ComboBox1);
  layout->addWidget(Edit1);
  FormCreate();
}

TMainForm1::~TMainForm1() {
  if (MainForm1 == this) MainForm1 = nullptr;
}

void TMainForm1::FormCreate() {
  WiiForm1 = new TWiiForm1(this, services_);
}
