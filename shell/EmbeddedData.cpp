#include "shell/EmbeddedData.h"

#include <QResource>

QByteArray EmbeddedBytes(const QString& path) {
  const QResource resource(path);
  if (!resource.isValid()) return {};
  if (resource.compressionAlgorithm() != QResource::NoCompression)
    return resource.uncompressedData();
  return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size());
}

namespace {
QString PixelsFile(const QString& name, QSize size) {
  const QString sizeText = size.width() == size.height()
                               ? QString::number(size.width())
                               : QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
  return QStringLiteral(":/icon-pixels/%1-%2.argb").arg(name, sizeText);
}

// Raw premultiplied ARGB32 pixels, row after row, as the build wrote them.
QImage OverPixels(const uchar* pixels, QSize size) {
  return QImage(pixels, size.width(), size.height(), size.width() * 4,
                QImage::Format_ARGB32_Premultiplied);
}
}  // namespace

QImage DrawnAtBuildTime(const QString& name, QSize size) {
  const QResource resource(PixelsFile(name, size));
  const qint64 bytes = qint64(size.width()) * size.height() * 4;
  if (!resource.isValid() || resource.uncompressedSize() != bytes) return {};
  if (resource.compressionAlgorithm() == QResource::NoCompression)
    return OverPixels(resource.data(), size);
  // A compressed file's unpacked bytes go when this returns; the image takes a copy of them.
  const QByteArray unpacked = resource.uncompressedData();
  return OverPixels(reinterpret_cast<const uchar*>(unpacked.constData()), size).copy();
}
