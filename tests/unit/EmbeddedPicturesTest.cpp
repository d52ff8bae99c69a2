// Every picture the windows and the tray icon load must be embedded in the program and draw: a
// missing one does not fail at run time, it just leaves an empty icon or picture.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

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

}  // namespace
