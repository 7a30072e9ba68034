#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/name_list.h"
#include "core/text_case.h"
#include "ui/files/folder_list_model.h"
#include "ui/names/name_document.h"

class QMenu;
class QTextLayout;

namespace zentaro::ui {

class FindReplaceDialog;

/// The names pane's view over a NameDocument, as QLineEdit is over
/// QWidgetLineControl: lays out, paints, and turns mouse, keys, input methods
/// and tooltips into the document's edits. Lines are never wrapped and stand
/// kLinePitch pixels apart, the first one's top at y = 0 of the viewport,
/// exactly like the file list's rows, so line k and row k share a horizontal
/// line. Only the visible lines are laid out and painted, and of a line only
/// its first kDisplayChars characters, so a million lines or one 16 MiB line
/// cost what a short list does. Screen readers see the whole text through
/// QAccessibleTextInterface (see name_editor_accessible.h).
class NameEditor : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kLinePitch = FolderListModel::kRowHeight;
  /// Characters of a line the pane shows; past them a mark stands for the
  /// rest, which stays in the text and is reached by the caret as usual.
  static constexpr std::size_t kDisplayChars = 4096;

  explicit NameEditor(QWidget* parent = nullptr);
  ~NameEditor() override;

  /// The text as names; the single source the rename reads.
  const NameList& names() const { return document_.text(); }
  NameDocument& document() { return document_; }
  const NameDocument& document() const { return document_; }

  /// Replaces the whole text as one undoable step; its CR LF, CR, U+2028 and
  /// U+2029 become line breaks. Throws LoadError "Text exceeds memo capacity"
  /// beyond capacity(), leaving the editor as it was.
  void set_text(std::string utf8);

  /// As set_text, for a list already split into lines (the List command).
  void load(NameList names);

  /// Text the editor refuses to grow beyond; kNameListCapacity unless set.
  TextCapacity capacity() const { return document_.capacity(); }
  void set_capacity(TextCapacity capacity) { document_.set_capacity(capacity); }

  /// Caret and selection anchor as byte offsets into names().text().
  std::size_t caret() const { return document_.caret(); }
  std::size_t anchor() const { return document_.anchor(); }
  /// Moves the caret to `caret` and the anchor to `anchor` (both clamped and
  /// put on a character boundary) and scrolls the caret into view.
  void set_selection(std::size_t anchor, std::size_t caret);
  QString selected_text() const { return document_.selected_text(); }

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

  bool can_undo() const { return document_.can_undo(); }
  bool can_redo() const { return document_.can_redo(); }

  /// The context menu: Undo, Redo, Cut, Copy, Paste, Delete, Select All and
  /// "Insert Unicode control character" in the words (and translations) of
  /// Qt's own text edits. Caller owns it.
  QMenu* create_context_menu();

  /// Where "Вставить имена файлов" and "Пронумеровать…" learn the listed
  /// files: their bare names in display order.
  void set_file_names_source(std::function<std::vector<std::string>()> source) {
    file_names_ = std::move(source);
  }
  /// While false (the files are being read again), "Вставить имена файлов"
  /// and "Пронумеровать…", which take the listed files, are greyed and do
  /// nothing: the rows they would take are about to change.
  void set_file_names_ready(bool ready) { file_names_ready_ = ready; }
  bool file_names_ready() const { return file_names_ready_; }
  /// The files the source lists (0 without one).
  std::size_t file_count() const;

  /// Lines [first, last) a command works on.
  struct LineRange {
    std::size_t first;
    std::size_t last;
  };
  /// The lines the selection touches; all lines when nothing is selected.
  LineRange selected_lines() const;
  /// The lines numbering works on: the selected ones, or one per listed
  /// file when nothing is selected (reaching past the text's last line).
  LineRange lines_to_number() const;
  /// Makes `lines` the text of `range` as one undoable step, adding lines
  /// where the range reaches past the text's end. False where refused.
  bool replace_lines(LineRange range, const std::vector<std::string>& lines);

  /// The listed files' names without their extensions, as one step.
  void insert_file_names();
  /// The selected lines (or all) in case `to`, as one step.
  void change_case(TextCase to);
  /// Opens the numbering dialog over the lines numbering works on.
  void number_lines();
  /// Shows the find bar (Ctrl+F), with its replace row when `replacing` (Ctrl+H).
  void find_and_replace(bool replacing);
  /// The find and replace dialog, once opened; nullptr before.
  FindReplaceDialog* find_dialog() const { return find_dialog_; }
  /// Changes of the text so far: equal counts mean the same text.
  std::uint64_t edits() const { return edits_; }

  /// The most UTF-16 units one line's layout has held since the pane was
  /// made: what the display cut bounds.
  qsizetype longest_layout() const { return longest_layout_; }

  /// The caret's rectangle at byte offset `at`, in viewport coordinates.
  QRect character_rect(std::size_t at) const;
  /// The byte offset nearest to viewport point `pos`.
  std::size_t offset_at_point(QPoint pos) const { return offset_at(pos); }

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
  /// "Шаблон…" was chosen: whoever knows the files opens the template dialog.
  void template_asked();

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
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void changeEvent(QEvent* event) override;

 private:
  struct LineLayout;
  enum class Selecting { kNone, kChars, kWords, kLines };

  // The layout that measures and paints line k (its first kDisplayChars
  // characters, then the mark), kept until the text changes; the reference
  // lives until the next call.
  const LineLayout& layout_line(std::size_t line, bool with_preedit) const;
  // Line k's byte offset `at` as an index into its layout, and back.
  int layout_index(const LineLayout& layout, std::size_t line, std::size_t at) const;
  std::size_t text_offset(const LineLayout& layout, std::size_t line, int index) const;
  qreal text_origin_x() const;
  std::size_t offset_at(QPoint viewport_pos) const;
  std::size_t offset_in_line(std::size_t line, qreal x) const;
  qreal caret_x() const;

  bool run(EditCommand command, bool extend);
  void move_caret(std::size_t to, bool keep_anchor);
  void move_vertically(int lines, bool keep_anchor);
  void select_by_unit(std::size_t at);
  bool in_selection(QPoint viewport_pos) const;
  void start_drag();

  void text_changed_in_document(const TextChange& change);
  void selection_changed_in_document();
  void update_scroll_ranges();
  void ensure_caret_visible();
  void notify_caret();
  void restart_blink();
  void copy_to(int mode) const;

  NameDocument document_;
  qreal wanted_x_ = -1;  // the column Up and Down keep, in pixels
  QString preedit_;
  int preedit_cursor_ = 0;
  int marked_line_ = -1;
  std::size_t paired_rows_ = static_cast<std::size_t>(-1);
  std::function<std::vector<std::string>()> file_names_;
  bool file_names_ready_ = true;
  FindReplaceDialog* find_dialog_ = nullptr;
  std::uint64_t edits_ = 0;
  int last_caret_line_ = 0;
  bool caret_shown_ = false;
  Selecting selecting_ = Selecting::kNone;
  std::pair<std::size_t, std::size_t> selecting_from_;  // the word or line first picked
  QPoint drag_start_;
  bool drag_pending_ = false;  // pressed inside the selection: a drag or a click
  bool dragging_ = false;      // a drag of our selection is under way
  std::size_t drop_caret_ = static_cast<std::size_t>(-1);
  QBasicTimer blink_timer_;
  QBasicTimer triple_click_timer_;
  QPoint triple_click_pos_;
  mutable std::unordered_map<std::size_t, std::unique_ptr<LineLayout>> layouts_;
  mutable std::unique_ptr<LineLayout> preedit_layout_;
  mutable qsizetype longest_layout_ = 0;
};

}  // namespace zentaro::ui
