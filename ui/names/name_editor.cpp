#include "ui/names/name_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/batch_rename.h"
#include "ui/names/find_replace_dialog.h"
#include "ui/names/name_editor_accessible.h"
#include "ui/names/numbering_dialog.h"
#include "ui/names/utf8_text.h"

namespace zentaro::ui {
namespace {

constexpr int kMargin = 4;  // left of the text; the "no file" mark sits in it
constexpr int kToolTipMs = 2500;
constexpr std::size_t kCachedLayouts = 256;  // far more lines than a screen shows
const char* const kNoFileToolTip = "нет файла для этой строки";
const char* const kEmptyLineMark = "(пустая строка)";
const char* const kEmptyLineToolTip = "пустая строка: файл получит только расширение";
const QChar kCutMark(0x2026);  // "…" after the part of a long line that is shown

// Returns a tab and the shortcut's native name, since Qt menus draw whatever follows a tab as the
// shortcut column. A key without a binding on this platform, or an application that hides menu
// shortcuts, gives an empty string that can be appended harmlessly.
QString accel_text(QKeySequence::StandardKey key) {
  const QKeySequence sequence(key);
  if (sequence.isEmpty() || QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
    return QString();
  return QLatin1Char('\t') + sequence.toString(QKeySequence::NativeText);
}

// Qt's own list and words for its text edits' submenu, so that Qt's
// translations apply.
struct ControlCharacter {
  const char* text;
  char16_t character;
};
// QT_TRANSLATE_NOOP only marks the words; the lookup happens in create_context_menu(), which must
// name the same context for the translation to be found.
const ControlCharacter kControlCharacters[] = {
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "LRM Left-to-right mark"), 0x200e},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "RLM Right-to-left mark"), 0x200f},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "ZWJ Zero width joiner"), 0x200d},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "ZWNJ Zero width non-joiner"), 0x200c},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "ZWSP Zero width space"), 0x200b},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "LRE Start of left-to-right embedding"),
     0x202a},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "RLE Start of right-to-left embedding"),
     0x202b},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "LRO Start of left-to-right override"),
     0x202d},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "RLO Start of right-to-left override"),
     0x202e},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "PDF Pop directional formatting"), 0x202c},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "LRI Left-to-right isolate"), 0x2066},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "RLI Right-to-left isolate"), 0x2067},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "FSI First strong isolate"), 0x2068},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "PDI Pop directional isolate"), 0x2069},
};

}  // namespace

// One line shaped for drawing and hit testing. In a cut line the mark occupies the layout index
// shown_units, and the index after it stands for everything hidden: with 5 units shown, index 5 is
// the cut and index 6 is the end of the real line.
struct NameEditor::LineLayout {
  QTextLayout layout;
  std::size_t shown_bytes = 0;  // of the line's text; the rest is behind the mark
  int shown_units = 0;          // the same in layout indices (before any preedit)
  bool cut = false;
  // Stays -1 unless composed text is laid into the line; readers test for >= 0 before using either
  // preedit field.
  int preedit_at = -1;
  int preedit_units = 0;
};

NameEditor::NameEditor(QWidget* parent) : QAbstractScrollArea(parent) {
  install_name_editor_accessibility();
  setObjectName(QStringLiteral("name_editor"));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setAcceptDrops(true);
  // Permanent scroll bars keep the viewport's size independent of the ranges. Bars that came and
  // went would resize the viewport from inside update_scroll_ranges(), and resizeEvent() would
  // call it again.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setMouseTracking(false);
  // The vertical bar counts lines, not pixels: its value is the index of the first visible line.
  verticalScrollBar()->setSingleStep(1);
  // The horizontal range depends on the widths of the lines in view, so each vertical scroll
  // measures again before listeners hear of the new first line.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int line) {
    update_scroll_ranges();
    Q_EMIT first_visible_line_changed(line);
  });
  document_.on_change = [this](const TextChange& change) { text_changed_in_document(change); };
  document_.on_selection = [this] { selection_changed_in_document(); };
  document_.on_refused = [] { QApplication::beep(); };
  update_scroll_ranges();
}

// Members are destroyed after this body runs, so the callbacks that capture this are cut first; a
// late one would reach a widget already partly gone. on_refused captures nothing and may stay.
NameEditor::~NameEditor() {
  document_.on_change = nullptr;
  document_.on_selection = nullptr;
}

// ---- text and model ----------------------------------------------------------

void NameEditor::set_text(std::string utf8) {
  // Must come before the NameList is built, because the code here splits and joins lines on '\n'
  // alone.
  normalize_line_breaks(utf8);
  load(NameList(std::move(utf8)));
}

// Replaces the whole document. The bars are reset after the load, so the view ends at the top left
// wherever the callbacks have scrolled it meanwhile.
void NameEditor::load(NameList names) {
  document_.load(std::move(names));
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
}

void NameEditor::text_changed_in_document(const TextChange& change) {
  ++edits_;
  // The cache is keyed by line number, and an added or removed break renumbers all lines below it,
  // so the whole cache goes. This has to precede update_scroll_ranges(), which would otherwise
  // measure layouts of the old text.
  layouts_.clear();
  // A negative wanted_x_ means that no column is remembered; the next vertical move takes it from
  // the caret again.
  wanted_x_ = -1;
  update_scroll_ranges();
  announce_text_change(this, change);
  Q_EMIT text_changed(static_cast<int>(change.first_changed_line));
}

// Runs on the document's selection callback, so code that moves the caret through document_ need
// not scroll, repaint or restart the blinking itself. The line signal goes out last, and only if
// the caret's line has changed.
void NameEditor::selection_changed_in_document() {
  ensure_caret_visible();
  restart_blink();
  viewport()->update();
  announce_caret(this);
  notify_caret();
}

void NameEditor::undo() { document_.undo(); }
void NameEditor::redo() { document_.redo(); }

// ---- selection and clipboard -------------------------------------------------

void NameEditor::set_selection(std::size_t anchor, std::size_t caret) {
  wanted_x_ = -1;
  document_.set_selection(anchor, caret);
}

// Copies the selection to the ordinary clipboard or to the one pasted with the middle button. An
// empty selection leaves the clipboard's content alone, and platforms without a selection
// clipboard are skipped.
void NameEditor::copy_to(int mode) const {
  if (!document_.has_selection()) return;
  auto clipboard_mode = static_cast<QClipboard::Mode>(mode);
  if (clipboard_mode == QClipboard::Selection && !QGuiApplication::clipboard()->supportsSelection())
    return;
  QGuiApplication::clipboard()->setText(selected_text(), clipboard_mode);
}

void NameEditor::copy() { copy_to(QClipboard::Clipboard); }

void NameEditor::cut() {
  if (!document_.has_selection()) return;
  // The copy has to come first, as the deletion takes away the text it reads.
  copy();
  delete_selection();
}

void NameEditor::paste() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasText()) return;
  document_.insert(data->text(), NameDocument::EditKind::kOther);
}

void NameEditor::delete_selection() { document_.delete_selection(); }

void NameEditor::select_all() { set_selection(0, names().size()); }

// ---- commands over whole lines ---------------------------------------------

std::size_t NameEditor::file_count() const {
  // A paired_rows_ of the largest size_t means that no row count has been set; only then is the
  // list of files itself asked, and without a provider the count is 0.
  if (paired_rows_ != static_cast<std::size_t>(-1)) return paired_rows_;
  return file_names_ ? file_names_().size() : 0;
}

NameEditor::LineRange NameEditor::selected_lines() const {
  const NameList& text = names();
  if (!document_.has_selection()) return {0, text.line_count()};
  const auto [from, to] = document_.selection_range();
  const std::size_t first = text.line_of(from);
  std::size_t last = text.line_of(to);
  // A selection ending at a line's very start leaves that line alone.
  if (last > first && text.line_start(last) == to) return {first, last};
  return {first, last + 1};
}

// Without a selection the range follows the number of files, not of lines, so it may run past the
// end of the text; replace_lines() accepts such a range and stops at the text's end.
NameEditor::LineRange NameEditor::lines_to_number() const {
  if (document_.has_selection()) return selected_lines();
  return {0, file_count()};
}

// Replaces the lines of a half-open range in a single edit. The new lines are joined without a
// closing break because the last old line keeps its own, and their number may differ from the
// range's. An empty range, or one that starts past the last line, changes nothing and returns
// false.
bool NameEditor::replace_lines(LineRange range, const std::vector<std::string>& lines) {
  const NameList& text = names();
  if (range.last <= range.first || range.first >= text.line_count()) return false;
  std::string bytes;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) bytes += '\n';
    bytes += lines[k];
  }
  const std::size_t from = text.line_start(range.first);
  const std::size_t to =
      range.last >= text.line_count() ? text.size() : text.line_end(range.last - 1);
  // Closing the run on both sides sets this replacement apart from the typing before and after it.
  document_.close_run();
  const bool done = document_.replace(from, to, std::move(bytes), NameDocument::EditKind::kOther);
  document_.close_run();
  return done;
}

// Replaces the entire text, not just the selection, with the file names less their extensions. The
// extension is measured and cut from the end: a 9-byte name with a 4-byte extension keeps its
// first 5 bytes. Nothing happens until a provider is set and the names are ready.
void NameEditor::insert_file_names() {
  if (!file_names_ || !file_names_ready_) return;
  std::vector<std::string> files = file_names_();
  std::string text;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (k > 0) text += '\n';
    const std::string_view entry = files[k];
    text += entry.substr(0, entry.size() - extension_of(entry).size());
  }
  // Loading can throw; the failure is then signalled as a refused edit instead of leaving through
  // the menu action that called this.
  try {
    set_text(std::move(text));
  } catch (const std::exception&) {
    if (document_.on_refused) document_.on_refused();
  }
}

void NameEditor::change_case(TextCase to) {
  const LineRange range = selected_lines();
  // Copied before the edit, which may move both; afterwards they could no longer tell whether the
  // user had selected anything.
  const auto [anchor, caret] = std::pair(document_.anchor(), document_.caret());
  const CaseChanger changer;
  std::vector<std::string> lines;
  lines.reserve(range.last - range.first);
  for (std::size_t k = range.first; k < range.last; ++k) {
    lines.push_back(changer.apply(names().line(k), to));
  }
  if (replace_lines(range, lines) && anchor != caret) {
    // Keeps the changed lines selected, so a second case follows at once.
    set_selection(names().line_start(range.first), names().line_end(range.last - 1));
  }
}

void NameEditor::find_and_replace(bool replacing) {
  // Made on first use and then reused for both finding and replacing.
  if (!find_dialog_) find_dialog_ = new FindReplaceDialog(this);
  find_dialog_->open_for(replacing);
}

void NameEditor::number_lines() {
  if (!file_names_ready_) return;
  NumberingDialog dialog(this);
  dialog.exec();
}

// ---- geometry ----------------------------------------------------------------

int NameEditor::first_visible_line() const { return verticalScrollBar()->value(); }

// QScrollBar clamps the value to its range, so callers may pass a line before the first or past
// the last, as paging and dragging do.
void NameEditor::scroll_to_line(int line) { verticalScrollBar()->setValue(line); }

// Counts whole rows only, so a viewport three and a half rows high gives 3. The minimum of 1 keeps
// paging and the page step moving in a tiny window.
int NameEditor::visible_lines() const { return std::max(1, viewport()->height() / kLinePitch); }

int NameEditor::caret_line() const { return static_cast<int>(document_.caret_line()); }

QRect NameEditor::line_rect(int line) const {
  return QRect(0, (line - first_visible_line()) * kLinePitch, viewport()->width(), kLinePitch);
}

// The viewport x at which the text begins. It goes negative as the view scrolls right: with a
// scroll of 10 it is 4 - 10 = -6.
qreal NameEditor::text_origin_x() const { return kMargin - horizontalScrollBar()->value(); }

// Returns the line's layout, from the cache if it is there. The reference holds only until the
// cache is emptied or, for a layout with preedit, until the next such layout is built, so finish
// with one line before asking for another. Pass with_preedit only for the caret's line, since the
// composed text is placed at the caret's offset from the line's start.
const NameEditor::LineLayout& NameEditor::layout_line(std::size_t line, bool with_preedit) const {
  const bool preedit = with_preedit && !preedit_.isEmpty();
  // Composed text is not in the document and changes without an edit, so a layout holding it
  // bypasses the cache and is built on each call.
  if (!preedit) {
    if (auto found = layouts_.find(line); found != layouts_.end()) return *found->second;
  }
  const NameList& text = names();
  const std::string_view whole = text.line(line);
  auto layout = std::make_unique<LineLayout>();
  // Only the line's head is shaped: a 16 MiB line would otherwise cost
  // seconds for every repaint of a blinking caret.
  const std::string_view shown = cut_to_chars(whole, kDisplayChars);
  layout->shown_bytes = shown.size();
  layout->cut = shown.size() < whole.size();
  QString display = decode(shown);
  layout->shown_units = static_cast<int>(display.size());
  if (layout->cut) display += kCutMark;
  layout->layout.setText(display);
  layout->layout.setFont(font());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  // Each line reads in its own text's direction, and all start at the left
  // margin, level with their files.
  option.setTextDirection(document_.line_is_right_to_left(line) ? Qt::RightToLeft
                                                                : Qt::LeftToRight);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  layout->layout.setTextOption(option);
  layout->layout.setCursorMoveStyle(Qt::VisualMoveStyle);
  layout->layout.setCacheEnabled(true);
  if (preedit) {
    // The caret may stand beyond the shown head of a cut line; the composed text then goes in at
    // the cut, ahead of the mark.
    const std::size_t in_line = document_.caret() - text.line_start(line);
    layout->preedit_at =
        static_cast<int>(utf16_index(shown, std::min(in_line, layout->shown_bytes)));
    layout->preedit_units = static_cast<int>(preedit_.size());
    layout->layout.setPreeditArea(layout->preedit_at, preedit_);
  }
  layout->layout.beginLayout();
  QTextLine text_line = layout->layout.createLine();
  // A huge width keeps the line in a single row. It is divided down because Qt lays text out in
  // fixed-point units that cannot hold the whole range of an int.
  text_line.setLineWidth(std::numeric_limits<int>::max() / 256);
  text_line.setPosition(QPointF(0, 0));
  layout->layout.endLayout();
  longest_layout_ = std::max(longest_layout_, display.size());
  if (preedit) {
    preedit_layout_ = std::move(layout);
    return *preedit_layout_;
  }
  // A full cache is emptied at once rather than entry by entry; the visible lines are simply
  // shaped again when next needed.
  if (layouts_.size() >= kCachedLayouts) layouts_.clear();
  return *(layouts_[line] = std::move(layout));
}

// Turns a byte offset of the document into an index of the line's layout; it must not lie before
// the line's start. Cyrillic letters take two bytes and one unit, so 4 bytes into "имя" is index
// 2. Composed text is not counted, which is why the caret code replaces the result while a
// composition is on.
int NameEditor::layout_index(const LineLayout& layout, std::size_t line, std::size_t at) const {
  const std::size_t in_line = at - names().line_start(line);
  // Past the cut the caret stands after the mark.
  if (in_line > layout.shown_bytes) return layout.shown_units + 1;
  const std::string_view shown = names().line(line).substr(0, layout.shown_bytes);
  return static_cast<int>(utf16_index(shown, in_line));
}

// The reverse of layout_index(). A position after the mark means the end of the whole line, so a
// click beyond the mark reaches the real end and not the cut.
std::size_t NameEditor::text_offset(const LineLayout& layout, std::size_t line, int index) const {
  if (layout.cut && index > layout.shown_units) return names().line_end(line);
  const std::string_view shown = names().line(line).substr(0, layout.shown_bytes);
  return names().line_start(line) + byte_index(shown, index);
}

void NameEditor::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    // Cached layouts carry the font they were shaped with, so they are dropped before the widths
    // are measured again.
    layouts_.clear();
    update_scroll_ranges();
  }
  QAbstractScrollArea::changeEvent(event);
}

// Takes x in viewport coordinates and finds the nearest gap between characters; an x beyond the
// text gives its nearer end. The layout is the one without preedit, as its indices match the
// document's text.
std::size_t NameEditor::offset_in_line(std::size_t line, qreal x) const {
  const LineLayout& layout = layout_line(line, false);
  const int index = layout.layout.lineAt(0).xToCursor(x - text_origin_x());
  return text_offset(layout, line, index);
}

std::size_t NameEditor::offset_at(QPoint pos) const {
  // Rounds down above the viewport too, where plain division would round towards zero and put y =
  // -1 in row 0. If the pitch were 20, y from -1 to -20 would give row -1, and -21 would give row
  // -2.
  const int row = pos.y() < 0 ? -1 - (-pos.y() - 1) / kLinePitch : pos.y() / kLinePitch;
  // Rows outside the text fall to the first or last line. The clamp needs at least one line, as
  // its upper bound would otherwise lie below 0.
  const long long line = std::clamp<long long>(static_cast<long long>(first_visible_line()) + row,
                                               0, static_cast<long long>(names().line_count()) - 1);
  return offset_in_line(static_cast<std::size_t>(line), pos.x());
}

// The box of the character at an offset, in viewport coordinates. In right-to-left text the next
// position lies to the left, hence the smaller x and the absolute width. At the end of the layout
// the box is one pixel wide.
QRect NameEditor::character_rect(std::size_t at) const {
  at = std::min(at, names().size());
  const std::size_t line = names().line_of(at);
  const LineLayout& layout = layout_line(line, false);
  const QTextLine text_line = layout.layout.lineAt(0);
  const int index = layout_index(layout, line, at);
  const qreal x = text_line.cursorToX(index);
  const qreal next = index < layout.layout.text().size() ? text_line.cursorToX(index + 1) : x + 1;
  const QRect band = line_rect(static_cast<int>(line));
  return QRect(static_cast<int>(text_origin_x() + std::min(x, next)), band.top(),
               std::max(1, static_cast<int>(std::abs(next - x))), band.height());
}

// The caret's x measured from the start of the text, without margin or scrolling; add
// text_origin_x() to get a viewport position.
qreal NameEditor::caret_x() const {
  const std::size_t line = document_.caret_line();
  const LineLayout& layout = layout_line(line, true);
  int index = layout_index(layout, line, document_.caret());
  // During a composition the caret moves within the composed text: inserted at index 3 with its
  // cursor at 2, it stands at index 5.
  if (layout.preedit_at >= 0) index = layout.preedit_at + preedit_cursor_;
  return layout.layout.lineAt(0).cursorToX(index);
}

void NameEditor::update_scroll_ranges() {
  QScrollBar* vertical = verticalScrollBar();
  const NameList& text = names();
  const std::size_t paired = paired_rows_ == static_cast<std::size_t>(-1) ? 0 : paired_rows_;
  // Files without a name count as rows too, so the pane can scroll as far as the file list does.
  // With 10 lines, 12 files and 8 visible rows the maximum is 4.
  const auto lines = static_cast<long long>(std::max(text.line_count(), paired));
  const int rows = visible_lines();
  vertical->setPageStep(rows);
  vertical->setMaximum(static_cast<int>(std::max<long long>(0, lines - rows)));

  // Widths of the lines in view only: measuring a million lines would cost
  // what the whole design avoids. The range grows as wider lines come into view.
  qreal widest = 0;
  // Read after the maximum is set, because lowering the maximum may have moved the value.
  const std::size_t first = static_cast<std::size_t>(vertical->value());
  const std::size_t caret_line = document_.caret_line();
  for (std::size_t k = first; k < text.line_count() && k <= first + static_cast<std::size_t>(rows);
       ++k) {
    widest = std::max(widest, layout_line(k, k == caret_line).layout.lineAt(0).naturalTextWidth());
  }
  QScrollBar* horizontal = horizontalScrollBar();
  // How much of the widest line does not fit. Text 300 pixels wide in a viewport of 200 gives 300
  // + 8 - 200 = 108.
  const int needed = static_cast<int>(std::ceil(widest)) + 2 * kMargin - viewport()->width();
  horizontal->setPageStep(viewport()->width());
  horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
  // The maximum is not taken below the current value; otherwise the text would jump sideways each
  // time only shorter lines were in view.
  horizontal->setMaximum(std::max({0, needed, horizontal->value()}));
}

void NameEditor::ensure_caret_visible() {
  const int line = caret_line();
  const int first = first_visible_line();
  const int rows = visible_lines();
  if (line < first) {
    scroll_to_line(line);
  } else if (line >= first + rows) {
    scroll_to_line(line - rows + 1);
  }
  QScrollBar* horizontal = horizontalScrollBar();
  const int x = static_cast<int>(std::ceil(caret_x())) + kMargin;  // in content coordinates
  const int width = viewport()->width();
  int value = horizontal->value();
  // Sideways the view moves a third of its width further than needed, so that typing at the edge
  // does not scroll on each key. With a width of 300 and x at 500, the value becomes 500 - 300 +
  // 100 = 300, leaving the caret 200 pixels in.
  if (x < value + kMargin) {
    value = std::max(0, x - width / 3);
  } else if (x > value + width - kMargin) {
    value = x - width + width / 3;
  }
  // The range was measured from the lines then in view and may be too short for the caret, and
  // setValue() would clamp to it, so the maximum is raised first.
  if (value > horizontal->maximum()) horizontal->setMaximum(value);
  horizontal->setValue(value);
}

void NameEditor::set_marked_line(int line) {
  if (line == marked_line_) return;
  marked_line_ = line;
  viewport()->update();
}

// Sets how many rows have a file. The largest size_t stands for "not set": no line is then drawn
// as unpaired, and the scroll range follows the text alone.
void NameEditor::set_paired_rows(std::size_t file_count) {
  if (file_count == paired_rows_) return;
  paired_rows_ = file_count;
  update_scroll_ranges();
  viewport()->update();
}

void NameEditor::scrollContentsBy(int, int) { viewport()->update(); }

void NameEditor::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  update_scroll_ranges();
}

// ---- painting ----------------------------------------------------------------

void NameEditor::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QPalette& colours = palette();
  const NameList& text = names();
  const int first = first_visible_line();
  // One row more than fits whole, for the row cut off at the bottom edge.
  const int rows = viewport()->height() / kLinePitch + 1;
  const auto [selection_from, selection_to] = document_.selection_range();
  const std::size_t caret_line_index = document_.caret_line();
  const qreal origin = text_origin_x();
  const QColor faint = colours.color(QPalette::Disabled, QPalette::Text);

  for (int row = 0; row < rows; ++row) {
    const std::size_t line = static_cast<std::size_t>(first) + static_cast<std::size_t>(row);
    if (line >= text.line_count()) break;
    const int top = row * kLinePitch;
    const bool has_caret = line == caret_line_index;
    const LineLayout& layout = layout_line(line, has_caret);
    const QTextLine text_line = layout.layout.lineAt(0);
    const QPointF position(origin, top + (kLinePitch - text_line.height()) / 2);
    // Lines from count() on are not names, so they get neither the faint colour of an unpaired
    // line nor the words for an empty one.
    const bool is_name = line < text.count();
    const bool unpaired = line >= paired_rows_ && is_name;

    const std::size_t start = text.line_start(line);
    const std::size_t end = text.line_end(line);
    QList<QTextLayout::FormatRange> formats;
    if (selection_from < selection_to && selection_from <= end && selection_to > start) {
      const int from = layout_index(layout, line, std::max(selection_from, start));
      const int to = layout_index(layout, line, std::min(selection_to, end));
      QTextLayout::FormatRange range;
      range.start = from;
      range.length = std::min(to, layout.shown_units + (layout.cut ? 1 : 0)) - from;
      range.format.setBackground(colours.brush(QPalette::Highlight));
      range.format.setForeground(colours.brush(QPalette::HighlightedText));
      if (range.length > 0) formats.append(range);
      if (selection_to > end) {
        // The selected line break shows as a space's width of highlight.
        const qreal x = origin + text_line.naturalTextWidth();
        painter.fillRect(
            QRectF(x, top, fontMetrics().horizontalAdvance(QLatin1Char(' ')), kLinePitch),
            colours.brush(QPalette::Highlight));
      }
    }
    if (layout.cut) {
      QTextLayout::FormatRange mark;
      // Composed text goes in ahead of the mark and pushes it along: 8 shown units and 3 composed
      // ones put the mark at 11.
      mark.start = layout.shown_units + (layout.preedit_at >= 0 ? layout.preedit_units : 0);
      mark.length = 1;
      mark.format.setForeground(faint);
      formats.append(mark);
    }
    painter.setPen(unpaired ? faint : colours.color(QPalette::Text));
    layout.layout.draw(&painter, position, formats);
    // While something is being composed the line is still empty in the document, and the
    // placeholder would be drawn over the composed text.
    if (is_name && start == end && layout.preedit_at < 0) {
      // An empty name gives its file a bare extension, which hides it: the
      // line says so, in words that are not part of the text.
      QFont italic = font();
      italic.setItalic(true);
      painter.save();
      painter.setFont(italic);
      painter.setPen(faint);
      painter.drawText(QRectF(origin + 2, top, viewport()->width(), kLinePitch),
                       Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(kEmptyLineMark));
      painter.restore();
    }
    // Drawn at a fixed x and not at the text's origin, so it stays in view when the text is
    // scrolled sideways.
    if (unpaired) painter.fillRect(QRect(0, top + 2, 2, kLinePitch - 4), faint);
    if (has_caret && caret_shown_) {
      int index = layout_index(layout, line, document_.caret());
      if (layout.preedit_at >= 0) index = layout.preedit_at + preedit_cursor_;
      painter.setPen(colours.color(QPalette::Text));
      layout.layout.drawCursor(&painter, position, index, 1);
    }
  }
  // The size check covers a text that has become shorter since the drag last moved; line_of() then
  // gets no offset past the end.
  if (drop_caret_ != static_cast<std::size_t>(-1) && drop_caret_ <= text.size()) {
    const std::size_t line = text.line_of(drop_caret_);
    const int row = static_cast<int>(line) - first;
    if (row >= 0 && row < rows) {
      const LineLayout& layout = layout_line(line, false);
      const QPointF position(
          origin, row * kLinePitch + (kLinePitch - layout.layout.lineAt(0).height()) / 2);
      painter.setPen(colours.color(QPalette::Text));
      layout.layout.drawCursor(&painter, position, layout_index(layout, line, drop_caret_), 2);
    }
  }
  // Drawn after all rows so that nothing covers the frame. The rectangle shrinks by one pixel
  // because drawRect() puts its right and bottom edges just outside the given size.
  if (marked_line_ >= first && marked_line_ < first + rows) {
    QColor band = colours.color(QPalette::Highlight);
    band.setAlpha(110);
    painter.setPen(band);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(line_rect(marked_line_).adjusted(0, 0, -1, -1));
  }
}

// ---- caret blinking and focus ------------------------------------------------

void NameEditor::restart_blink() {
  // The caret shows at once and a fresh interval begins, so it does not vanish while it is being
  // moved.
  caret_shown_ = hasFocus();
  const int flash = QApplication::cursorFlashTime();
  // The flash time covers a full cycle, shown and hidden, so the timer runs at half of it: 1000 ms
  // toggles every 500. A time of zero or less asks for a steady caret, and the timer is stopped
  // with the caret left shown.
  if (hasFocus() && flash >= 2) {
    blink_timer_.start(flash / 2, this);
  } else {
    blink_timer_.stop();
  }
  viewport()->update();
}

void NameEditor::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blink_timer_.timerId()) {
    caret_shown_ = !caret_shown_;
    viewport()->update(line_rect(caret_line()));
  } else if (event->timerId() == triple_click_timer_.timerId()) {
    // A QBasicTimer repeats until it is stopped. Stopping it here ends the period in which another
    // press counts as a triple click.
    triple_click_timer_.stop();
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
}

void NameEditor::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  restart_blink();
}

void NameEditor::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  document_.close_run();
  restart_blink();
}

void NameEditor::notify_caret() {
  const int line = caret_line();
  // Moves within a line end here, so listeners hear only of a changed line.
  if (line == last_caret_line_) return;
  last_caret_line_ = line;
  Q_EMIT caret_line_changed(line);
}

// ---- keys ------------------------------------------------------------------

void NameEditor::move_caret(std::size_t to, bool keep_anchor) {
  document_.move_caret(to, keep_anchor);
  copy_to(QClipboard::Selection);
}

void NameEditor::move_vertically(int lines, bool keep_anchor) {
  // The x is remembered over a series of vertical moves. From x = 120 through a line only 40 wide
  // the caret stops at 40, but on the next long line it returns to 120.
  if (wanted_x_ < 0) wanted_x_ = caret_x();
  const qreal wanted = wanted_x_;
  const long long target = static_cast<long long>(caret_line()) + lines;
  std::size_t to = 0;
  if (target < 0) {
    to = 0;
  } else if (target >= static_cast<long long>(names().line_count())) {
    to = names().size();
  } else {
    // wanted is measured from the text's start, while offset_in_line() expects a viewport x, so
    // the origin is added.
    to = offset_in_line(static_cast<std::size_t>(target), wanted + text_origin_x());
  }
  move_caret(to, keep_anchor);
  // Written back after the move, so that nothing the move sets off can lose the column.
  wanted_x_ = wanted;
}

bool NameEditor::run(EditCommand command, bool extend) {
  using Command = EditCommand;
  using Kind = NameDocument::EditKind;
  NameDocument& d = document_;
  const std::size_t caret = d.caret();
  const std::size_t line = d.caret_line();
  const int page = visible_lines();
  switch (command) {
    case Command::kNextChar:
    case Command::kPreviousChar: {
      // Here "next" means to the right on the screen, not later in the text. In a right-to-left
      // line the right side is the earlier one, so the right arrow collapses a selection of 2 to 6
      // to offset 2.
      const bool rightwards = command == Command::kNextChar;
      if (!extend && d.has_selection()) {
        // The selection collapses to its end on the arrow's side.
        const bool forward = rightwards != d.line_is_right_to_left(line);
        move_caret(forward ? std::max(caret, d.anchor()) : std::min(caret, d.anchor()), false);
      } else {
        move_caret(d.visual_neighbour(caret, rightwards), extend);
      }
      break;
    }
    case Command::kNextWord:
      move_caret(d.word_end_after(caret), extend);
      break;
    case Command::kPreviousWord:
      move_caret(d.word_start_before(caret), extend);
      break;
    case Command::kNextLine:
      move_vertically(1, extend);
      break;
    case Command::kPreviousLine:
      move_vertically(-1, extend);
      break;
    case Command::kNextPage:
      // The view scrolls first so that the caret keeps its row on the new page. If only the caret
      // moved, ensure_caret_visible() would scroll just far enough to show it.
      scroll_to_line(first_visible_line() + page);
      move_vertically(page, extend);
      break;
    case Command::kPreviousPage:
      scroll_to_line(first_visible_line() - page);
      move_vertically(-page, extend);
      break;
    case Command::kStartOfLine:
      move_caret(names().line_start(line), extend);
      break;
    case Command::kEndOfLine:
      move_caret(names().line_end(line), extend);
      break;
    case Command::kStartOfText:
      move_caret(0, extend);
      break;
    case Command::kEndOfText:
      move_caret(names().size(), extend);
      break;
    case Command::kSelectAll:
      select_all();
      break;
    case Command::kUndo:
      undo();
      break;
    case Command::kRedo:
      redo();
      break;
    case Command::kCopy:
      copy();
      break;
    case Command::kCut:
      cut();
      break;
    case Command::kPaste:
      paste();
      break;
    case Command::kDeleteNextChar:
      d.delete_next();
      break;
    case Command::kDeletePreviousChar:
      d.delete_previous();
      break;
    case Command::kDeleteStartOfWord:
      d.delete_word_before();
      break;
    case Command::kDeleteEndOfWord:
      d.delete_word_after();
      break;
    case Command::kLineBreak:
      d.insert(QStringLiteral("\n"), Kind::kOther);
      break;
    case Command::kFind:
      find_and_replace(false);
      break;
    case Command::kReplace:
      find_and_replace(true);
      break;
  }
  return true;
}

void NameEditor::keyPressEvent(QKeyEvent* event) {
  // Bindings are looked up before the key's text, since keys such as Backspace and Enter carry
  // text of their own.
  if (const KeyBinding* binding = key_binding_for(*event)) {
    run(binding->command, binding->extends_selection);
    // Commands that do not keep the column forget it; vertical movement then starts from wherever
    // the caret ends up.
    if (!keeps_column(binding->command)) wanted_x_ = -1;
    event->accept();
    return;
  }
  const QString text = event->text();
  bool is_text = !text.isEmpty() && !(event->modifiers() & Qt::ControlModifier);
  for (QChar c : text) {
    if (c.category() == QChar::Other_Control) is_text = false;  // Esc, Tab...
  }
  if (!is_text) {
    // An ignored key goes on to the parent widget, which is how the window gets the keys that are
    // not used here.
    event->ignore();
    return;
  }
  document_.insert(text, NameDocument::EditKind::kTyping);
  wanted_x_ = -1;
  event->accept();
}

bool NameEditor::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The window's own shortcuts (Esc closes it, F1 shows help) stay the
    // window's; the pane keeps its bindings and plain text keys.
    const Qt::KeyboardModifiers plain = Qt::ShiftModifier | Qt::KeypadModifier;
    // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press instead of firing
    // a shortcut. Printable keys have codes below Key_Escape, so the last test takes in plain
    // characters, with Shift or the keypad allowed.
    const bool editing = key->key() != Qt::Key_Escape && key->key() != Qt::Key_F1 &&
                         (key_binding_for(*key) != nullptr ||
                          ((key->modifiers() & ~plain) == 0 && key->key() < Qt::Key_Escape));
    if (editing) {
      key->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

// ---- input methods -----------------------------------------------------------

void NameEditor::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = event->commitString();
  const NameList& text = names();
  // The range to be replaced is turned into a selection, which the commit or the deletion below
  // then works on. An existing selection takes precedence and is left as it is.
  if (event->replacementLength() > 0 && !document_.has_selection()) {
    // Replace text around the caret, counted in UTF-16 units within its line.
    const std::size_t line = document_.caret_line();
    const std::size_t start = text.line_start(line);
    const std::string_view bytes = text.line(line);
    const auto caret_index = utf16_index(bytes, document_.caret() - start);
    // The start is kept within the line. With the caret at index 5, a start of -2 and a length of
    // 2 select indices 3 to 5; a start before the line becomes 0.
    const qsizetype from = std::max<qsizetype>(0, caret_index + event->replacementStart());
    const qsizetype to = from + event->replacementLength();
    document_.set_selection(start + byte_index(bytes, from), start + byte_index(bytes, to));
  }
  const bool had_preedit = !preedit_.isEmpty();
  preedit_ = event->preeditString();
  // The cursor stands at the end of the composed text unless the input method sends a place of its
  // own.
  preedit_cursor_ = static_cast<int>(preedit_.size());
  for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
    if (attribute.type == QInputMethodEvent::Cursor) preedit_cursor_ = attribute.start;
  }
  if (!commit.isEmpty()) {
    document_.insert(commit, NameDocument::EditKind::kTyping);
  } else if (event->replacementLength() > 0 && document_.has_selection()) {
    document_.delete_selection();
  }
  // The run is closed both during a composition and on the event that ends it, for which the old
  // state was saved above.
  if (!preedit_.isEmpty() || had_preedit) document_.close_run();
  // Composed text does not change the document, so no callback may come; ranges, scrolling and
  // repainting are therefore seen to here.
  update_scroll_ranges();
  ensure_caret_visible();
  viewport()->update();
  event->accept();
}

// Tells the input method about the caret's line alone: surrounding text, caret and anchor refer to
// that line, in UTF-16 units, and have to agree with each other and with the indices used in
// inputMethodEvent().
QVariant NameEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
  const NameList& text = names();
  const std::size_t line = document_.caret_line();
  const std::size_t start = text.line_start(line);
  const std::string_view bytes = text.line(line);
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImFont:
      return font();
    case Qt::ImCursorRectangle: {
      const QRect rect = line_rect(static_cast<int>(line));
      const int x = static_cast<int>(text_origin_x() + caret_x());
      // The rectangle is built in viewport coordinates and shifted into the widget's own, which is
      // what Qt expects here.
      return QRect(x, rect.top(), 1, kLinePitch).translated(viewport()->pos());
    }
    case Qt::ImCursorPosition:
      return static_cast<int>(utf16_index(bytes, document_.caret() - start));
    case Qt::ImAnchorPosition: {
      // A selection may begin on another line, whose offsets mean nothing in the text reported, so
      // the anchor is moved to the nearer end of the caret's line.
      const std::size_t anchor = std::clamp(document_.anchor(), start, text.line_end(line));
      return static_cast<int>(utf16_index(bytes, anchor - start));
    }
    case Qt::ImSurroundingText:
      return decode(bytes);
    case Qt::ImCurrentSelection:
      return selected_text();
    case Qt::ImMaximumTextLength:
      return QVariant();
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// ---- mouse -------------------------------------------------------------------

bool NameEditor::in_selection(QPoint pos) const {
  if (!document_.has_selection()) return false;
  const auto [from, to] = document_.selection_range();
  const std::size_t at = offset_at(pos);
  // The end is excluded, so a press just behind the selected text starts a new selection instead
  // of a drag.
  return at >= from && at < to;
}

void NameEditor::select_by_unit(std::size_t at) {
  // Extends the selection from the word or line first picked to the one at
  // `at`, whichever way the mouse went.
  std::pair<std::size_t, std::size_t> unit;
  if (selecting_ == Selecting::kLines) {
    const std::size_t line = names().line_of(at);
    // Takes the line's break along; the last line has none, so its end is limited to the text's
    // size.
    unit = {names().line_start(line), std::min(names().line_end(line) + 1, names().size())};
  } else {
    unit = document_.word_at(at);
  }
  // The unit picked first stays selected in either direction. Starting from the word 10 to 14,
  // moving back to 3 to 6 sets the anchor at 14 and the caret at 3; moving on to 20 to 25 sets
  // them at 10 and 25.
  if (unit.first < selecting_from_.first) {
    document_.set_selection(selecting_from_.second, unit.first);
  } else {
    document_.set_selection(selecting_from_.first, std::max(unit.second, selecting_from_.second));
  }
}

void NameEditor::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    wanted_x_ = -1;
    // Qt has no triple-click event: the third click is an ordinary press that arrives while the
    // timer started by the double click still runs, close to the same spot.
    if (triple_click_timer_.isActive() &&
        (pos - triple_click_pos_).manhattanLength() < QApplication::startDragDistance()) {
      triple_click_timer_.stop();
      selecting_ = Selecting::kLines;
      const std::size_t line = names().line_of(offset_at(pos));
      selecting_from_ = {names().line_start(line),
                         std::min(names().line_end(line) + 1, names().size())};
      document_.set_selection(selecting_from_.first, selecting_from_.second);
      copy_to(QClipboard::Selection);
      return;
    }
    // A press on selected text may begin a drag, so the selection is kept until the mouse either
    // moves far enough or is released. With Shift the press extends the selection instead.
    if (!(event->modifiers() & Qt::ShiftModifier) && in_selection(pos)) {
      drag_pending_ = true;
      drag_start_ = pos;
      return;
    }
    selecting_ = Selecting::kChars;
    move_caret(offset_at(pos), event->modifiers() & Qt::ShiftModifier);
  } else if (event->button() == Qt::MiddleButton &&
             QGuiApplication::clipboard()->supportsSelection()) {
    // Read before the caret moves, so that the change of selection cannot affect what is pasted.
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
    move_caret(offset_at(pos), false);
    if (!text.isEmpty()) document_.insert(text, NameDocument::EditKind::kOther);
  }
}

void NameEditor::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint pos = event->position().toPoint();
  if (drag_pending_) {
    if ((pos - drag_start_).manhattanLength() >= QApplication::startDragDistance()) {
      drag_pending_ = false;
      start_drag();
    }
    return;
  }
  if (selecting_ == Selecting::kNone) return;
  // Dragging past the top or bottom scrolls a line at a time.
  if (pos.y() < 0) {
    scroll_to_line(first_visible_line() - 1);
  } else if (pos.y() >= visible_lines() * kLinePitch) {
    scroll_to_line(first_visible_line() + 1);
  }
  // This comes after the scrolling, so offset_at() reads the pointer against the rows now in view.
  if (selecting_ == Selecting::kChars) {
    move_caret(offset_at(pos), true);
  } else {
    select_by_unit(offset_at(pos));
    copy_to(QClipboard::Selection);
  }
}

void NameEditor::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (drag_pending_) {
    // A click inside the selection, not a drag: it places the caret.
    drag_pending_ = false;
    move_caret(offset_at(event->position().toPoint()), false);
  }
  selecting_ = Selecting::kNone;
}

void NameEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  drag_pending_ = false;
  const QPoint pos = event->position().toPoint();
  selecting_from_ = document_.word_at(offset_at(pos));
  document_.set_selection(selecting_from_.first, selecting_from_.second);
  copy_to(QClipboard::Selection);
  // With the button still down, further movement extends the selection by words through
  // select_by_unit().
  selecting_ = Selecting::kWords;
  triple_click_pos_ = pos;
  triple_click_timer_.start(QApplication::doubleClickInterval(), this);
}

// ---- drag and drop -----------------------------------------------------------

void NameEditor::start_drag() {
  // The QDrag takes ownership of the data, and Qt deletes the QDrag itself, so neither is freed
  // here.
  auto* data = new QMimeData;
  data->setText(selected_text());
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  // Out of the pane the text goes as a copy: the names stay until the user
  // deletes them. Within it a drop moves it, as one step, in dropEvent.
  dragging_ = true;
  // exec() returns only when the drag has ended. Until then dragging_ tells dragMoveEvent() and
  // dropEvent() that the text comes from this pane. The result is not used: a move within the pane
  // has already been done in dropEvent().
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
  dragging_ = false;
}

void NameEditor::dragEnterEvent(QDragEnterEvent* event) {
  // Files are the window's to take (a dropped list loads as a whole).
  if (!event->mimeData()->hasText() || event->mimeData()->hasUrls()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void NameEditor::dragMoveEvent(QDragMoveEvent* event) {
  if (!event->mimeData()->hasText() || event->mimeData()->hasUrls()) {
    event->ignore();
    return;
  }
  const QPoint pos = event->position().toPoint();  // the viewport's, as for the mouse
  drop_caret_ = offset_at(pos);
  viewport()->update();
  // Text from this pane moves unless Ctrl asks for a copy. The chosen action needs accept(),
  // because acceptProposedAction() would put the proposed one back.
  if (dragging_ && !(event->modifiers() & Qt::ControlModifier)) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->acceptProposedAction();
  }
}

void NameEditor::dragLeaveEvent(QDragLeaveEvent*) {
  drop_caret_ = static_cast<std::size_t>(-1);
  viewport()->update();
}

void NameEditor::dropEvent(QDropEvent* event) {
  // Cleared before anything else, so a refused drop leaves no drop mark behind either.
  drop_caret_ = static_cast<std::size_t>(-1);
  viewport()->update();
  if (!event->mimeData()->hasText() || event->mimeData()->hasUrls()) {
    event->ignore();
    return;
  }
  const QPoint pos = event->position().toPoint();  // the viewport's, as for the mouse
  const std::size_t at = offset_at(pos);
  const bool moving = dragging_ && !(event->modifiers() & Qt::ControlModifier);
  if (moving) {
    document_.move_selection(at);
    event->setDropAction(Qt::MoveAction);
    event->accept();
    return;
  }
  // Collapses the selection to the drop point, so the inserted text does not take the place of
  // what was selected.
  document_.set_selection(at, at);
  document_.insert(event->mimeData()->text(), NameDocument::EditKind::kOther);
  // Reports a copy even if a move was proposed, so that the source keeps its text.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

// ---- context menu and tooltips -----------------------------------------------

QMenu* NameEditor::create_context_menu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("name_editor_menu"));
  const bool has_selection = document_.has_selection();
  auto add = [menu](const char* name, const char* words, QKeySequence::StandardKey key,
                    bool enabled, auto slot) {
    // Qt's own text edits' words, so that Qt's translations apply.
    QString text = QCoreApplication::translate("QWidgetTextControl", words);
    if (key != QKeySequence::UnknownKey) text += accel_text(key);
    QAction* action = menu->addAction(text, slot);
    action->setObjectName(QLatin1String(name));
    action->setEnabled(enabled);
    return action;
  };
  add("edit-undo", "&Undo", QKeySequence::Undo, can_undo(), [this] { undo(); });
  add("edit-redo", "&Redo", QKeySequence::Redo, can_redo(), [this] { redo(); });
  menu->addSeparator();
  add("edit-cut", "Cu&t", QKeySequence::Cut, has_selection, [this] { cut(); });
  add("edit-copy", "&Copy", QKeySequence::Copy, has_selection, [this] { copy(); });
  const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
  add("edit-paste", "&Paste", QKeySequence::Paste,
      clipboard != nullptr && clipboard->hasText() && !clipboard->text().isEmpty(),
      [this] { paste(); });
  add("edit-delete", "Delete", QKeySequence::UnknownKey, has_selection,
      [this] { delete_selection(); });
  menu->addSeparator();
  add("select-all", "Select All", QKeySequence::SelectAll, !names().text().empty(),
      [this] { select_all(); });
  menu->addSeparator();
  QAction* files =
      menu->addAction(QStringLiteral("Вставить имена файлов"), [this] { insert_file_names(); });
  files->setObjectName(QStringLiteral("insert-file-names"));
  files->setEnabled(file_names_ && file_names_ready_);
  QAction* number = menu->addAction(QStringLiteral("Пронумеровать…"), [this] { number_lines(); });
  number->setObjectName(QStringLiteral("number-lines"));
  number->setEnabled(file_names_ready_);
  QAction* from_template =
      menu->addAction(QStringLiteral("Шаблон…"), [this] { Q_EMIT template_asked(); });
  from_template->setObjectName(QStringLiteral("name-template"));
  from_template->setEnabled(file_names_ready_);
  QMenu* cases = menu->addMenu(QStringLiteral("Регистр"));
  cases->menuAction()->setObjectName(QStringLiteral("change-case"));
  for (const auto& [name, words, to] :
       {std::tuple("case-lower", "строчные", TextCase::kLower),
        std::tuple("case-upper", "ПРОПИСНЫЕ", TextCase::kUpper),
        std::tuple("case-title", "Каждое Слово С Прописной", TextCase::kTitle)}) {
    QAction* action =
        cases->addAction(QString::fromUtf8(words), [this, to = to] { change_case(to); });
    action->setObjectName(QLatin1String(name));
  }
  menu->addSeparator();
  QMenu* controls = menu->addMenu(QCoreApplication::translate("QUnicodeControlCharacterMenu",
                                                              "Insert Unicode control character"));
  controls->setObjectName(QStringLiteral("insert-control-character"));
  controls->menuAction()->setObjectName(QStringLiteral("insert-control-character"));
  for (const ControlCharacter& control : kControlCharacters) {
    QAction* action = controls->addAction(
        QCoreApplication::translate("QUnicodeControlCharacterMenu", control.text),
        [this, c = control.character] {
          document_.insert(QString(QChar(c)), NameDocument::EditKind::kOther);
        });
    action->setData(QVariant::fromValue(static_cast<int>(control.character)));
  }
  return menu;
}

void NameEditor::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = create_context_menu();
  // popup() returns while the menu is still open, so the menu deletes itself on closing rather
  // than being freed here.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

bool NameEditor::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int row = help->pos().y() / kLinePitch;
    const std::size_t line = static_cast<std::size_t>(first_visible_line() + row);
    QString tip;
    if (help->pos().y() >= 0 && line < names().count()) {
      // A line without a file is reported as such even if it is also empty, since there is no file
      // whose name the empty line could affect. An unset paired_rows_ is larger than any line and
      // skips this case.
      if (line >= paired_rows_) {
        tip = QString::fromUtf8(kNoFileToolTip);
      } else if (names().line(line).empty()) {
        tip = QString::fromUtf8(kEmptyLineToolTip);
      }
    }
    if (!tip.isEmpty()) {
      // The row's rectangle ties the tip to its line: Qt hides it once the pointer leaves that
      // area.
      QToolTip::showText(help->globalPos(), tip, viewport(), line_rect(static_cast<int>(line)),
                         kToolTipMs);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace zentaro::ui
