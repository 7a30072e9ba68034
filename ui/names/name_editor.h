#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QKeySequence>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/name_list.h"
#include "ui/files/folder_list_model.h"

class QMenu;
class QTextLayout;

namespace zentaro::ui {

/// The names pane: a plain-text line editor over a NameList. Lines are never
/// wrapped and stand kLinePitch pixels apart, the first one's top at y = 0 of
/// the viewport, exactly like the file list's rows, so line k and row k share
/// a horizontal line. Only the visible lines are laid out and painted, which
/// keeps a million-line list as cheap to show as a short one.
class NameEditor : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kLinePitch = FolderListModel::kRowHeight;

  explicit NameEditor(QWidget* parent = nullptr);
  ~NameEditor() override;

  /// The text as names; the single source the rename reads.
  const NameList& names() const { return text_; }

  /// Replaces the whole text as one undoable step; its CR LF, CR, U+2028 and
  /// U+2029 become line breaks. Throws LoadError "Text exceeds memo capacity"
  /// beyond capacity(), leaving the editor as it was.
  void set_text(std::string utf8);

  /// As set_text, for a list already split into lines (the List command).
  void load(NameList names);

  /// Text the editor refuses to grow beyond; kNameListCapacity unless set.
  TextCapacity capacity() const { return capacity_; }
  void set_capacity(TextCapacity capacity) { capacity_ = capacity; }

  /// Caret and selection anchor as byte offsets into names().text().
  std::size_t caret() const { return caret_; }
  std::size_t anchor() const { return anchor_; }
  /// Moves the caret to `caret` and the anchor to `anchor` (both clamped and
  /// put on a character boundary) and scrolls the caret into view.
  void set_selection(std::size_t anchor, std::size_t caret);
  QString selected_text() const;

  int first_visible_line() const;
  /// Scrolls so that `line` is the first visible one, as far as the range allows.
  void scroll_to_line(int line);
  /// Lines that fit whole into the viewport.
  int visible_lines() const;
  int caret_line() const;
  /// Line k's rectangle in viewport coordinates (it may lie outside the viewport).
  QRect line_rect(int line) const;

  /// Frames `line` with a light band that is not the selection; -1 for none.
  void set_marked_line(int line);
  int marked_line() const { return marked_line_; }

  /// Names at index >= `file_count` have no file: drawn grey with a mark and
  /// given a tooltip. The vertical range also covers `file_count` lines, so
  /// the editor can scroll level with any row of the file list.
  void set_paired_rows(std::size_t file_count);

  bool can_undo() const { return !undo_.empty(); }
  bool can_redo() const { return !redo_.empty(); }

  /// The context menu: Undo, Redo, Cut, Copy, Paste, Delete, Select All in
  /// the words (and translations) of Qt's own text edits. Caller owns it.
  QMenu* create_context_menu();

  /// The caret's line as the surrounding text, the caret's rectangle, etc.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 public Q_SLOTS:
  void undo();
  void redo();
  void cut();
  void copy();
  void paste();
  void delete_selection();
  void select_all();

 Q_SIGNALS:
  void first_visible_line_changed(int line);
  void caret_line_changed(int line);
  /// The text changed; lines before `first_changed_line` are as they were.
  void text_changed(int first_changed_line);

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void changeEvent(QEvent* event) override;

 private:
  struct EditStep;
  enum class EditKind { kTyping, kDeleting, kOther };

  // The layout that measures and paints line k, kept until the text changes;
  // the pointer lives until the next call.
  const QTextLayout* layout_line(std::size_t line, bool with_preedit) const;
  qreal text_origin_x() const;
  std::size_t offset_at(QPoint viewport_pos) const;
  std::size_t word_start_before(std::size_t at) const;
  std::size_t word_end_after(std::size_t at) const;
  std::size_t char_before(std::size_t at) const;
  std::size_t char_after(std::size_t at) const;
  std::size_t offset_in_line(std::size_t line, qreal x) const;
  qreal caret_x() const;

  bool handle_key(QKeyEvent* event);
  bool is_editing_key(QKeyEvent* event) const;
  void move_caret(std::size_t to, bool keep_anchor);
  void move_vertically(int lines, bool keep_anchor);
  void insert_typed(const QString& text, EditKind kind);
  bool replace_range(std::size_t from, std::size_t to, std::string bytes, EditKind kind);
  void after_text_change(std::size_t first_changed_line);
  void load_model(NameList names);

  void update_scroll_ranges();
  void ensure_caret_visible();
  void notify_caret();
  void restart_blink();
  void copy_to(int mode) const;

  NameList text_;
  TextCapacity capacity_ = kNameListCapacity;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  qreal wanted_x_ = -1;  // the column Up and Down keep, in pixels
  QString preedit_;
  int preedit_cursor_ = 0;
  int marked_line_ = -1;
  std::size_t paired_rows_ = static_cast<std::size_t>(-1);
  int last_caret_line_ = 0;
  bool caret_shown_ = false;
  bool selecting_ = false;
  bool merge_open_ = false;  // the next typed character may join the last step
  QBasicTimer blink_timer_;
  std::vector<std::unique_ptr<EditStep>> undo_;
  std::vector<std::unique_ptr<EditStep>> redo_;
  mutable std::unordered_map<std::size_t, std::unique_ptr<QTextLayout>> layouts_;
  mutable std::unique_ptr<QTextLayout> preedit_layout_;
};

}  // namespace zentaro::ui
