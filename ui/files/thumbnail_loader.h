#pragma once

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QObject>

#include <atomic>
#include <memory>
#include <string>

namespace zentaro {
class FileServices;
}

namespace zentaro::ui {

/// Small pictures of image files, for the file list's tooltips: the one the
/// desktop's file manager already made (the shared thumbnail cache), or else
/// one read from the file itself. Reading runs on a thread of its own, never
/// on the caller's, and only the latest request is worth waiting for.
class ThumbnailLoader : public QObject {
  Q_OBJECT

 public:
  /// The longest side of a thumbnail, in pixels.
  static constexpr int kSize = 192;

  /// $XDG_CACHE_HOME, or ~/.cache when it is not set to an absolute path.
  static std::string default_cache_home();

  /// `cache_home` is where the "thumbnails" folder of the cache is looked for.
  /// `files` must stay usable from another thread while this object lives.
  ThumbnailLoader(FileServices& files, std::string cache_home, QObject* parent = nullptr);
  /// Waits for the reading under way, if any.
  ~ThumbnailLoader() override;

  /// Whether the name is that of an image format Qt can read; only such files
  /// get a thumbnail.
  static bool is_image_name(const std::string& path);

  /// The thumbnail of the file at `path` (absolute), at most kSize on its
  /// longest side and turned as its EXIF orientation says: the cache's entry
  /// when it is for this file as it is now (its URI and modification time),
  /// else read from the file. Null for a file that is not a readable image.
  /// Blocks; safe on any thread.
  QImage load(const std::string& path) const;

  /// What an earlier request() brought for `path`, while it is remembered
  /// (the last few); nullptr when not known. A null image means "none".
  const QImage* find(const std::string& path) const;

  /// Loads `path`'s thumbnail on the thumbnails' worker thread; `ready` tells
  /// when it is there. Requests made before that have not started yet are
  /// dropped.
  void request(const std::string& path);

 Q_SIGNALS:
  /// A requested thumbnail (null when the file has none); find() now knows it.
  void ready(const QByteArray& path, const QImage& thumbnail);

 private:
  QImage from_cache(const std::string& path, std::int64_t modified) const;

  FileServices& files_;
  const std::string cache_home_;
  QCache<QByteArray, QImage> known_;
  // The number of the latest request; an older one still queued is skipped.
  std::shared_ptr<std::atomic<std::uint64_t>> latest_;
};

}  // namespace zentaro::ui
