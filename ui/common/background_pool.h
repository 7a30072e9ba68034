#pragma once

#include <QDeadlineTimer>
#include <QFuture>
#include <QThread>

class QThreadPool;

namespace zentaro::ui {

/// Where the windows' own long readings and edits run (a folder for the
/// open-file dialog, a list file, a replace-all), never Qt's global pool:
/// Qt paints with that one, and a window waiting for a free thread there to
/// draw a line would stall behind a big folder's reading.
/// Asked for on the window's thread.
QThreadPool& background_pool();

/// Waits a moment (25 ms) for `work`. Most readings end within it and are
/// then shown before the command returns, as if done on the window's thread;
/// only a big one leaves the window to answer meanwhile. Short enough that a
/// dialog's set-up and the moment together stay well under the 100 ms in
/// which a window must answer.
template <typename T>
bool ends_within_a_moment(const QFuture<T>& work) {
  const QDeadlineTimer moment(25);
  while (!work.isFinished() && !moment.hasExpired()) QThread::usleep(500);
  return work.isFinished();
}

}  // namespace zentaro::ui
