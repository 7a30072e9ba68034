#pragma once

// Photos and thumbnail cache entries made in the test, for the thumbnail
// tests: a JPEG (with an EXIF orientation when asked) and a cache entry with
// the keys the desktop's thumbnail cache reads.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QUrl>

#include <string>

#include "tests/support/scratch_dir.h"

namespace zentaro::testing {

/// A JPEG of one colour; `orientation` (1..8) adds an EXIF segment saying
/// how the stored picture is to be turned (6: a quarter turn clockwise).
inline QByteArray jpeg_bytes(QSize size, QColor colour, int orientation = 0) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.write(image);
  if (orientation == 0) return jpeg;
  // TIFF, little-endian: IFD0 with the single Orientation entry (SHORT).
  QByteArray tiff("II\x2a\x00\x08\x00\x00\x00", 8);
  tiff += QByteArray("\x01\x00", 2);
  tiff += QByteArray("\x12\x01\x03\x00\x01\x00\x00\x00", 8);
  tiff += static_cast<char>(orientation);
  tiff += QByteArray("\x00\x00\x00", 3);
  tiff += QByteArray("\x00\x00\x00\x00", 4);
  QByteArray segment("\xff\xe1", 2);
  const int length = 2 + 6 + static_cast<int>(tiff.size());
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xff);
  segment += QByteArray("Exif\0\0", 6) + tiff;
  return jpeg.insert(2, segment);  // right after SOI
}

/// The file's URI as another program writes it, by Qt's own escaping.
inline QByteArray uri_of(const std::string& path) {
  return QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded();
}

/// Writes the cache entry for `path` in `cache_home`/thumbnails/`size`,
/// with the given keys.
inline void write_cache_entry(const std::string& cache_home, const char* size,
                              const std::string& path, QSize picture, QColor colour,
                              const QByteArray& uri, qint64 mtime) {
  const QString folder = QString::fromStdString(cache_home) + "/thumbnails/" + size;
  QDir().mkpath(folder);
  QImage image(picture, QImage::Format_RGB32);
  image.fill(colour);
  image.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(uri));
  image.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
  const QByteArray name = QCryptographicHash::hash(uri_of(path), QCryptographicHash::Md5).toHex();
  image.save(folder + "/" + QString::fromLatin1(name) + ".png", "PNG");
}

inline qint64 mtime_of(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).lastModified().toSecsSinceEpoch();
}

/// Mostly red, mostly blue, as a JPEG's colours come back near to what went in.
inline bool looks(const QImage& image, QColor colour) {
  const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
  return std::abs(centre.red() - colour.red()) < 40 &&
         std::abs(centre.green() - colour.green()) < 40 &&
         std::abs(centre.blue() - colour.blue()) < 40;
}

}  // namespace zentaro::testing
