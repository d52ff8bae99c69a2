#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// An embedded file's bytes where they lie in the program's own file, with no copy in memory when
// the file was stored uncompressed (cmake/IconPixels.cmake, cmake/FontSubset.cmake); an unpacked
// copy otherwise. Empty when the program holds no such file.
QByteArray EmbeddedBytes(const QString& path);

// The pixels of NAME drawn at build time at SIZE (:/icon-pixels/NAME-SIZE.argb), as an image over
// the embedded bytes: drawing it reads the program's file and copies nothing. A null image when
// that size was not drawn ahead (or not stored as the build stores it).
QImage DrawnAtBuildTime(const QString& name, QSize size);
