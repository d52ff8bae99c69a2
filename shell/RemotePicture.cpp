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
#include <optional>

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
constexpr int kLayoutLeft = 6;  // the globe program's list, in the empty lower left
constexpr int kLayoutWidth = kWhiteStrip.left() - 8 - kLayoutLeft;
// The texts sit on the light panels whatever the desktop's theme, so they keep the dark ink of
// the annotation lines rather than the theme's text colour, which is light on dark themes.
constexpr QColor kInk{0x00, 0x00, 0x00};
// Dark enough to stand out on both blues (about 5:1 on the window's), and not the black of the
// annotation lines, which it would be taken for.
constexpr QColor kFocusInk{0x7A, 0x00, 0x50};

enum class Side { Left, Right };

// A button on the picture (its centre, in picture coordinates) and where its text sits.
struct Annotation {
  QPointF button;
  Side side;
  int textCentreY;                 // in window coordinates
  const char* text;                // untranslated; null for the rows whose partner is a control
  std::optional<Control> control;  // whose action the text says; none for the power button
};

using namespace RemoteAnchors;

QPoint OnWindow(QPointF pictureCentre) {
  return kPicture.topLeft() + pictureCentre.toPoint();
}

constexpr int kHomeRowY = 218;  // Edit1 sits below Home's row; its line bends down then right
constexpr int kTwoRowY = 300;

const char* const kZoomIn = QT_TRANSLATE_NOOP("RemotePicture", "地球の拡大");
const char* const kZoomOut = QT_TRANSLATE_NOOP("RemotePicture", "地球の縮小");
const char* const kPan = QT_TRANSLATE_NOOP("RemotePicture", "上下左右に移動");
const char* const kFullScreen = QT_TRANSLATE_NOOP("RemotePicture", "全画面表示");
const char* const kNothing = QT_TRANSLATE_NOOP("RemotePicture", "何もしない");

const std::array<Annotation, 9> kAnnotations = {{
    {kPower, Side::Left, 0, QT_TRANSLATE_NOOP("RemotePicture", "電源オフ"), std::nullopt},
    {kCross, Side::Right, 0, kPan, Control::CrossUp},
    {kA, Side::Left, 0, kZoomIn, Control::A},
    {kMinus, Side::Left, 0, QT_TRANSLATE_NOOP("RemotePicture", "地球の立体化"), Control::Minus},
    {kPlus, Side::Right, 0, QT_TRANSLATE_NOOP("RemotePicture", "地球の平面化"), Control::Plus},
    {kHome, Side::Right, kHomeRowY, nullptr, Control::Home},
    {kOne, Side::Right, 0, kFullScreen, Control::One},
    {kTwo, Side::Right, kTwoRowY, nullptr, Control::Two},
    {kB, Side::Left, 0, kZoomOut, Control::B},
}};

// Two's own row: the label that stands where its list does when Two names no choice of the list.
const QString kTwoLabelName = QStringLiteral("TwoLabel");
const QString kTiltHelpName = QStringLiteral("Label8");

QString AnnotationName(const Annotation& a) {
  return QStringLiteral("Label_%1_%2").arg(a.button.x()).arg(a.button.y());
}

// The texts the labels have always had, for Google Earth.
const char* GoogleEarthText(Control control) {
  for (const Annotation& a : kAnnotations)
    if (a.control == control && a.text) return a.text;
  return nullptr;
}

const char* MarbleText(Control control) {
  switch (control) {
    case Control::CrossUp:
    case Control::CrossDown:
    case Control::CrossLeft:
    case Control::CrossRight:
      return kPan;
    case Control::A:
    case Control::Plus:
      return kZoomIn;
    case Control::B:
    case Control::Minus:
      return kZoomOut;
    case Control::One:
      return kFullScreen;
    case Control::Two:
      return QT_TRANSLATE_NOOP("RemotePicture", "ホーム位置に戻る");
    default:
      return nullptr;
  }
}

const char* TiltHelpText(const Layout& layout) {
  if (layout.name == MarbleLayout().name)
    return QT_TRANSLATE_NOOP("RemotePicture", "┗前後傾：拡大縮小\n　左右傾：移動");
  return QT_TRANSLATE_NOOP("RemotePicture", "┗前後傾：拡大縮小\n　左右傾：回転");
}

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

// A text of changed length stays at its side: the left texts end at the same place.
void SetAnnotationText(QLabel* label, const Annotation& a, const QString& text) {
  label->setText(text);
  label->adjustSize();
  const int top = TextCentreY(a) - label->height() / 2;
  const int left = a.side == Side::Left ? kLeftTextRight - label->width() : kRightTextLeft + 2;
  label->move(left, top);
}

QLabel* MakeAnnotationLabel(QWidget* window, const Annotation& a, const char* text) {
  QLabel* label = MakePanelLabel(window, QString());
  SetAnnotationText(label, a, QCoreApplication::translate("RemotePicture", text));
  return label;
}
}  // namespace

QString ButtonText(const Layout& layout, Control control) {
  const Action& action = layout.Of(control);
  const char* text = nullptr;
  if (action.kind == Action::Kind::Nothing)
    text = kNothing;
  else if (layout.name == MarbleLayout().name)
    text = MarbleText(control);
  else
    text = GoogleEarthText(control);
  return text ? QCoreApplication::translate("RemotePicture", text) : QString();
}

void ShowLayout(QWidget* window, const Layout& layout, QComboBox* twoButton) {
  for (const Annotation& a : kAnnotations) {
    if (!a.text || !a.control) continue;
    if (auto* label = window->findChild<QLabel*>(AnnotationName(a), Qt::FindDirectChildrenOnly))
      SetAnnotationText(label, a, ButtonText(layout, *a.control));
  }
  const bool listShows = layout.Of(Control::Two).kind == Action::Kind::TwoChoice;
  twoButton->setVisible(listShows);
  if (auto* two = window->findChild<QLabel*>(kTwoLabelName, Qt::FindDirectChildrenOnly)) {
    SetAnnotationText(two, kAnnotations[7],
                      listShows ? QString() : ButtonText(layout, Control::Two));
    two->setVisible(!listShows);
  }
  if (auto* tiltHelp = window->findChild<QLabel*>(kTiltHelpName, Qt::FindDirectChildrenOnly)) {
    tiltHelp->setText(QCoreApplication::translate("RemotePicture", TiltHelpText(layout)));
    tiltHelp->adjustSize();
  }
}

void PlaceControls(QWidget* window, const Controls& c) {
  for (const Annotation& a : kAnnotations)
    if (a.text) MakeAnnotationLabel(window, a, a.text)->setObjectName(AnnotationName(a));
  QLabel* two = MakeAnnotationLabel(window, kAnnotations[7], "");
  two->setObjectName(kTwoLabelName);
  two->hide();

  const int rightWidth = kRightEdge - kRightTextLeft;
  c.motionSensor->setGeometry(kRightTextLeft, 8, rightWidth, 22);
  // Two lines under the list: on one line the text would reach left across the white strip.
  QLabel* tiltHelp = MakePanelLabel(
      window, QCoreApplication::translate("RemotePicture", TiltHelpText(GoogleEarthLayout())));
  tiltHelp->setObjectName(kTiltHelpName);
  tiltHelp->move(kRightTextLeft, c.motionSensor->y() + c.motionSensor->height() + 2);

  c.launcherPath->setGeometry(kRightTextLeft, kHomeRowY - 10, rightWidth - 22, 20);
  c.chooseProgram->setGeometry(kRightEdge - 20, kHomeRowY - 10, 20, 20);
  c.twoButton->setGeometry(kRightTextLeft, kTwoRowY - 11, rightWidth, 22);
  // A translation that needs two lines where the Japanese needs one makes the button grow upwards,
  // into the empty corner, instead of crossing the strip.
  const int startHeight = std::max(30, c.start->sizeHint().height());
  c.start->setGeometry(kRightTextLeft - 20, 641 - 14 - startHeight, rightWidth + 20, startHeight);

  // The lower left, under B's text, is free: the globe program, with its caption above it.
  QLabel* caption =
      MakePanelLabel(window, QCoreApplication::translate("RemotePicture", "地球ソフト"));
  caption->setObjectName(QStringLiteral("LayoutCaption"));
  const int layoutTop = OnWindow(kB).y() + 40;
  caption->move(kLayoutLeft, layoutTop);
  c.layout->setGeometry(kLayoutLeft, layoutTop + caption->height() + 2, kLayoutWidth, 22);
}

void PlacePairButton(QPushButton* pair, const QPushButton* start) {
  const int height = std::max(26, pair->sizeHint().height());
  pair->setGeometry(start->x(), start->y() - 8 - height, start->width(), height);
}

void PlaceMenuButton(QToolButton* menu) {
  menu->setGeometry(6, 6, 20, 20);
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
void PaintFocusRing(QPainter& painter, const QRect& control) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kFocusInk, 2));
  painter.setBrush(Qt::NoBrush);
  // Clear of the control, which paints over whatever of the ring it covers.
  painter.drawRoundedRect(QRectF(control).adjusted(-2, -2, 2, 2), 3, 3);
}
}  // namespace RemotePicture
