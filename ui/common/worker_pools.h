#pragma once

#include <QObject>
#include <QThreadPool>

namespace zentaro::ui {

/// The threads the windows' long work runs on, all owned here, never Qt's
/// global pool: Qt paints with that one, and a window waiting for a free
/// thread there to draw a line would stall behind a big folder's reading.
/// Work goes to them through run_then (async_task.h).
class WorkerPools : public QObject {
  Q_OBJECT

 public:
  /// The application's pools, made when first asked for, on the window's
  /// thread. The application owns them and, going, waits for what still runs
  /// there (a reading left behind by a closed dialog) while the file services
  /// live on.
  static WorkerPools& instance();

  /// The session's readings, plans, runs and undos: one thread, so that work
  /// runs in the order it was asked for and a newer request waits behind
  /// the work under way.
  QThreadPool& folder_work() { return folder_work_; }
  /// The dialogs' readings (a folder for a file dialog, a list file, a
  /// replace-all), which never wait behind the session's work.
  QThreadPool& readings() { return readings_; }
  /// Thumbnails: one thread, so that the session's worker keeps its share of
  /// the machine; only the latest request is worth having anyway.
  QThreadPool& thumbnails() { return thumbnails_; }

 private:
  explicit WorkerPools(QObject* parent);

  QThreadPool folder_work_;
  QThreadPool readings_;
  QThreadPool thumbnails_;
};

}  // namespace zentaro::ui
