#include "ui/common/drop_target.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace zentaro::ui {
namespace {

// The path of the first dropped item, when it is a local file.
std::optional<std::string> first_local_path(const QMimeData* data) {
  if (!data || !data->hasUrls()) return std::nullopt;
  const QList<QUrl> urls = data->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return std::nullopt;
  return QFile::encodeName(urls.first().toLocalFile()).toStdString();
}

}  // namespace

DropTarget::DropTarget(QWidget* widget, Accepts accepts, Dropped dropped)
    : QObject(widget), accepts_(std::move(accepts)), dropped_(std::move(dropped)) {
  widget->setAcceptDrops(true);
  widget->installEventFilter(this);
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      const std::optional<std::string> path = first_local_path(drag->mimeData());
      // Anything else (text, a remote link) is neither taken nor typed in.
      if (path && accepts_(*path)) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const std::optional<std::string> path = first_local_path(drop->mimeData());
      if (!path || !accepts_(*path)) {
        drop->ignore();
        return true;
      }
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      dropped_(*path);
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace zentaro::ui
