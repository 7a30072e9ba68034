#pragma once

#include <QDialog>

#include <cstdint>

#include "ui/names/name_commands.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace zentaro::ui {

class NameEditor;

/// "Пронумеровать…": a pattern whose run of '#' marks the counter, the start,
/// the step and the digits, over the lines numbering works on (see
/// NameCommands::lines_to_number), each line's text replaced or kept beside
/// the number. The dialog says what the pattern gives (an example line) and
/// how many lines it numbers. Every change is shown at once in the pane,
/// and so in the plan, as one step that the next change replaces; Cancel
/// takes it back, OK keeps it as one undoable step.
class NumberingDialog : public QDialog {
  Q_OBJECT

 public:
  explicit NumberingDialog(NameEditor* editor);

  QLineEdit* pattern() const { return pattern_; }
  QSpinBox* start() const { return start_; }
  QSpinBox* step() const { return step_; }
  /// Follows the pattern and the numbers (see default_digits) until it is
  /// set by hand.
  QSpinBox* digits() const { return digits_; }
  /// The index is a NumberPlace.
  QComboBox* place() const { return place_; }
  QLabel* example() const { return example_; }
  QLabel* line_count() const { return count_; }

  void reject() override;

 private:
  void preview();
  void withdraw();
  void follow_digits();

  NameEditor* editor_;
  NameCommands::LineRange range_;
  std::vector<std::string> texts_;  // the lines' own texts, for keeping them
  QLineEdit* pattern_;
  QSpinBox* start_;
  QSpinBox* step_;
  QSpinBox* digits_;
  QComboBox* place_;
  QLabel* example_;
  QLabel* count_;
  bool digits_by_hand_ = false;
  bool setting_digits_ = false;
  bool previewed_ = false;
};

}  // namespace zentaro::ui
