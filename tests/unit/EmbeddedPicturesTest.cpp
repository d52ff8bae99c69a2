// Every picture the windows and the tray icon load must be embedded in the program and draw: a
// missing one does not fail at run time, it just leaves an empty icon or picture.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QResource>
#include <QSvgRenderer>

#include "shell/EmbeddedData.h"
#include "shell/SvgIcon.h"

namespace {

bool HasVisiblePixel(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) return true;
  return false;
}

TEST(EmbeddedPictures, EachPictureTheWindowsUseIsThereAndDraws) {
  // The remote's picture, the icon while linked and while waiting, the folder and menu buttons.
  for (const char* path : {":/remote.svg", ":/app-icon.svg", ":/app-icon-waiting.svg",
                           ":/folder-open.svg", ":/menu.svg"}) {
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

QImage DrawnNow(const QString& svg, QSize size) {
  QSvgRenderer picture{svg};
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  picture.render(&painter, QRectF(QPointF(0, 0), size));
  return image;
}

// The icons' sizes come ready drawn from the build; they must be the SVG's own pixels, and any
// other size is still drawn from the SVG.
TEST(EmbeddedPictures, IconsDrawnAtBuildTimeAreTheSvgsPixels) {
  for (const QString& name : {QStringLiteral("app-icon"), QStringLiteral("app-icon-waiting"),
                              QStringLiteral("folder-open"), QStringLiteral("menu")}) {
    const QString svg = QStringLiteral(":/%1.svg").arg(name);
    const QIcon icon = SvgIcon(svg);
    for (int size : {16, 22, 24, 32, 48, 64}) {
      SCOPED_TRACE((name + QStringLiteral(" at %1 px").arg(size)).toStdString());
      QFile pixels(QStringLiteral(":/icon-pixels/%1-%2.argb").arg(name).arg(size));
      ASSERT_TRUE(pixels.open(QIODevice::ReadOnly)) << "not embedded";
      EXPECT_EQ(pixels.size(), qint64(size) * size * 4);
      const QImage served =
          icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
      EXPECT_EQ(served, DrawnNow(svg, QSize(size, size)));
    }
    SCOPED_TRACE((name + QStringLiteral(" at 40 px")).toStdString());
    const QImage other =
        icon.pixmap(40).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Drawn on a cleared pixmap: Qt's default drawing leaves whatever the memory held behind it.
    EXPECT_EQ(other, DrawnNow(svg, QSize(40, 40)));
    EXPECT_TRUE(HasVisiblePixel(other));
  }
}

// The remote's picture at the window's size is the SVG's own drawing at that size, and the
// program serves it from its file as it lies there, uncompressed, with no copy of it made.
TEST(EmbeddedPictures, TheRemoteDrawnAtBuildTimeIsTheSvgsPixelsServedWithoutACopy) {
  const QSize size(76, 600);
  const QImage served = DrawnAtBuildTime(QStringLiteral("remote"), size);
  ASSERT_FALSE(served.isNull()) << "not embedded";
  EXPECT_EQ(served, DrawnNow(QStringLiteral(":/remote.svg"), size));
  const QResource file(QStringLiteral(":/icon-pixels/remote-76x600.argb"));
  EXPECT_EQ(file.compressionAlgorithm(), QResource::NoCompression);
  EXPECT_EQ(served.constBits(), file.data()) << "the pixels were copied";
  // Another density's pixels would sit beside these in the program's file, and the kernel maps
  // the file's pages in large runs: they would count in the memory of every start.
  EXPECT_TRUE(DrawnAtBuildTime(QStringLiteral("remote"), size * 2).isNull());
}

// The window's font and the English texts are read where they lie in the program's file: stored
// compressed, each would be unpacked into memory of its own at every start.
TEST(EmbeddedFiles, TheFontAndTheTranslationAreReadInPlace) {
  for (const char* path : {":/fonts/WindowFont.otf", ":/i18n/WiiTarvo_QZ_en.qm"}) {
    SCOPED_TRACE(path);
    const QResource file(QString::fromLatin1(path));
    ASSERT_TRUE(file.isValid()) << "not embedded";
    EXPECT_EQ(file.compressionAlgorithm(), QResource::NoCompression);
    EXPECT_EQ(EmbeddedBytes(file.fileName()).constData(),
              reinterpret_cast<const char*>(file.data()));
  }
}

}  // namespace
