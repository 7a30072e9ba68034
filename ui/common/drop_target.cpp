/*
 * Turns drag and drop events on a widget into one callback with a path. The filter sees the
 * widget's events first: returning true ends an event here, returning false leaves it to the
 * widget. A drag with any local file is settled here, accepted or refused, by its first item
 * alone.
 */
#include "ui/common/drop_target.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace zentaro::ui {
namespace {

// The path of the first dropped item, when it is a local file.
std::optional<std::string> first_local_path(const QMimeData* data) {
  if (!data || !data->hasUrls()) return std::nullopt;
  const QList<QUrl> urls = data->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return std::nullopt;
  // Back to the file system's byte encoding, the form both callbacks take.
  return QFile::encodeName(urls.first().toLocalFile()).toStdString();
}

// Whether the drag brings files at all; other drags (text, a remote link) are
// the widget's own to take or refuse.
bool carries_local_files(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  const QList<QUrl> urls = data->urls();
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

}  // namespace

// The widget is the parent and deletes this object with itself, so whatever the callbacks capture
// must stay valid that long.
DropTarget::DropTarget(QWidget* widget, Accepts accepts, Dropped dropped)
    : QObject(widget), accepts_(std::move(accepts)), dropped_(std::move(dropped)) {
  widget->setAcceptDrops(true);
  widget->installEventFilter(this);
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    // Moves are answered like the entry, so accepts_ can run many times in one drag and should be
    // quick.
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      if (!carries_local_files(drag->mimeData())) return false;
      const std::optional<std::string> path = first_local_path(drag->mimeData());
      // A web link followed by a local file gets this far but has no path, so it is refused.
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
      if (!carries_local_files(drop->mimeData())) return false;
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
