/*
 * Keeps the names as one UTF-8 text with a caret and an anchor, both byte offsets, and the history
 * that undoes and redoes its edits. Inserting, deleting and moving text all come down to
 * replace(), which checks the capacity, changes the text and records a step or extends the last
 * one. load() swaps in a whole text, and undo() and redo() replay steps through apply(). All of
 * them end in changed(), which raises the revision and calls the listeners. The move functions
 * only compute offsets, and set_selection() puts them to use. The key table turns key events into
 * commands.
 */
#include "ui/names/name_document.h"

#include <QKeyEvent>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <limits>

#include "core/name_list_loader.h"
#include "ui/names/utf8_text.h"

namespace zentaro::ui {
namespace {

using Key = QKeySequence;
using Command = EditCommand;

// Every key the pane takes for itself. Order matters where Qt binds one key
// to two standard keys: the first match wins.
const KeyBinding kKeyBindings[] = {
    {Key::MoveToNextChar, Command::kNextChar, false},
    {Key::SelectNextChar, Command::kNextChar, true},
    {Key::MoveToPreviousChar, Command::kPreviousChar, false},
    {Key::SelectPreviousChar, Command::kPreviousChar, true},
    {Key::MoveToNextWord, Command::kNextWord, false},
    {Key::SelectNextWord, Command::kNextWord, true},
    {Key::MoveToPreviousWord, Command::kPreviousWord, false},
    {Key::SelectPreviousWord, Command::kPreviousWord, true},
    {Key::MoveToNextLine, Command::kNextLine, false},
    {Key::SelectNextLine, Command::kNextLine, true},
    {Key::MoveToPreviousLine, Command::kPreviousLine, false},
    {Key::SelectPreviousLine, Command::kPreviousLine, true},
    {Key::MoveToNextPage, Command::kNextPage, false},
    {Key::SelectNextPage, Command::kNextPage, true},
    {Key::MoveToPreviousPage, Command::kPreviousPage, false},
    {Key::SelectPreviousPage, Command::kPreviousPage, true},
    {Key::MoveToStartOfLine, Command::kStartOfLine, false},
    {Key::SelectStartOfLine, Command::kStartOfLine, true},
    {Key::MoveToStartOfBlock, Command::kStartOfLine, false},
    {Key::SelectStartOfBlock, Command::kStartOfLine, true},
    {Key::MoveToEndOfLine, Command::kEndOfLine, false},
    {Key::SelectEndOfLine, Command::kEndOfLine, true},
    {Key::MoveToEndOfBlock, Command::kEndOfLine, false},
    {Key::SelectEndOfBlock, Command::kEndOfLine, true},
    {Key::MoveToStartOfDocument, Command::kStartOfText, false},
    {Key::SelectStartOfDocument, Command::kStartOfText, true},
    {Key::MoveToEndOfDocument, Command::kEndOfText, false},
    {Key::SelectEndOfDocument, Command::kEndOfText, true},
    {Key::SelectAll, Command::kSelectAll, false},
    {Key::Undo, Command::kUndo, false},
    {Key::Redo, Command::kRedo, false},
    {Key::Copy, Command::kCopy, false},
    {Key::Cut, Command::kCut, false},
    {Key::Paste, Command::kPaste, false},
    {Key::DeleteStartOfWord, Command::kDeleteStartOfWord, false},
    {Key::DeleteEndOfWord, Command::kDeleteEndOfWord, false},
    {Key::Delete, Command::kDeleteNextChar, false},
    {Key::Backspace, Command::kDeletePreviousChar, false},
    // Both Enter and Shift+Enter give the one break that is a name break.
    {Key::InsertParagraphSeparator, Command::kLineBreak, false},
    {Key::InsertLineSeparator, Command::kLineBreak, false},
    {Key::Find, Command::kFind, false},
    {Key::Replace, Command::kReplace, false},
};

// Lines longer than this are looked at through a window around the caret:
// cursor positions and words are local, and a 16 MiB line must cost no more
// than a short one.
constexpr std::size_t kWindowBytes = 8192;

// Ties three ways of counting together: bytes in the whole text, bytes in the window and UTF-16
// units in `text`. `bytes` is a view into the names, so a window must not be kept across an edit.
struct LineWindow {
  std::size_t start;  // byte offset of bytes[0] in the text
  std::string_view bytes;
  QString text;
  int index;  // `at` in text
};

// `at` must lie within `line`, its end included. A line of up to 16384 bytes is taken whole. In
// one of 100000 bytes with the caret at 50000, the window runs from about 41808 to 58192, both
// moved to the start of a character so that decoding never meets half of one.
LineWindow window_around(const NameList& text, std::size_t line, std::size_t at) {
  const std::string_view whole = text.line(line);
  const std::size_t in_line = at - text.line_start(line);
  std::size_t from = 0;
  std::size_t to = whole.size();
  if (whole.size() > 2 * kWindowBytes) {
    if (in_line > kWindowBytes) from = char_start(whole, in_line - kWindowBytes);
    if (in_line + kWindowBytes < whole.size()) to = char_start(whole, in_line + kWindowBytes);
  }
  LineWindow window;
  window.start = text.line_start(line) + from;
  window.bytes = whole.substr(from, to - from);
  window.text = decode(window.bytes);
  window.index = static_cast<int>(utf16_index(window.bytes, at - window.start));
  return window;
}

// The way back from Qt's index to an offset in the text. In a window that starts at byte 10 with
// "яб", index 1 gives 12, as "я" takes two bytes.
std::size_t in_text(const LineWindow& window, int index) {
  return window.start + byte_index(window.bytes, index);
}

}  // namespace

// The platform's own bindings in the table are tried first, and the fixed keys after them only
// fill gaps. The result points to static data, so it may be kept. nullptr means that the key is no
// command, as for a plain letter.
const KeyBinding* key_binding_for(const QKeyEvent& event) {
  for (const KeyBinding& binding : kKeyBindings) {
    if (event.matches(binding.key)) return &binding;
  }
  // Shift+Backspace erases as Backspace does, as in Qt's own editors.
  static const KeyBinding kShiftBackspace{Key::Backspace, Command::kDeletePreviousChar, false};
  // Only Shift and the keypad flag are let through. Ctrl+Backspace fails this test and is left to
  // what the table says of it.
  if (event.key() == Qt::Key_Backspace &&
      !(event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
    return &kShiftBackspace;
  }
  static const KeyBinding kFindKey{Key::Find, Command::kFind, false};
  static const KeyBinding kReplaceKey{Key::Replace, Command::kReplace, false};
  // The keypad flag is dropped because sequences compare modifiers exactly, and find_key() never
  // carries it.
  const QKeySequence typed(
      QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key())));
  if (typed == find_key(false)) return &kFindKey;
  if (typed == find_key(true)) return &kReplaceKey;
  return nullptr;
}

// The menu shows this same sequence, so the key it names and the key that works cannot drift
// apart.
QKeySequence find_key(bool replacing) {
  return QKeySequence(Qt::CTRL | (replacing ? Qt::Key_H : Qt::Key_F));
}

bool keeps_column(EditCommand command) {
  return command == Command::kNextLine || command == Command::kPreviousLine ||
         command == Command::kNextPage || command == Command::kPreviousPage;
}

// An ordinary step says that `removed` stood at offset `at` and `inserted` took its place. A
// whole-text step leaves both strings empty and uses `other`, which holds the old text after
// load() and the loaded one once that is undone.
struct NameDocument::Step {
  EditKind kind = EditKind::kOther;
  std::size_t at = 0;
  std::string removed;
  std::string inserted;
  std::size_t caret_before = 0;
  std::size_t anchor_before = 0;
  std::unique_ptr<NameList> other;  // a whole-text step: the text on its other side

  // The size counted against the history limit. It changes when `other` is swapped or a run grows,
  // and history_bytes_ has to follow each time.
  std::size_t bytes() const {
    return removed.size() + inserted.size() + (other ? other->size() : 0);
  }
};

// Constructor and destructor are defined here, where Step is complete, because destroying the
// owned steps needs its full definition.
NameDocument::NameDocument() = default;
NameDocument::~NameDocument() = default;

// ---- history -----------------------------------------------------------------

void NameDocument::load(NameList names) {
  // Checked before anything is touched, so a text that is too large leaves the old one and its
  // history as they were.
  if (!names.fits(capacity_)) throw LoadError::too_large();
  auto step = std::make_unique<Step>();
  step->caret_before = caret_;
  step->anchor_before = anchor_;
  // The old text is moved into the step and not copied, so loading holds no extra copy of it.
  step->other = std::make_unique<NameList>(std::move(text_));
  text_ = std::move(names);
  caret_ = anchor_ = 0;
  run_open_ = false;
  // push() takes over the pointer, but the step itself stays where it is and is never the one
  // dropped for size. The reference is therefore still good when changed() reads the old text from
  // it.
  Step& kept = *step;
  push(std::move(step));
  changed(0, kept.other->text(), text_.text(), 0);
}

// history_bytes_ is the sum over both lists, so the sizes come off before the steps go. Otherwise
// the limit would start to drop undo steps too early.
void NameDocument::drop_redo() {
  for (const auto& step : redo_) history_bytes_ -= step->bytes();
  redo_.clear();
}

// A new edit makes the undone steps useless, as their offsets belong to a text that will not come
// back. With a limit of 100, steps of 60 and 70 bytes add up to 130, so the 60 goes, while a
// single step of 500 stays.
void NameDocument::push(std::unique_ptr<Step> step) {
  drop_redo();
  history_bytes_ += step->bytes();
  undo_.push_back(std::move(step));
  // The newest step stays whatever its size, so the last edit can always be
  // undone; older ones go first.
  while (history_bytes_ > history_limit_ && undo_.size() > 1) {
    history_bytes_ -= undo_.front()->bytes();
    undo_.pop_front();
  }
}

void NameDocument::apply(Step& step, Direction direction) {
  // Taken out here and added back after the change, because a swap can alter the step's size:
  // undoing the load of a 4-byte text over a 10-byte one leaves 4 bytes in `other` where there
  // were 10.
  history_bytes_ -= step.bytes();
  const bool undoing = direction == Direction::kUndo;
  if (step.other) {
    // The swap leaves the text of the other side in the step, so the same step serves the next
    // call in the opposite direction.
    std::swap(text_, *step.other);
    caret_ = undoing ? std::min(step.caret_before, text_.size()) : 0;
    anchor_ = undoing ? std::min(step.anchor_before, text_.size()) : 0;
    history_bytes_ += step.bytes();
    run_open_ = false;
    changed(0, step.other->text(), text_.text(), 0);
    return;
  }
  // `out` is what stands in the text now and `in` is what takes its place. Where "b" in "abc" had
  // become "XY", undo erases bytes 1 to 3 of "aXYc" and puts "b" back at 1.
  const std::string& out = undoing ? step.inserted : step.removed;
  const std::string& in = undoing ? step.removed : step.inserted;
  if (on_before_change) on_before_change();
  text_.erase(step.at, step.at + out.size());
  text_.insert(step.at, in);
  if (undoing) {
    caret_ = std::min(step.caret_before, text_.size());
    anchor_ = std::min(step.anchor_before, text_.size());
  } else {
    caret_ = anchor_ = step.at + in.size();
  }
  history_bytes_ += step.bytes();
  run_open_ = false;
  changed(step.at, out, in, text_.line_of(step.at));
}

void NameDocument::undo() {
  if (undo_.empty()) return;
  std::unique_ptr<Step> step = std::move(undo_.back());
  undo_.pop_back();
  Step& applied = *step;
  // Moved to the other list before it is applied, so a listener called from changed() already
  // finds both lists in their new state. The reference stays valid, since only the pointer moves.
  redo_.push_back(std::move(step));
  apply(applied, Direction::kUndo);
}

void NameDocument::redo() {
  if (redo_.empty()) return;
  std::unique_ptr<Step> step = std::move(redo_.back());
  redo_.pop_back();
  Step& applied = *step;
  // Added directly and not through push(), which would throw away the steps that are still to be
  // redone.
  undo_.push_back(std::move(step));
  apply(applied, Direction::kRedo);
}

// ---- edits -------------------------------------------------------------------

bool NameDocument::replace(std::size_t from, std::size_t to, std::string bytes, EditKind kind) {
  // Nothing to remove and nothing to add is no edit: it returns false without on_refused and
  // leaves no step. Deleting at either end of the text ends here.
  if (from == to && bytes.empty()) return false;
  // Both counts need the text as it was, so they are taken before the erase. `from` must not be
  // past `to`, nor `to` past the end of the text.
  const std::size_t first_line = text_.line_of(from);
  const std::size_t breaks_removed = text_.line_of(to) - first_line;
  const auto breaks_added = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  // The removed part is subtracted before the new one is added, which keeps the unsigned sums from
  // going below zero. Five lines less two breaks plus one make four. A refusal comes before any
  // change.
  if (text_.size() - (to - from) + bytes.size() > capacity_.bytes ||
      text_.line_count() - breaks_removed + breaks_added > capacity_.lines) {
    if (on_refused) on_refused();
    return false;
  }
  if (on_before_change) on_before_change();
  std::string removed = text_.erase(from, to);
  text_.insert(from, bytes);

  Step* last = undo_.empty() ? nullptr : undo_.back().get();
  // Typing joins when it goes on where the last step ended: "a" at 4, then "b" at 5. Deleting
  // joins on either side of the last place: Backspace takes [4, 5) and then [3, 4), while Delete
  // takes [4, 5) twice. An edit of another kind, a closed run or a step waiting to be redone
  // starts a new step.
  const bool joins = run_open_ && redo_.empty() && last && last->kind == kind && !last->other &&
                     ((kind == EditKind::kTyping && removed.empty() && breaks_added == 0 &&
                       from == last->at + last->inserted.size()) ||
                      (kind == EditKind::kDeleting && bytes.empty() && last->inserted.empty() &&
                       (to == last->at || from == last->at)));
  if (joins) {
    history_bytes_ += removed.size() + bytes.size();
    if (kind == EditKind::kTyping) {
      // Only the bytes grow. The caret kept in the step stays that of the run's first edit, which
      // is where undo returns to.
      last->inserted += bytes;
    } else if (to == last->at) {
      // Backspace works towards the start, so its bytes go in front and the step's offset moves
      // back with them. Delete leaves the offset alone and adds at the end.
      last->removed.insert(0, removed);
      last->at = from;
    } else {
      last->removed += removed;
    }
  } else {
    auto step = std::make_unique<Step>();
    step->kind = kind;
    step->at = from;
    step->removed = removed;
    step->inserted = bytes;
    // Saved before the caret is moved below, since undo has to restore the selection from before
    // the edit.
    step->caret_before = caret_;
    step->anchor_before = anchor_;
    push(std::move(step));
  }
  // A line break ends the run, so undoing typed text goes back by no more than a line at a time.
  run_open_ = kind != EditKind::kOther && breaks_added == 0;
  caret_ = anchor_ = from + bytes.size();
  changed(from, removed, bytes, first_line);
  return true;
}

bool NameDocument::insert(const QString& text, EditKind kind) {
  std::string bytes = entered_bytes(text);
  const auto [from, to] = selection_range();
  // Text typed over a selection starts a step of its own, which the next letters can join: "x"
  // over "abc" and then "y" make one step from "abc" to "xy". Text holding a break counts as
  // kOther and joins nothing.
  if (bytes.find('\n') != std::string::npos) kind = EditKind::kOther;
  return replace(from, to, std::move(bytes), kind);
}

bool NameDocument::delete_selection() {
  const auto [from, to] = selection_range();
  return replace(from, to, std::string(), EditKind::kOther);
}

bool NameDocument::move_selection(std::size_t at) {
  const auto [from, to] = selection_range();
  at = snap(at);
  // A drop inside the selection or at either of its edges would change nothing, so it leaves no
  // step.
  if (from == to || (at >= from && at <= to)) return false;
  // The span from the removal to the insertion, rewritten in one step, so
  // that one undo puts everything back.
  const std::string_view all = text_.text();
  const std::string_view moved = all.substr(from, to - from);
  std::string span;
  std::size_t span_from = at;
  std::size_t span_to = to;
  std::size_t moved_at = at;
  // In "abcdef", moving "bc" to offset 5 rewrites bytes 1 to 5 as "debc", giving "adebcf" with the
  // moved part at 5 - 2 = 3. Moving "de" back to offset 1 rewrites the same bytes, and the moved
  // part then starts at 1.
  if (at < from) {
    span.append(moved).append(all.substr(at, from - at));
  } else {
    span_from = from;
    span_to = at;
    span.append(all.substr(to, at - to)).append(moved);
    moved_at = at - moved.size();
  }
  // Kept apart because `moved` is a view into the text that replace() is about to change.
  const std::size_t length = moved.size();
  if (!replace(span_from, span_to, std::move(span), EditKind::kOther)) return false;
  set_selection(moved_at, moved_at + length);
  return true;
}

bool NameDocument::delete_previous() {
  if (has_selection()) return delete_selection();
  // One code point, so a combining mark goes alone.
  std::size_t from = caret_;
  if (from > 0) {
    // The byte before the caret is taken back to the start of its character. At the start of a
    // line that byte is the break, so the line joins the one before it.
    from = snap(caret_ - 1);
  }
  return replace(from, caret_, std::string(), EditKind::kDeleting);
}

bool NameDocument::delete_next() {
  if (has_selection()) return delete_selection();
  // Unlike Backspace, this takes all that the caret steps over: for "e" with a combining acute it
  // removes three bytes, where Backspace after them removes only the accent's two.
  return replace(caret_, next_char(caret_), std::string(), EditKind::kDeleting);
}

bool NameDocument::delete_word_before() {
  if (has_selection()) return delete_selection();
  // Kind kOther makes each word a step of its own, so undo brings words back one at a time.
  return replace(word_start_before(caret_), caret_, std::string(), EditKind::kOther);
}

bool NameDocument::delete_word_after() {
  if (has_selection()) return delete_selection();
  return replace(caret_, word_end_after(caret_), std::string(), EditKind::kOther);
}

void NameDocument::changed(std::size_t at, std::string_view removed, std::string_view inserted,
                           std::size_t first_line) {
  // Raised before the listeners run, so they read the new number. The views handed to on_change
  // may point at locals of replace() and hold only during the call. on_selection comes second and
  // finds text and caret already in agreement.
  ++revision_;
  if (on_change) on_change(TextChange{at, removed, inserted, first_line});
  if (on_selection) on_selection();
}

// ---- caret and selection -----------------------------------------------------

std::size_t NameDocument::snap(std::size_t at) const {
  // Limits the offset to the text and takes it back to the start of its character, so an offset
  // inside "я" becomes the offset of its first byte. A caret within a character would let an edit
  // split it.
  at = std::min(at, text_.size());
  const std::size_t line = text_.line_of(at);
  const std::size_t start = text_.line_start(line);
  return start + char_start(text_.line(line), at - start);
}

void NameDocument::set_selection(std::size_t anchor, std::size_t caret) {
  anchor_ = snap(anchor);
  caret_ = snap(caret);
  // Placing the caret ends a run even if it lands where it was, so letters typed before and after
  // a click are undone separately.
  run_open_ = false;
  if (on_selection) on_selection();
}

void NameDocument::move_caret(std::size_t to, bool keep_anchor) {
  set_selection(keep_anchor ? anchor_ : to, to);
}

std::string_view NameDocument::selected_bytes() const {
  const auto [from, to] = selection_range();
  return text_.text().substr(from, to - from);
}

QString NameDocument::selected_text() const { return decode(selected_bytes()); }

// ---- moves -------------------------------------------------------------------

std::size_t NameDocument::next_char(std::size_t at) const {
  if (at >= text_.size()) return text_.size();
  const std::size_t line = text_.line_of(at);
  // The break is one byte and belongs to no line's text, so it is stepped over here. The end of
  // the last line is the end of the text and has already returned.
  if (at == text_.line_end(line)) return at + 1;
  const LineWindow window = window_around(text_, line, at);
  QTextLayout layout(window.text);
  return in_text(window, layout.nextCursorPosition(window.index));
}

std::size_t NameDocument::previous_char(std::size_t at) const {
  if (at == 0) return 0;
  at = std::min(at, text_.size());
  const std::size_t line = text_.line_of(at);
  if (at == text_.line_start(line)) return at - 1;  // onto the previous line's break
  const LineWindow window = window_around(text_, line, at);
  QTextLayout layout(window.text);
  return in_text(window, layout.previousCursorPosition(window.index));
}

bool NameDocument::line_is_right_to_left(std::size_t line) const {
  const std::string_view text = text_.line(line);
  // The start of the line is enough to settle its direction, and the cut falls between characters.
  // This bounds the cost for a very long line.
  return decode(text.substr(0, char_start(text, std::min(text.size(), kWindowBytes))))
      .isRightToLeft();
}

std::size_t NameDocument::visual_neighbour(std::size_t at, bool rightwards) const {
  at = std::min(at, text_.size());
  const std::size_t line = text_.line_of(at);
  // Asked of the line and not of the window, which may begin in the middle of a long line with
  // letters of the other direction.
  const bool right_to_left = line_is_right_to_left(line);
  const LineWindow window = window_around(text_, line, at);
  QTextLayout layout(window.text);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTextDirection(right_to_left ? Qt::RightToLeft : Qt::LeftToRight);
  layout.setTextOption(option);
  layout.setCursorMoveStyle(Qt::VisualMoveStyle);
  // Left and right depend on where the glyphs stand, so this needs a real layout, unlike
  // next_char(). Without wrapping, the one line created holds the whole window.
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const int to = rightwards ? layout.rightCursorPosition(window.index)
                            : layout.leftCursorPosition(window.index);
  if (to != window.index) return in_text(window, to);
  // At the line's edge: on to the neighbouring line, forward in reading
  // order when the arrow points the way the line reads.
  if (rightwards != right_to_left) {
    return line + 1 < text_.line_count() ? text_.line_start(line + 1) : at;
  }
  return line > 0 ? text_.line_end(line - 1) : at;
}

std::size_t NameDocument::word_start_before(std::size_t at) const {
  const std::size_t line = text_.line_of(at);
  // At the start of a line the step is the break alone, so deleting a word there joins two lines
  // and leaves the previous line's last word in place.
  if (at == text_.line_start(line)) return at == 0 ? 0 : at - 1;
  const LineWindow window = window_around(text_, line, at);
  QTextLayout layout(window.text);
  return in_text(window, layout.previousCursorPosition(window.index, QTextLayout::SkipWords));
}

std::size_t NameDocument::word_end_after(std::size_t at) const {
  const std::size_t line = text_.line_of(at);
  if (at == text_.line_end(line)) return std::min(at + 1, text_.size());
  const LineWindow window = window_around(text_, line, at);
  QTextLayout layout(window.text);
  return in_text(window, layout.nextCursorPosition(window.index, QTextLayout::SkipWords));
}

// In "foo bar", offsets 4 to 7 all give "bar", and offset 3 gives the space. On an empty line both
// ends are the line's start.
std::pair<std::size_t, std::size_t> NameDocument::word_at(std::size_t at) const {
  at = std::min(at, text_.size());
  const std::size_t line = text_.line_of(at);
  const LineWindow window = window_around(text_, line, at);
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, window.text);
  words.setPosition(window.index);
  int from = window.index;
  // At the end of the line no word follows, so the search goes back to the last one. Elsewhere on
  // a boundary, the word that starts there is meant and `from` stays.
  if (!words.isAtBoundary() || window.index == window.text.size())
    from = static_cast<int>(words.toPreviousBoundary());
  // The search backwards may have moved the finder, so it is set again before looking ahead.
  words.setPosition(window.index);
  int to = static_cast<int>(words.toNextBoundary());
  // The finder answers -1 when it has no further boundary, as at the end of the line or on an
  // empty one. The edge of the window stands in for it.
  if (from < 0) from = 0;
  if (to < 0) to = static_cast<int>(window.text.size());
  return {in_text(window, from), in_text(window, to)};
}

}  // namespace zentaro::ui
