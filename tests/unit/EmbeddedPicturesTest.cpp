// Every picture the windows and the tray icon load must be embedded in the program and draw: a
// missing one does not fail at run time, it just leaves an empty icon or picture.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "shell/SvgIcon.h"

namespace {

bool HasVisiblePixel(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) return true;
  return false;
}

TEST(EmbeddedPictures, EachPictureTheWindowsUseIsThereAndDraws) {
  // The remote's picture, the icon while linked and while waiting, the folder button.
  for (const char* path :
       {":/remote.svg", ":/app-icon.svg", ":/app-icon-waiting.svg", ":/folder-open.svg"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(path))) << "not embedded";
    QSvgRenderer picture{QString::fromLatin1(path)};
    ASSERT_TRUE(picture.isValid());
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    picture.render(&painter);
    painter.end();
    EXPECT_TRUE(HasVisiblePixel(image)) << "draws nothing";
  }
}

QImage DrawnNow(const QString& svg, int size) {
  QSvgRenderer picture{svg};
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  picture.render(&painter, QRectF(0, 0, size, size));
  return image;
}

// The window icon's sizes come ready drawn from the build; they must be the SVG's own pixels,
// and any other size is still drawn from the SVG.
TEST(EmbeddedPictures, IconsDrawnAtBuildTimeAreTheSvgsPixels) {
  for (const QString& name : {QStringLiteral("app-icon"), QStringLiteral("app-icon-waiting")}) {
    const QString svg = QStringLiteral(":/%1.svg").arg(name);
    const QIcon icon = SvgIcon(svg);
    for (int size : {16, 22, 24, 32, 48, 64}) {
      SCOPED_TRACE((name + QStringLiteral(" at %1 px").arg(size)).toStdString());
      QFile pixels(QStringLiteral(":/icon-pixels/%1-%2.argb").arg(name).arg(size));
      ASSERT_TRUE(pixels.open(QIODevice::ReadOnly)) << "not embedded";
      EXPECT_EQ(pixels.size(), qint64(size) * size * 4);
      const QImage served =
          icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
      EXPECT_EQ(served, DrawnNow(svg, size));
    }
    SCOPED_TRACE((name + QStringLiteral(" at 40 px")).toStdString());
    const QImage other =
        icon.pixmap(40).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Drawn on a cleared pixmap: Qt's default drawing leaves whatever the memory held behind it.
    EXPECT_EQ(other, DrawnNow(svg, 40));
    EXPECT_TRUE(HasVisiblePixel(other));
  }
}

}  // namespace
