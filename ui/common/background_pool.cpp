#include "ui/common/background_pool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace zentaro::ui {

QThreadPool& background_pool() {
  // The application owns it and, going, waits for what still runs there (a
  // reading left behind by a closed dialog) while the file services live on.
  static QPointer<QThreadPool> pool;
  if (!pool) {
    pool = new QThreadPool(QCoreApplication::instance());
    pool->setObjectName(QStringLiteral("background_pool"));
  }
  return *pool;
}

}  // namespace zentaro::ui
