#include "ui/common/worker_pools.h"

#include <QCoreApplication>
#include <QPointer>

namespace zentaro::ui {

WorkerPools& WorkerPools::instance() {
  // Only a guard: the application owns the pools and deletes them.
  static QPointer<WorkerPools> pools;
  if (!pools) pools = new WorkerPools(QCoreApplication::instance());
  return *pools;
}

WorkerPools::WorkerPools(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("worker_pools"));
  folder_work_.setObjectName(QStringLiteral("folder_work"));
  folder_work_.setMaxThreadCount(1);
  readings_.setObjectName(QStringLiteral("readings"));
  thumbnails_.setObjectName(QStringLiteral("thumbnails"));
  thumbnails_.setMaxThreadCount(1);
}

}  // namespace zentaro::ui
