#include "ui/names/numbering_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

#include <limits>
#include <stdexcept>

#include "core/numbering.h"
#include "ui/names/name_editor.h"

namespace zentaro::ui {

NumberingDialog::NumberingDialog(NameEditor* editor)
    : QDialog(editor), editor_(editor), range_(editor->commands().lines_to_number()) {
  setObjectName(QStringLiteral("numbering_dialog"));
  setWindowTitle(QStringLiteral("Пронумеровать"));
  pattern_ = new QLineEdit(QStringLiteral("#"), this);
  pattern_->setObjectName(QStringLiteral("pattern"));
  pattern_->setToolTip(
      QStringLiteral("Место номера отмечают знаки #; их число задаёт ширину: ### → 001"));
  start_ = new QSpinBox(this);
  start_->setObjectName(QStringLiteral("start"));
  start_->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  start_->setValue(1);
  step_ = new QSpinBox(this);
  step_->setObjectName(QStringLiteral("step"));
  step_->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  step_->setValue(1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Образец:"), pattern_);
  form->addRow(QStringLiteral("Начать с:"), start_);
  form->addRow(QStringLiteral("Шаг:"), step_);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(pattern_, &QLineEdit::textChanged, this, &NumberingDialog::preview);
  connect(start_, &QSpinBox::valueChanged, this, &NumberingDialog::preview);
  connect(step_, &QSpinBox::valueChanged, this, &NumberingDialog::preview);
  preview();
}

void NumberingDialog::withdraw() {
  if (previewed_) editor_->document().undo();
  previewed_ = false;
}

void NumberingDialog::preview() {
  withdraw();
  std::vector<std::string> lines;
  try {
    lines = numbered_names(pattern_->text().toStdString(), start_->value(), step_->value(),
                           range_.last - range_.first);
  } catch (const std::out_of_range&) {
    return;  // numbers past 64 bits: the text stays as it was
  }
  previewed_ = editor_->commands().replace_lines(range_, lines);
}

void NumberingDialog::reject() {
  withdraw();
  QDialog::reject();
}

}  // namespace zentaro::ui
