#include "ui/files/thumbnail_loader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QSet>

#include <algorithm>

#include "core/file_services.h"
#include "core/home_folder.h"
#include "ui/common/async_task.h"
#include "ui/common/worker_pools.h"

namespace zentaro::ui {
namespace {

// A cache entry is a small PNG; a photo bigger than this is left without.
constexpr std::size_t kMaxEntryBytes = 4u << 20;
constexpr std::size_t kMaxImageBytes = 64u << 20;
// In KiB: some eighty thumbnails of kSize.
constexpr int kKnownCost = 12 << 10;

// The file's URI as the thumbnail cache names it: "file://" and the path's
// bytes, escaped where a URI path may not hold them as they are.
QByteArray file_uri(const std::string& path) {
  static const QByteArray kAsIs("-._~!$&'()*+,;=:@/");
  QByteArray uri("file://");
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || kAsIs.contains(c)) {
      uri += c;
    } else {
      uri += '%';
      uri += QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
    }
  }
  return uri;
}

// Whether an entry's Thumb::URI names this file; other programs may escape
// more or fewer characters than we do.
bool same_uri(const QString& stored, const QByteArray& uri) {
  const QByteArray bytes = stored.toUtf8();
  return bytes == uri ||
         QByteArray::fromPercentEncoding(bytes) == QByteArray::fromPercentEncoding(uri);
}

QImage fitted(QImage image) {
  if (image.isNull() ||
      (image.width() <= ThumbnailLoader::kSize && image.height() <= ThumbnailLoader::kSize)) {
    return image;
  }
  return image.scaled(ThumbnailLoader::kSize, ThumbnailLoader::kSize, Qt::KeepAspectRatio,
                      Qt::SmoothTransformation);
}

QImage read_scaled(const std::string& bytes) {
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  // Decoding at the small size is what keeps a large photo quick (JPEG
  // scales while it decodes); the size is the stored one, before turning.
  QSize size = reader.size();
  if (size.isValid() &&
      (size.width() > ThumbnailLoader::kSize || size.height() > ThumbnailLoader::kSize)) {
    size.scale(ThumbnailLoader::kSize, ThumbnailLoader::kSize, Qt::KeepAspectRatio);
    reader.setScaledSize(size.expandedTo(QSize(1, 1)));
  }
  return fitted(reader.read());
}

}  // namespace

std::string ThumbnailLoader::default_cache_home() {
  const QByteArray xdg = qgetenv("XDG_CACHE_HOME");
  if (xdg.startsWith('/')) return xdg.toStdString();
  return home_folder({}).value_or(std::string()) + "/.cache";
}

ThumbnailLoader::ThumbnailLoader(FileServices& files, std::string cache_home, QObject* parent)
    : QObject(parent),
      files_(files),
      cache_home_(std::move(cache_home)),
      known_(kKnownCost),
      latest_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

ThumbnailLoader::~ThumbnailLoader() {
  // What has not started yet skips itself; what has reads this object.
  ++*latest_;
  WorkerPools::instance().thumbnails().waitForDone();
}

bool ThumbnailLoader::is_image_name(const std::string& path) {
  static const QSet<QByteArray> kSuffixes = [] {
    QSet<QByteArray> suffixes;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
      suffixes.insert(format.toLower());
    }
    return suffixes;
  }();
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return kSuffixes.contains(QByteArray::fromStdString(path.substr(dot + 1)).toLower());
}

QImage ThumbnailLoader::load(const std::string& path) const {
  if (!is_image_name(path)) return {};
  const std::optional<EntryDetails> details = files_.details(path);
  if (!details || details->kind != EntryDetails::Kind::kFile) return {};
  QImage cached = from_cache(path, details->modified);
  if (!cached.isNull()) return cached;
  const ReadResult read = files_.read_file(path, kMaxImageBytes);
  if (read.status != ReadResult::Status::kOk) return {};
  return read_scaled(read.bytes);
}

QImage ThumbnailLoader::from_cache(const std::string& path, std::int64_t modified) const {
  const QByteArray uri = file_uri(path);
  const std::string name =
      QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex().toStdString() + ".png";
  // The large size first: the tooltip shows more than the normal one holds.
  for (const char* size : {"large", "normal"}) {
    const ReadResult read =
        files_.read_file(cache_home_ + "/thumbnails/" + size + "/" + name, kMaxEntryBytes);
    if (read.status != ReadResult::Status::kOk) continue;
    QImage entry;
    if (!entry.loadFromData(reinterpret_cast<const uchar*>(read.bytes.data()),
                            static_cast<int>(read.bytes.size()), "PNG")) {
      continue;
    }
    // An entry for another file with the same hash, or for the file before
    // it changed, is not this file's picture.
    bool number = false;
    const qlonglong mtime = entry.text(QStringLiteral("Thumb::MTime")).toLongLong(&number);
    if (!number || mtime != modified) continue;
    if (!same_uri(entry.text(QStringLiteral("Thumb::URI")), uri)) continue;
    return fitted(entry);
  }
  return {};
}

const QImage* ThumbnailLoader::find(const std::string& path) const {
  return known_.object(QByteArray::fromStdString(path));
}

void ThumbnailLoader::request(const std::string& path) {
  const std::uint64_t number = ++*latest_;
  run_then(
      WorkerPools::instance().thumbnails(),
      [this, path, number, latest = latest_](QPromise<QImage>& promise) {
        if (latest->load() != number) return;  // the mouse has moved on
        promise.addResult(load(path));
      },
      this,
      [this, key = QByteArray::fromStdString(path)](QImage thumbnail) {
        const int cost = static_cast<int>(thumbnail.sizeInBytes() >> 10) + 1;
        known_.insert(key, new QImage(thumbnail), cost);
        Q_EMIT ready(key, thumbnail);
      });
}

}  // namespace zentaro::ui
