#include "ui/names/name_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/messages.h"
#include "core/name_list_loader.h"

namespace zentaro::ui {
namespace {

constexpr int kMargin = 4;  // left of the text; the "no file" mark sits in it
constexpr int kToolTipMs = 2500;
constexpr std::size_t kCachedLayouts = 256;  // far more lines than a screen shows
const char* const kNoFileToolTip = "нет файла для этой строки";

// One character of UTF-8 text: a strict decode, where each byte that starts
// no valid sequence stands for one U+FFFD. Display, caret and hit testing
// all go through it, so offsets in bytes and in UTF-16 units always agree.
struct Utf8Char {
  char32_t code;
  std::size_t length;
};

Utf8Char decode_at(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {0xFFFD, 1};
  }
  if (i + length > s.size()) return {0xFFFD, 1};
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(i + k);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return {0xFFFD, 1};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

int utf16_units(char32_t code) { return code >= 0x10000 ? 2 : 1; }

QString decode(std::string_view s) {
  QString out;
  out.reserve(static_cast<qsizetype>(s.size()));
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char c = decode_at(s, i);
    if (c.code >= 0x10000) {
      out += QChar(QChar::highSurrogate(c.code));
      out += QChar(QChar::lowSurrogate(c.code));
    } else {
      out += QChar(static_cast<char16_t>(c.code));
    }
    i += c.length;
  }
  return out;
}

int utf16_index(std::string_view line, std::size_t byte) {
  int units = 0;
  for (std::size_t i = 0; i < byte && i < line.size();) {
    const Utf8Char c = decode_at(line, i);
    units += utf16_units(c.code);
    i += c.length;
  }
  return units;
}

std::size_t byte_index(std::string_view line, int units) {
  std::size_t i = 0;
  while (i < line.size() && units > 0) {
    const Utf8Char c = decode_at(line, i);
    units -= utf16_units(c.code);
    i += c.length;
  }
  return i;
}

// Text entering the editor: every kind of break becomes '\n', and like a
// loaded list it ends at a zero character.
std::string entered_bytes(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  std::string bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  if (std::size_t zero = bytes.find('\0'); zero != std::string::npos) bytes.resize(zero);
  normalize_line_breaks(bytes);
  return bytes;
}

QString accel_text(QKeySequence::StandardKey key) {
  const QKeySequence sequence(key);
  if (sequence.isEmpty() || QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
    return QString();
  return QLatin1Char('\t') + sequence.toString(QKeySequence::NativeText);
}

}  // namespace

struct NameEditor::EditStep {
  EditKind kind = EditKind::kOther;
  std::size_t at = 0;
  std::string removed;
  std::string inserted;
  std::size_t caret_before = 0;
  std::size_t anchor_before = 0;
  std::unique_ptr<NameList> swapped;  // a whole-text replacement keeps the other text here
};

NameEditor::NameEditor(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("name_editor"));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setMouseTracking(false);
  verticalScrollBar()->setSingleStep(1);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int line) {
    update_scroll_ranges();
    Q_EMIT first_visible_line_changed(line);
  });
  update_scroll_ranges();
}

NameEditor::~NameEditor() = default;

// ---- text and model ----------------------------------------------------------

void NameEditor::set_text(std::string utf8) {
  normalize_line_breaks(utf8);
  load(NameList(std::move(utf8)));
}

void NameEditor::load(NameList names) {
  if (!names.fits(capacity_)) throw LoadError(messages::kTextExceedsCapacity);
  auto step = std::make_unique<EditStep>();
  step->caret_before = caret_;
  step->anchor_before = anchor_;
  step->swapped = std::make_unique<NameList>(std::move(text_));
  undo_.push_back(std::move(step));
  redo_.clear();
  load_model(std::move(names));
}

void NameEditor::load_model(NameList names) {
  text_ = std::move(names);
  caret_ = anchor_ = 0;
  merge_open_ = false;
  wanted_x_ = -1;
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  after_text_change(0);
}

bool NameEditor::replace_range(std::size_t from, std::size_t to, std::string bytes, EditKind kind) {
  if (from == to && bytes.empty()) return false;
  const std::size_t first_line = text_.line_of(from);
  const std::size_t breaks_removed = text_.line_of(to) - first_line;
  const auto breaks_added = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  if (text_.size() - (to - from) + bytes.size() > capacity_.bytes ||
      text_.line_count() - breaks_removed + breaks_added > capacity_.lines) {
    QApplication::beep();
    return false;
  }
  std::string removed = text_.erase(from, to);
  text_.insert(from, bytes);

  EditStep* last = undo_.empty() ? nullptr : undo_.back().get();
  const bool joins = merge_open_ && last && last->kind == kind && !last->swapped &&
                     ((kind == EditKind::kTyping && removed.empty() && breaks_added == 0 &&
                       from == last->at + last->inserted.size()) ||
                      (kind == EditKind::kDeleting && bytes.empty() && last->inserted.empty() &&
                       (to == last->at || from == last->at)));
  if (joins) {
    if (kind == EditKind::kTyping) {
      last->inserted += bytes;
    } else if (to == last->at) {
      last->removed.insert(0, removed);
      last->at = from;
    } else {
      last->removed += removed;
    }
  } else {
    auto step = std::make_unique<EditStep>();
    step->kind = kind;
    step->at = from;
    step->removed = std::move(removed);
    step->inserted = bytes;
    step->caret_before = caret_;
    step->anchor_before = anchor_;
    undo_.push_back(std::move(step));
  }
  redo_.clear();
  merge_open_ = kind != EditKind::kOther && breaks_added == 0;
  caret_ = anchor_ = from + bytes.size();
  wanted_x_ = -1;
  after_text_change(first_line);
  return true;
}

void NameEditor::after_text_change(std::size_t first_changed_line) {
  layouts_.clear();
  update_scroll_ranges();
  ensure_caret_visible();
  restart_blink();
  viewport()->update();
  Q_EMIT text_changed(static_cast<int>(first_changed_line));
  notify_caret();
}

void NameEditor::undo() {
  if (undo_.empty()) return;
  std::unique_ptr<EditStep> step = std::move(undo_.back());
  undo_.pop_back();
  std::size_t first_line = 0;
  if (step->swapped) {
    std::swap(text_, *step->swapped);
  } else {
    first_line = text_.line_of(step->at);
    text_.erase(step->at, step->at + step->inserted.size());
    text_.insert(step->at, step->removed);
  }
  caret_ = std::min(step->caret_before, text_.size());
  anchor_ = std::min(step->anchor_before, text_.size());
  redo_.push_back(std::move(step));
  merge_open_ = false;
  wanted_x_ = -1;
  after_text_change(first_line);
}

void NameEditor::redo() {
  if (redo_.empty()) return;
  std::unique_ptr<EditStep> step = std::move(redo_.back());
  redo_.pop_back();
  std::size_t first_line = 0;
  if (step->swapped) {
    std::swap(text_, *step->swapped);
    caret_ = anchor_ = 0;
  } else {
    first_line = text_.line_of(step->at);
    text_.erase(step->at, step->at + step->removed.size());
    text_.insert(step->at, step->inserted);
    caret_ = anchor_ = step->at + step->inserted.size();
  }
  undo_.push_back(std::move(step));
  merge_open_ = false;
  wanted_x_ = -1;
  after_text_change(first_line);
}

// ---- selection and clipboard -------------------------------------------------

void NameEditor::set_selection(std::size_t anchor, std::size_t caret) {
  auto boundary = [this](std::size_t at) {
    at = std::min(at, text_.size());
    // Back onto the start of the character holding `at`.
    const std::size_t line = text_.line_of(at);
    const std::string_view text = text_.line(line);
    const std::size_t start = text_.line_start(line);
    return start + byte_index(text, utf16_index(text, at - start));
  };
  anchor_ = boundary(anchor);
  caret_ = boundary(caret);
  merge_open_ = false;
  wanted_x_ = -1;
  ensure_caret_visible();
  restart_blink();
  viewport()->update();
  notify_caret();
}

QString NameEditor::selected_text() const {
  const auto [from, to] = std::minmax(caret_, anchor_);
  return decode(text_.text().substr(from, to - from));
}

void NameEditor::copy_to(int mode) const {
  if (caret_ == anchor_) return;
  auto clipboard_mode = static_cast<QClipboard::Mode>(mode);
  if (clipboard_mode == QClipboard::Selection && !QGuiApplication::clipboard()->supportsSelection())
    return;
  QGuiApplication::clipboard()->setText(selected_text(), clipboard_mode);
}

void NameEditor::copy() { copy_to(QClipboard::Clipboard); }

void NameEditor::cut() {
  if (caret_ == anchor_) return;
  copy();
  delete_selection();
}

void NameEditor::paste() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasText()) return;
  insert_typed(data->text(), EditKind::kOther);
}

void NameEditor::delete_selection() {
  const auto [from, to] = std::minmax(caret_, anchor_);
  replace_range(from, to, std::string(), EditKind::kOther);
}

void NameEditor::select_all() { set_selection(0, text_.size()); }

void NameEditor::insert_typed(const QString& text, EditKind kind) {
  std::string bytes = entered_bytes(text);
  const auto [from, to] = std::minmax(caret_, anchor_);
  if (bytes.find('\n') != std::string::npos) kind = EditKind::kOther;
  replace_range(from, to, std::move(bytes), kind);
}

// ---- geometry ----------------------------------------------------------------

int NameEditor::first_visible_line() const { return verticalScrollBar()->value(); }

void NameEditor::scroll_to_line(int line) { verticalScrollBar()->setValue(line); }

int NameEditor::visible_lines() const { return std::max(1, viewport()->height() / kLinePitch); }

int NameEditor::caret_line() const { return static_cast<int>(text_.line_of(caret_)); }

QRect NameEditor::line_rect(int line) const {
  return QRect(0, (line - first_visible_line()) * kLinePitch, viewport()->width(), kLinePitch);
}

qreal NameEditor::text_origin_x() const { return kMargin - horizontalScrollBar()->value(); }

const QTextLayout* NameEditor::layout_line(std::size_t line, bool with_preedit) const {
  const bool preedit = with_preedit && !preedit_.isEmpty();
  if (!preedit) {
    if (auto found = layouts_.find(line); found != layouts_.end()) return found->second.get();
  }
  auto layout = std::make_unique<QTextLayout>(decode(text_.line(line)), font());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  if (preedit) {
    const std::size_t start = text_.line_start(line);
    layout->setPreeditArea(utf16_index(text_.line(line), caret_ - start), preedit_);
  }
  layout->beginLayout();
  QTextLine text_line = layout->createLine();
  text_line.setLineWidth(std::numeric_limits<int>::max() / 256);
  text_line.setPosition(QPointF(0, 0));
  layout->endLayout();
  if (preedit) {
    preedit_layout_ = std::move(layout);
    return preedit_layout_.get();
  }
  if (layouts_.size() >= kCachedLayouts) layouts_.clear();
  return (layouts_[line] = std::move(layout)).get();
}

void NameEditor::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    layouts_.clear();
    update_scroll_ranges();
  }
  QAbstractScrollArea::changeEvent(event);
}

std::size_t NameEditor::offset_in_line(std::size_t line, qreal x) const {
  const auto layout = layout_line(line, false);
  const int index = layout->lineAt(0).xToCursor(x - text_origin_x());
  return text_.line_start(line) + byte_index(text_.line(line), index);
}

std::size_t NameEditor::offset_at(QPoint pos) const {
  const int row = pos.y() < 0 ? -1 - (-pos.y() - 1) / kLinePitch : pos.y() / kLinePitch;
  const long long line = std::clamp<long long>(static_cast<long long>(first_visible_line()) + row,
                                               0, static_cast<long long>(text_.line_count()) - 1);
  return offset_in_line(static_cast<std::size_t>(line), pos.x());
}

qreal NameEditor::caret_x() const {
  const std::size_t line = text_.line_of(caret_);
  const auto layout = layout_line(line, true);
  int index = utf16_index(text_.line(line), caret_ - text_.line_start(line));
  if (!preedit_.isEmpty()) index += preedit_cursor_;
  return layout->lineAt(0).cursorToX(index);
}

void NameEditor::update_scroll_ranges() {
  QScrollBar* vertical = verticalScrollBar();
  const std::size_t paired = paired_rows_ == static_cast<std::size_t>(-1) ? 0 : paired_rows_;
  const auto lines = static_cast<long long>(std::max(text_.line_count(), paired));
  const int rows = visible_lines();
  vertical->setPageStep(rows);
  vertical->setMaximum(static_cast<int>(std::max<long long>(0, lines - rows)));

  // Widths of the lines in view only: measuring a million lines would cost
  // what the whole design avoids. The range grows as wider lines come into view.
  qreal widest = 0;
  const std::size_t first = static_cast<std::size_t>(vertical->value());
  for (std::size_t k = first; k < text_.line_count() && k <= first + static_cast<std::size_t>(rows);
       ++k) {
    widest =
        std::max(widest, layout_line(k, k == text_.line_of(caret_))->lineAt(0).naturalTextWidth());
  }
  QScrollBar* horizontal = horizontalScrollBar();
  const int needed = static_cast<int>(std::ceil(widest)) + 2 * kMargin - viewport()->width();
  horizontal->setPageStep(viewport()->width());
  horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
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
  if (x < value + kMargin) {
    value = std::max(0, x - width / 3);
  } else if (x > value + width - kMargin) {
    value = x - width + width / 3;
  }
  if (value > horizontal->maximum()) horizontal->setMaximum(value);
  horizontal->setValue(value);
}

void NameEditor::set_marked_line(int line) {
  if (line == marked_line_) return;
  marked_line_ = line;
  viewport()->update();
}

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
  const int first = first_visible_line();
  const int rows = viewport()->height() / kLinePitch + 1;
  const auto [selection_from, selection_to] = std::minmax(caret_, anchor_);
  const std::size_t caret_line_index = text_.line_of(caret_);
  const qreal origin = text_origin_x();
  const QColor unpaired_text = colours.color(QPalette::Disabled, QPalette::Text);

  for (int row = 0; row < rows; ++row) {
    const std::size_t line = static_cast<std::size_t>(first) + static_cast<std::size_t>(row);
    if (line >= text_.line_count()) break;
    const int top = row * kLinePitch;
    const bool has_caret = line == caret_line_index;
    const auto layout = layout_line(line, has_caret);
    const QTextLine text_line = layout->lineAt(0);
    const QPointF position(origin, top + (kLinePitch - text_line.height()) / 2);
    const bool unpaired = line >= paired_rows_ && line < text_.count();

    const std::size_t start = text_.line_start(line);
    const std::size_t end = text_.line_end(line);
    QList<QTextLayout::FormatRange> selections;
    if (selection_from < selection_to && selection_from <= end && selection_to > start) {
      const std::string_view bytes = text_.line(line);
      const int from = utf16_index(bytes, std::max(selection_from, start) - start);
      const int to = utf16_index(bytes, std::min(selection_to, end) - start);
      QTextLayout::FormatRange range;
      range.start = from;
      range.length = to - from;
      range.format.setBackground(colours.brush(QPalette::Highlight));
      range.format.setForeground(colours.brush(QPalette::HighlightedText));
      if (range.length > 0) selections.append(range);
      if (selection_to > end) {
        // The selected line break shows as a space's width of highlight.
        const qreal x = origin + text_line.naturalTextWidth();
        painter.fillRect(
            QRectF(x, top, fontMetrics().horizontalAdvance(QLatin1Char(' ')), kLinePitch),
            colours.brush(QPalette::Highlight));
      }
    }
    painter.setPen(unpaired ? unpaired_text : colours.color(QPalette::Text));
    layout->draw(&painter, position, selections);
    if (unpaired) painter.fillRect(QRect(0, top + 2, 2, kLinePitch - 4), unpaired_text);
    if (has_caret && caret_shown_) {
      int index = utf16_index(text_.line(line), caret_ - start);
      if (!preedit_.isEmpty()) index += preedit_cursor_;
      painter.setPen(colours.color(QPalette::Text));
      layout->drawCursor(&painter, position, index, 1);
    }
  }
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
  caret_shown_ = hasFocus();
  const int flash = QApplication::cursorFlashTime();
  if (hasFocus() && flash >= 2) {
    blink_timer_.start(flash / 2, this);
  } else {
    blink_timer_.stop();
  }
  viewport()->update();
}

void NameEditor::timerEvent(QTimerEvent* event) {
  if (event->timerId() != blink_timer_.timerId()) {
    QAbstractScrollArea::timerEvent(event);
    return;
  }
  caret_shown_ = !caret_shown_;
  viewport()->update(line_rect(caret_line()));
}

void NameEditor::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  restart_blink();
}

void NameEditor::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  merge_open_ = false;
  restart_blink();
}

void NameEditor::notify_caret() {
  const int line = caret_line();
  if (line == last_caret_line_) return;
  last_caret_line_ = line;
  Q_EMIT caret_line_changed(line);
}

// ---- keys ------------------------------------------------------------------

std::size_t NameEditor::char_before(std::size_t at) const {
  if (at == 0) return 0;
  const std::size_t line = text_.line_of(at);
  const std::size_t start = text_.line_start(line);
  if (at == start) return at - 1;  // onto the previous line's break
  const auto layout = layout_line(line, false);
  const int index = utf16_index(text_.line(line), at - start);
  return start + byte_index(text_.line(line), layout->previousCursorPosition(index));
}

std::size_t NameEditor::char_after(std::size_t at) const {
  if (at >= text_.size()) return text_.size();
  const std::size_t line = text_.line_of(at);
  const std::size_t start = text_.line_start(line);
  if (at == text_.line_end(line)) return at + 1;
  const auto layout = layout_line(line, false);
  const int index = utf16_index(text_.line(line), at - start);
  return start + byte_index(text_.line(line), layout->nextCursorPosition(index));
}

std::size_t NameEditor::word_start_before(std::size_t at) const {
  const std::size_t line = text_.line_of(at);
  const std::size_t start = text_.line_start(line);
  if (at == start) return at == 0 ? 0 : at - 1;
  const auto layout = layout_line(line, false);
  const int index = utf16_index(text_.line(line), at - start);
  return start + byte_index(text_.line(line),
                            layout->previousCursorPosition(index, QTextLayout::SkipWords));
}

std::size_t NameEditor::word_end_after(std::size_t at) const {
  const std::size_t line = text_.line_of(at);
  const std::size_t start = text_.line_start(line);
  if (at == text_.line_end(line)) return std::min(at + 1, text_.size());
  const auto layout = layout_line(line, false);
  const int index = utf16_index(text_.line(line), at - start);
  return start +
         byte_index(text_.line(line), layout->nextCursorPosition(index, QTextLayout::SkipWords));
}

void NameEditor::move_caret(std::size_t to, bool keep_anchor) {
  caret_ = std::min(to, text_.size());
  if (!keep_anchor) anchor_ = caret_;
  merge_open_ = false;
  ensure_caret_visible();
  restart_blink();
  viewport()->update();
  notify_caret();
  copy_to(QClipboard::Selection);
}

void NameEditor::move_vertically(int lines, bool keep_anchor) {
  if (wanted_x_ < 0) wanted_x_ = caret_x();
  const qreal wanted = wanted_x_;
  const long long target = static_cast<long long>(caret_line()) + lines;
  std::size_t to = 0;
  if (target < 0) {
    to = 0;
  } else if (target >= static_cast<long long>(text_.line_count())) {
    to = text_.size();
  } else {
    to = offset_in_line(static_cast<std::size_t>(target), wanted + text_origin_x());
  }
  move_caret(to, keep_anchor);
  wanted_x_ = wanted;
}

bool NameEditor::handle_key(QKeyEvent* event) {
  using Key = QKeySequence;
  const std::size_t line = static_cast<std::size_t>(caret_line());
  const int page = visible_lines();
  struct Move {
    Key::StandardKey move;
    Key::StandardKey select;
  };
  auto matches = [event](Key::StandardKey move, Key::StandardKey select, bool& keep) {
    if (event->matches(select)) {
      keep = true;
      return true;
    }
    keep = false;
    return event->matches(move);
  };
  bool keep = false;
  if (matches(Key::MoveToNextChar, Key::SelectNextChar, keep)) {
    move_caret(!keep && caret_ != anchor_ ? std::max(caret_, anchor_) : char_after(caret_), keep);
  } else if (matches(Key::MoveToPreviousChar, Key::SelectPreviousChar, keep)) {
    move_caret(!keep && caret_ != anchor_ ? std::min(caret_, anchor_) : char_before(caret_), keep);
  } else if (matches(Key::MoveToNextWord, Key::SelectNextWord, keep)) {
    move_caret(word_end_after(caret_), keep);
  } else if (matches(Key::MoveToPreviousWord, Key::SelectPreviousWord, keep)) {
    move_caret(word_start_before(caret_), keep);
  } else if (matches(Key::MoveToNextLine, Key::SelectNextLine, keep)) {
    move_vertically(1, keep);
  } else if (matches(Key::MoveToPreviousLine, Key::SelectPreviousLine, keep)) {
    move_vertically(-1, keep);
  } else if (matches(Key::MoveToNextPage, Key::SelectNextPage, keep)) {
    scroll_to_line(first_visible_line() + page);
    move_vertically(page, keep);
  } else if (matches(Key::MoveToPreviousPage, Key::SelectPreviousPage, keep)) {
    scroll_to_line(first_visible_line() - page);
    move_vertically(-page, keep);
  } else if (matches(Key::MoveToStartOfLine, Key::SelectStartOfLine, keep) ||
             matches(Key::MoveToStartOfBlock, Key::SelectStartOfBlock, keep)) {
    move_caret(text_.line_start(line), keep);
  } else if (matches(Key::MoveToEndOfLine, Key::SelectEndOfLine, keep) ||
             matches(Key::MoveToEndOfBlock, Key::SelectEndOfBlock, keep)) {
    move_caret(text_.line_end(line), keep);
  } else if (matches(Key::MoveToStartOfDocument, Key::SelectStartOfDocument, keep)) {
    move_caret(0, keep);
  } else if (matches(Key::MoveToEndOfDocument, Key::SelectEndOfDocument, keep)) {
    move_caret(text_.size(), keep);
  } else if (event->matches(Key::SelectAll)) {
    select_all();
  } else if (event->matches(Key::Undo)) {
    undo();
  } else if (event->matches(Key::Redo)) {
    redo();
  } else if (event->matches(Key::Copy)) {
    copy();
  } else if (event->matches(Key::Cut)) {
    cut();
  } else if (event->matches(Key::Paste)) {
    paste();
  } else if (event->matches(Key::InsertParagraphSeparator) ||
             event->matches(Key::InsertLineSeparator)) {
    // Both Enter and Shift+Enter give the one break that is a name break.
    insert_typed(QStringLiteral("\n"), EditKind::kOther);
  } else if (event->matches(Key::DeleteStartOfWord)) {
    if (caret_ != anchor_) {
      delete_selection();
    } else {
      replace_range(word_start_before(caret_), caret_, std::string(), EditKind::kOther);
    }
  } else if (event->matches(Key::DeleteEndOfWord)) {
    if (caret_ != anchor_) {
      delete_selection();
    } else {
      replace_range(caret_, word_end_after(caret_), std::string(), EditKind::kOther);
    }
  } else if (event->key() == Qt::Key_Backspace &&
             !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
    if (caret_ != anchor_) {
      delete_selection();
    } else {
      // Backspace takes one code point, so a combining mark goes alone.
      std::size_t from = caret_;
      const std::string_view text = text_.text();
      if (from > 0) {
        --from;
        while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;
      }
      replace_range(from, caret_, std::string(), EditKind::kDeleting);
    }
  } else if (event->matches(Key::Delete)) {
    if (caret_ != anchor_) {
      delete_selection();
    } else {
      replace_range(caret_, char_after(caret_), std::string(), EditKind::kDeleting);
    }
  } else {
    const QString text = event->text();
    if (text.isEmpty() || (event->modifiers() & Qt::ControlModifier)) return false;
    for (QChar c : text) {
      if (c.category() == QChar::Other_Control) return false;  // Esc, Tab, Backspace...
    }
    insert_typed(text, EditKind::kTyping);
  }
  return true;
}

void NameEditor::keyPressEvent(QKeyEvent* event) {
  if (!handle_key(event)) {
    event->ignore();
    return;
  }
  event->accept();
  if (!event->matches(QKeySequence::MoveToNextLine) &&
      !event->matches(QKeySequence::MoveToPreviousLine) &&
      !event->matches(QKeySequence::SelectNextLine) &&
      !event->matches(QKeySequence::SelectPreviousLine) &&
      !event->matches(QKeySequence::MoveToNextPage) &&
      !event->matches(QKeySequence::MoveToPreviousPage) &&
      !event->matches(QKeySequence::SelectNextPage) &&
      !event->matches(QKeySequence::SelectPreviousPage)) {
    wanted_x_ = -1;
  }
}

bool NameEditor::is_editing_key(QKeyEvent* event) const {
  // The window's own shortcuts (Esc closes it, F1 shows help) stay the window's.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_F1) return false;
  static const QKeySequence::StandardKey kEditorKeys[] = {QKeySequence::Undo,
                                                          QKeySequence::Redo,
                                                          QKeySequence::Copy,
                                                          QKeySequence::Cut,
                                                          QKeySequence::Paste,
                                                          QKeySequence::SelectAll,
                                                          QKeySequence::Delete,
                                                          QKeySequence::DeleteStartOfWord,
                                                          QKeySequence::DeleteEndOfWord,
                                                          QKeySequence::InsertParagraphSeparator,
                                                          QKeySequence::InsertLineSeparator,
                                                          QKeySequence::MoveToNextChar,
                                                          QKeySequence::MoveToPreviousChar,
                                                          QKeySequence::MoveToNextWord,
                                                          QKeySequence::MoveToPreviousWord,
                                                          QKeySequence::MoveToNextLine,
                                                          QKeySequence::MoveToPreviousLine,
                                                          QKeySequence::MoveToNextPage,
                                                          QKeySequence::MoveToPreviousPage,
                                                          QKeySequence::MoveToStartOfLine,
                                                          QKeySequence::MoveToEndOfLine,
                                                          QKeySequence::MoveToStartOfDocument,
                                                          QKeySequence::MoveToEndOfDocument,
                                                          QKeySequence::SelectNextChar,
                                                          QKeySequence::SelectPreviousChar,
                                                          QKeySequence::SelectNextWord,
                                                          QKeySequence::SelectPreviousWord,
                                                          QKeySequence::SelectNextLine,
                                                          QKeySequence::SelectPreviousLine,
                                                          QKeySequence::SelectNextPage,
                                                          QKeySequence::SelectPreviousPage,
                                                          QKeySequence::SelectStartOfLine,
                                                          QKeySequence::SelectEndOfLine,
                                                          QKeySequence::SelectStartOfDocument,
                                                          QKeySequence::SelectEndOfDocument};
  for (QKeySequence::StandardKey key : kEditorKeys) {
    if (event->matches(key)) return true;
  }
  const Qt::KeyboardModifiers plain = Qt::NoModifier | Qt::ShiftModifier | Qt::KeypadModifier;
  return (event->modifiers() & ~plain) == 0 && event->key() < Qt::Key_Escape;
}

bool NameEditor::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (is_editing_key(key)) {
      key->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

// ---- input methods -----------------------------------------------------------

void NameEditor::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = event->commitString();
  if (event->replacementLength() > 0 && caret_ == anchor_) {
    // Replace text around the caret, counted in UTF-16 units within its line.
    const std::size_t line = text_.line_of(caret_);
    const std::size_t start = text_.line_start(line);
    const std::string_view text = text_.line(line);
    const int caret_index = utf16_index(text, caret_ - start);
    const int from = std::max(0, caret_index + event->replacementStart());
    const int to = from + event->replacementLength();
    set_selection(start + byte_index(text, from), start + byte_index(text, to));
  }
  if (!commit.isEmpty()) {
    insert_typed(commit, EditKind::kTyping);
  } else if (event->replacementLength() > 0 && caret_ != anchor_) {
    delete_selection();
  }
  preedit_ = event->preeditString();
  preedit_cursor_ = static_cast<int>(preedit_.size());
  for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
    if (attribute.type == QInputMethodEvent::Cursor) preedit_cursor_ = attribute.start;
  }
  if (!preedit_.isEmpty()) merge_open_ = false;
  update_scroll_ranges();
  ensure_caret_visible();
  viewport()->update();
  event->accept();
}

QVariant NameEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
  const std::size_t line = text_.line_of(caret_);
  const std::size_t start = text_.line_start(line);
  const std::string_view text = text_.line(line);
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
      return QRect(x, rect.top(), 1, kLinePitch).translated(viewport()->pos());
    }
    case Qt::ImCursorPosition:
      return utf16_index(text, caret_ - start);
    case Qt::ImAnchorPosition: {
      const std::size_t anchor = std::clamp(anchor_, start, text_.line_end(line));
      return utf16_index(text, anchor - start);
    }
    case Qt::ImSurroundingText:
      return decode(text);
    case Qt::ImCurrentSelection:
      return selected_text();
    case Qt::ImMaximumTextLength:
      return QVariant();
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// ---- mouse -------------------------------------------------------------------

void NameEditor::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    selecting_ = true;
    move_caret(offset_at(event->position().toPoint()), extend);
    wanted_x_ = -1;
  } else if (event->button() == Qt::MiddleButton &&
             QGuiApplication::clipboard()->supportsSelection()) {
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
    move_caret(offset_at(event->position().toPoint()), false);
    if (!text.isEmpty()) insert_typed(text, EditKind::kOther);
  }
}

void NameEditor::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint pos = event->position().toPoint();
  // Dragging past the top or bottom scrolls a line at a time.
  if (pos.y() < 0) {
    scroll_to_line(first_visible_line() - 1);
  } else if (pos.y() >= visible_lines() * kLinePitch) {
    scroll_to_line(first_visible_line() + 1);
  }
  move_caret(offset_at(pos), true);
}

void NameEditor::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) selecting_ = false;
}

void NameEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const std::size_t at = offset_at(event->position().toPoint());
  const std::size_t line = text_.line_of(at);
  const std::size_t start = text_.line_start(line);
  const std::string_view bytes = text_.line(line);
  const QString text = decode(bytes);
  const int index = utf16_index(bytes, at - start);
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
  words.setPosition(index);
  int from = index;
  if (!words.isAtBoundary() || index == text.size())
    from = static_cast<int>(words.toPreviousBoundary());
  words.setPosition(index);
  int to = static_cast<int>(words.toNextBoundary());
  if (from < 0) from = 0;
  if (to < 0) to = static_cast<int>(text.size());
  set_selection(start + byte_index(bytes, from), start + byte_index(bytes, to));
  copy_to(QClipboard::Selection);
  selecting_ = false;
}

// ---- context menu and tooltips -----------------------------------------------

QMenu* NameEditor::create_context_menu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("name_editor_menu"));
  const bool has_selection = caret_ != anchor_;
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
  add("select-all", "Select All", QKeySequence::SelectAll, !text_.text().empty(),
      [this] { select_all(); });
  return menu;
}

void NameEditor::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = create_context_menu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

bool NameEditor::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int row = help->pos().y() / kLinePitch;
    const std::size_t line = static_cast<std::size_t>(first_visible_line() + row);
    if (help->pos().y() >= 0 && line >= paired_rows_ && line < text_.count()) {
      QToolTip::showText(help->globalPos(), QString::fromUtf8(kNoFileToolTip), viewport(),
                         line_rect(static_cast<int>(line)), kToolTipMs);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace zentaro::ui
