/*
 * Builds names for a fixed range of editor lines from a typed pattern and the file in each row,
 * and shows them in the editor at once. preview() undoes its last step, parses the pattern, then
 * either replaces the lines or shows an error with OK disabled. If the pattern needs file data not
 * yet at hand, it asks the session for a reading and returns; facts_read() stores the answer and
 * calls it again. While reading_ is set, changes to the controls only alter the widgets, and the
 * next preview picks up their latest values.
 */
#include "ui/names/template_dialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/batch_rename.h"
#include "core/name_template.h"
#include "ui/common/window_placement.h"
#include "ui/session/rename_session.h"
#include "wording/template_text.h"

namespace zentaro::ui {
namespace {

// The dialog's own words, all here.
const char* const kTitle = "Шаблон";
// The letter after '&' is the row's Alt shortcut and must differ between rows, which is why the
// step label marks its third letter: its first is already taken here.
const char* const kPatternLabel = "&Шаблон:";
const char* const kStartLabel = "&Начать с:";
const char* const kStepLabel = "Ша&г:";
const char* const kDigitsLabel = "&Цифр в номере:";
const char* const kLegend =
    "{n} — номер; {n:3} — из трёх цифр\n"
    "{name} — прежнее имя; {name:1-5} — его знаки с 1-го по 5-й,\n"
    "    {name:-3} — три последних, {name:/_(\\d+)/} — найденное в скобках\n"
    "{taken:%Y-%m-%d} — дата съёмки; {modified:%H.%M.%S} — дата изменения:\n"
    "    %Y год, %m месяц, %d день, %H час, %M минуты, %S секунды, %% — знак %\n"
    "{make}, {model} — камера; {width}, {height} — размер снимка в точках\n"
    "{{ и }} — фигурные скобки";
const char* const kExample = "Строка %1: %2 → %3";
const char* const kNoFile = "Строка %1: файла нет";
const char* const kEmptyRows = "Пустые поля в строках: %1 (первая — %2: %3)";
const char* const kReading = "Читаются данные файлов…";
const char* const kReadingStopped = "Чтение данных остановлено: поля из данных файлов пусты";
const char* const kCounterTooBig = "Номер не умещается в 64 бита";

QString words(const char* text) { return QString::fromUtf8(text); }

QString decoded(const std::string& bytes) { return QString::fromStdString(bytes); }

}  // namespace

TemplateDialog::TemplateDialog(NameEditor* editor, RenameSession* session)
    : QDialog(editor),
      editor_(editor),
      session_(session),
      range_(editor->commands().lines_to_number()) {
  setObjectName(QStringLiteral("template_dialog"));
  setWindowTitle(words(kTitle));
  pattern_ = new QLineEdit(QStringLiteral("{name} {n}"), this);
  pattern_->setObjectName(QStringLiteral("pattern"));
  // Room for a pattern such as "{taken:%Y-%m-%d} Отпуск {n:2}" and more.
  pattern_->setMinimumWidth(pattern_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("pattern_error"));
  error_->setWordWrap(true);
  QPalette warning = error_->palette();
  warning.setColor(QPalette::WindowText, Qt::darkRed);
  error_->setPalette(warning);
  const auto spin = [this](const char* name, int minimum, int maximum, int value) {
    auto* box = new QSpinBox(this);
    box->setObjectName(QLatin1String(name));
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
  };
  constexpr int kMin = std::numeric_limits<int>::min();
  constexpr int kMax = std::numeric_limits<int>::max();
  start_ = spin("start", kMin, kMax, 1);
  step_ = spin("step", kMin, kMax, 1);
  digits_ = spin("digits", 1, 20, 1);
  auto* legend = new QLabel(words(kLegend), this);
  legend->setObjectName(QStringLiteral("legend"));
  legend->setTextInteractionFlags(Qt::TextSelectableByMouse);
  example_ = new QLabel(this);
  example_->setObjectName(QStringLiteral("example"));
  example_->setWordWrap(true);
  // File names may contain text that looks like markup, such as "<b>", which a label would
  // otherwise detect and render.
  example_->setTextFormat(Qt::PlainText);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* form = new QFormLayout(this);
  form->addRow(words(kPatternLabel), pattern_);
  form->addRow(QString(), error_);
  form->addRow(words(kStartLabel), start_);
  form->addRow(words(kStepLabel), step_);
  form->addRow(words(kDigitsLabel), digits_);
  form->addRow(legend);
  form->addRow(example_);
  form->addRow(buttons_);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(pattern_, &QLineEdit::textChanged, this, &TemplateDialog::preview);
  for (QSpinBox* box : {start_, step_, digits_}) {
    connect(box, &QSpinBox::valueChanged, this, &TemplateDialog::preview);
  }
  // The session may be null: the dialog then works without file data, and its rows are treated as
  // having no file.
  if (session_)
    connect(session_, &RenameSession::file_facts_read, this, &TemplateDialog::facts_read);
  preview();
  // Beside the window, so that the pairs it previews stay in sight.
  place_beside(*this, editor->window()->frameGeometry());
}

// The flag matters after a refused pattern: preview() has already undone its step by then, and a
// second undo on Cancel would take back the user's own earlier edit.
void TemplateDialog::withdraw() {
  if (previewed_) editor_->document().undo();
  previewed_ = false;
}

void TemplateDialog::preview() {
  if (reading_) return;  // shown once the data is in
  // Comes before parsing, so that a refused pattern or a pending reading leaves the lines with
  // their own texts.
  withdraw();
  QPushButton* ok = buttons_->button(QDialogButtonBox::Ok);
  const std::string text = pattern_->text().toStdString();
  std::optional<NameTemplate> pattern;
  try {
    pattern.emplace(text);
  } catch (const TemplateError& refused) {
    QString line = decoded(wording::template_error_text(refused, text));
    if (!line.isEmpty()) line[0] = line[0].toUpper();
    error_->setText(line);
    example_->clear();
    ok->setEnabled(false);
    return;
  }
  error_->clear();
  const bool need_photos = pattern->reads_photos();
  const bool need_data = need_photos || pattern->reads_modified();
  // Data read without photos does not serve a pattern with photo fields, but the reverse holds.
  // Going from modification times alone to a photo field therefore starts another reading, while
  // removing the photo field again does not.
  const bool have_data = facts_ && (facts_with_photos_ || !need_photos);
  // The call comes last because it starts the reading. When it returns false, as it does while the
  // session is busy, the names are built below from whatever data is held, and a later change
  // tries again. After a stopped reading it is not tried again.
  if (need_data && !have_data && !reading_stopped_ && session_ &&
      session_->read_file_facts(*pattern)) {
    reading_ = true;
    facts_with_photos_ = need_photos;
    example_->setText(words(kReading));
    ok->setEnabled(false);
    return;
  }

  const std::vector<std::string>* files = session_ ? &session_->listing().entries() : nullptr;
  const std::size_t count = range_.last - range_.first;
  std::vector<std::string> entries(count);
  std::vector<FileFacts> facts(count);
  // Index i counts within the range and row within the whole listing: with first at 4, entries[0]
  // is the file in row 4. Rows beyond the listing or the data keep an empty entry and default
  // facts, so the vectors stay the same length.
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t row = range_.first + i;
    if (files && row < files->size()) entries[i] = (*files)[row];
    if (need_data && facts_ && row < facts_->size()) facts[i] = (*facts_)[row];
  }
  std::vector<TemplateName> built;
  try {
    built = template_names(*pattern, entries, facts, start_->value(), step_->value(),
                           static_cast<std::size_t>(digits_->value()));
  } catch (const std::out_of_range&) {
    error_->setText(words(kCounterTooBig));
    example_->clear();
    ok->setEnabled(false);
    return;
  }
  std::vector<std::string> lines;
  lines.reserve(built.size());
  std::size_t empty_rows = 0;
  std::optional<std::size_t> first_empty;
  for (std::size_t i = 0; i < built.size(); ++i) {
    if (!built[i].empty_fields.empty()) {
      ++empty_rows;
      if (!first_empty) first_empty = i;
    }
    // Only the name is moved out; empty_fields stays in built and is read again for the message
    // below.
    lines.push_back(std::move(built[i].name));
  }
  previewed_ = editor_->commands().replace_lines(range_, lines);
  ok->setEnabled(true);

  QStringList shown;
  if (reading_stopped_ && need_data) shown << words(kReadingStopped);
  if (count > 0) {
    const int line = static_cast<int>(range_.first) + 1;
    const std::string& entry = entries[0];
    // The built name carries no extension, so the file's own is added for display: "Trip 1" for
    // IMG_1.jpg is shown as "Trip 1.jpg". The editor's line stays without it.
    const std::string new_name = lines[0] + std::string(extension_of(entry));
    // The line number is filled in first and both names together afterwards, so a percent sign in
    // a file name is not taken for a placeholder.
    shown << (entry.empty() ? words(kNoFile).arg(line)
                            : words(kExample).arg(line).arg(
                                  QFile::decodeName(QByteArray::fromStdString(entry)),
                                  QFile::decodeName(QByteArray::fromStdString(new_name))));
  }
  if (first_empty) {
    QStringList fields;
    for (const std::string& field : built[*first_empty].empty_fields) fields << decoded(field);
    shown << words(kEmptyRows)
                 .arg(empty_rows)
                 .arg(range_.first + *first_empty + 1)
                 .arg(fields.join(QStringLiteral(", ")));
  }
  example_->setText(shown.join(QLatin1Char('\n')));
}

void TemplateDialog::facts_read(std::shared_ptr<const std::vector<FileFacts>> facts) {
  // The signal goes to whoever is connected, so an answer this dialog is not waiting for is
  // ignored.
  if (!reading_) return;
  // Must be cleared before preview() is called, which otherwise returns at once.
  reading_ = false;
  facts_ = std::move(facts);
  // Null means the reading gave no data. reading_stopped_ then stays set, so typing on does not
  // start the reading again; the fields remain empty and the example text says why.
  if (!facts_) {
    reading_stopped_ = true;
    facts_with_photos_ = false;
  }
  preview();
}

void TemplateDialog::reject() {
  // stop() ends whatever work the session is doing, so it is called only while this dialog waits
  // for a reading of its own.
  if (reading_ && session_) session_->stop();
  withdraw();
  QDialog::reject();
}

}  // namespace zentaro::ui
