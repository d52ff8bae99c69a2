#include "shell/RemotePicture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSvgRenderer>
#include <QToolButton>
#include <algorithm>
#include <array>

#include "shell/resources/RemoteAnchors.h"

namespace RemotePicture {
namespace {
constexpr QColor kWindowBlue{0x80, 0xBF, 0xFF};
constexpr QColor kPanelBlue{0xC4, 0xE1, 0xFF};
constexpr QRect kPanel{(435 - 240) / 2, (641 - 626) / 2, 240, 626};
constexpr QRect kPicture{(435 - 76) / 2, (641 - 600) / 2, 76, 600};
constexpr int kCornerRadius = 8;
constexpr int kLeftTextRight = kPicture.left() - 44;   // left texts end here, right-aligned
constexpr int kRightTextLeft = kPicture.right() + 46;  // right texts and controls start here
constexpr int kRightEdge = 435 - 6;
// The texts sit on the light panels whatever the desktop's theme, so they keep the dark ink of
// the annotation lines rather than the theme's text colour, which is light on dark themes.
constexpr QColor kInk{0x00, 0x00, 0x00};

enum class Side { Left, Right };

// A button on the picture (its centre, in picture coordinates) and where its text sits.
struct Annotation {
  QPointF button;
  Side side;
  int textCentreY;   // in window coordinates
  const char* text;  // untranslated; null for the rows whose partner is a control
};

using namespace RemoteAnchors;

QPoint OnWindow(QPointF pictureCentre) {
  return kPicture.topLeft() + pictureCentre.toPoint();
}

constexpr int kHomeRowY = 218;  // Edit1 sits below Home's row; its line bends down then right
constexpr int kTwoRowY = 300;

const std::array<Annotation, 9> kAnnotations = {{
    {kPower, Side::Left, 0, QT_TRANSLATE_NOOP("RemotePicture", "電源オフ")},
    {kCross, Side::Right, 0, QT_TRANSLATE_NOOP("RemotePicture", "上下左右に移動")},
    {kA, Side::Left, 0, QT_TRANSLATE_NOOP("RemotePicture", "地球の拡大")},
    {kMinus, Side::Left, 0, QT_TRANSLATE_NOOP("RemotePicture", "地球の立体化")},
    {kPlus, Side::Right, 0, QT_TRANSLATE_NOOP("RemotePicture", "地球の平面化")},
    {kHome, Side::Right, kHomeRowY, nullptr},
    {kOne, Side::Right, 0, QT_TRANSLATE_NOOP("RemotePicture", "全画面表示")},
    {kTwo, Side::Right, kTwoRowY, nullptr},
    {kB, Side::Left, 0, QT_TRANSLATE_NOOP("RemotePicture", "地球の縮小")},
}};

int TextCentreY(const Annotation& a) {
  return a.textCentreY ? a.textCentreY : OnWindow(a.button).y();
}

QLabel* MakePanelLabel(QWidget* window, const QString& text) {
  auto* label = new QLabel(text, window);
  label->setAttribute(Qt::WA_TranslucentBackground);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, kInk);
  label->setPalette(palette);
  label->adjustSize();
  return label;
}

QLabel* MakeAnnotationLabel(QWidget* window, const Annotation& a) {
  QLabel* label = MakePanelLabel(window, QCoreApplication::translate("RemotePicture", a.text));
  const int top = TextCentreY(a) - label->height() / 2;
  const int left = a.side == Side::Left ? kLeftTextRight - label->width() : kRightTextLeft + 2;
  label->move(left, top);
  return label;
}
}  // namespace

void PlaceControls(QWidget* window, const Controls& c) {
  for (const Annotation& a : kAnnotations)
    if (a.text) MakeAnnotationLabel(window, a);

  const int rightWidth = kRightEdge - kRightTextLeft;
  c.motionSensor->setGeometry(kRightTextLeft, 8, rightWidth, 22);
  // Two lines under the list: on one line the text would reach left across the white strip.
  QLabel* tiltHelp = MakePanelLabel(
      window, QCoreApplication::translate("RemotePicture", "┗前後傾：拡大縮小\n　左右傾：回転"));
  tiltHelp->setObjectName(QStringLiteral("Label8"));
  tiltHelp->move(kRightTextLeft, c.motionSensor->y() + c.motionSensor->height() + 2);

  c.launcherPath->setGeometry(kRightTextLeft, kHomeRowY - 10, rightWidth - 22, 20);
  c.chooseProgram->setGeometry(kRightEdge - 20, kHomeRowY - 10, 20, 20);
  c.twoButton->setGeometry(kRightTextLeft, kTwoRowY - 11, rightWidth, 22);
  // A translation that needs two lines where the Japanese needs one makes the button grow upwards,
  // into the empty corner, instead of crossing the strip.
  const int startHeight = std::max(30, c.start->sizeHint().height());
  c.start->setGeometry(kRightTextLeft - 20, 641 - 14 - startHeight, rightWidth + 20, startHeight);
}

void PlacePairButton(QPushButton* pair, const QPushButton* start) {
  const int height = std::max(26, pair->sizeHint().height());
  pair->setGeometry(start->x(), start->y() - 8 - height, start->width(), height);
}

QPixmap RenderPicture(qreal devicePixelRatio) {
  QPixmap picture(kPicture.size() * devicePixelRatio);
  picture.setDevicePixelRatio(devicePixelRatio);
  picture.fill(Qt::transparent);
  QSvgRenderer renderer(QStringLiteral(":/remote.svg"));
  if (!renderer.isValid()) return {};
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(QPointF(0, 0), kPicture.size()));
  return picture;
}

void PaintBackground(QPainter& painter, const QPixmap& picture) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kWindowBlue);
  painter.drawRoundedRect(QRect(QPoint(0, 0), kWindowSize), kCornerRadius, kCornerRadius);
  painter.setBrush(kPanelBlue);
  painter.drawRoundedRect(kPanel, kCornerRadius, kCornerRadius);
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(kWhiteStrip, kCornerRadius, kCornerRadius);
  if (!picture.isNull()) painter.drawPixmap(kPicture.topLeft(), picture);
}

void PaintAnnotationLines(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::black, 2));
  for (const Annotation& a : kAnnotations) {
    const QPoint from = OnWindow(a.button);
    const int endX = a.side == Side::Left ? kLeftTextRight + 2 : kRightTextLeft;
    const int y = TextCentreY(a);
    if (y != from.y()) painter.drawLine(from, QPoint(from.x(), y));
    painter.drawLine(QPoint(from.x(), y), QPoint(endX, y));
  }
}
}  // namespace RemotePicture
