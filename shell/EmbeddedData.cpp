/*
 * Hands out Qt resources as byte arrays or images that lie over the embedded data where it is
 * stored uncompressed.
 */
#include "shell/EmbeddedData.h"

#include <QResource>

QByteArray EmbeddedBytes(const QString& path) {
  const QResource resource(path);
  if (!resource.isValid()) return {};
  if (resource.compressionAlgorithm() != QResource::NoCompression)
    return resource.uncompressedData();
  // The array does not own these bytes, so they must stay in place as long as it is used.
  return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size());
}

namespace {
// A square size is named by one number: 16 x 16 ends in "-16.argb", 76 x 600 in "-76x600.argb".
QString PixelsFile(const QString& name, QSize size) {
  const QString sizeText = size.width() == size.height()
                               ? QString::number(size.width())
                               : QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
  return QStringLiteral(":/icon-pixels/%1-%2.argb").arg(name, sizeText);
}
}  // namespace

QImage DrawnAtBuildTime(const QString& name, QSize size) {
  const QResource resource(PixelsFile(name, size));
  // The build stores the pixels uncompressed (cmake/IconPixels.cmake), so the image can lie over
  // them: raw premultiplied ARGB32, row after row.
  if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression ||
      resource.size() != qint64(size.width()) * size.height() * 4)
    return {};
  // Four bytes a pixel with no row padding, which the size check above relies on: 16 x 16 needs
  // exactly 1024 bytes.
  return QImage(resource.data(), size.width(), size.height(), size.width() * 4,
                QImage::Format_ARGB32_Premultiplied);
}
