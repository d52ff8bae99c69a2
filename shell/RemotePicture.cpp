#include "shell/RemotePicture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <optional>

#include "shell/EmbeddedData.h"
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

bool IsUserLayout(const Layout& layout) {
  return layout.name != GoogleEarthLayout().name && layout.name != MarbleLayout().name;
}

QString KeysOf(const std::vector<std::string>& keys) {
  QString text;
  for (const std::string& key : keys)
    text += (text.isEmpty() ? QString() : QStringLiteral("+")) + QString::fromStdString(key);
  return text;
}

// What a control of the user's layout sends, in few words: its keys, or the launch.
QString ShortText(const Action& action) {
  switch (action.kind) {
    case Action::Kind::Held:
    case Action::Kind::Tap:
      return KeysOf(action.keys);
    case Action::Kind::Launch:
      return QCoreApplication::translate("RemotePicture", "起動");
    case Action::Kind::TwoChoice:
    case Action::Kind::Nothing:
      break;
  }
  return QCoreApplication::translate("RemotePicture", "なし");
}

QString UserText(const Layout& layout, Control control) {
  const Action& action = layout.Of(control);
  if (control == Control::CrossUp)  // the cross key's one label speaks for its four directions
    return QStringLiteral("↑%1 ↓%2 ←%3 →%4")
        .arg(ShortText(action), ShortText(layout.Of(Control::CrossDown)),
             ShortText(layout.Of(Control::CrossLeft)), ShortText(layout.Of(Control::CrossRight)));
  switch (action.kind) {
    case Action::Kind::Held:
      return QCoreApplication::translate("RemotePicture", "%1 を押し続ける")
          .arg(KeysOf(action.keys));
    case Action::Kind::Tap:
      return QCoreApplication::translate("RemotePicture", "%1 を押す").arg(KeysOf(action.keys));
    case Action::Kind::Launch:
      return QCoreApplication::translate("RemotePicture", "プログラムを起動");
    case Action::Kind::TwoChoice:
    case Action::Kind::Nothing:
      break;
  }
  return QCoreApplication::translate("RemotePicture", kNothing);
}

QString UserTiltText(const Layout& layout) {
  return QCoreApplication::translate("RemotePicture", "┗前後傾：%1 / %2\n　左右傾：%3 / %4")
      .arg(ShortText(layout.Of(Control::TiltForward)), ShortText(layout.Of(Control::TiltBack)),
           ShortText(layout.Of(Control::TiltLeft)), ShortText(layout.Of(Control::TiltRight)));
}

// `text` cut short, line by line, to `width`; the whole text goes to the tooltip when it is cut.
void SetFittedText(QLabel* label, const QString& text, int width) {
  const QFontMetrics metrics = label->fontMetrics();
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, width);
  const QString fitted = lines.join(QLatin1Char('\n'));
  label->setText(fitted);
  label->setToolTip(fitted == text ? QString() : text);
  label->adjustSize();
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

// The room of a text: from its side of the picture to the window's edge.
constexpr int kLeftTextWidth = kLeftTextRight - 2;
constexpr int kRightTextWidth = kWindowSize.width() - 2 - (kRightTextLeft + 2);
constexpr int kTiltHelpWidth = kRightEdge - kRightTextLeft;

// A text of changed length stays at its side: the left texts end at the same place.
void SetAnnotationText(QLabel* label, const Annotation& a, const QString& text) {
  SetFittedText(label, text, a.side == Side::Left ? kLeftTextWidth : kRightTextWidth);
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
  if (IsUserLayout(layout)) return UserText(layout, control);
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
    SetFittedText(tiltHelp,
                  IsUserLayout(layout)
                      ? UserTiltText(layout)
                      : QCoreApplication::translate("RemotePicture", TiltHelpText(layout)),
                  kTiltHelpWidth);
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

void PlaceLayoutButton(QPushButton* layouts, const QComboBox* layoutList) {
  const int height = std::max(24, layouts->sizeHint().height());
  layouts->setGeometry(layoutList->x(), layoutList->geometry().bottom() + 5, layoutList->width(),
                       height);
}

void PlacePairButton(QPushButton* pair, const QPushButton* start) {
  const int height = std::max(26, pair->sizeHint().height());
  pair->setGeometry(start->x(), start->y() - 8 - height, start->width(), height);
}

void PlaceMenuButton(QToolButton* menu) {
  menu->setGeometry(6, 6, 20, 20);
}

QImage RenderPicture(qreal devicePixelRatio) {
  const QSize pixels = kPicture.size() * devicePixelRatio;
  QImage drawn = DrawnAtBuildTime(QStringLiteral("remote"), pixels);
  if (!drawn.isNull()) return drawn;
  // A density the build did not draw for (a scaled desktop's 1.25, 1.5 or 2).
  QSvgRenderer renderer(QStringLiteral(":/remote.svg"));
  if (!renderer.isValid()) return {};
  QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  renderer.render(&painter, QRectF(QPointF(0, 0), pixels));
  return picture;
}

void PaintBackground(QPainter& painter, const QImage& picture) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kWindowBlue);
  painter.drawRoundedRect(QRect(QPoint(0, 0), kWindowSize), kCornerRadius, kCornerRadius);
  painter.setBrush(kPanelBlue);
  painter.drawRoundedRect(kPanel, kCornerRadius, kCornerRadius);
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(kWhiteStrip, kCornerRadius, kCornerRadius);
  // The picture's pixels are the screen's: at twice the density, 152 x 1200 of them fill the
  // window's 76 x 600 one for one.
  if (!picture.isNull()) painter.drawImage(QRectF(kPicture), picture);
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
