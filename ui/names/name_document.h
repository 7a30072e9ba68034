#pragma once

#include <QKeySequence>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/name_list.h"

class QKeyEvent;

namespace zentaro::ui {

/// What a key does in the names pane. Which keys exist is the one table in
/// name_document.cpp; the pane's key handling, its claim on shortcuts and
/// the column Up and Down keep all read that table.
enum class EditCommand {
  kNextChar,
  kPreviousChar,
  kNextWord,
  kPreviousWord,
  kNextLine,
  kPreviousLine,
  kNextPage,
  kPreviousPage,
  kStartOfLine,
  kEndOfLine,
  kStartOfText,
  kEndOfText,
  kSelectAll,
  kUndo,
  kRedo,
  kCopy,
  kCut,
  kPaste,
  kDeleteNextChar,
  kDeletePreviousChar,
  kDeleteStartOfWord,
  kDeleteEndOfWord,
  kLineBreak,
  kFind,
  kReplace,
};

struct KeyBinding {
  QKeySequence::StandardKey key;
  EditCommand command;
  bool extends_selection;  // the Shift+ form: the anchor stays
};

/// The binding `event` matches, or nullptr (plain text keys have none).
const KeyBinding* key_binding_for(const QKeyEvent& event);

/// Ctrl+F, or Ctrl+H when `replacing`: the key that opens find (or find and
/// replace) whatever the desktop's own key for it, which works too.
QKeySequence find_key(bool replacing);

/// Whether `command` moves between lines and so keeps the caret's column.
bool keeps_column(EditCommand command);

/// One change of the text, as observers see it: bytes [at, at + removed.size())
/// became `inserted`. A whole-text change (a load, or its undo) has at == 0.
/// The views live until the observer returns.
struct TextChange {
  std::size_t at;
  std::string_view removed;
  std::string_view inserted;
  std::size_t first_changed_line;
};

/// The names pane without its widget, as QWidgetLineControl is QLineEdit's:
/// the text as a NameList, the caret and selection anchor as byte offsets
/// into it, the edit history, and the caret moves that need no geometry.
/// Logical and visual character moves use QTextLayout's cursor positions on
/// a window of the caret's line, so a line of any length costs the same.
class NameDocument {
 public:
  enum class EditKind { kTyping, kDeleting, kOther };
  enum class Direction { kUndo, kRedo };

  /// Text the history may keep (removed and inserted bytes, and whole texts
  /// a load replaced) before it forgets its oldest steps.
  static constexpr std::size_t kHistoryBytes = std::size_t{64} << 20;

  NameDocument();
  ~NameDocument();
  NameDocument(const NameDocument&) = delete;
  NameDocument& operator=(const NameDocument&) = delete;

  const NameList& text() const { return text_; }
  /// Changes with every change of the text, so that what is worked out from
  /// the text can be kept until then.
  std::uint64_t revision() const { return revision_; }

  TextCapacity capacity() const { return capacity_; }
  void set_capacity(TextCapacity capacity) { capacity_ = capacity; }

  /// Called after every change of the text, before `on_selection`.
  std::function<void(const TextChange&)> on_change;
  /// Called after the caret or anchor moved (also after a text change).
  std::function<void()> on_selection;
  /// Called when an edit is refused because of capacity().
  std::function<void()> on_refused;
  /// Called just before the text changes in place (a load takes a new text
  /// instead): a copy of text() kept elsewhere is best let go here, or the
  /// change has to copy the whole text first.
  std::function<void()> on_before_change;

  /// Replaces the whole text as one step of the history, caret at the start.
  /// Throws LoadError "Text exceeds memo capacity" beyond capacity(), and
  /// then changes nothing.
  void load(NameList names);

  std::size_t caret() const { return caret_; }
  std::size_t anchor() const { return anchor_; }
  bool has_selection() const { return caret_ != anchor_; }
  /// The selection as [first, second), whichever way it was made.
  std::pair<std::size_t, std::size_t> selection_range() const {
    return caret_ < anchor_ ? std::pair(caret_, anchor_) : std::pair(anchor_, caret_);
  }
  /// Both clamped to the text and put on the start of their character.
  void set_selection(std::size_t anchor, std::size_t caret);
  /// Moves the caret to `to` (clamped and put on a character start); the
  /// anchor follows unless `keep_anchor`. Ends any typing run.
  void move_caret(std::size_t to, bool keep_anchor);
  std::string_view selected_bytes() const;
  QString selected_text() const;
  std::size_t caret_line() const { return text_.line_of(caret_); }

  /// Replaces the selection with `text` (its breaks made '\n', cut at a zero
  /// character). Typing runs and erasing runs join into one step. Returns
  /// false, changing nothing, where the result would exceed capacity().
  bool insert(const QString& text, EditKind kind);
  /// Replaces bytes [from, to) with `bytes` as one step (or part of a run).
  bool replace(std::size_t from, std::size_t to, std::string bytes, EditKind kind);
  bool delete_selection();
  /// Moves the selected text to `at` (outside the selection) as one step,
  /// leaving it selected there; false when there is nothing to move.
  bool move_selection(std::size_t at);
  /// Backspace: the selection, or the code point before the caret (so a
  /// combining mark goes alone), or the break before the line.
  bool delete_previous();
  /// Delete: the selection, or the character after the caret.
  bool delete_next();
  bool delete_word_before();
  bool delete_word_after();

  bool can_undo() const { return !undo_.empty(); }
  bool can_redo() const { return !redo_.empty(); }
  void undo();
  void redo();
  /// Ends the typing run, so the next typed text is a step of its own.
  void close_run() { run_open_ = false; }
  /// Bytes the history keeps; at most kHistoryBytes plus its newest step.
  std::size_t history_bytes() const { return history_bytes_; }
  std::size_t undo_steps() const { return undo_.size(); }
  void set_history_limit(std::size_t bytes) { history_limit_ = bytes; }

  /// Logical neighbours of `at`: the next or previous cursor position (a
  /// grapheme), crossing line breaks.
  std::size_t next_char(std::size_t at) const;
  std::size_t previous_char(std::size_t at) const;
  /// The caret one step in the arrow's direction on screen (Right when
  /// `rightwards`): visual order in a right-to-left or mixed line, each
  /// line's direction taken from its text; past a line's edge onto the
  /// neighbouring line in that line's reading order.
  std::size_t visual_neighbour(std::size_t at, bool rightwards) const;
  std::size_t word_start_before(std::size_t at) const;
  std::size_t word_end_after(std::size_t at) const;
  /// The word holding `at` as [first, second), within its line.
  std::pair<std::size_t, std::size_t> word_at(std::size_t at) const;

  /// Whether line k's text is right-to-left (its first strong character).
  bool line_is_right_to_left(std::size_t line) const;

 private:
  struct Step;

  void apply(Step& step, Direction direction);
  void push(std::unique_ptr<Step> step);
  void drop_redo();
  void changed(std::size_t at, std::string_view removed, std::string_view inserted,
               std::size_t first_line);
  std::size_t snap(std::size_t at) const;

  NameList text_;
  TextCapacity capacity_ = kNameListCapacity;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  std::uint64_t revision_ = 0;
  bool run_open_ = false;  // the next typed or erased text may join the last step
  std::deque<std::unique_ptr<Step>> undo_;
  std::deque<std::unique_ptr<Step>> redo_;
  std::size_t history_bytes_ = 0;
  std::size_t history_limit_ = kHistoryBytes;
};

}  // namespace zentaro::ui
