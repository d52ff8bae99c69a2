// Build-time tool: draws an SVG at the given sizes and writes each as raw premultiplied ARGB32
// pixels in this machine's byte order (OUTPUT_PREFIX-SIZE.argb), which the program shows without
// decoding or rendering anything while it starts. A size is N (a square icon) or WxH (a picture,
// the SVG stretched to fill it, as the window draws it).
//
//   render-icon-pixels PICTURE.svg OUTPUT_PREFIX SIZE...
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <cstdio>

namespace {
bool WritePixels(QSvgRenderer& renderer, QSize size, const QString& path) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter, QRectF(QPointF(0, 0), size));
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

// "16" is 16 x 16; "76x600" is 76 wide and 600 high. An empty size for anything else.
QSize ParseSize(const QString& text) {
  static const QRegularExpression form(
      QStringLiteral("^([1-9][0-9]{0,3})(?:x([1-9][0-9]{0,3}))?$"));
  const QRegularExpressionMatch match = form.match(text);
  if (!match.hasMatch()) return {};
  const int width = match.captured(1).toInt();
  return {width, match.hasCaptured(2) ? match.captured(2).toInt() : width};
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: render-icon-pixels PICTURE.svg OUTPUT_PREFIX SIZE...\n", stderr);
    return 2;
  }
  QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
  if (!renderer.isValid()) {
    std::fprintf(stderr, "render-icon-pixels: %s is not a picture QtSvg can draw\n", argv[1]);
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const QString sizeText = QString::fromLocal8Bit(argv[i]);
    const QSize size = ParseSize(sizeText);
    if (size.isEmpty()) {
      std::fprintf(stderr, "render-icon-pixels: %s is not a size (N or WxH)\n", argv[i]);
      return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[2]) + QStringLiteral("-%1.argb").arg(sizeText);
    if (!WritePixels(renderer, size, path)) return 1;
  }
  return 0;
}
