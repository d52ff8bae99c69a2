// The remote's picture comes in the screen's pixels, drawn ahead by the build or from its SVG, and
// that is what the window paints: a picture that failed to draw would leave a blank strip and
// nothing would say so.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "fakes/Fakes.h"
#include "shell/RemotePicture.h"

namespace {
constexpr QRect kPicture{(435 - 76) / 2, (641 - 600) / 2, 76, 600};

// The share of pixels in `area` of `image` that are neither white nor transparent.
double InkedShare(const QImage& image, const QRect& area) {
  int inked = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.alpha() > 0 && pixel.lightness() < 230) ++inked;
    }
  return static_cast<double>(inked) / (area.width() * area.height());
}

TEST(RemotePicture, IsDrawnAtTheScreensPixelDensity) {
  // 1 drawn by the build; 1.5 (a scaled desktop) and 2 from the SVG as the window is first shown.
  for (const qreal ratio : {1.0, 1.5, 2.0}) {
    const QImage picture = RemotePicture::RenderPicture(ratio);
    ASSERT_FALSE(picture.isNull()) << ratio;
    EXPECT_EQ(picture.size(), kPicture.size() * ratio) << ratio;
    // The outline, buttons and shading of the remote; the rest is see-through.
    EXPECT_GT(InkedShare(picture, picture.rect()), 0.05) << ratio;
  }
}

TEST(RemotePicture, TheWindowShowsItInItsPlaceOnTheWhiteStrip) {
  RecordingForms forms;
  const QImage shown = forms.mainForm.grab().toImage().convertToFormat(QImage::Format_RGB32);
  QImage expected(kPicture.size(), QImage::Format_RGB32);
  expected.fill(Qt::white);
  {
    QPainter painter(&expected);
    painter.drawImage(0, 0, RemotePicture::RenderPicture(1.0));
  }
  const QImage inPlace = shown.copy(kPicture);
  EXPECT_GT(InkedShare(inPlace, inPlace.rect()), 0.05);
  // The annotation lines start on the picture's buttons, so only where they cross it may differ.
  int differing = 0;
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x)
      if (inPlace.pixel(x, y) != expected.pixel(x, y)) ++differing;
  EXPECT_LT(differing, expected.width() * expected.height() / 20);
}
}  // namespace
