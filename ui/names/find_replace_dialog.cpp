/*
 * Searches the editor's name list line by line and replaces text in it, one match at a time or all
 * at once. A search starts at the editor's selection, goes round the list and selects the match it
 * meets; a single replacement acts on that selection, then searches on. Replacing all runs on a
 * worker over the names as they were at the start, and its result is dropped if the list was
 * edited meanwhile. Document positions are UTF-8 byte offsets while Qt matches in UTF-16 units, so
 * searching converts between the two.
 */
#include "ui/names/find_replace_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QToolTip>

#include <algorithm>
#include <string_view>
#include <tuple>

#include "ui/common/async_task.h"
#include "ui/common/number_text.h"
#include "ui/common/window_placement.h"
#include "ui/common/worker_pools.h"
#include "ui/names/name_commands.h"
#include "ui/names/name_editor.h"

namespace zentaro::ui {

namespace {

// Unicode properties make \w, \d and \b follow Unicode rather than ASCII, so that Cyrillic letters
// count as word characters.
QRegularExpression::PatternOptions options(bool match_case) {
  QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
  if (!match_case) options |= QRegularExpression::CaseInsensitiveOption;
  return options;
}

// Appends the replacement for match `m` to `out`: \N, N from 1 up to 99 (two
// digits while such a capture exists), is capture N, exactly as
// QString::replace reads it, so that one replacement and all of them agree.
void append_expanded(QString& out, const QString& replacement, const QRegularExpressionMatch& m,
                     int captures) {
  for (qsizetype i = 0; i < replacement.size(); ++i) {
    if (replacement[i] == u'\\' && i + 1 < replacement.size()) {
      int n = replacement[i + 1].digitValue();
      // Zero, a non-digit (-1) or a number above the capture count fails here, and the backslash
      // is then copied as ordinary text.
      if (n > 0 && n <= captures) {
        ++i;
        if (i + 1 < replacement.size()) {
          const int second = replacement[i + 1].digitValue();
          // The second digit is taken only if the two-digit capture exists: with 12 captures \12
          // is capture 12, with 3 it is capture 1 followed by a literal "2".
          if (second != -1 && n * 10 + second <= captures) {
            n = n * 10 + second;
            ++i;
          }
        }
        // A capture that took no part in the match gives an empty view, so its reference adds
        // nothing.
        out += m.capturedView(n);
        continue;
      }
    }
    out += replacement[i];
  }
}

// The form for a single match; replaced() calls append_expanded directly, with the capture count
// read once and a buffer it reuses.
QString expanded(const QString& replacement, const QRegularExpressionMatch& m) {
  QString out;
  append_expanded(out, replacement, m, m.regularExpression().captureCount());
  return out;
}

// Turns a byte count into an offset QString understands: "Я" is two bytes but one unit. The bytes
// given should end on a character boundary.
qsizetype utf16_length(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).size();
}

// The way back, from a piece of matched text to the bytes it takes in the document.
std::size_t utf8_length(QStringView text) { return static_cast<std::size_t>(text.toUtf8().size()); }

}  // namespace

// The editor is the dialog's parent as well as its target, so the dialog is destroyed with it. The
// dialog is not modal: the list can be edited while it is open, which is why replace_all has to
// check for edits.
FindReplaceDialog::FindReplaceDialog(NameEditor* editor) : QDialog(editor), editor_(editor) {
  setObjectName(QStringLiteral("find_replace_dialog"));
  setModal(false);
  find_ = new QLineEdit(this);
  find_->setObjectName(QStringLiteral("find_text"));
  find_->setAccessibleName(QStringLiteral("Найти"));
  replace_ = new QLineEdit(this);
  replace_->setObjectName(QStringLiteral("replace_text"));
  replace_->setAccessibleName(QStringLiteral("Заменить на"));
  case_ = new QCheckBox(QStringLiteral("Учитывать ре&гистр"), this);
  case_->setObjectName(QStringLiteral("match_case"));
  regex_ = new QCheckBox(QStringLiteral("Регулярное &выражение"), this);
  regex_->setObjectName(QStringLiteral("regular_expression"));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  find_button_ = new QPushButton(QStringLiteral("Найти &далее"), this);
  find_button_->setObjectName(QStringLiteral("find_next"));
  find_button_->setToolTip(QStringLiteral("F3"));
  find_button_->setDefault(true);
  auto* previous_button = new QPushButton(QStringLiteral("Найти &ранее"), this);
  previous_button->setObjectName(QStringLiteral("find_previous"));
  previous_button->setToolTip(QStringLiteral("Shift+F3"));
  replace_button_ = new QPushButton(QStringLiteral("&Заменить"), this);
  replace_button_->setObjectName(QStringLiteral("replace"));
  replace_all_button_ = new QPushButton(QStringLiteral("Заменить вс&е"), this);
  replace_all_button_->setObjectName(QStringLiteral("replace_all"));
  auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
  for (QPushButton* button :
       {find_button_, previous_button, replace_button_, replace_all_button_}) {
    // The action role raises neither accepted nor rejected, so these buttons leave the dialog
    // open.
    buttons->addButton(button, QDialogButtonBox::ActionRole);
  }
  // Close has the reject role; the rejected signal connected below is what shuts the dialog.
  buttons->addButton(QDialogButtonBox::Close);

  auto* find_label = new QLabel(QStringLiteral("&Найти:"), this);
  find_label->setObjectName(QStringLiteral("find_label"));
  find_label->setBuddy(find_);
  replace_label_ = new QLabel(QStringLiteral("За&менить на:"), this);
  replace_label_->setObjectName(QStringLiteral("replace_label"));
  replace_label_->setBuddy(replace_);
  auto* grid = new QGridLayout(this);
  grid->addWidget(find_label, 0, 0);
  grid->addWidget(find_, 0, 1);
  grid->addWidget(replace_label_, 1, 0);
  grid->addWidget(replace_, 1, 1);
  grid->addWidget(case_, 2, 1);
  grid->addWidget(regex_, 3, 1);
  grid->addWidget(status_, 4, 0, 1, 2);
  // The empty row 5 takes the spare height, so the fields stay together at the top while the
  // buttons span all six rows.
  grid->setRowStretch(5, 1);
  grid->addWidget(buttons, 0, 2, 6, 1);
  // The fields take the width; the status line wraps rather than widening
  // the dialog over the panes.
  find_->setMinimumWidth(find_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 24);
  status_->setWordWrap(true);

  // Enter presses the button of the field it is typed in: "Заменить" in the
  // replacement, "Найти далее" in the search.
  find_->installEventFilter(this);
  replace_->installEventFilter(this);

  new QShortcut(QKeySequence(Qt::Key_F3), this, this, &FindReplaceDialog::find_next);
  new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this, this,
                &FindReplaceDialog::find_previous);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(find_button_, &QPushButton::clicked, this, &FindReplaceDialog::find_next);
  connect(previous_button, &QPushButton::clicked, this, &FindReplaceDialog::find_previous);
  connect(replace_button_, &QPushButton::clicked, this, &FindReplaceDialog::replace_one);
  connect(replace_all_button_, &QPushButton::clicked, this, &FindReplaceDialog::replace_all);
}

// Gives the editor its own F3 and Shift+F3, which work with the dialog hidden or not yet made. The
// dialog has separate shortcuts for when it holds the focus itself.
void FindReplaceDialog::add_find_again_keys(NameEditor& editor) {
  for (const auto& [name, key, forward] :
       {std::tuple("find_next_action", QKeySequence(Qt::Key_F3), true),
        std::tuple("find_previous_action", QKeySequence(Qt::SHIFT | Qt::Key_F3), false)}) {
    auto* action = new QAction(&editor);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(key);
    // Limits the keys to the editor and the widgets inside it, so they do not fire while another
    // part of the window has the focus.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    editor.addAction(action);
    // The editor is also the connection's context, so the connection ends together with the object
    // the lambda refers to. The direction is copied, as the loop's variable is gone by the time
    // the key is pressed.
    connect(action, &QAction::triggered, &editor, [&editor, forward = forward] {
      FindReplaceDialog* dialog = editor.commands().find_dialog();
      // Without a dialog or a search text there is nothing to repeat, so the editor's find command
      // is run instead.
      if (!dialog || dialog->find_text()->text().isEmpty()) {
        editor.commands().find_and_replace(false);
        return;
      }
      // A hidden dialog keeps its text and check boxes, so the search repeats with the options
      // last set.
      dialog->find(forward);
      // With the dialog closed, its word stands by the caret.
      if (!dialog->isVisible() && !dialog->status()->text().isEmpty()) {
        // The status is empty after an ordinary hit, so the tooltip appears only for a wrapped
        // search, a miss or a faulty pattern.
        const QRect caret = editor.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QToolTip::showText(editor.mapToGlobal(caret.bottomLeft()), dialog->status()->text(),
                           &editor);
      }
    });
  }
}

// Installed on the two fields only, so a watched object other than replace_ is the search field.
// The focus event is only observed and still reaches the field.
bool FindReplaceDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    (watched == replace_ ? replace_button_ : find_button_)->setDefault(true);
  }
  return QDialog::eventFilter(watched, event);
}

// One dialog serves both commands: finding hides the replacement's field, label and buttons. It
// may be called while the dialog is already open, to switch between the two.
void FindReplaceDialog::open_for(bool replacing) {
  setWindowTitle(replacing ? QStringLiteral("Заменить") : QStringLiteral("Найти"));
  for (QWidget* w :
       {static_cast<QWidget*>(replace_label_), static_cast<QWidget*>(replace_),
        static_cast<QWidget*>(replace_button_), static_cast<QWidget*>(replace_all_button_)}) {
    w->setVisible(replacing);
  }
  const QString selected = editor_->selected_text();
  // A selection over several lines could not match, since the search looks at one line at a time;
  // the previous search text then stays.
  if (!selected.isEmpty() && !selected.contains(u'\n')) find_->setText(selected);
  set_status(QString());
  // An open dialog is not placed again, so it stays where the user moved it.
  if (!isVisible()) place_beside(*this, editor_->window()->frameGeometry());
  show();
  raise();
  activateWindow();
  find_->setFocus();
  find_->selectAll();
}

void FindReplaceDialog::set_status(const QString& text) {
  status_->setText(text);
  // A label's new text is heard only when it is looked at; the field being
  // typed in is, so its description carries the word too.
  for (QLineEdit* field : {find_, replace_}) field->setAccessibleDescription(text);
}

// The pattern as the fields now describe it, or nothing when there is none to run. A faulty
// pattern is explained in the status; an empty one leaves the status alone.
std::optional<QRegularExpression> FindReplaceDialog::expression() {
  // Plain text is escaped, "a.b" becoming "a\.b", so find and replace_one need only one way of
  // matching.
  const QString pattern =
      regex_->isChecked() ? find_->text() : QRegularExpression::escape(find_->text());
  QRegularExpression re(pattern, options(case_->isChecked()));
  if (!re.isValid()) {
    set_status(QStringLiteral("Ошибка в регулярном выражении: ") + re.errorString());
    return std::nullopt;
  }
  if (find_->text().isEmpty()) return std::nullopt;
  return re;
}

bool FindReplaceDialog::find_next() { return find(true); }

bool FindReplaceDialog::find_previous() { return find(false); }

// Selects the next match in the given direction and returns whether there was one. When the only
// match is the one already selected, the last round finds it again and reports the wrap.
bool FindReplaceDialog::find(bool forward) {
  const std::optional<QRegularExpression> re = expression();
  if (!re) return false;
  const NameList& names = editor_->names();
  const auto [selection_start, selection_end] = editor_->document().selection_range();
  // Forward from the selection's end, backward from its start.
  const std::size_t from = forward ? selection_end : selection_start;
  const std::size_t first_line = names.line_of(from);
  const std::size_t lines = names.line_count();
  // Every line once from the caret's, then the caret's line again for the
  // part not yet searched.
  for (std::size_t i = 0; i <= lines; ++i) {
    const std::size_t k =
        forward ? (first_line + i) % lines : (first_line + lines - i % lines) % lines;
    const bool wrapped = forward ? first_line + i >= lines : i > first_line;
    const std::string_view line = names.line(k);
    const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    // Only the first forward round starts inside a line. The match gets an offset into the whole
    // line rather than a cut one, so ^ and lookbehind still see what precedes the caret.
    const qsizetype start =
        forward && i == 0 ? utf16_length(line.substr(0, from - names.line_start(k))) : 0;
    std::optional<std::pair<std::size_t, std::size_t>> found;
    QRegularExpressionMatchIterator it = re->globalMatch(text, start);
    while (it.hasNext()) {
      const QRegularExpressionMatch m = it.next();
      // A pattern such as "x*" also matches nothing at all; an empty match cannot be shown as a
      // selection, so it is passed over.
      if (m.capturedLength() == 0) continue;
      const std::size_t at =
          names.line_start(k) + utf8_length(QStringView(text).left(m.capturedStart()));
      const bool before_caret = at < from;
      if (forward) {
        // Back on the caret's line, matches from the caret on were already tried in round 0.
        if (i == lines && !before_caret) break;
        found.emplace(at, at + utf8_length(m.capturedView()));
        break;
      }
      // Backward: the last match before the caret, or past it on the way round.
      if (i == 0 && !before_caret) break;
      // The mirror case: matches before the caret were tried in round 0, so only those from the
      // caret on count now.
      if (i == lines && before_caret) continue;
      // Overwrites the earlier match, as the iterator runs left to right and a backward search
      // wants the line's last one.
      found.emplace(at, at + utf8_length(m.capturedView()));
    }
    if (found) {
      editor_->set_selection(found->first, found->second);
      // A hit without wrapping clears the status, so an old "not found" does not linger.
      set_status(!wrapped  ? QString()
                 : forward ? QStringLiteral("Достигнут конец списка, поиск продолжен с начала")
                           : QStringLiteral("Достигнуто начало списка, поиск продолжен с конца"));
      return true;
    }
  }
  set_status(QStringLiteral("Не найдено"));
  return false;
}

// Replaces the selection only if it is itself a match, then finds the next one. With something
// else selected, the first press therefore just finds and the second replaces.
void FindReplaceDialog::replace_one() {
  const std::optional<QRegularExpression> re = expression();
  if (!re) return;
  NameDocument& document = editor_->document();
  const auto [from, to] = document.selection_range();
  const NameList& names = editor_->names();
  const std::size_t k = names.line_of(from);
  if (from != to && names.line_of(to) == k) {
    const std::string_view line = names.line(k);
    const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    const qsizetype start = utf16_length(line.substr(0, from - names.line_start(k)));
    // Anchored at the selection's start but run over the whole line, so lookarounds and ^ judge
    // the match as they did when find selected it.
    const QRegularExpressionMatch m = re->match(text, start, QRegularExpression::NormalMatch,
                                                QRegularExpression::AnchorAtOffsetMatchOption);
    // The match must also end where the selection ends: for the pattern "ab" a selected "abc" is
    // left as it is.
    if (m.hasMatch() &&
        names.line_start(k) + utf8_length(QStringView(text).left(m.capturedEnd())) == to) {
      // Backslash references count only in regular expression mode; in plain mode "\1" is inserted
      // as typed.
      const QString by = regex_->isChecked() ? expanded(replace_->text(), m) : replace_->text();
      document.close_run();
      document.replace(from, to, by.toStdString(), NameDocument::EditKind::kOther);
      document.close_run();
      // The caret goes behind the new text, so that replacing "a" with "aa" does not find its own
      // output next.
      const std::size_t end = from + static_cast<std::size_t>(by.toUtf8().size());
      editor_->set_selection(end, end);
    }
  }
  find_next();
}

// Works from its arguments alone, as it runs on a worker thread while the dialog stays in use.
// Returns the new text and the number of lines changed, not of matches.
std::pair<std::string, std::size_t> FindReplaceDialog::replaced(std::string_view text,
                                                                const QString& pattern,
                                                                const QString& replacement,
                                                                bool plain, bool match_case) {
  // A million lines: every line is decoded into one reused buffer, the result
  // built in another and encoded straight into the output, so that a line
  // costs no allocation of its own but the matches' (Qt's). A line without a
  // match, or whose replacement gives it back unchanged, keeps its bytes.
  const QRegularExpression re(plain ? QString() : pattern, options(match_case));
  const int captures = plain ? 0 : re.captureCount();
  const Qt::CaseSensitivity cs = match_case ? Qt::CaseSensitive : Qt::CaseInsensitive;
  // Stateless decoding keeps a broken sequence at the end of one line from spilling into the next;
  // ConvertInitialBom keeps a U+FEFF at a line's start as a character instead of dropping it.
  constexpr auto kFlags =
      QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
  QStringDecoder decoder(QStringDecoder::Utf8, kFlags);
  QStringEncoder encoder(QStringEncoder::Utf8, kFlags);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  QString line_utf16;
  QString result;
  std::size_t changed = 0;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line(text.data() + at, end - at);
    // The required space is an upper bound, so the buffer may hold leftovers past decoded_end;
    // only `view` marks the real text.
    line_utf16.resize(decoder.requiredSpace(static_cast<qsizetype>(line.size())));
    const QChar* decoded_end = decoder.appendToBuffer(
        line_utf16.data(), QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
    const QStringView view(line_utf16.constData(), decoded_end - line_utf16.constData());
    result.resize(0);
    qsizetype copied = 0;  // of `view`, up to the last match
    bool matched = false;
    if (plain) {
      // An empty pattern would be found at every position without moving on, so it counts as no
      // match.
      for (qsizetype found = pattern.isEmpty() ? -1 : view.indexOf(pattern, 0, cs); found != -1;
           found = view.indexOf(pattern, copied, cs)) {
        result += view.sliced(copied, found - copied);
        result += replacement;
        // The search resumes behind the match, in the source and not in the result: "aa" in "aaa"
        // is replaced once, and inserted text is never searched.
        copied = found + pattern.size();
        matched = true;
      }
    } else {
      QRegularExpressionMatchIterator it = re.globalMatch(view);
      while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += view.sliced(copied, m.capturedStart() - copied);
        append_expanded(result, replacement, m, captures);
        copied = m.capturedEnd();
        matched = true;
      }
    }
    if (matched) result += view.sliced(copied);
    // Replacing "a" with "a" matches but changes nothing, so such a line is not counted.
    if (!matched || result == view) {
      out += line;
    } else {
      const std::size_t start = out.size();
      // Grown to the encoder's upper bound first, then cut back to the bytes really written.
      out.resize(start + static_cast<std::size_t>(encoder.requiredSpace(result.size())));
      char* encoded_end = encoder.appendToBuffer(out.data() + start, result);
      out.resize(static_cast<std::size_t>(encoded_end - out.data()));
      ++changed;
    }
    // Tested after the line is handled, so a text ending in a line break gets its empty last line
    // too and keeps that break.
    if (end == text.size()) break;
    out += '\n';
    at = end + 1;
  }
  return {std::move(out), changed};
}

void FindReplaceDialog::replace_all() {
  if (replacing_all_) return;
  // Called for its check and its error message; the worker builds its own expression from the
  // values captured below.
  if (!expression()) return;
  // Compared in take_result to tell whether the list was edited during the run.
  text_seen_ = editor_->edits();
  replace_all_button_->setEnabled(false);
  set_status(QStringLiteral("Замена…"));
  // The names are shared with the editor, not copied: a later edit there
  // copies them instead.
  replacing_all_ = true;
  // Fields and check boxes are read here, before the work is queued, so changing them during the
  // run does not affect it. The worker's function does not capture the dialog; only the handler of
  // the result does.
  run_then(
      WorkerPools::instance().readings(),
      [names = editor_->names(), find = find_->text(), replace = replace_->text(),
       plain = !regex_->isChecked(), match_case = case_->isChecked()] {
        return replaced(names.text(), find, replace, plain, match_case);
      },
      this, [this](std::pair<std::string, std::size_t> result) { take_result(std::move(result)); });
}

// Ends the run begun by replace_all: the button is enabled again and replace_all_finished is
// emitted on either way out, with 0 for a dropped result.
void FindReplaceDialog::take_result(std::pair<std::string, std::size_t> result) {
  replacing_all_ = false;
  replace_all_button_->setEnabled(true);
  auto [text, changed] = std::move(result);
  // The result was made from the older text, so applying it would overwrite the newer edits.
  if (editor_->edits() != text_seen_) {
    set_status(QStringLiteral("Список изменился во время замены; замените ещё раз"));
    Q_EMIT replace_all_finished(0);
    return;
  }
  // Only the span between the first and the last difference is one step,
  // so the history keeps what changed rather than the whole list twice.
  const std::string_view old = editor_->names().text();
  std::size_t head = 0;
  const std::size_t shorter = std::min(old.size(), text.size());
  while (head < shorter && old[head] == text[head]) ++head;
  std::size_t tail = 0;
  // Stopping at shorter - head keeps the common end from overlapping the common start: for "aa"
  // becoming "aaa", head is 2 and tail stays 0, so a single "a" is inserted at 2.
  while (tail < shorter - head && old[old.size() - 1 - tail] == text[text.size() - 1 - tail])
    ++tail;
  // With no changed line the document is not touched, so its history gains no empty step.
  if (changed > 0) {
    NameDocument& document = editor_->document();
    document.close_run();
    document.replace(head, old.size() - tail, text.substr(head, text.size() - tail - head),
                     NameDocument::EditKind::kOther);
    document.close_run();
  }
  set_status(QStringLiteral("Заменено строк: %1").arg(grouped_number(changed)));
  Q_EMIT replace_all_finished(changed);
}

}  // namespace zentaro::ui
