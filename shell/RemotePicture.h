#pragma once
// The look of the settings window: the background panels, the picture of the remote, and the
// annotation lines that tie each button on the picture to the text or control saying what it does.
#include <QRect>
#include <QSize>
#include <QString>

#include "translate/Layout.h"

class QComboBox;
class QLineEdit;
class QPainter;
class QImage;
class QPushButton;
class QToolButton;
class QWidget;

namespace RemotePicture {
inline constexpr QSize kWindowSize{435, 641};
// The white strip behind the picture, which no text may cross.
inline constexpr QRect kWhiteStrip{(435 - 100) / 2, (641 - 610) / 2, 100, 610};

struct Controls {
  QComboBox* motionSensor;
  QComboBox* twoButton;
  QLineEdit* launcherPath;
  QToolButton* chooseProgram;
  QPushButton* start;
  QComboBox* layout;  // the globe program the keys are for
};

// Creates the annotation labels and puts every control in its place beside the picture; the
// labels say what the buttons do in Google Earth until ShowLayout says otherwise.
void PlaceControls(QWidget* window, const Controls& controls);
// The labels say what each button does in `layout`, in the user's language. Two's list shows only
// where Two toggles what it names; elsewhere a label in its place says what Two does.
void ShowLayout(QWidget* window, const Layout& layout, QComboBox* twoButton);
// What `control` does in `layout`, as its label says it (translated). A layout of the user's says
// the keys it sends. A label too long for its place is cut short with "…", and its tooltip
// holds the whole text.
QString ButtonText(const Layout& layout, Control control);
// The button of the user's layouts: under the layout list, as wide.
void PlaceLayoutButton(QPushButton* layouts, const QComboBox* layoutList);
// The pairing button: right above the start button, in the corner that no label uses.
void PlacePairButton(QPushButton* pair, const QPushButton* start);
// The window's menu button, 20 x 20 in the top-left corner, where nothing else is.
void PlaceMenuButton(QToolButton* menu);
// The remote's picture in the screen's pixels: the picture's size times the pixel density. At
// the density the build drew it for (1) it is those pixels, over the program's file; at any
// other it is drawn from the SVG, once: drawing the SVG on every paint parses nothing but still
// walks all its shapes, and the parsed document would stay in memory for it.
QImage RenderPicture(qreal devicePixelRatio);
void PaintBackground(QPainter& painter, const QImage& picture);
void PaintAnnotationLines(QPainter& painter);
// A ring around the control that has the keyboard's focus: the style's own focus frame is drawn
// in the highlight colour, which all but vanishes on the window's blue.
void PaintFocusRing(QPainter& painter, const QRect& control);
}  // namespace RemotePicture
