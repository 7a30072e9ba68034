#include "ui/files/file_list_view.h"

#include <QApplication>
#include <QBuffer>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

#include "ui/common/context_menu_key.h"
#include "ui/files/folder_list_model.h"
#include "ui/files/thumbnail_loader.h"

namespace zentaro::ui {
namespace {

constexpr int kRow = FolderListModel::kRowHeight;

// The picture above the row's words, which stay on one line as in a plain tip.
QString tip_with_thumbnail(const QImage& thumbnail, const QString& words) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  thumbnail.save(&buffer, "PNG");
  return QStringLiteral(
             "<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%3\">"
             "<p style=\"white-space:pre\">%4</p>")
      .arg(QString::fromLatin1(png.toBase64()))
      .arg(thumbnail.width())
      .arg(thumbnail.height())
      .arg(words.toHtmlEscaped());
}

}  // namespace

FileListView::FileListView(QWidget* parent) : QListView(parent) {
  // By pixels, so that the range can reach past the last row; the value is
  // kept on whole rows below.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The extension is what a pair is checked by; the tooltip keeps the whole name.
  setTextElideMode(Qt::ElideMiddle);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &FileListView::snap_to_row);
  add_context_menu_key(this);
}

void FileListView::setModel(QAbstractItemModel* model) {
  disconnect(extra_names_);
  QListView::setModel(model);
  auto* files = qobject_cast<FolderListModel*>(model);
  extra_names_text_ = files ? files->extra_names_text() : QString();
  describe();
  if (files) {
    extra_names_ =
        connect(files, &FolderListModel::extra_names_changed, this, [this](const QString& text) {
          extra_names_text_ = text;
          describe();
        });
  }
}

void FileListView::set_description(const QString& description) {
  description_ = description;
  describe();
}

void FileListView::describe() {
  // Both parts: the count alone would hide what the list is and its order.
  QString said = description_;
  if (!said.isEmpty() && !extra_names_text_.isEmpty()) said += QStringLiteral(". ");
  setAccessibleDescription(said + extra_names_text_);
}

int FileListView::first_visible_row() const { return verticalScrollBar()->value() / kRow; }

void FileListView::scroll_to_row(int row) { verticalScrollBar()->setValue(row * kRow); }

void FileListView::set_last_first_row(int row) {
  last_first_row_ = std::max(0, row);
  updateGeometries();
}

void FileListView::set_marked_row(int row) {
  if (row == marked_row_) return;
  marked_row_ = row;
  viewport()->update();
}

void FileListView::set_thumbnails(ThumbnailLoader* thumbnails) {
  if (thumbnails_) disconnect(thumbnails_, nullptr, this, nullptr);
  thumbnails_ = thumbnails;
  if (thumbnails_) {
    connect(thumbnails_, &ThumbnailLoader::ready, this, &FileListView::thumbnail_ready);
  }
}

bool FileListView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip || !model()) return QListView::viewportEvent(event);
  if (!show_row_tip(indexAt(static_cast<QHelpEvent*>(event)->pos()))) {
    QToolTip::hideText();
    event->ignore();
  }
  return true;
}

void FileListView::keyPressEvent(QKeyEvent* event) {
  // The pointer's tip for the keyboard, as other desktops' Ctrl+F1 gives it.
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::ControlModifier) {
    show_row_tip(currentIndex());
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

bool FileListView::show_row_tip(const QModelIndex& index) {
  const QString words = index.data(Qt::ToolTipRole).toString();
  if (!index.isValid() || words.isEmpty()) {
    tip_ = {};
    return false;
  }
  const QByteArray path = index.data(FolderListModel::kPathRole).toByteArray();
  const QRect rect = visualRect(index);
  tip_ = {path, words, {}, viewport()->mapToGlobal(rect.topRight()), rect};
  const QImage* known = nullptr;
  if (thumbnails_ && ThumbnailLoader::is_image_name(path.toStdString())) {
    known = thumbnails_->find(path.toStdString());
    // The words at once; the picture when the worker has it.
    if (!known) thumbnails_->request(path.toStdString());
  }
  show_tip(known ? *known : QImage());
  return true;
}

void FileListView::show_tip(const QImage& thumbnail) {
  tip_.shown = thumbnail.isNull() ? tip_.words : tip_with_thumbnail(thumbnail, tip_.words);
  QToolTip::showText(tip_.at, tip_.shown, viewport(), tip_.rect);
  // QToolTip puts its tip below the pointer, over the next rows and their
  // names: it goes beside the window instead, level with the row.
  for (QWidget* tip : QApplication::topLevelWidgets()) {
    if (tip->objectName() != QLatin1String("qtooltip_label") || !tip->isVisible()) continue;
    const QRect window = this->window()->frameGeometry();
    const QScreen* screen = this->screen();
    const QRect room = screen ? screen->availableGeometry() : window;
    constexpr int kGap = 4;
    int x = window.right() + 1 + kGap;
    if (x + tip->width() > room.right() + 1)
      x = std::max(room.left(), window.left() - kGap - tip->width());
    const int top = viewport()->mapToGlobal(tip_.rect.topLeft()).y();
    const int y =
        std::clamp(top, room.top(), std::max(room.top(), room.bottom() + 1 - tip->height()));
    tip->move(x, y);
  }
}

void FileListView::thumbnail_ready(const QByteArray& path, const QImage& thumbnail) {
  // Only while the row's tip is still up: a tip that went or moved on stays so.
  if (path != tip_.path || thumbnail.isNull() || !QToolTip::isVisible() ||
      QToolTip::text() != tip_.shown) {
    return;
  }
  show_tip(thumbnail);
}

void FileListView::updateGeometries() {
  QListView::updateGeometries();
  QScrollBar* bar = verticalScrollBar();
  const int rows = model() ? model()->rowCount(rootIndex()) : 0;
  const int visible = std::max(1, viewport()->height() / kRow);
  const int last_first = std::max(last_first_row_, rows - visible);
  bar->setSingleStep(kRow);
  bar->setPageStep(visible * kRow);
  bar->setRange(0, std::max(0, last_first) * kRow);
  // More names than rows give a range the rows alone would not: whether the
  // bar shows is decided here, from that range, or the list's own range (the
  // rows') and this one would hide and show it by turns without end.
  const Qt::ScrollBarPolicy policy =
      last_first > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
}

void FileListView::dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                               const QList<int>& roles) {
  // Every row is one height and as wide as the list, so new data moves no
  // row: QListView would lay all rows out again, and the default would add
  // up every changed row's rectangle, which a plan's change of a million
  // rows makes felt at each name typed. Only the rows in sight repaint.
  if (!model() || !top_left.isValid() || !bottom_right.isValid()) return;
  const int first_visible = first_visible_row();
  const int last_visible =
      std::min(model()->rowCount(rootIndex()) - 1, first_visible + viewport()->height() / kRow + 1);
  const int first = std::max(top_left.row(), first_visible);
  const int last = std::min(bottom_right.row(), last_visible);
  if (first > last) return;
  QAbstractItemView::dataChanged(model()->index(first, 0, rootIndex()),
                                 model()->index(last, 0, rootIndex()), roles);
}

void FileListView::snap_to_row(int value) {
  // Up to the next whole row, so a row scrolled into view at the bottom stays whole.
  const int snapped = std::min((value + kRow - 1) / kRow * kRow, verticalScrollBar()->maximum());
  if (snapped != value) {
    verticalScrollBar()->setValue(snapped);
    return;
  }
  const int row = value / kRow;
  if (row != reported_row_) {
    reported_row_ = row;
    Q_EMIT first_visible_row_changed(row);
  }
}

void FileListView::paintEvent(QPaintEvent* event) {
  QListView::paintEvent(event);
  if (marked_row_ < 0) return;
  const int top = marked_row_ * kRow - verticalScrollBar()->value();
  if (top + kRow <= 0 || top >= viewport()->height()) return;
  QPainter painter(viewport());
  QColor band = palette().color(QPalette::Highlight);
  painter.setPen(band);
  painter.drawRect(0, top, viewport()->width() - 1, kRow - 1);
}

}  // namespace zentaro::ui
