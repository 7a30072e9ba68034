/*
 * Tells by size and colour which source a thumbnail came from: in the table-driven test the files
 * on disk are red and the cache entries blue. Each test gets two fresh scratch folders, one for
 * the files and one as the cache home, and makes its own loader over them. The first test calls
 * the loader directly for each row of the table. The second queues requests, waits for the signal
 * that carries the results, then looks the last one up again.
 */
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <string>

#include "core/file_services.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/files/image_fixture.h"
#include "ui/files/thumbnail_loader.h"

using zentaro::PosixFileServices;
using zentaro::testing::jpeg_bytes;
using zentaro::testing::looks;
using zentaro::testing::mtime_of;
using zentaro::testing::ScratchDir;
using zentaro::testing::uri_of;
using zentaro::testing::write_cache_entry;
using zentaro::testing::write_file;
using zentaro::ui::ThumbnailLoader;

// Where a file's thumbnail comes from: the desktop's cache when its entry is
// for the file as it is, else the file itself; and none for other files.
class tst_ThumbnailLoader : public QObject {
  Q_OBJECT

  std::unique_ptr<ScratchDir> dir_;
  // Given both to write_cache_entry and to the loader, so that the loader looks where the test
  // wrote.
  std::unique_ptr<ScratchDir> cache_;
  PosixFileServices files_;

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<ScratchDir>();
    cache_ = std::make_unique<ScratchDir>();
  }
  void cleanup() {
    cache_.reset();
    dir_.reset();
  }

  // "file": red 640x480 JPEG, the same turned by EXIF (64x32 stored,
  // orientation 6), or text. "entry": the cache entry beside it (blue).
  void a_thumbnail_comes_from_the_cache_or_the_file_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QSize>("size");  // invalid: no thumbnail
    QTest::addColumn<QColor>("colour");
    const QColor red(Qt::red), blue(Qt::blue);
    // A row with {} for its size gets a default QSize, -1 by -1, which isValid() refuses: that is
    // how "no thumbnail" reaches the test.
    auto row = [](const char* tag, const char* name, const char* file, const char* entry,
                  QSize size, QColor colour) {
      QTest::newRow(tag) << QString::fromUtf8(name) << QString(file) << QString(entry) << size
                         << colour;
    };
    row("cache/normal", "Фото 1.jpg", "photo", "normal", {100, 75}, blue);
    // The entry is 256x192; fitted into 192 it is scaled by 0.75, to 192x144. The 100x75 entry
    // above is already small enough and keeps its size.
    row("cache/large, made smaller", "Фото 1.jpg", "photo", "large", {192, 144}, blue);
    // The name needs its space and Cyrillic letters: they are what percent-decoding changes in the
    // URI.
    row("cache/uri escaped otherwise", "Фото 1.jpg", "photo", "normal_decoded_uri", {100, 75},
        blue);
    row("cache/stale, file changed since", "IMG_1.JPG", "photo", "normal_stale", {192, 144}, red);
    row("cache/another file's entry", "IMG_1.JPG", "photo", "normal_other_uri", {192, 144}, red);
    row("file/read at thumbnail size", "IMG_1.JPG", "photo", "", {192, 144}, red);
    // A quarter turn makes 64x32 into 32x64, and a picture smaller than the limit is not enlarged.
    row("file/turned as its EXIF says", "IMG_2.jpeg", "turned", "", {32, 64}, red);
    row("none/text", "notes.txt", "text", "", {}, {});
    row("none/text with a cache entry", "notes.txt", "text", "normal", {}, {});
    row("none/text named as a photo", "fake.jpg", "text", "", {}, {});
    row("none/a photo without its extension", "IMG_3", "photo", "", {}, {});
  }
  void a_thumbnail_comes_from_the_cache_or_the_file() {
    QFETCH(QString, name);
    QFETCH(QString, file);
    QFETCH(QString, entry);
    QFETCH(QSize, size);
    QFETCH(QColor, colour);
    const std::string path = *dir_ / name.toStdString();
    const QByteArray bytes = file == "photo"    ? jpeg_bytes(QSize(640, 480), Qt::red)
                             : file == "turned" ? jpeg_bytes(QSize(64, 32), Qt::red, 6)
                                                : QByteArray("just words\n");
    write_file(path, bytes.toStdString());
    if (!entry.isEmpty()) {
      const bool large = entry == "large";
      QByteArray uri = uri_of(path);
      if (entry.endsWith("_decoded_uri")) uri = QByteArray::fromPercentEncoding(uri);
      // The entry's file name is still hashed from `path`, so the entry is found where expected
      // and only its URI text can rule it out.
      if (entry.endsWith("_other_uri")) uri = uri_of(*dir_ / "other.jpg");
      const qint64 mtime = mtime_of(path) + (entry.endsWith("_stale") ? -60 : 0);
      write_cache_entry(cache_->path(), large ? "large" : "normal", path,
                        large ? QSize(256, 192) : QSize(100, 75), Qt::blue, uri, mtime);
    }
    ThumbnailLoader loader(files_, cache_->path());
    const QImage thumbnail = loader.load(path);
    // A null QImage has size 0x0, not the invalid -1x-1 of the table, hence the mapping.
    QCOMPARE(thumbnail.size(), size.isValid() ? size : QSize(0, 0));
    if (size.isValid()) QVERIFY(looks(thumbnail, colour));
  }

  // Requests come back on the window's thread, the latest last, and are
  // remembered for the next time the row is hovered.
  void the_latest_request_comes_back_last() {
    const std::string first = *dir_ / "a.jpg", last = *dir_ / "b.jpg";
    write_file(first, jpeg_bytes(QSize(640, 480), Qt::red).toStdString());
    write_file(last, jpeg_bytes(QSize(480, 640), Qt::blue).toStdString());
    ThumbnailLoader loader(files_, cache_->path());
    QSignalSpy ready(&loader, &ThumbnailLoader::ready);
    QCOMPARE(loader.find(last), nullptr);
    for (int i = 0; i < 20; ++i) loader.request(i % 2 ? last : first);
    loader.request(*dir_ / "notes.txt");
    loader.request(last);
    // The macro runs the event loop, which delivers the results to this thread.
    QTRY_VERIFY(!ready.isEmpty() &&
                ready.last().at(0).toByteArray() == QByteArray::fromStdString(last));
    // How many signals come is left open; each must only name one of the three requested paths.
    for (const QList<QVariant>& call : ready) {
      QVERIFY(QList<QByteArray>({QByteArray::fromStdString(first), QByteArray::fromStdString(last),
                                 QByteArray::fromStdString(*dir_ / "notes.txt")})
                  .contains(call.at(0).toByteArray()));
    }
    const QImage shown = ready.last().at(1).value<QImage>();
    // 480x640 is fitted by its height: 640 becomes 192 and 480 becomes 144.
    QCOMPARE(shown.size(), QSize(144, 192));
    QVERIFY(looks(shown, Qt::blue));
    QVERIFY(loader.find(last));
    QCOMPARE(*loader.find(last), shown);
  }
};

QTEST_MAIN(tst_ThumbnailLoader)
#include "tst_thumbnail_loader.moc"
