#pragma once

#include <QObject>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/text_case.h"

class QMenu;

namespace zentaro::ui {

class FindReplaceDialog;
class NameEditor;

/// The names pane's commands beside its view: those over whole lines
/// (numbering, case, the listed files' names, find and replace) and the
/// context menu that offers them with the view's editing commands. The view
/// paints and takes input; what a command does to the text goes through the
/// view's document, so each command is one undoable step.
class NameCommands : public QObject {
  Q_OBJECT

 public:
  /// Commands over `editor`'s text; `editor` owns them.
  explicit NameCommands(NameEditor* editor);

  /// The listed files' bare names in display order, shared with the
  /// listing, which "Вставить имена файлов" and "Пронумеровать…" take;
  /// nullptr while there are none to take. Kept until the next call.
  void set_file_names(std::shared_ptr<const std::vector<std::string>> names) {
    file_names_ = std::move(names);
  }
  /// While false (the files are being read again), "Вставить имена файлов"
  /// and "Пронумеровать…", which take the listed files, are greyed and do
  /// nothing: the rows they would take are about to change.
  void set_file_names_ready(bool ready) { file_names_ready_ = ready; }
  bool file_names_ready() const { return file_names_ready_; }
  /// The files set_file_names() gave (0 without them).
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

  /// The context menu: Undo, Redo, Cut, Copy, Paste, Delete, Select All and
  /// "Insert Unicode control character" in the words (and translations) of
  /// Qt's own text edits, then the commands above, each with its key where
  /// it has one, and ours each with a letter of its own. Caller owns it.
  QMenu* create_context_menu();

 Q_SIGNALS:
  /// "Шаблон…" was chosen: whoever knows the files opens the template dialog.
  void template_asked();

 private:
  NameEditor* editor_;
  std::shared_ptr<const std::vector<std::string>> file_names_;
  bool file_names_ready_ = true;
  FindReplaceDialog* find_dialog_ = nullptr;
};

}  // namespace zentaro::ui
