#pragma once

#include <QDialog>

#include <memory>
#include <vector>

#include "core/file_dates.h"
#include "ui/names/name_commands.h"
#include "ui/names/name_editor.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace zentaro::ui {

class RenameSession;

/// "Шаблон…": a name pattern (see NameTemplate) whose fields take each
/// listed file's own data, with the counter's start, step and digits, over
/// the lines numbering works on (NameEditor::lines_to_number), line k
/// taking the data of the file in row k. The dialog shows what the fields
/// mean, the first line's name as an example, and the pattern's error under
/// it. Every change is shown at once in the pane, and so in the plan, as one
/// step that the next change replaces; Cancel takes it back, OK keeps it as
/// one undoable step. The files' data is read once, on the session's worker
/// (with its progress and Стоп), when the pattern first needs it.
class TemplateDialog : public QDialog {
  Q_OBJECT

 public:
  TemplateDialog(NameEditor* editor, RenameSession* session);

  QLineEdit* pattern() const { return pattern_; }
  QSpinBox* start() const { return start_; }
  QSpinBox* step() const { return step_; }
  QSpinBox* digits() const { return digits_; }
  /// The pattern's error, empty while it has none.
  QLabel* error() const { return error_; }
  /// The first line's file and its new name, and the lines left empty.
  QLabel* example() const { return example_; }

  void reject() override;

 private:
  void preview();
  void withdraw();
  void facts_read(std::shared_ptr<const std::vector<FileFacts>> facts);

  NameEditor* editor_;
  RenameSession* session_;
  NameCommands::LineRange range_;
  QLineEdit* pattern_;
  QSpinBox* start_;
  QSpinBox* step_;
  QSpinBox* digits_;
  QLabel* error_;
  QLabel* example_;
  QDialogButtonBox* buttons_;
  bool previewed_ = false;
  // The files' data as read, one per row; what it holds (EXIF or only the
  // times) is told by facts_with_photos_.
  std::shared_ptr<const std::vector<FileFacts>> facts_;
  bool facts_with_photos_ = false;
  bool reading_ = false;
  bool reading_stopped_ = false;
};

}  // namespace zentaro::ui
