/*
 * Presents the names pane to assistive technology, translating between the document's UTF-8 byte
 * positions and the UTF-16 offsets QAccessible speaks. Once the factory is installed, QAccessible
 * asks it for an interface to a pane; requests then come in as offsets, pass through byte_of to
 * the document or editor, and positions go back out through offset_of. Both directions lean on one
 * table of line starts, rebuilt when the document's revision moves on. The announce functions run
 * the other way, turning document changes and caret moves into events with offsets from that same
 * table, and do nothing while no client is active.
 */
#include "ui/names/name_editor_accessible.h"

#include <QAccessible>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <climits>

#include "ui/names/name_editor.h"
#include "ui/names/utf8_text.h"

namespace zentaro::ui {
namespace {

// QAccessible offers a factory the object's class name, so any other name gets nullptr, which
// leaves the object to other factories.
QAccessibleInterface* name_editor_interface(const QString& class_name, QObject* object) {
  if (class_name != QLatin1String("zentaro::ui::NameEditor")) return nullptr;
  auto* editor = qobject_cast<NameEditor*>(object);
  return editor ? new NameEditorAccessible(editor) : nullptr;
}

// The accessibility API counts in int while the text is measured in wider types; an offset beyond
// INT_MAX is reported as INT_MAX instead of wrapping negative.
int clamp_offset(std::size_t units) {
  return static_cast<int>(std::min<std::size_t>(units, INT_MAX));
}

}  // namespace

NameEditorAccessible::NameEditorAccessible(NameEditor* editor)
    : QAccessibleWidget(editor, QAccessible::EditableText) {}

NameEditor* NameEditorAccessible::editor() const { return static_cast<NameEditor*>(widget()); }

const NameDocument& NameEditorAccessible::document() const { return editor()->document(); }

// The caller gets a void*, so the cast to the exact base has to happen here: with several bases
// each has its own address inside the object, and a plain this would be read as the wrong one.
void* NameEditorAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  if (type == QAccessible::EditableTextInterface)
    return static_cast<QAccessibleEditableTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State NameEditorAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.editable = true;
  state.multiLine = true;
  state.selectableText = true;
  return state;
}

QString NameEditorAccessible::text(QAccessible::Text type) const {
  if (type == QAccessible::Value) return decode(document().text().text());
  return QAccessibleWidget::text(type);
}

// Adds up each line's UTF-16 length plus one for its break: lines "ab", "я" and "c" start at 0, 3
// and 5. The sum stays in qsizetype and is narrowed to int later, in offset_of. The returned
// reference shows new contents after the next rebuild.
const std::vector<qsizetype>& NameEditorAccessible::line_offsets() const {
  const NameDocument& doc = document();
  // The flag covers the first call, when the initial revision value could equal the document's
  // while the table is still empty.
  if (line_offsets_known_ && line_offsets_revision_ == doc.revision()) return line_offsets_;
  const NameList& text = doc.text();
  line_offsets_.resize(text.line_count());
  qsizetype units = 0;
  for (std::size_t k = 0; k < text.line_count(); ++k) {
    line_offsets_[k] = units;
    const std::string_view line = text.line(k);
    units += utf16_index(line, line.size()) + 1;  // and its break
  }
  line_offsets_revision_ = doc.revision();
  line_offsets_known_ = true;
  return line_offsets_;
}

// Finds the line by byte, then counts units within that line alone. In "ab\nяb" the last b is byte
// 5: its line starts at byte 3 and unit 3, the two bytes before it are one unit, so the offset is
// 4. A byte past the end counts as the end.
int NameEditorAccessible::offset_of(std::size_t byte) const {
  const NameList& text = document().text();
  byte = std::min(byte, text.size());
  const std::size_t line = text.line_of(byte);
  const qsizetype units =
      line_offsets()[line] + utf16_index(text.line(line), byte - text.line_start(line));
  return clamp_offset(static_cast<std::size_t>(units));
}

std::size_t NameEditorAccessible::byte_of(int offset) const {
  const NameList& text = document().text();
  const std::vector<qsizetype>& starts = line_offsets();
  // The last line that starts at or before the offset.
  const auto after = std::upper_bound(starts.begin(), starts.end(), qsizetype{std::max(0, offset)});
  const auto line = static_cast<std::size_t>(after - starts.begin() - 1);
  return text.line_start(line) +
         byte_index(text.line(line), qsizetype{std::max(0, offset)} - starts[line]);
}

// ---- text --------------------------------------------------------------------

int NameEditorAccessible::characterCount() const { return offset_of(document().text().size()); }

QString NameEditorAccessible::text(int start, int end) const {
  const std::size_t from = byte_of(start);
  const std::size_t to = byte_of(end);
  // An empty or reversed range gives an empty string; without this test the unsigned length below
  // would wrap.
  if (to <= from) return QString();
  return decode(document().text().text().substr(from, to - from));
}

QString NameEditorAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary,
                                           int* start, int* end) const {
  const NameList& text = document().text();
  *start = *end = -1;
  const int count = characterCount();
  // An offset equal to the count is valid, being the caret's place after the last character. A
  // refused offset leaves start and end at -1, which the before and after variants read as
  // "nothing found".
  if (offset < 0 || offset > count) return QString();
  if (boundary == QAccessible::NoBoundary) {
    *start = 0;
    *end = count;
    return decode(text.text());
  }
  const std::size_t at = byte_of(offset);
  const std::size_t line = text.line_of(at);
  const std::size_t line_start = text.line_start(line);
  if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary ||
      boundary == QAccessible::SentenceBoundary) {
    // A name is a line; the line takes its break, as in Qt's own text edits.
    const std::size_t line_end = std::min(text.line_end(line) + 1, text.size());
    *start = offset_of(line_start);
    *end = offset_of(line_end);
    return decode(text.text().substr(line_start, line_end - line_start));
  }
  // No character starts at the very end. Without this return the branch for breaks below would
  // report a line break that the last line does not have.
  if (offset == count) return QString();
  // Characters and words never cross a line break: the line is enough.
  const std::string_view bytes = text.line(line);
  const QString line_text = decode(bytes);
  const auto index = utf16_index(bytes, at - line_start);
  // Boundaries are found relative to the line and shifted by base. In "ab\nfoo bar" offset 8 is
  // index 5 of its line, so base is 3; the word spans 4 to 7 there, giving 7 to 10 and "bar".
  const int base = offset - static_cast<int>(index);
  if (index >= line_text.size()) {  // on the break itself
    *start = offset;
    *end = offset + 1;
    return QStringLiteral("\n");
  }
  QTextBoundaryFinder finder(boundary == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                   : QTextBoundaryFinder::Grapheme,
                             line_text);
  finder.setPosition(index);
  qsizetype from = index;
  // An index already on a boundary starts its own piece; stepping back from it would return the
  // piece before.
  if (!finder.isAtBoundary()) from = finder.toPreviousBoundary();
  finder.setPosition(index);
  qsizetype to = finder.toNextBoundary();
  // The finder answers -1 when it has no further boundary; the line's own ends stand in then.
  if (from < 0) from = 0;
  if (to < 0) to = line_text.size();
  *start = base + static_cast<int>(from);
  *end = base + static_cast<int>(to);
  return line_text.mid(from, to - from);
}

// Finds the piece at the offset, then asks for the piece holding the unit just before its start.
// For lines in "ab\ncd", offset 4 lies in a line starting at 3, so offset 2 is looked up and gives
// "ab\n", 0 to 3.
QString NameEditorAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary,
                                               int* start, int* end) const {
  *start = *end = -1;
  int at_start = 0;
  int at_end = 0;
  if (boundary == QAccessible::NoBoundary) return QString();
  textAtOffset(std::min(offset, characterCount()), boundary, &at_start, &at_end);
  // At the text's end no character or word is found, so the end itself serves as the start and the
  // last piece becomes the one before.
  if (at_start < 0 && offset == characterCount()) at_start = offset;
  if (at_start <= 0) return QString();
  return textAtOffset(at_start - 1, boundary, start, end);
}

QString NameEditorAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary,
                                              int* start, int* end) const {
  *start = *end = -1;
  int at_start = 0;
  int at_end = 0;
  if (boundary == QAccessible::NoBoundary) return QString();
  textAtOffset(offset, boundary, &at_start, &at_end);
  // Covers both a lookup that found nothing and a piece that reaches the text's end, which has
  // nothing after it.
  if (at_end < 0 || at_end >= characterCount()) return QString();
  return textAtOffset(at_end, boundary, start, end);
}

// Reports no formatting: the attribute string is empty and the range collapses to the offset.
QString NameEditorAccessible::attributes(int offset, int* start, int* end) const {
  *start = *end = offset;
  return QString();
}

// ---- caret and selection -----------------------------------------------------

int NameEditorAccessible::cursorPosition() const { return offset_of(document().caret()); }

void NameEditorAccessible::setCursorPosition(int position) {
  const std::size_t at = byte_of(position);
  editor()->set_selection(at, at);
}

int NameEditorAccessible::selectionCount() const { return document().has_selection() ? 1 : 0; }

void NameEditorAccessible::selection(int index, int* start, int* end) const {
  *start = *end = 0;
  if (index != 0 || !document().has_selection()) return;
  const auto [from, to] = document().selection_range();
  *start = offset_of(from);
  *end = offset_of(to);
}

// The document holds a single selection, so adding one replaces whatever was selected.
void NameEditorAccessible::addSelection(int start, int end) { setSelection(0, start, end); }

// Collapses the anchor onto the caret, so the selection goes while the caret stays where it was.
void NameEditorAccessible::removeSelection(int index) {
  if (index != 0) return;
  const std::size_t caret = document().caret();
  editor()->set_selection(caret, caret);
}

void NameEditorAccessible::setSelection(int index, int start, int end) {
  if (index != 0) return;
  // Start becomes the anchor and end the caret, so a reversed pair selects backwards with the
  // caret at the front.
  editor()->set_selection(byte_of(start), byte_of(end));
}

// ---- geometry ----------------------------------------------------------------

QRect NameEditorAccessible::characterRect(int offset) const {
  const std::size_t at = byte_of(offset);
  const QRect rect = editor()->character_rect(at);
  return QRect(editor()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int NameEditorAccessible::offsetAtPoint(const QPoint& point) const {
  const QPoint local = editor()->viewport()->mapFromGlobal(point);
  // The editor answers with the nearest offset, so a point outside the viewport has to be turned
  // away here to count as a miss.
  if (!editor()->viewport()->rect().contains(local)) return -1;
  return offset_of(editor()->offset_at_point(local));
}

// Brings the line holding start to the top as far as the scroll range allows; the end of the
// substring plays no part.
void NameEditorAccessible::scrollToSubstring(int start, int) {
  const std::size_t at = byte_of(start);
  editor()->scroll_to_line(static_cast<int>(document().text().line_of(at)));
}

// ---- editing -----------------------------------------------------------------

void NameEditorAccessible::deleteText(int start, int end) { replaceText(start, end, QString()); }

void NameEditorAccessible::insertText(int offset, const QString& text) {
  replaceText(offset, offset, text);
}

// Deleting and inserting come through here too, as a replacement by nothing and of nothing. A
// reversed range is treated as empty, so the text goes in at start. Both offsets are converted
// before the edit, while the line table still matches the text.
void NameEditorAccessible::replaceText(int start, int end, const QString& text) {
  const std::size_t from = byte_of(start);
  const std::size_t to = byte_of(std::max(start, end));
  editor()->document().replace(from, to, entered_bytes(text), NameDocument::EditKind::kOther);
}

// ---- announcements -----------------------------------------------------------

void install_name_editor_accessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&name_editor_interface);
    return true;
  }();
  (void)installed;
}

namespace {

// The pane's own interface, which keeps the lines' offsets between calls.
const NameEditorAccessible* accessible_of(NameEditor* editor) {
  // The cast gives nullptr when QAccessible has no interface for the editor or one of another
  // class; offset_in then counts by itself.
  return dynamic_cast<NameEditorAccessible*>(QAccessible::queryAccessibleInterface(editor));
}

int offset_in(NameEditor* editor, std::size_t byte) {
  if (const NameEditorAccessible* accessible = accessible_of(editor)) {
    return accessible->offset_of(byte);
  }
  // Without the cached table the units are counted from the beginning of the text, so the cost
  // grows with the position.
  return clamp_offset(static_cast<std::size_t>(utf16_index(editor->names().text(), byte)));
}

}  // namespace

void announce_text_change(NameEditor* editor, const TextChange& change) {
  if (!QAccessible::isActive()) return;  // nobody listens: no offsets to work out
  // The text before the change's start is as it was, so its offset holds for both.
  const int at = offset_in(editor, change.at);
  // Must run after the document has changed, since the offset is worked out on the current text. A
  // replacement goes out as one update event, not a removal and an insertion; a change with both
  // sides empty sends nothing.
  if (!change.removed.empty() && !change.inserted.empty()) {
    QAccessibleTextUpdateEvent event(editor, at, decode(change.removed), decode(change.inserted));
    QAccessible::updateAccessibility(&event);
  } else if (!change.removed.empty()) {
    QAccessibleTextRemoveEvent event(editor, at, decode(change.removed));
    QAccessible::updateAccessibility(&event);
  } else if (!change.inserted.empty()) {
    QAccessibleTextInsertEvent event(editor, at, decode(change.inserted));
    QAccessible::updateAccessibility(&event);
  }
}

void announce_caret(NameEditor* editor) {
  if (!QAccessible::isActive()) return;  // nobody listens: no offsets to work out
  const NameDocument& document = editor->document();
  const int caret = offset_in(editor, document.caret());
  if (document.has_selection()) {
    const auto [from, to] = document.selection_range();
    QAccessibleTextSelectionEvent selection(editor, offset_in(editor, from), offset_in(editor, to));
    // The event takes the selection's end as its cursor by default, which is wrong when the caret
    // sits at the front, as after selecting backwards.
    selection.setCursorPosition(caret);
    QAccessible::updateAccessibility(&selection);
  }
  // Sent with or without a selection, so a caret move that clears the selection is still
  // announced.
  QAccessibleTextCursorEvent cursor(editor, caret);
  QAccessible::updateAccessibility(&cursor);
}

}  // namespace zentaro::ui
