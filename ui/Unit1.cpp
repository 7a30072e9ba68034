/*
 * Builds a fixed-size window that renames the files of a folder after the lines of a text editor.
 * Button2 picks the folder whose files are listed, Button3 loads a text file into the editor, and
 * Button1 hands the editor's text and the listing to run_batch_rename. The listing is shared with
 * the list view's model, so it is changed inside model_->update. Keys reach the window through an
 * event filter on its controls before the focused control gets them.
 */
#include "ui/Unit1.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QWhatsThis>

#include <stdexcept>

#include "core/batch_rename.h"
#include "core/messages.h"
#include "core/name_list_loader.h"
#include "ui/app_icon.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/folder_list_model.h"
#include "ui/handler_guard.h"
#include "ui/plain_file_icons.h"
#include "ui/select_dir_dialog.h"

namespace zentaro::ui {
namespace {

// The character the Escape key types, matched against QKeyEvent::text(); Qt::Key_Escape is a
// different number.
constexpr int kEscape = 27;

QPushButton* make_button(QWidget* parent, const char* name, const QString& caption,
                         const QString& hint, QRect geometry) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  button->setToolTip(hint);
  button->setToolTipDuration(2500);
  button->setGeometry(geometry);
  return button;
}

// Keeps the wait cursor up for as long as a long command works.
class WaitCursor {
 public:
  // Qt keeps override cursors on a stack, so each push needs exactly one pop. The destructor pops
  // even when an exception leaves the block, and copying is deleted because a copy would pop
  // twice.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// CustomizeWindowHint drops the default title bar buttons, leaving those listed here. The context
// help button is what starts the What's This mode that event() turns into the About window.
TForm1::TForm1(FileServices& files, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowContextHelpButtonHint),
      files_(files),
      dialogs_(dialogs),
      listing_(files, files.current_dir()),
      icons_(std::make_unique<PlainFileIcons>()) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Zentaro"));
  setWindowIcon(app_icon());
  setFont(window_font());
  QPalette silver = palette();
  silver.setColor(QPalette::Window, QColor(192, 192, 192));
  setPalette(silver);
  setAutoFillBackground(true);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(0, 0, 145, 201);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Tab moves on to the next control instead of typing a tab character into a name.
  Memo1->setTabChangesFocus(true);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  // The model works on listing_ itself, not on a separate list, so code that changes listing_ must
  // do it inside model_->update.
  model_ = new FolderListModel(listing_, this);
  FileListBox1 = new QListView(this);
  FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
  FileListBox1->setGeometry(176, 0, 137, 201);
  // Lets the view measure one row for all, which holds only while every row has the same size.
  FileListBox1->setUniformItemSizes(true);
  FileListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FileListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FileListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FileListBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FileListBox1->setModel(model_);

  Button3 = make_button(this, "Button3", QStringLiteral("Список"),
                        QStringLiteral("Загрузка текстового списка"), QRect(40, 208, 65, 25));
  Button2 = make_button(this, "Button2", QStringLiteral("Файлы"),
                        QStringLiteral("Загрузка списка файлов"), QRect(224, 208, 65, 25));
  Button1 = make_button(this, "Button1", QStringLiteral("Переименовать"),
                        QStringLiteral("Переименование файлов в соответствии со списком"),
                        QRect(112, 256, 105, 25));
  QFont bold = window_font();
  bold.setBold(true);
  Button1->setFont(bold);
  QPalette maroon = Button1->palette();
  maroon.setColor(QPalette::ButtonText, QColor(128, 0, 0));
  Button1->setPalette(maroon);

  // Each call puts its second control right after its first, so the chain must be built in this
  // order.
  setTabOrder(FileListBox1, Memo1);
  setTabOrder(Memo1, Button2);
  setTabOrder(Button2, Button3);
  setTabOrder(Button3, Button1);
  FileListBox1->setFocus();

  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  // The icon provider and the search for completers in Button3Click need Qt's own dialog, not the
  // desktop's.
  OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setSizeGripEnabled(true);
  OpenDialog1->setIconProvider(icons_.get());

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);

  // Keyboard preview: the window sees every key before the focused control.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

  // The size matches the controls: the list ends at 176 + 137 = 313 and Button1 at 256 + 25 = 281.
  // It is set before centring, which depends on it.
  setFixedSize(313, 281);
  centre_on_screen(*this);
  run_guarded(this, dialogs_, [this] { model_->update([this] { listing_.fill(); }); });
}

TForm1::~TForm1() = default;

std::string TForm1::editor_text() const {
  // Raw text: plain-text export would turn no-break spaces in names into blanks.
  QString text = Memo1->document()->toRawText();
  // Raw text separates paragraphs with U+2029, but the name list is split at "\n". Two lines a and
  // b become "a\nb", with no break at the end.
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return QFile::encodeName(text).toStdString();
}

void TForm1::Button1Click() {
  run_guarded(this, dialogs_, [this] {
    bool stopped = false;
    {
      // This block ends before the message is shown, so the normal cursor is back and the model's
      // update is over by the time a dialog can appear.
      WaitCursor wait;
      model_->update([&] {
        // Whatever ends the run early, even exhausted memory, gets the one message.
        try {
          run_batch_rename(TNameList(editor_text(), "\n"), listing_, files_);
        } catch (...) {
          stopped = true;
        }
      });
    }
    if (stopped) dialogs_.show_message(nullptr, QMessageBox::NoIcon, messages::kTooManyNames);
  });
}

void TForm1::Button2Click() {
  run_guarded(this, dialogs_, [this] {
    TSelectDirDlg chooser(files_, dialogs_, this);
    // The current folder may no longer open, for instance after it was deleted; the chooser then
    // starts at the root.
    if (!chooser.open_folder(files_.current_dir())) chooser.open_folder("/");
    centre_on_screen(chooser);
    if (dialogs_.exec(chooser) != QDialog::Accepted) return;
    std::string wanted = chooser.resolved_directory_name();
    if (!files_.is_folder(wanted)) {
      if (wanted.empty()) throw std::runtime_error("Unable to create directory");
      // Any other failure to create goes unreported: the list still follows the tree.
      files_.create_directories(chooser.opened_folder(), wanted);
    }
    // The list follows the current folder as it stands after the dialog, not the typed name. If it
    // has not changed, the listing is left as it is.
    std::string current = files_.current_dir();
    if (current != listing_.folder()) model_->update([&] { listing_.switch_to(current); });
  });
}

void TForm1::Button3Click() {
  run_guarded(this, dialogs_, [this] {
    const int result = dialogs_.exec(*OpenDialog1);
    // Enter on a file name the field was still completing closes the dialog
    // but not the completion list, which would then sit over this window.
    for (auto* completer : OpenDialog1->findChildren<QCompleter*>()) completer->popup()->hide();
    if (result != QDialog::Accepted) return;
    const QStringList chosen = OpenDialog1->selectedFiles();
    if (chosen.isEmpty()) return;
    // The file is read before the editor is touched, so a load that throws leaves the old names in
    // place.
    std::string text =
        load_list_file(files_, QFile::encodeName(chosen.first()).toStdString(), LineBreak::kLf);
    WaitCursor wait;
    // Reverses the encodeName step of editor_text, so a name that decodes cleanly goes back to the
    // same bytes when renaming.
    Memo1->setPlainText(QFile::decodeName(QByteArray::fromStdString(text)));
  });
}

void TForm1::FormKeyDown(QKeyEvent* event) {
  // F1 shows the About window and still reaches the focused control.
  if (event->key() == Qt::Key_F1) show_about();
}

// Returns true when the key was used up, and callers must then pass it no further.
bool TForm1::FormKeyPress(QKeyEvent* event) {
  if (event->text().size() == 1 && event->text().at(0).unicode() == kEscape) {
    close();
    return true;
  }
  return false;
}

void TForm1::show_about() {
  if (!about_) return;
  about_->show();
  // For a window that is already open but hidden behind others, show() alone would not bring it
  // forward.
  about_->raise();
  about_->activateWindow();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // Keys of this window's controls only; dialogs are windows of their own.
  if (event->type() == QEvent::KeyPress && static_cast<QWidget*>(watched)->window() == this) {
    // The cast of watched above relies on the filter being installed on widgets only. Returning
    // true below keeps Escape from the control, while F1 goes on to it.
    auto* key = static_cast<QKeyEvent*>(event);
    FormKeyDown(key);
    if (FormKeyPress(key)) return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // A key a control passed on was seen by the filter already.
  QWidget* focus = focusWidget();
  // Qt passes a key that a control ignores up to its parent. Without this test F1 would be handled
  // twice; with no control focused, the filter has not seen the key.
  if (focus == nullptr || focus == this) {
    FormKeyDown(event);
    if (FormKeyPress(event)) return;
  }
  QWidget::keyPressEvent(event);
}

bool TForm1::event(QEvent* event) {
  // Every window hears that What's This mode began; when the press was on
  // this window's caption, show the About window instead of the mode.
  if (event->type() == QEvent::EnterWhatsThisMode && QApplication::activeWindow() != about_) {
    QWhatsThis::leaveWhatsThisMode();
    show_about();
    return true;
  }
  return QWidget::event(event);
}

void TForm1::childEvent(QChildEvent* event) {
  if (event->type() == QEvent::ChildAdded && event->child()->isWidgetType() &&
      !static_cast<QWidget*>(event->child())->isWindow()) {
    // Covers direct children added at any time, while the constructor's loop also reaches nested
    // ones. Installing the same filter again on an object does not make it run twice.
    event->child()->installEventFilter(this);
  }
  QWidget::childEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // Sent for every close request that gets here, whether from Escape or the title bar.
  Q_EMIT closed();
}

}  // namespace zentaro::ui
