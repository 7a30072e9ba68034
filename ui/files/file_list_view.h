#pragma once

#include <QByteArray>
#include <QListView>
#include <QPoint>
#include <QRect>
#include <QString>

class QImage;

namespace zentaro::ui {

class ThumbnailLoader;

/// The file list: rows of FolderListModel::kRowHeight pixels that scroll by
/// whole rows, and may scroll past the last row (showing blank space) so
/// that it can stand level with a longer list of names.
class FileListView : public QListView {
  Q_OBJECT

 public:
  explicit FileListView(QWidget* parent = nullptr);

  /// Also tells, in the view's accessible description, how many names a
  /// FolderListModel has beyond its files.
  void setModel(QAbstractItemModel* model) override;
  /// What the accessible description says before that count: it stays
  /// while the count comes and goes.
  void set_description(const QString& description);

  int first_visible_row() const;
  /// Scrolls so that `row` is the first visible one, as far as the range allows.
  void scroll_to_row(int row);
  /// The list can scroll at least until `row` is the first visible one.
  void set_last_first_row(int row);

  /// Frames `row` with a light band that is not the selection; -1 for none.
  void set_marked_row(int row);
  int marked_row() const { return marked_row_; }

  /// Image files' rows show a thumbnail from `thumbnails` above their
  /// tooltip's words, once it has been read; nullptr for none. A row's tip
  /// stands beside the window, level with the row; Ctrl+F1 shows the
  /// current row's.
  void set_thumbnails(ThumbnailLoader* thumbnails);

 Q_SIGNALS:
  void first_visible_row_changed(int row);

 protected:
  void updateGeometries() override;
  void dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                   const QList<int>& roles = QList<int>()) override;
  void paintEvent(QPaintEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QMetaObject::Connection extra_names_;
  QString description_;
  QString extra_names_text_;
  void describe();
  void snap_to_row(int value);
  /// False for a row without words to show.
  bool show_row_tip(const QModelIndex& index);
  void show_tip(const QImage& thumbnail);
  void thumbnail_ready(const QByteArray& path, const QImage& thumbnail);

  ThumbnailLoader* thumbnails_ = nullptr;
  struct Tip {
    QByteArray path;
    QString words;  // the model's tooltip
    QString shown;  // what QToolTip was given
    QPoint at;
    QRect rect;
  } tip_;

  int last_first_row_ = 0;
  int marked_row_ = -1;
  int reported_row_ = 0;
};

}  // namespace zentaro::ui
