/*
 * Builds a modal picker that shows one folder at a time and ends with one chosen path. Paths
 * travel as raw bytes and are decoded just for display, so the dialog remembers which bytes its
 * own field text stands for. Text from the field goes through field_bytes and resolve to accept,
 * which opens a folder, reports a missing name or hands a file to choose; list rows take the
 * shorter way through activate. Folder changes meet in show_folder, which restarts the listing and
 * discards names cached for completion. Those names come from the listing itself or, for another
 * typed folder, from a worker.
 */
#include "ui/browse/open_file_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <filesystem>

#include "core/home_folder.h"
#include "ui/browse/folder_entries_model.h"
#include "ui/browse/path_completion_model.h"
#include "ui/common/async_task.h"
#include "ui/common/dialogs.h"
#include "ui/common/worker_pools.h"

namespace zentaro::ui {
namespace {

// Qt's file dialog's words, looked up where Qt's translations hold them.
QString qt_dialog_text(const char* text) {
  return QCoreApplication::translate("QFileDialog", text);
}

// The most names the completion list offers at once: enough to pick from,
// few enough that a keystroke in a folder of a million files stays instant.
// Typing more narrows it.
constexpr std::size_t kMostCompletions = 1000;

QString to_display(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

std::string to_bytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

// An empty folder leaves the name relative, and the root gains no second slash: "/" and "a" give
// "/a", "/usr" and "lib" give "/usr/lib".
std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// "/a/b/../c/" as "/a/c", the way Qt's dialog cleans the paths it shows.
std::string clean(const std::string& path) {
  // Works on the text alone, without asking the disk, so ".." after a symbolic link removes the
  // link's name and does not go to its target's parent. Normalising keeps a trailing slash; the
  // loop drops it but stops at a lone "/".
  std::string cleaned = std::filesystem::path(path).lexically_normal().native();
  while (cleaned.size() > 1 && cleaned.back() == '/') cleaned.pop_back();
  return cleaned;
}

// Expects a cleaned path: "/a/b" gives "/a" and "/a" gives "/", while "/a/" would merely lose its
// slash. The root and a name without a slash come back unchanged.
std::string parent_of(const std::string& folder) {
  std::size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos || folder == "/") return folder;
  return slash == 0 ? "/" : folder.substr(0, slash);
}

// Prefix test as a user types it: ASCII letters without regard to case.
bool starts_with_typed(const std::string& name, const std::string& prefix) {
  if (prefix.size() > name.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Unsigned, so the bytes of non-ASCII characters lie above the letter ranges and must match
    // exactly. Both sides are folded: 'R' (82) becomes 114, which is 'r'. An empty prefix skips
    // the loop and matches whatever name it is given.
    unsigned char a = static_cast<unsigned char>(name[i]);
    unsigned char b = static_cast<unsigned char>(prefix[i]);
    if (a == b) continue;
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    if (a != b) return false;
  }
  return true;
}

// The previous choice's folder while it exists, else the folder given.
std::string first_folder(FileServices& files, const std::string& previous_folder,
                         const std::string& start_folder) {
  if (!previous_folder.empty() && files.is_folder(previous_folder)) return previous_folder;
  // The root is the last resort and is returned without a check.
  return !start_folder.empty() && files.is_folder(start_folder) ? start_folder
                                                                : std::string(1, '/');
}

QToolButton* make_tool_button(QWidget* parent, const char* name, QStyle::StandardPixmap icon,
                              const char* tip, const char* description, QKeySequence shortcut) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setIcon(parent->style()->standardIcon(icon, nullptr, parent));
  // The English text is the lookup key for Qt's translations, so rewording it would lose the
  // translation. The tip also serves as the accessible name, since the button shows just an icon.
  button->setToolTip(qt_dialog_text(tip));
  button->setAccessibleName(qt_dialog_text(tip));
  button->setAccessibleDescription(qt_dialog_text(description));
  button->setShortcut(shortcut);
  button->setAutoRaise(true);
  return button;
}

}  // namespace

// The widgets and connections come before the first show_folder, which already fills the folder
// box and sets the state of both tool buttons.
OpenFileDialog::OpenFileDialog(FileServices& files, Dialogs& dialogs,
                               const std::string& previous_choice, const std::string& start_folder,
                               QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      files_(files),
      dialogs_(dialogs) {
  setObjectName(QStringLiteral("open_file_dialog"));
  setWindowTitle(qt_dialog_text("Open"));
  setModal(true);
  setSizeGripEnabled(true);

  entries_ = new FolderEntriesModel(files_, this);
  completions_ = new PathCompletionModel(this);
  // The completions point into the listing: drop them before it changes.
  connect(entries_, &QAbstractItemModel::modelAboutToBeReset, completions_,
          &PathCompletionModel::clear);

  look_in_ = new QComboBox(this);
  look_in_->setObjectName(QStringLiteral("look_in"));
  // Ignored keeps a long path in the box from widening the whole dialog.
  look_in_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  look_in_->setMinimumWidth(50);
  back_button_ = make_tool_button(this, "back_button", QStyle::SP_ArrowBack, "Back", "Go back",
                                  QKeySequence(Qt::ALT | Qt::Key_Left));
  parent_button_ =
      make_tool_button(this, "parent_button", QStyle::SP_FileDialogToParent, "Parent Directory",
                       "Go to the parent directory", QKeySequence(Qt::ALT | Qt::Key_Up));

  // A table rather than a tree: a tree lays out every row when its model
  // is reset, which in a folder of a million files held the window for a
  // quarter of a second; a table of fixed row heights lays out what it shows.
  entry_view_ = new QTableView(this);
  entry_view_->setObjectName(QStringLiteral("entry_view"));
  entry_view_->setShowGrid(false);
  entry_view_->setWordWrap(false);
  entry_view_->setCornerButtonEnabled(false);
  entry_view_->setTabKeyNavigation(false);
  entry_view_->verticalHeader()->hide();
  entry_view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  entry_view_->verticalHeader()->setMinimumSectionSize(1);
  // Room for the text or a height of 16, whichever is larger, plus 4: a font height of 14 gives
  // rows of 20, one of 19 gives 23.
  entry_view_->verticalHeader()->setDefaultSectionSize(
      std::max(entry_view_->fontMetrics().height(), 16) + 4);
  entry_view_->setSelectionMode(QAbstractItemView::SingleSelection);
  entry_view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  entry_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  entry_view_->setTextElideMode(Qt::ElideMiddle);
  entry_view_->setModel(entries_);
  QHeaderView* header = entry_view_->horizontalHeader();
  header->setSectionsMovable(false);
  header->setHighlightSections(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setStretchLastSection(true);
  header->resizeSection(FolderEntriesModel::kName, 220);
  header->resizeSection(FolderEntriesModel::kSize, 70);
  header->resizeSection(FolderEntriesModel::kType, 70);
  entry_view_->installEventFilter(this);

  name_field_ = new QLineEdit(this);
  name_field_->setObjectName(QStringLiteral("file_name_field"));
  completer_ = new QCompleter(completions_, this);
  completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  auto* popup = new QListView;
  // Lets the list measure one row and reuse its size, where it may hold up to kMostCompletions of
  // them.
  popup->setUniformItemSizes(true);
  completer_->setPopup(popup);  // the completer owns it
  name_field_->setCompleter(completer_);

  file_types_ = new QComboBox(this);
  file_types_->setObjectName(QStringLiteral("file_types"));
  file_types_->addItem(qt_dialog_text("All Files (*)"));

  auto* buttons =
      new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
  QPushButton* open_button = buttons->button(QDialogButtonBox::Ok);
  open_button->setObjectName(QStringLiteral("open_button"));
  open_button->setText(qt_dialog_text("&Open"));
  open_button->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel_button"));

  auto* look_in_label = new QLabel(qt_dialog_text("Look in:"), this);
  look_in_label->setObjectName(QStringLiteral("look_in_label"));
  auto* name_label = new QLabel(qt_dialog_text("File &name:"), this);
  name_label->setObjectName(QStringLiteral("file_name_label"));
  name_label->setBuddy(name_field_);
  auto* type_label = new QLabel(qt_dialog_text("Files of type:"), this);
  type_label->setObjectName(QStringLiteral("file_type_label"));
  type_label->setBuddy(file_types_);

  auto* layout = new QGridLayout(this);
  auto* look_in_row = new QHBoxLayout;
  look_in_row->addWidget(look_in_, 1);
  look_in_row->addWidget(back_button_);
  look_in_row->addWidget(parent_button_);
  layout->addWidget(look_in_label, 0, 0);
  layout->addLayout(look_in_row, 0, 1, 1, 2);
  layout->addWidget(entry_view_, 1, 0, 1, 3);
  layout->addWidget(name_label, 2, 0);
  layout->addWidget(name_field_, 2, 1);
  layout->addWidget(buttons, 2, 2, 2, 1);
  layout->addWidget(type_label, 3, 0);
  layout->addWidget(file_types_, 3, 1);
  resize(521, 316);

  setTabOrder(look_in_, back_button_);
  setTabOrder(back_button_, parent_button_);
  setTabOrder(parent_button_, entry_view_);
  setTabOrder(entry_view_, name_field_);
  setTabOrder(name_field_, buttons);
  setTabOrder(buttons, file_types_);

  connect(buttons, &QDialogButtonBox::accepted, this, &OpenFileDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &OpenFileDialog::reject);
  connect(back_button_, &QToolButton::clicked, this, &OpenFileDialog::go_back);
  connect(parent_button_, &QToolButton::clicked, this, &OpenFileDialog::open_parent);
  // Emitted for the user's choice and not for setCurrentIndex, so rebuild_look_in can refill the
  // box without opening a folder again. The path is taken from the item's bytes, as the shown text
  // may not encode back to them.
  connect(look_in_, &QComboBox::activated, this, [this](int index) {
    open_folder(look_in_->itemData(index).toByteArray().toStdString());
  });
  connect(entry_view_, &QAbstractItemView::doubleClicked, this, &OpenFileDialog::activate);
  // Has to follow setModel, which gives the view a new selection model; a connection made earlier
  // would listen to the old one.
  connect(entry_view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { current_row_changed(current); });
  // Before the field's own handler asks the completer, so it sees this text's names.
  connect(name_field_, &QLineEdit::textEdited, this, &OpenFileDialog::offer_completions);
  // Enter in the completion list stays there; it means Open, as it does in
  // the field. Queued, so the field holds the completed name first.
  connect(
      completer_, qOverload<const QString&>(&QCompleter::activated), this,
      [this] {
        // The list ignores case: "a.txt" typed in full beside an "A.txt"
        // listed first still means a.txt.
        if (name_field_->text() != typed_ && files_.details(resolve(typed_path(typed_)))) {
          name_field_->setText(typed_);
        }
        accept();
      },
      Qt::QueuedConnection);

  // Cleaned first, so that "/a/b/../c.txt" yields "/a" and can be compared with folder() later.
  const std::string previous_folder =
      previous_choice.empty() ? std::string() : parent_of(clean(previous_choice));
  // Not open_folder: the first folder has no predecessor, so nothing goes into the history and
  // Back starts disabled.
  show_folder(first_folder(files_, previous_folder, start_folder));
  if (!previous_choice.empty()) {
    const std::string name = previous_choice.substr(previous_choice.find_last_of('/') + 1);
    // Captures copies, because it may run after the constructor has returned and its arguments are
    // gone.
    auto show_previous = [this, name, previous_folder, previous_choice] {
      std::optional<int> row = entries_->row_of(name);
      // By the time the listing arrives the file may be missing from it, or the user may have
      // moved to another folder or picked a row; the selection is then left alone.
      if (!row || folder() != previous_folder || entry_view_->currentIndex().isValid()) return;
      // The row, made current, names its file in the field: a field left as
      // the dialog filled it keeps the whole path, and its selection.
      const bool untouched = name_field_->text() == field_text_;
      // Read before the row is made current, since that runs current_row_changed, whose set_field
      // replaces the text and drops the selection.
      const bool all_selected = name_field_->selectedText() == name_field_->text();
      const QModelIndex index = entries_->index(*row, 0);
      entry_view_->selectionModel()->setCurrentIndex(
          index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      entry_view_->scrollTo(index, QAbstractItemView::PositionAtCenter);
      if (!untouched) return;
      set_field(previous_choice);
      if (all_selected) name_field_->selectAll();
    };
    if (entries_->is_listed()) {
      show_previous();
    } else {
      // Single shot: it answers the first listing to finish. If that is another folder's, the
      // folder check ends it and later listings do not select the old file.
      connect(entries_, &FolderEntriesModel::listed, this, show_previous, Qt::SingleShotConnection);
    }
    // Fills the field at once, without waiting for the listing, and records the text that the
    // untouched test compares with.
    set_field(previous_choice);
  }
  // With the text selected and the field focused, the first key typed replaces the old path.
  name_field_->selectAll();
  name_field_->setFocus();
}

// Cancelling does not wait for the worker. It may still be inside a folder reading, which is why
// its task holds the file services and a copied path but not this dialog.
OpenFileDialog::~OpenFileDialog() { completion_reading_.cancel(); }

const std::string& OpenFileDialog::folder() const { return entries_->folder(); }

bool OpenFileDialog::open_folder(const std::string& folder) {
  // A copy of its own, so it stays valid while the listing changes folders.
  const std::string target = resolve(folder);
  if (!files_.is_folder(target)) return false;
  // Recorded before show_folder changes folder(). Opening the folder already shown reads it again
  // without adding a step to Back.
  if (target != this->folder()) back_history_.push_back(this->folder());
  show_folder(target);
  return true;
}

// Leaves the history to its callers, which must have changed it already because the Back button's
// state is read from it here. The path has to be cleaned, or the comparison with "/" would miss
// the root.
void OpenFileDialog::show_folder(const std::string& folder) {
  // First, because rebuild_look_in takes the path from folder().
  entries_->list(folder);
  // An empty name here also disowns a completion reading still under way: its result no longer
  // matches and is dropped. The next completion in another folder reads afresh.
  completion_folder_.clear();
  completion_names_.clear();
  rebuild_look_in();
  back_button_->setEnabled(!back_history_.empty());
  parent_button_->setEnabled(folder != "/");
}

// Backspace comes here even at the root, whose parent is itself; the root is then read again and
// the history stays as it was.
void OpenFileDialog::open_parent() { open_folder(parent_of(folder())); }

// Folders that no longer exist are skipped and forgotten: with "/a" and "/b" in the history and
// "/b" deleted, it shows "/a". The folder being left is not recorded, so there is no way forward
// again.
void OpenFileDialog::go_back() {
  while (!back_history_.empty()) {
    std::string previous = std::move(back_history_.back());
    // Removed before show_folder, which enables the button by what remains.
    back_history_.pop_back();
    if (files_.is_folder(previous)) {
      show_folder(previous);
      return;
    }
  }
  back_button_->setEnabled(false);
}

void OpenFileDialog::accept() {
  if (name_field_->text().isEmpty()) {
    const QModelIndex current = entry_view_->currentIndex();
    // A row can be current without being selected, and Open must not act on a row that is not
    // highlighted.
    if (current.isValid() && entry_view_->selectionModel()->isSelected(current)) activate(current);
    return;
  }
  const std::string path = resolve(field_bytes());
  const std::optional<EntryDetails> details = files_.details(path);
  if (!details) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    dialogs_.show_message(this, QMessageBox::Warning,
                          qt_dialog_text("%1\nFile not found.\nPlease verify the "
                                         "correct file name was given.")
                              .arg(to_display(name)));
    return;
  }
  if (details->kind == EntryDetails::Kind::kFolder) {
    open_folder(path);
    // An emptied field lets the next Open act on the row selected in the new folder.
    name_field_->clear();
    return;
  }
  choose(path);
}

bool OpenFileDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == entry_view_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The view's own Enter would also reach the dialog's default button.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        key->modifiers() == Qt::NoModifier) {
      activate(entry_view_->currentIndex());
      // True ends the key's handling here, so neither the view nor the dialog sees it.
      return true;
    }
    if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier) {
      open_parent();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void OpenFileDialog::activate(const QModelIndex& index) {
  if (!index.isValid()) return;
  // Built as a separate string before open_folder replaces the listing that the name comes from.
  const std::string path = join(folder(), entries_->name(index.row()));
  if (entries_->is_folder(index.row())) {
    // When the folder has vanished since it was listed, the view stays and the field keeps its
    // text.
    if (open_folder(path)) name_field_->clear();
  } else {
    choose(path);
  }
}

void OpenFileDialog::current_row_changed(const QModelIndex& current) {
  // A file picked in the list is the name to open; a folder leaves the field.
  if (current.isValid() && !entries_->is_folder(current.row())) {
    // The bare name is enough, as resolve later joins it to the folder shown.
    set_field(entries_->name(current.row()));
  }
}

// Calls the base class by name: this class's own accept would interpret the field again instead of
// closing. The path is stored first, so it is there when the dialog finishes.
void OpenFileDialog::choose(const std::string& path) {
  chosen_ = path;
  QDialog::accept();
}

// The text and its bytes change together, or field_bytes would return a path other than the one
// displayed. setText does not emit textEdited, so no completion list opens.
void OpenFileDialog::set_field(const std::string& bytes) {
  field_bytes_ = bytes;
  field_text_ = to_display(bytes);
  name_field_->setText(field_text_);
}

std::string OpenFileDialog::field_bytes() const {
  const QString text = name_field_->text();
  // Text still as the dialog set it gives back the original bytes, even where decoding lost some.
  // A single edit makes it typed text, which is encoded again and has its home folder expanded.
  return text == field_text_ ? field_bytes_ : typed_path(text);
}

std::string OpenFileDialog::typed_path(const QString& text) {
  // Only what was typed: a listed file may be named "~x" itself.
  return expand_home_folder(to_bytes(text));
}

std::string OpenFileDialog::resolve(const std::string& path) const {
  if (!path.empty() && path.front() == '/') return clean(path);
  // In "/a/b", "../c" becomes "/a/c" and an empty path becomes "/a/b" itself.
  return clean(join(folder(), path));
}

void OpenFileDialog::offer_completions(const QString& text) {
  typed_ = text;
  // "src/ma" splits into "src/" and "ma". Without a slash the result is -1, so the folder part is
  // empty and the whole text is the prefix.
  const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
  const QString typed_folder = text.left(slash + 1);
  const std::string prefix = to_bytes(text.mid(slash + 1));
  // Just the folder part is expanded: "~/do" looks in the home folder, while "~do" is matched
  // against names in the folder shown.
  const std::string in_folder =
      typed_folder.isEmpty() ? folder() : resolve(typed_path(typed_folder));

  // Pointers avoid copying the names, but they hold only while the listing or completion_names_
  // stays unchanged.
  std::vector<const std::string*> names;
  auto consider = [&](const std::string& name) {
    if (starts_with_typed(name, prefix)) names.push_back(&name);
    // False once the limit is reached, which ends either loop below without looking at the
    // remaining names.
    return names.size() < kMostCompletions;
  };
  if (in_folder == folder()) {
    const int rows = entries_->rowCount();
    for (int row = 0; row < rows && consider(entries_->name(row)); ++row) {
    }
  } else {
    // Starting a reading empties completion_names_, so nothing is offered until it ends. Further
    // keystrokes in the same folder find its name already recorded and do not start a second one.
    if (in_folder != completion_folder_) read_completions(in_folder);
    for (const std::string& name : completion_names_) {
      if (!consider(name)) break;
    }
  }
  completions_->offer(typed_folder, std::move(names));
}

void OpenFileDialog::read_completions(const std::string& in_folder) {
  // Comes before the names are cleared, because the model may still point at them.
  completions_->clear();
  completion_folder_ = in_folder;
  completion_names_.clear();
  completion_reading_.cancel();
  // Copied out so that the worker has no need of the dialog, which may close first.
  FileServices* files = &files_;
  completion_reading_ = run_then(
      WorkerPools::instance().readings(),
      [files, in_folder](QPromise<std::vector<std::string>>& promise) {
        const NameCollator collator;
        // Folders and files are sorted separately and then joined, which gives the same order as
        // the listing.
        std::vector<std::string> names = files->list_folders(in_folder);
        collator.sort(names);
        // The point at which an abandoned reading can stop, sparing the second pass over the
        // folder.
        if (promise.isCanceled()) return;
        std::vector<std::string> file_names = files->list_files(in_folder);
        collator.sort(file_names);
        names.insert(names.end(), std::make_move_iterator(file_names.begin()),
                     std::make_move_iterator(file_names.end()));
        promise.addResult(std::move(names));
      },
      this,
      [this, in_folder](std::vector<std::string> names) {
        // show_folder forgets the completion folder without cancelling, so a reading can still
        // arrive after the user has moved on.
        if (in_folder != completion_folder_) return;
        completion_names_ = std::move(names);
        // The names came after the keystroke that asked for them: offered
        // now for what the field holds, unless the user has gone on.
        if (!name_field_->hasFocus() || name_field_->text() != typed_) return;
        // The folder now matches completion_folder_, so this call uses the names just stored and
        // does not read again.
        offer_completions(typed_);
        // The keystroke that would have opened the list has passed, so the list is opened here.
        completer_->complete();
      });
}

void OpenFileDialog::rebuild_look_in() {
  look_in_->clear();
  const std::string& shown = folder();
  // `end` marks where each prefix stops. For "/usr/lib" it goes 0, 4, 8, adding "/", "/usr" and
  // "/usr/lib", and the loop ends once it reaches the length.
  std::size_t end = 0;
  for (;;) {
    std::string path = end == 0 ? std::string("/") : shown.substr(0, end);
    look_in_->addItem(style()->standardIcon(QStyle::SP_DirIcon), to_display(path),
                      QByteArray::fromStdString(path));
    if (end >= shown.size()) break;
    end = shown.find('/', end + 1);
    if (end == std::string::npos) end = shown.size();
  }
  // The last entry is the longest prefix, the folder shown.
  look_in_->setCurrentIndex(look_in_->count() - 1);
}

}  // namespace zentaro::ui
