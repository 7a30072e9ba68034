/*
 * Carries out the names pane's commands over whole lines and builds the menu that offers them. A
 * command first settles its lines from the selection, builds the new ones as strings, then passes
 * them to replace_lines(), which turns line numbers into byte offsets and makes one document edit.
 * Filling in the listed files' names replaces the whole text instead, through the editor. The name
 * commands that take the listed files depend on the ready flag, which is tested both where the
 * menu greys its entries and again where the work starts.
 */
#include "ui/names/name_commands.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>

#include <tuple>
#include <utility>

#include "core/batch_rename.h"
#include "ui/names/find_replace_dialog.h"
#include "ui/names/name_document.h"
#include "ui/names/name_editor.h"
#include "ui/names/numbering_dialog.h"

namespace zentaro::ui {
namespace {

// The key after a tab, as Qt's own text edits show theirs in their menu.
QString accel_text(const QKeySequence& sequence) {
  // An empty sequence gives no tab, so the menu shows no empty key column for commands such as
  // Delete. The key is only text here: no shortcut is set on the action, and the keys themselves
  // are matched by key_binding_for().
  if (sequence.isEmpty() || QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
    return QString();
  return QLatin1Char('\t') + sequence.toString(QKeySequence::NativeText);
}

// Qt's own text edits' words, so that Qt's translations apply.
QString qt_words(const char* words) {
  // The context name is part of the lookup, so both it and the words must match Qt's own exactly.
  // Without a translation the English words come back as they are.
  return QCoreApplication::translate("QWidgetTextControl", words);
}

// Qt's own list and words for its text edits' submenu, so that Qt's
// translations apply.
struct ControlCharacter {
  const char* text;
  char16_t character;
};
// QT_TRANSLATE_NOOP leaves the literal as it is, and the lookup happens when the menu is built, so
// the language in force then applies. Every code here is below 0x10000, so a single char16_t holds
// it.
const ControlCharacter kControlCharacters[] = {
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "LRM Left-to-right mark"), 0x200e},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "RLM Right-to-left mark"), 0x200f},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "ZWJ Zero width joiner"), 0x200d},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "ZWNJ Zero width non-joiner"), 0x200c},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "ZWSP Zero width space"), 0x200b},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "LRE Start of left-to-right embedding"),
     0x202a},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "RLE Start of right-to-left embedding"),
     0x202b},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "LRO Start of left-to-right override"),
     0x202d},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "RLO Start of right-to-left override"),
     0x202e},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "PDF Pop directional formatting"), 0x202c},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "LRI Left-to-right isolate"), 0x2066},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "RLI Right-to-left isolate"), 0x2067},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "FSI First strong isolate"), 0x2068},
    {QT_TRANSLATE_NOOP("QUnicodeControlCharacterMenu", "PDI Pop directional isolate"), 0x2069},
};

}  // namespace

NameCommands::NameCommands(NameEditor* editor) : QObject(editor), editor_(editor) {}

std::size_t NameCommands::file_count() const { return file_names_ ? file_names_->size() : 0; }

NameCommands::LineRange NameCommands::selected_lines() const {
  const NameList& text = editor_->names();
  if (!editor_->document().has_selection()) return {0, text.line_count()};
  const auto [from, to] = editor_->document().selection_range();
  const std::size_t first = text.line_of(from);
  std::size_t last = text.line_of(to);
  // A selection ending at a line's very start leaves that line alone.
  if (last > first && text.line_start(last) == to) return {first, last};
  return {first, last + 1};
}

// With nothing selected the range follows the files and not the text: 5 files over a text of 2
// lines give {0, 5}, and replace_lines() then adds the 3 lines that are lacking. Without files the
// range is empty, which replace_lines() turns down.
NameCommands::LineRange NameCommands::lines_to_number() const {
  if (editor_->document().has_selection()) return selected_lines();
  return {0, file_count()};
}

// The count of `lines` is not checked against the range, so callers pass one string per line. For
// the text "a\nb", the range {0, 3} and the lines x, y, z, bytes 0 to 3 become "x\ny\nz". An empty
// range, or one starting past the last line, returns false without a call to on_refused.
bool NameCommands::replace_lines(LineRange range, const std::vector<std::string>& lines) {
  const NameList& text = editor_->names();
  if (range.last <= range.first || range.first >= text.line_count()) return false;
  std::string bytes;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) bytes += '\n';
    bytes += lines[k];
  }
  // The edit stops before the break that follows the last replaced line, so the joined lines need
  // none at their end and the next line stays separate.
  const std::size_t from = text.line_start(range.first);
  const std::size_t to =
      range.last >= text.line_count() ? text.size() : text.line_end(range.last - 1);
  editor_->document().close_run();
  const bool done =
      editor_->document().replace(from, to, std::move(bytes), NameDocument::EditKind::kOther);
  editor_->document().close_run();
  return done;
}

void NameCommands::insert_file_names() {
  if (!file_names_ || !file_names_ready_) return;
  const std::vector<std::string>& files = *file_names_;
  std::string text;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (k > 0) text += '\n';
    // A view into the shared list: only the bytes before the extension are copied into the new
    // text.
    const std::string_view entry = files[k];
    text += entry.substr(0, entry.size() - extension_of(entry).size());
  }
  // set_text() may throw, for instance when the text does not fit. The failure is passed on
  // through the same callback that a refused edit uses, so no exception leaves the command.
  try {
    editor_->set_text(std::move(text));
  } catch (const std::exception&) {
    if (editor_->document().on_refused) editor_->document().on_refused();
  }
}

void NameCommands::change_case(TextCase to) {
  const LineRange range = selected_lines();
  // Read before the edit, because replace() puts caret and anchor together at the end of the new
  // text. Afterwards nothing would tell whether there had been a selection.
  const auto [anchor, caret] = std::pair(editor_->document().anchor(), editor_->document().caret());
  const CaseChanger changer;
  std::vector<std::string> lines;
  lines.reserve(range.last - range.first);
  // The lines are copied out in full before the text is touched. Their offsets are looked up anew
  // after the edit, since another case can take a different number of UTF-8 bytes.
  for (std::size_t k = range.first; k < range.last; ++k) {
    lines.push_back(changer.apply(editor_->names().line(k), to));
  }
  if (replace_lines(range, lines) && anchor != caret) {
    // Keeps the changed lines selected, so a second case follows at once.
    editor_->set_selection(editor_->names().line_start(range.first),
                           editor_->names().line_end(range.last - 1));
  }
}

void NameCommands::find_and_replace(bool replacing) {
  // Made on first use and then kept, so later calls reopen the same dialog with its fields as they
  // were.
  if (!find_dialog_) find_dialog_ = new FindReplaceDialog(editor_);
  find_dialog_->open_for(replacing);
}

void NameCommands::number_lines() {
  if (!file_names_ready_) return;
  // exec() returns only when the dialog is closed, so it can live on the stack.
  NumberingDialog dialog(editor_);
  dialog.exec();
}

// Whether an entry is enabled is worked out once, while the menu is built. The menu therefore has
// to be built anew for each showing, or it would offer Undo, Cut or Paste by an old state.
QMenu* NameCommands::create_context_menu() {
  auto* menu = new QMenu(editor_);
  menu->setObjectName(QStringLiteral("name_editor_menu"));
  const bool has_selection = editor_->document().has_selection();
  auto add = [menu](const char* name, const QString& words, const QKeySequence& key, bool enabled,
                    auto slot) {
    QAction* action = menu->addAction(words + accel_text(key), slot);
    action->setObjectName(QLatin1String(name));
    action->setEnabled(enabled);
    return action;
  };
  add("edit-undo", qt_words("&Undo"), QKeySequence::Undo, editor_->can_undo(),
      [this] { editor_->undo(); });
  add("edit-redo", qt_words("&Redo"), QKeySequence::Redo, editor_->can_redo(),
      [this] { editor_->redo(); });
  menu->addSeparator();
  add("edit-cut", qt_words("Cu&t"), QKeySequence::Cut, has_selection, [this] { editor_->cut(); });
  add("edit-copy", qt_words("&Copy"), QKeySequence::Copy, has_selection,
      [this] { editor_->copy(); });
  // The clipboard may hold no data object, or data without text such as an image, so both are
  // tested before its text is read.
  const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
  add("edit-paste", qt_words("&Paste"), QKeySequence::Paste,
      clipboard != nullptr && clipboard->hasText() && !clipboard->text().isEmpty(),
      [this] { editor_->paste(); });
  add("edit-delete", qt_words("Delete"), {}, has_selection,
      [this] { editor_->delete_selection(); });
  menu->addSeparator();
  add("select-all", qt_words("Select All"), QKeySequence::SelectAll,
      !editor_->names().text().empty(), [this] { editor_->select_all(); });
  menu->addSeparator();
  // Our letters keep clear of those Qt's Russian words take (О, П, В, К, С).
  add("find", QStringLiteral("&Найти…"), find_key(false), true,
      [this] { find_and_replace(false); });
  add("replace", QStringLiteral("&Заменить…"), find_key(true), true,
      [this] { find_and_replace(true); });
  menu->addSeparator();
  add("insert-file-names", QStringLiteral("Вставить &имена файлов"), {},
      file_names_ && file_names_ready_, [this] { insert_file_names(); });
  add("number-lines", QStringLiteral("Прону&меровать…"), {}, file_names_ready_,
      [this] { number_lines(); });
  add("name-template", QStringLiteral("&Шаблон…"), {}, file_names_ready_,
      [this] { Q_EMIT template_asked(); });
  QMenu* cases = menu->addMenu(QStringLiteral("&Регистр"));
  cases->menuAction()->setObjectName(QStringLiteral("change-case"));
  for (const auto& [name, words, to] :
       {std::tuple("case-lower", "&строчные", TextCase::kLower),
        std::tuple("case-upper", "&ПРОПИСНЫЕ", TextCase::kUpper),
        std::tuple("case-title", "&Каждое Слово С Прописной", TextCase::kTitle)}) {
    // `to` is copied into the lambda under its own name, because the loop variable is gone by the
    // time the action is triggered.
    QAction* action =
        cases->addAction(QString::fromUtf8(words), [this, to = to] { change_case(to); });
    action->setObjectName(QLatin1String(name));
  }
  menu->addSeparator();
  QMenu* controls = menu->addMenu(QCoreApplication::translate("QUnicodeControlCharacterMenu",
                                                              "Insert Unicode control character"));
  controls->setObjectName(QStringLiteral("insert-control-character"));
  controls->menuAction()->setObjectName(QStringLiteral("insert-control-character"));
  for (const ControlCharacter& control : kControlCharacters) {
    // The character replaces the selection, if there is one. Kind kOther keeps it out of a run of
    // typing, so one undo takes back just this character.
    QAction* action = controls->addAction(
        QCoreApplication::translate("QUnicodeControlCharacterMenu", control.text),
        [this, c = control.character] {
          editor_->document().insert(QString(QChar(c)), NameDocument::EditKind::kOther);
        });
    // These actions get no object name. The code, such as 8206 for LRM, identifies them whatever
    // the language of their words.
    action->setData(QVariant::fromValue(static_cast<int>(control.character)));
  }
  return menu;
}

}  // namespace zentaro::ui
