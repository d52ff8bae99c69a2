// Build-time tool: draws an SVG icon at the given sizes and writes each as raw premultiplied
// ARGB32 pixels in this machine's byte order (OUTPUT_PREFIX-SIZE.argb), which the program turns
// into a pixmap without decoding or rendering anything while it starts.
//
//   render-icon-pixels ICON.svg OUTPUT_PREFIX SIZE...
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

namespace {
bool WritePixels(QSvgRenderer& renderer, int size, const QString& path) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter, QRectF(0, 0, size, size));
  painter.end();
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    std::fprintf(stderr, "render-icon-pixels: %s: %s\n", qPrintable(path),
                 qPrintable(file.errorString()));
    return false;
  }
  const qint64 bytes = image.sizeInBytes();
  return file.write(reinterpret_cast<const char*>(image.constBits()), bytes) == bytes;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: render-icon-pixels ICON.svg OUTPUT_PREFIX SIZE...\n", stderr);
    return 2;
  }
  QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
  if (!renderer.isValid()) {
    std::fprintf(stderr, "render-icon-pixels: %s is not a picture QtSvg can draw\n", argv[1]);
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const QString path = QString::fromLocal8Bit(argv[2]) + QStringLiteral("-%1.argb").arg(size);
    if (size <= 0 || !WritePixels(renderer, size, path)) return 1;
  }
  return 0;
}
