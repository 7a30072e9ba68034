#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

namespace zentaro::ui {
namespace async_task_detail {
template <typename Future>
struct ResultOf;
template <typename T>
struct ResultOf<QFuture<T>> {
  using type = T;
};
}  // namespace async_task_detail

/// The one way the windows run work off their thread: `work` runs on `pool`,
/// and once it has ended `done` is called on `context`'s thread, with the
/// work's result taken out of the future (nothing left there to keep it
/// alive), or with no argument for work that gives none.
///
/// `work` may take a QPromise<T>& first, as QtConcurrent::run allows: it then
/// sees a cancel of the returned future through it, and gives its result by
/// addResult; work that adds none is not followed by `done`. Nor is work
/// whose future was cancelled, nor work that outlives `context`: whatever
/// `work` itself uses must outlive it. `work` must not throw.
template <typename Work, typename Done>
auto run_then(QThreadPool& pool, Work&& work, QObject* context, Done&& done) {
  auto future = QtConcurrent::run(&pool, std::forward<Work>(work));
  using Result = typename async_task_detail::ResultOf<decltype(future)>::type;
  // A child of `context`: gone with it, and `done` with it.
  auto* watcher = new QFutureWatcher<Result>(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                   [watcher, done = std::forward<Done>(done)]() mutable {
                     watcher->deleteLater();
                     QFuture<Result> ended = watcher->future();
                     if (ended.isCanceled()) return;
                     if constexpr (std::is_void_v<Result>) {
                       done();
                     } else if (ended.resultCount() > 0) {
                       done(ended.takeResult());
                     }
                   });
  watcher->setFuture(future);
  return future;
}

}  // namespace zentaro::ui
