#pragma once

#include <QDialog>

#include <cstdint>

#include "ui/names/name_commands.h"

class QLineEdit;
class QSpinBox;

namespace zentaro::ui {

class NameEditor;

/// "Пронумеровать…": a pattern whose run of '#' marks the counter, the start
/// and the step, over the lines numbering works on (see
/// NameCommands::lines_to_number). Every change is shown at once in the pane,
/// and so in the plan, as one step that the next change replaces; Cancel
/// takes it back, OK keeps it as one undoable step.
class NumberingDialog : public QDialog {
  Q_OBJECT

 public:
  explicit NumberingDialog(NameEditor* editor);

  QLineEdit* pattern() const { return pattern_; }
  QSpinBox* start() const { return start_; }
  QSpinBox* step() const { return step_; }

  void reject() override;

 private:
  void preview();
  void withdraw();

  NameEditor* editor_;
  NameCommands::LineRange range_;
  QLineEdit* pattern_;
  QSpinBox* start_;
  QSpinBox* step_;
  bool previewed_ = false;
};

}  // namespace zentaro::ui
