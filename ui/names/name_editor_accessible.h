#pragma once

#include <QAccessibleWidget>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/names/name_document.h"

namespace zentaro::ui {

class NameEditor;

/// What a screen reader sees of the names pane: editable multi-line text.
/// Offsets are UTF-16 units of the whole text, '\n' between lines, as Qt's
/// own text edits count them.
class NameEditorAccessible : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
 public:
  explicit NameEditorAccessible(NameEditor* editor);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::State state() const override;
  QString text(QAccessible::Text type) const override;

  // QAccessibleTextInterface
  void selection(int index, int* start, int* end) const override;
  int selectionCount() const override;
  void addSelection(int start, int end) override;
  void removeSelection(int index) override;
  void setSelection(int index, int start, int end) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int start, int end) const override;
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                           int* end) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                          int* end) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                       int* end) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int start, int end) override;
  QString attributes(int offset, int* start, int* end) const override;

  // QAccessibleEditableTextInterface
  void deleteText(int start, int end) override;
  void insertText(int offset, const QString& text) override;
  void replaceText(int start, int end, const QString& text) override;

  /// The offset of byte `byte` of the text, and back (a unit inside a
  /// character gives the character's end). Each costs the length of one
  /// line, not of the whole text, but the first after a change.
  int offset_of(std::size_t byte) const;
  std::size_t byte_of(int offset) const;

 private:
  NameEditor* editor() const;
  const NameDocument& document() const;
  /// The UTF-16 offset where each line starts, worked out again after a change.
  const std::vector<qsizetype>& line_offsets() const;

  mutable std::vector<qsizetype> line_offsets_;
  mutable std::uint64_t line_offsets_revision_ = 0;
  mutable bool line_offsets_known_ = false;
};

/// Makes QAccessible build a NameEditorAccessible for every names pane.
/// Safe to call more than once.
void install_name_editor_accessibility();

/// Tells assistive technology about a change of `editor`'s text (insert,
/// remove or update events), when any is listening.
void announce_text_change(NameEditor* editor, const TextChange& change);
/// Tells assistive technology where `editor`'s caret and selection are.
void announce_caret(NameEditor* editor);

}  // namespace zentaro::ui
