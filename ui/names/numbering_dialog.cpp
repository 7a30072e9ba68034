/*
 * Fills a fixed range of editor lines with a running number and shows the result in the editor
 * while the dialog is open. Changes to the controls end in preview(), which takes the last preview
 * off the document by undo, builds the lines again from the texts saved at construction and puts
 * them in with a single replace_lines call. previewed_ records whether such a step stands, so
 * withdraw() undoes at most one. Changes of pattern, start or step go through follow_digits()
 * first, which may set the digit count. Accepting leaves the last step in place.
 */
#include "ui/names/numbering_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "core/numbering.h"
#include "ui/names/name_editor.h"
#include "ui/common/number_text.h"
#include "ui/common/window_placement.h"

namespace zentaro::ui {
namespace {

// More digits than any 64-bit number has would only add zeros.
constexpr int kMostDigits = 20;

QString quoted(const std::string& name) {
  return QStringLiteral("«%1»").arg(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

// The letter after '&' in the text becomes an Alt shortcut that moves the focus to the buddy.
QLabel* buddy_label(const QString& text, const char* name, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setBuddy(buddy);
  return label;
}

}  // namespace

NumberingDialog::NumberingDialog(NameEditor* editor)
    : QDialog(editor), editor_(editor), range_(editor->commands().lines_to_number()) {
  setObjectName(QStringLiteral("numbering_dialog"));
  setWindowTitle(QStringLiteral("Пронумеровать"));
  const NameList& names = editor->names();
  // These must be copies taken before the first preview, which overwrites the lines. A row past
  // the end of the list counts as empty: with a line_count() of 3 and a range of 0 to 5, two empty
  // texts follow the three real ones.
  for (std::size_t k = range_.first; k < range_.last; ++k) {
    texts_.emplace_back(k < names.line_count() ? names.line(k) : std::string_view());
  }

  pattern_ = new QLineEdit(QStringLiteral("#"), this);
  pattern_->setObjectName(QStringLiteral("pattern"));
  pattern_->setAccessibleName(QStringLiteral("Образец"));
  auto* meaning = new QLabel(
      QStringLiteral("Знаки # — место номера, без них номер встаёт в конце; "
                     "###\u00A0→\u00A0001"), this);
  meaning->setObjectName(QStringLiteral("pattern_meaning"));
  meaning->setWordWrap(true);
  pattern_->setAccessibleDescription(meaning->text());
  example_ = new QLabel(this);
  example_->setObjectName(QStringLiteral("example"));
  example_->setWordWrap(true);
  auto spin_box = [this](const char* name, const QString& accessible, int minimum, int maximum,
                         int value) {
    auto* box = new QSpinBox(this);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(accessible);
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
  };
  // Zero and negative values are allowed for both the start and the step, so the numbers can also
  // count down.
  constexpr int kLowest = std::numeric_limits<int>::min();
  constexpr int kHighest = std::numeric_limits<int>::max();
  start_ = spin_box("start", QStringLiteral("Начать с"), kLowest, kHighest, 1);
  step_ = spin_box("step", QStringLiteral("Шаг"), kLowest, kHighest, 1);
  digits_ = spin_box("digits", QStringLiteral("Цифр в номере"), 1, kMostDigits, 1);
  place_ = new QComboBox(this);
  place_->setObjectName(QStringLiteral("place"));
  // In NumberPlace's order.
  place_->addItems({QStringLiteral("заменить номером"), QStringLiteral("оставить, номер перед ним"),
                    QStringLiteral("оставить, номер после него")});
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("line_count"));
  const std::size_t lines = range_.last - range_.first;
  // The range is half-open and counts from zero, while the label counts from one: first 4 and last
  // 7 give 3 lines, shown as 5 to 7. Only first needs the added one.
  count_->setText(
      editor->document().has_selection()
          ? QStringLiteral("Будет пронумеровано строк: %1 — только выделенные, с %2 по %3")
                .arg(grouped_number(lines), grouped_number(range_.first + 1),
                     grouped_number(range_.last))
          : QStringLiteral("Будет пронумеровано строк: %1 — по одной на каждый файл")
                .arg(grouped_number(lines)));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* form = new QFormLayout(this);
  form->addRow(buddy_label(QStringLiteral("&Образец:"), "pattern_label", pattern_, this), pattern_);
  form->addRow(meaning);
  form->addRow(example_);
  form->addRow(buddy_label(QStringLiteral("&Начать с:"), "start_label", start_, this), start_);
  form->addRow(buddy_label(QStringLiteral("&Шаг:"), "step_label", step_, this), step_);
  form->addRow(buddy_label(QStringLiteral("&Цифр в номере:"), "digits_label", digits_, this),
               digits_);
  form->addRow(buddy_label(QStringLiteral("&Текст строки:"), "place_label", place_, this), place_);
  form->addRow(count_);
  form->addRow(buttons);
  // Wide enough for the title in the caption's own font, with room for the
  // caption's buttons.
  const QFontMetrics caption(QFontDatabase::systemFont(QFontDatabase::TitleFont));
  setMinimumWidth(std::max(sizeHint().width(), caption.horizontalAdvance(windowTitle()) + 120));

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(pattern_, &QLineEdit::textChanged, this, &NumberingDialog::follow_digits);
  connect(start_, &QSpinBox::valueChanged, this, &NumberingDialog::follow_digits);
  connect(step_, &QSpinBox::valueChanged, this, &NumberingDialog::follow_digits);
  // A change that arrives while setting_digits_ is false was not made by follow_digits(), so it
  // ends the automatic digit count for the rest of the dialog's life.
  connect(digits_, &QSpinBox::valueChanged, this, [this] {
    if (!setting_digits_) digits_by_hand_ = true;
    preview();
  });
  connect(place_, &QComboBox::currentIndexChanged, this, &NumberingDialog::preview);
  // Makes the first preview. It comes after the connections, and needs range_, texts_ and all the
  // controls to be in place.
  follow_digits();
  place_beside(*this, editor->window()->frameGeometry());
}

// The closing preview() is needed because setValue() emits nothing when the digit count stays the
// same. When the count does change, the preview runs twice, and the second run withdraws the
// first, so one undo step remains.
void NumberingDialog::follow_digits() {
  if (!digits_by_hand_) {
    try {
      const std::size_t wanted = default_digits(pattern_->text().toStdString(), start_->value(),
                                                step_->value(), range_.last - range_.first);
      setting_digits_ = true;
      // Limited before the cast, so the value fits both int and the spin box: a wanted width of 25
      // becomes 20.
      digits_->setValue(static_cast<int>(std::min<std::size_t>(wanted, kMostDigits)));
      setting_digits_ = false;
    } catch (const std::out_of_range&) {
      // preview() says so
    }
  }
  preview();
}

// Relies on the preview being the newest undo step. Without the flag, a call with no preview
// standing would undo an edit made before the dialog opened.
void NumberingDialog::withdraw() {
  if (previewed_) editor_->document().undo();
  previewed_ = false;
}

void NumberingDialog::preview() {
  withdraw();
  std::vector<std::string> lines;
  try {
    lines = numbered_names(pattern_->text().toStdString(), start_->value(), step_->value(),
                           range_.last - range_.first, static_cast<std::size_t>(digits_->value()));
  } catch (const std::out_of_range&) {
    // Numbers past 64 bits: the text stays as it was.
    example_->setText(QStringLiteral("Номера не умещаются: уменьшите начало или шаг"));
    return;
  }
  const auto place = static_cast<NumberPlace>(place_->currentIndex());
  // Each entry holds the bare number until it is joined with the saved text. Reading the text from
  // texts_ and not from the editor keeps numbers from piling up over repeated previews.
  for (std::size_t k = 0; k < lines.size(); ++k) lines[k] = with_number(texts_[k], lines[k], place);
  QString shown;
  if (lines.empty()) {
    shown = QStringLiteral("Нумеровать нечего");
  } else if (lines.size() <= 3) {
    QStringList all;
    for (const std::string& line : lines) all << quoted(line);
    shown = QStringLiteral("Получится: ") + all.join(QStringLiteral(", "));
  } else {
    // All three names go into one arg() call, so a name that itself contains "%2" is shown as it
    // is. Five lines numbered from 1 in place of their text read «1», «2» … «5».
    shown = QStringLiteral("Получится: %1, %2 … %3")
                .arg(quoted(lines[0]), quoted(lines[1]), quoted(lines.back()));
  }
  example_->setText(shown);
  previewed_ = editor_->commands().replace_lines(range_, lines);
}

// Escape and the window's close button come here as well as Cancel, so each of them takes the
// preview back.
void NumberingDialog::reject() {
  withdraw();
  QDialog::reject();
}

}  // namespace zentaro::ui
