#include "ui/files/file_list_view.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "ui/files/folder_list_model.h"

namespace zentaro::ui {
namespace {

constexpr int kRow = FolderListModel::kRowHeight;

}  // namespace

FileListView::FileListView(QWidget* parent) : QListView(parent) {
  // By pixels, so that the range can reach past the last row; the value is
  // kept on whole rows below.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The extension is what a pair is checked by; the tooltip keeps the whole name.
  setTextElideMode(Qt::ElideMiddle);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &FileListView::snap_to_row);
}

void FileListView::setModel(QAbstractItemModel* model) {
  disconnect(extra_names_);
  QListView::setModel(model);
  auto* files = qobject_cast<FolderListModel*>(model);
  setAccessibleDescription(files ? files->extra_names_text() : QString());
  if (files) {
    extra_names_ = connect(files, &FolderListModel::extra_names_changed, this,
                           &QWidget::setAccessibleDescription);
  }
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

void FileListView::updateGeometries() {
  QListView::updateGeometries();
  QScrollBar* bar = verticalScrollBar();
  const int rows = model() ? model()->rowCount(rootIndex()) : 0;
  const int visible = std::max(1, viewport()->height() / kRow);
  const int last_first = std::max(last_first_row_, rows - visible);
  bar->setSingleStep(kRow);
  bar->setPageStep(visible * kRow);
  bar->setRange(0, std::max(0, last_first) * kRow);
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
