#include "ui/browse/folder_chooser.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QTreeWidget>

#include <filesystem>

#include "core/collation.h"
#include "core/home_folder.h"
#include "ui/common/async_task.h"
#include "ui/common/dialogs.h"
#include "ui/common/display_name.h"
#include "ui/common/worker_pools.h"

namespace zentaro::ui {
namespace {

// Holds an item's full path as bytes, since its label is made for reading and may not convert
// back.
constexpr int kPathRole = Qt::UserRole;

// For the editable field, whose text must come back as the same bytes; the
// lists show names as display_name does.
QString to_display(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// No second slash is added after the root: "/" and "usr" give "/usr", while "/usr" and "lib" give
// "/usr/lib". An empty name just adds the closing slash, "/usr/", which rebuild_drives relies on.
std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

void describe(QWidget* widget, const char* name, const char* description) {
  widget->setAccessibleName(QString::fromUtf8(name));
  widget->setAccessibleDescription(QString::fromUtf8(description));
}

// The item has no owner yet; the caller must add it to the tree or to a parent item, which then
// deletes it.
QTreeWidgetItem* make_item(const std::string& label, const std::string& path) {
  auto* item = new QTreeWidgetItem(QStringList(display_name(label)));
  item->setData(0, kPathRole, QByteArray::fromStdString(path));
  return item;
}

}  // namespace

/// What the worker reads of the opened folder: its files as the preview
/// shows them, in the file list's order, and its subfolders, sorted.
struct FolderChooser::Reading {
  std::string folder;
  QStringList files;
  std::vector<std::string> subfolders;
};

FolderChooser::FolderChooser(FileServices& files, Dialogs& dialogs, const std::string& start_folder,
                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      files_(files),
      dialogs_(dialogs) {
  setObjectName(QStringLiteral("folder_chooser"));
  setWindowTitle(QStringLiteral("Select Directory"));
  setModal(true);

  name_edit_ = new QLineEdit(this);
  name_edit_->setObjectName(QStringLiteral("folder_name_field"));
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("folder_tree"));
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(false);
  tree_->setIndentation(12);
  tree_->setExpandsOnDoubleClick(false);
  file_model_ = new QStringListModel(this);
  file_view_ = new QListView(this);
  file_view_->setObjectName(QStringLiteral("file_preview"));
  file_view_->setModel(file_model_);
  file_view_->setUniformItemSizes(true);
  file_view_->setEnabled(false);
  drives_ = new QComboBox(this);
  drives_->setObjectName(QStringLiteral("drive_list"));
  describe(name_edit_, "Имя папки", "Папка, которая будет показана; несуществующая будет создана");
  describe(tree_, "Папки", "Путь к открытой папке и её вложенные папки");
  describe(file_view_, "Файлы открытой папки", "Только для просмотра");
  describe(drives_, "Диски", "Выбор диска открывает его корневую папку");
  // Enter on a folder opens it and keeps the chooser open; elsewhere it is OK.
  tree_->installEventFilter(this);

  auto add_label = [this](const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, this);
    label->setBuddy(buddy);
    return label;
  };
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &FolderChooser::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &FolderChooser::reject);

  auto* layout = new QGridLayout(this);
  layout->addWidget(add_label(QStringLiteral("Directory &Name:"), name_edit_), 0, 0, 1, 2);
  layout->addWidget(name_edit_, 1, 0, 1, 2);
  layout->addWidget(add_label(QStringLiteral("&Directories:"), tree_), 2, 0);
  layout->addWidget(add_label(QStringLiteral("&Files: (*.*)"), file_view_), 2, 1);
  layout->addWidget(tree_, 3, 0, 3, 1);
  layout->addWidget(file_view_, 3, 1);
  layout->addWidget(add_label(QStringLiteral("D&rives:"), drives_), 4, 1);
  layout->addWidget(drives_, 5, 1);
  layout->addWidget(buttons, 6, 0, 1, 2);
  layout->setColumnStretch(0, 1);
  layout->setColumnStretch(1, 1);
  resize(420, 320);

  // Activation covers the double click and the keyboard alike.
  connect(tree_, &QTreeWidget::itemActivated, this, &FolderChooser::open_item);
  connect(drives_, &QComboBox::activated, this, &FolderChooser::open_drive);

  if (!open_folder(start_folder)) open_folder("/");
}

FolderChooser::~FolderChooser() { reading_.cancel(); }

bool FolderChooser::open_folder(const std::string& folder) {
  if (folder.empty() || folder.front() != '/' || !files_.is_folder(folder)) return false;
  opened_ = folder;
  // One spelling per folder, so that the list is not read again for "/a/".
  while (opened_.size() > 1 && opened_.back() == '/') opened_.pop_back();
  name_edit_->setText(to_display(opened_));
  file_model_->setStringList({});
  rebuild_tree();
  rebuild_drives();
  read_opened_folder();
  return true;
}

void FolderChooser::read_opened_folder() {
  // A folder left before it is read is dropped without waiting for it; the
  // reading owns all it uses, and the services outlive every dialog.
  reading_.cancel();
  listed_ = false;
  FileServices* files = &files_;
  reading_ = run_then(
      WorkerPools::instance().readings(),
      [files, folder = opened_](QPromise<Reading>& promise) {
        // The files as the file list would show them, in its name order.
        std::vector<std::string> names = files->list_files(folder);
        const NameCollator collator;
        if (promise.isCanceled()) return;
        collator.sort(names);
        Reading reading{folder, {}, {}};
        reading.files.reserve(static_cast<qsizetype>(names.size()));
        for (const std::string& name : names) reading.files.append(display_name(name));
        names = {};
        if (promise.isCanceled()) return;
        reading.subfolders = files->list_folders(folder);
        collator.sort(reading.subfolders);
        promise.addResult(std::move(reading));
      },
      this, [this](Reading reading) { show_reading(std::move(reading)); });
}

void FolderChooser::show_reading(Reading reading) {
  if (reading.folder != opened_ || !opened_item_) return;
  file_model_->setStringList(reading.files);
  for (const std::string& name : reading.subfolders) {
    opened_item_->addChild(make_item(name, join(opened_, name)));
  }
  opened_item_->setExpanded(true);
  listed_ = true;
  Q_EMIT listed();
}

std::string FolderChooser::directory_name() const {
  // An untouched field names the opened folder by its exact bytes, which the
  // displayed text may not give back (names that are not valid UTF-8).
  if (name_edit_->text() == to_display(opened_)) return opened_;
  return expand_home_folder(QFile::encodeName(name_edit_->text()).toStdString());
}

std::string FolderChooser::resolved_directory_name() const {
  std::string name = directory_name();
  // Joined to opened_, an empty field would turn into the opened folder, so it is returned before
  // that step.
  if (name.empty()) return name;
  // With "/home/a" open, "src" becomes "/home/a/src" and "../b" becomes "/home/a/../b", which the
  // next step shortens to "/home/b".
  if (name.front() != '/') name = join(opened_, name);
  // "a/./b/../c/" names the folder a/c: list it under that one spelling.
  name = std::filesystem::path(name).lexically_normal().string();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

void FolderChooser::accept() {
  // The question is asked only when the path is no folder; answering no leaves the chooser open
  // with the field as it was.
  if (files_.is_folder(resolved_directory_name()) ||
      dialogs_.ask(this, QStringLiteral("Confirm"),
                   QStringLiteral("The specified directory does not exist. Create it?"))) {
    QDialog::accept();
  }
}

bool FolderChooser::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tree_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      open_item(tree_->currentItem());
      // Reports the key as handled; passed on, it would reach the default OK button and close the
      // chooser.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void FolderChooser::rebuild_tree() {
  tree_->clear();
  // The path from the root down to the opened folder, then its subfolders.
  QTreeWidgetItem* parent = make_item("/", "/");
  tree_->addTopLevelItem(parent);
  std::string path;
  std::size_t start = 1;
  while (start < opened_.size()) {
    std::size_t slash = opened_.find('/', start);
    if (slash == std::string::npos) slash = opened_.size();
    std::string part = opened_.substr(start, slash - start);
    path += "/" + part;
    QTreeWidgetItem* item = make_item(part, path);
    parent->addChild(item);
    parent = item;
    start = slash + 1;
  }
  opened_item_ = parent;
  tree_->expandAll();
  tree_->setCurrentItem(parent);
}

// Selects the longest mount point that holds the opened folder. With "/" and "/home" mounted,
// "/home/a" matches both, and "/home" wins with length 5 over 1. If none matches, the first entry
// is selected.
void FolderChooser::rebuild_drives() {
  drives_->clear();
  std::vector<std::string> points = files_.mount_points();
  int best = 0;
  std::size_t best_length = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::string& point = points[i];
    drives_->addItem(display_name(point), QByteArray::fromStdString(point));
    // The slash added by join keeps "/home" from matching "/homework"; the equality covers the
    // mount point itself, which has no closing slash.
    bool contains = opened_ == point || opened_.rfind(join(point, ""), 0) == 0;
    if (contains && point.size() >= best_length) {
      best = static_cast<int>(i);
      best_length = point.size();
    }
  }
  drives_->setCurrentIndex(best);
}

void FolderChooser::open_item(QTreeWidgetItem* item) {
  // The path is copied out first because open_folder clears the tree and deletes item with it. A
  // null item, when the tree has no current one, is ignored.
  if (item) open_folder(item->data(0, kPathRole).toByteArray().toStdString());
}

void FolderChooser::open_drive(int index) {
  // The box already shows the drive just picked, so a refusal must put the selection back to the
  // drive of opened_. On success open_folder has rebuilt the list itself.
  if (!open_folder(drives_->itemData(index).toByteArray().toStdString())) rebuild_drives();
}

}  // namespace zentaro::ui
