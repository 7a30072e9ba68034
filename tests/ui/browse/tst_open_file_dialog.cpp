/*
 * Drives a real OpenFileDialog over folders made on disk and checks what it shows and what it
 * gives back. Before a test or table row runs, init() builds a scratch folder and a scratch HOME;
 * the test then calls open(), which hands the dialog the shared files_ and dialogs_, sends it keys
 * and mouse events, and looks at folder(), chosen_path(), the entry rows and the recorded
 * messages. Rows arrive after the folder is shown, so a test has to wait for the listing before it
 * uses them. cleanup() drops the dialog and puts HOME back.
 */
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include <atomic>
#include <chrono>
#include <thread>
#include "core/file_services.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/browse/folder_entries_model.h"
#include "ui/browse/open_file_dialog.h"

using zentaro::EntryDetails;
using zentaro::PosixFileServices;
using zentaro::testing::ScratchDir;
using zentaro::testing::ScriptedDialogs;
using zentaro::testing::write_file;
using zentaro::ui::OpenFileDialog;

// Counts the entries whose details the dialog reads.
class CountingFiles : public PosixFileServices {
 public:
  // Counts before passing the call on, so a read that finds nothing counts too.
  std::optional<EntryDetails> details(const std::string& path) override {
    ++details_read;
    return PosixFileServices::details(path);
  }
  // While true, a folder's reading waits, as a huge folder's would.
  zentaro::FolderEntries list_entries(const std::string& folder) override {
    while (listing_held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The real reading starts only after the hold ends, so the rows reflect the folder as it is at
    // that moment.
    return PosixFileServices::list_entries(folder);
  }
  // files_ outlives the single test, so init() sets this back to zero; otherwise the counts of
  // earlier tests would add up.
  int details_read = 0;
  // Atomic because the test thread clears it while the thread that reads the folder is polling it.
  std::atomic<bool> listing_held{false};
};

// Marks every word of Qt's file dialog, so a test sees where each came from.
class MarkingTranslator : public QTranslator {
 public:
  // An empty result for other contexts makes Qt go on to its next translator or the source text,
  // so only words from these three contexts get marked.
  QString translate(const char* context, const char* source, const char* disambiguation,
                    int) const override {
    // Wrapped so that the comparisons below look at the characters; comparing two plain char
    // pointers would compare addresses.
    const QByteArray from(context);
    if (from != "QFileDialog" && from != "QFileSystemModel" &&
        from != "QAbstractFileIconProvider") {
      return {};
    }
    // "Open" from QFileDialog becomes "<QFileDialog:Open>". Both arguments go in with one arg()
    // call, so a "%1" inside the source text stays as it is.
    QString marked = QStringLiteral("<%1:%2").arg(from, QString::fromUtf8(source));
    // Two source texts that differ only in their disambiguation stay apart this way: "Type" with
    // "All other platforms" ends up as "<QFileSystemModel:Type|All other platforms>".
    if (disambiguation) marked += QStringLiteral("|") + QString::fromUtf8(disambiguation);
    return marked + QStringLiteral(">");
  }
  // No message file is loaded, so the inherited answer would be true, and Qt does not announce a
  // language change for an empty translator.
  bool isEmpty() const override { return false; }
};

// Qt Test runs the private slots as tests, which is why the helpers stand in a plain private
// section. A slot ending in _data fills the table for the slot of the same name, and init() and
// cleanup() run around every row of it.
class TestOpenFileDialog : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ScratchDir> dir_;
  std::unique_ptr<ScratchDir> home_;  // HOME while a test runs
  // Stays without a value when HOME was not set at all, so that cleanup() can tell that case from
  // an empty HOME.
  std::optional<QByteArray> saved_home_;
  CountingFiles files_;
  ScriptedDialogs dialogs_;
  // Declared after files_ and dialogs_, so it is destroyed before the two objects it was given.
  std::unique_ptr<OpenFileDialog> dialog_;

  std::string path(const std::string& name) const { return *dir_ / name; }

  // "~" and "~/x" stand for the scratch HOME and x in it, "./x" and any
  // other name for a name in the scratch folder.
  std::string spelled_path(const QString& spelled) const {
    // The bare "~" has no slash and would miss the next test. A name such as
    // "~zentaro-no-such-user" passes all three tests and ends up in the scratch folder.
    if (spelled == "~") return home_->path();
    if (spelled.startsWith("~/")) return *home_ / spelled.mid(2).toStdString();
    // The way to name a scratch file that is itself called "~": "./~" loses its first two
    // characters here, while "~" alone has already been taken as HOME.
    if (spelled.startsWith("./")) return path(spelled.mid(2).toStdString());
    return path(spelled.toStdString());
  }

  // Makes one level only, so a parent has to be made before its child, as init() does with alpha
  // and alpha/deeper.
  void make_folder(const std::string& name) { ::mkdir(path(name).c_str(), 0755); }

  // Finds a control by its type and object name anywhere below the dialog. A missing one ends the
  // whole run, so callers can use the result without a null check; renaming an object in the
  // dialog breaks the tests here.
  template <typename T>
  T* control(const char* name) {
    T* found = dialog_->findChild<T*>(QLatin1String(name));
    if (!found) qFatal("no control %s", name);
    return found;
  }

  QTableView* view() { return control<QTableView>("entry_view"); }
  QLineEdit* field() { return control<QLineEdit>("file_name_field"); }

  // The folder's reading comes in through the event loop; `listed` waits for it.
  void open(const std::string& previous_choice, bool listed = true) {
    dialog_ = std::make_unique<OpenFileDialog>(files_, dialogs_, previous_choice, dir_->path());
    dialog_->show();
    // Rows have no dependable place on screen before the window is exposed, and double_click() and
    // the count of shown rows both rely on the layout.
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    if (listed) wait_listed();
  }
  // Keeps the event loop running until the model reports its listing done. It is needed again
  // after each change of folder before rows are used, and it expects the view to hold a
  // FolderEntriesModel directly.
  void wait_listed() {
    QTRY_VERIFY(qobject_cast<zentaro::ui::FolderEntriesModel*>(view()->model())->is_listed());
  }

  // Returns the names in the order the view's model has them now, which is an empty list while the
  // folder is still being read.
  QStringList rows() {
    QStringList names;
    auto* model = view()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      names << model->index(row, 0).data().toString();
    }
    return names;
  }

  // Matches the exact spelling, so "a.txt" and "A.txt" are different rows. A name that is not
  // listed gives an invalid index.
  QModelIndex row_named(const QString& name) {
    auto* model = view()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      if (model->index(row, 0).data().toString() == name) return model->index(row, 0);
    }
    return {};
  }

  // Needs the rows to be there already: call it after wait_listed(), or the name is not found and
  // the check fails.
  void select(const QString& name) {
    const QModelIndex index = row_named(name);
    QVERIFY2(index.isValid(), qPrintable(name));
    view()->setCurrentIndex(index);
  }

  void double_click(const QModelIndex& index) {
    // The view takes a double click only on the row its press went to.
    const QPoint at = view()->visualRect(index).center();
    // visualRect() gives viewport coordinates, so the events go to the viewport and not to the
    // view around it.
    QTest::mousePress(view()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {}, at);
  }

  // Types `text` and presses Enter, in the completion list when it shows.
  void type_and_open(const QString& text) {
    // The field may still hold the previous choice, so it is emptied before the new text is typed
    // into it.
    field()->setFocus();
    field()->clear();
    QTest::keyClicks(field(), text);
    QWidget* popup = field()->completer()->popup();
    // An open completion list takes the keyboard from the field, so the key goes where a user's
    // key press would land.
    QTest::keyClick(popup->isVisible() ? popup : field(), Qt::Key_Return);
    // Lets events queued by the key press run before the caller checks the outcome.
    QCoreApplication::processEvents();
  }

  void completer_popup_hide() {
    if (QCompleter* completer = field()->completer()) completer->popup()->hide();
  }

 private Q_SLOTS:
  // Runs once, before the first init() replaces HOME; read any later, the value saved would be a
  // scratch folder.
  void initTestCase() {
    if (qEnvironmentVariableIsSet("HOME")) saved_home_ = qgetenv("HOME");
  }

  // Gives every table row its own folders, so files a test adds, such as "a.txt" or "many", don't
  // show up in the next one. HOME is set here, before open() builds a dialog.
  void init() {
    home_ = std::make_unique<ScratchDir>();
    write_file(*home_ / "names.txt", "x");
    ::mkdir((*home_ / "photos").c_str(), 0755);
    write_file(*home_ / "photos/list.txt", "x");
    qputenv("HOME", QByteArray::fromStdString(home_->path()));
    dir_ = std::make_unique<ScratchDir>();
    // The mix of upper and lower case lets the order test tell collation from plain byte order.
    for (const char* name : {"b.txt", "A.txt", "c.TXT", "B2.txt", "a2.txt"}) {
      write_file(path(name), "names");
    }
    make_folder("Zeta");
    make_folder("alpha");
    write_file(path("alpha/inner.txt"), "x");
    write_file(path("alpha/other.txt"), "x");
    make_folder("alpha/deeper");
    // Assigning a fresh object drops the messages recorded by the previous test.
    dialogs_ = ScriptedDialogs();
    files_.details_read = 0;
  }

  // The order matters: the dialog goes before the folders it shows, and HOME is restored before
  // the scratch home is released, so the variable doesn't outlive the folder it names.
  void cleanup() {
    dialog_.reset();
    dir_.reset();
    if (saved_home_) {
      qputenv("HOME", *saved_home_);
    } else {
      qunsetenv("HOME");
    }
    home_.reset();
  }

  // In the folder column "." means the scratch folder. An empty field_text means an empty field,
  // and an empty current_row means that no row is current.
  void opens_where_the_last_choice_was_data() {
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("field_text");
    QTest::addColumn<QString>("current_row");
    QTest::newRow("start/first_time") << ""
                                      << "."
                                      << ""
                                      << "";
    QTest::newRow("start/previous_choice") << "alpha/inner.txt"
                                           << "alpha"
                                           << "alpha/inner.txt"
                                           << "inner.txt";
    QTest::newRow("start/previous_file_gone") << "alpha/gone.txt"
                                              << "alpha"
                                              << "alpha/gone.txt"
                                              << "";
    // With its folder gone too, the choice can't decide where to start, so the fallback folder
    // passed by open() is shown; the field still keeps the old path.
    QTest::newRow("start/previous_folder_gone") << "gone/list.txt"
                                                << "."
                                                << "gone/list.txt"
                                                << "";
  }
  void opens_where_the_last_choice_was() {
    QFETCH(QString, previous);
    QFETCH(QString, folder);
    QFETCH(QString, field_text);
    QFETCH(QString, current_row);
    // Leaves an empty text empty, so the first-time row really passes no previous choice instead
    // of the scratch folder's path.
    auto absolute = [&](const QString& relative) {
      return relative.isEmpty() ? QString() : QString::fromStdString(path(relative.toStdString()));
    };
    open(absolute(previous).toStdString());
    QCOMPARE(QString::fromStdString(dialog_->folder()),
             folder == "." ? QString::fromStdString(dir_->path()) : absolute(folder));
    QCOMPARE(field()->text(), absolute(field_text));
    QCOMPARE(dialog_->focusWidget(), field());
    // With no current row the index is invalid and its data turns into an empty string, which is
    // what the rows with "" expect.
    QCOMPARE(view()->currentIndex().data().toString(), current_row);
  }

  // A folder slow to read leaves the dialog answering, empty, until its rows
  // come; the last choice is then the current row all the same.
  void a_slow_folder_comes_in_later() {
    // Set before the dialog exists, so its first reading is caught. open() is told not to wait,
    // since the listing can't finish while this is true.
    files_.listing_held = true;
    open(path("alpha/inner.txt"), false);
    QVERIFY(rows().isEmpty());
    QCOMPARE(field()->text(), QString::fromStdString(path("alpha/inner.txt")));
    // Ends the loop in list_entries(); the rows then still have to come in through the event loop,
    // hence the retrying comparison that follows.
    files_.listing_held = false;
    QTRY_COMPARE(rows(), QStringList({"deeper", "inner.txt", "other.txt"}));
    QCOMPARE(view()->currentIndex().data().toString(), QStringLiteral("inner.txt"));
  }

  void lists_folders_then_files_in_collation_order() {
    // init() makes no list.txt, so this opens the scratch folder with no row current; other tests
    // use the same path for a neutral start.
    open(path("list.txt"));
    // Folders come first, and case does not split the names. Byte order would put Zeta before
    // alpha and B2.txt before a2.txt.
    QCOMPARE(rows(), QStringList({"alpha", "Zeta", "A.txt", "a2.txt", "b.txt", "B2.txt", "c.TXT"}));
    QCOMPARE(control<QComboBox>("look_in")->currentText(), QString::fromStdString(dir_->path()));
  }

  // "how" is an action, with its text after a colon where it needs one. "expected" is relative to
  // the scratch folder, "." being that folder and ".." its parent.
  void moves_between_folders_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");
    QTest::newRow("open/enter_on_folder") << "enter"
                                          << "alpha";
    QTest::newRow("open/double_click_folder") << "double_click"
                                              << "alpha";
    QTest::newRow("open/typed_relative_folder") << "type:alpha/deeper"
                                                << "alpha/deeper";
    QTest::newRow("open/typed_absolute_folder") << "type_absolute:alpha"
                                                << "alpha";
    QTest::newRow("open/typed_parent") << "type:.."
                                       << "..";
    QTest::newRow("open/up_button") << "up"
                                    << "..";
    QTest::newRow("open/up_then_back") << "up_back"
                                       << ".";
    QTest::newRow("open/look_in_ancestor") << "look_in_parent"
                                           << "..";
  }
  void moves_between_folders() {
    QFETCH(QString, how);
    QFETCH(QString, expected);
    open(path("list.txt"));
    if (how == "enter") {
      select("alpha");
      view()->setFocus();
      QTest::keyClick(view(), Qt::Key_Return);
    } else if (how == "double_click") {
      double_click(row_named("alpha"));
    } else if (how.startsWith("type:")) {
      // Cuts off the five characters of "type:"; the branch below cuts the fourteen of
      // "type_absolute:".
      type_and_open(how.mid(5));
    } else if (how.startsWith("type_absolute:")) {
      type_and_open(QString::fromStdString(path(how.mid(14).toStdString())));
    } else if (how == "up") {
      QTest::mouseClick(control<QToolButton>("parent_button"), Qt::LeftButton);
    } else if (how == "up_back") {
      QTest::mouseClick(control<QToolButton>("parent_button"), Qt::LeftButton);
      QTest::mouseClick(control<QToolButton>("back_button"), Qt::LeftButton);
    } else if (how == "look_in_parent") {
      auto* look_in = control<QComboBox>("look_in");
      // The test counts on the shown folder being the last entry and its parent the one before it.
      look_in->setCurrentIndex(look_in->count() - 2);
      // Setting the index from code does not emit activated(), which Qt keeps for a choice by the
      // user, so the signal is sent by hand.
      Q_EMIT look_in->activated(look_in->count() - 2);
    }
    // The parent is the path cut at its last slash, "/tmp/x" giving "/tmp", so a dialog that
    // merely appended "/.." to the folder would fail here.
    const std::string want = expected == "." ? dir_->path()
                             : expected == ".."
                                 ? dir_->path().substr(0, dir_->path().find_last_of('/'))
                                 : path(expected.toStdString());
    QCOMPARE(QString::fromStdString(dialog_->folder()), QString::fromStdString(want));
    // Entering a folder must not count as a choice: the dialog stays open, has no chosen path and
    // shows no message.
    QVERIFY(dialog_->isVisible());
    QVERIFY(!dialog_->chosen_path());
    QVERIFY(dialogs_.messages.empty());
    // folder() is checked without waiting because it changes at once; only the rows arrive later.
    wait_listed();
    if (expected == "alpha") QCOMPARE(rows(), QStringList({"deeper", "inner.txt", "other.txt"}));
  }

  void chooses_a_file_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");
    QTest::newRow("choose/double_click") << "double_click:b.txt"
                                         << "b.txt";
    QTest::newRow("choose/enter_in_list") << "enter:B2.txt"
                                          << "B2.txt";
    QTest::newRow("choose/selected_then_open") << "select_open:c.TXT"
                                               << "c.TXT";
    QTest::newRow("choose/typed_relative") << "type:a2.txt"
                                           << "a2.txt";
    QTest::newRow("choose/typed_into_subfolder") << "type:alpha/other.txt"
                                                 << "alpha/other.txt";
    QTest::newRow("choose/typed_absolute") << "type_absolute:alpha/inner.txt"
                                           << "alpha/inner.txt";
    // The test adds a.txt beside A.txt. Completion ignores case, so this row makes sure that the
    // typed spelling wins.
    QTest::newRow("choose/typed_beside_its_case_twin") << "type:a.txt"
                                                       << "a.txt";
    QTest::newRow("choose/previous_choice_as_given") << "open_button"
                                                     << "alpha/inner.txt";
  }
  void chooses_a_file() {
    QFETCH(QString, how);
    QFETCH(QString, expected);
    // Made here and not in init(), where it would add a row to the lists other tests compare.
    write_file(path("a.txt"), "twin of A.txt");
    open(path("alpha/inner.txt"));
    // The dialog opens in alpha, where the previous choice is. Only the "open_button" row wants
    // that; the others start from the scratch folder and need its rows.
    if (how != "open_button") {
      QVERIFY(dialog_->open_folder(dir_->path()));
      wait_listed();
    }
    // "double_click:b.txt" gives "b.txt". Without a colon indexOf() returns -1, so the whole word
    // is kept, and the "open_button" branch doesn't use it.
    const QString argument = how.mid(how.indexOf(':') + 1);
    if (how.startsWith("double_click:")) {
      double_click(row_named(argument));
    } else if (how.startsWith("enter:")) {
      select(argument);
      view()->setFocus();
      // This is the keypad's Enter; moves_between_folders() sends the main Return key, so the list
      // is tried with both.
      QTest::keyClick(view(), Qt::Key_Enter);
    } else if (how.startsWith("select_open:")) {
      select(argument);
      QCOMPARE(field()->text(), argument);
      QTest::mouseClick(control<QPushButton>("open_button"), Qt::LeftButton);
    } else if (how.startsWith("type:")) {
      type_and_open(argument);
    } else if (how.startsWith("type_absolute:")) {
      type_and_open(QString::fromStdString(path(argument.toStdString())));
    } else {
      QTest::mouseClick(control<QPushButton>("open_button"), Qt::LeftButton);
    }
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    QVERIFY(dialog_->chosen_path());
    QCOMPARE(QString::fromStdString(*dialog_->chosen_path()),
             QString::fromStdString(path(expected.toStdString())));
  }

  // A typed "~" names the home folder, as in a shell; a '~' anywhere else,
  // and a listed file's own name, are taken as they are.
  void a_typed_tilde_names_the_home_folder_data() {
    // The columns chosen and folder are written in the spelling that spelled_path() resolves,
    // except that "." in folder means the scratch folder.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("chosen");  // empty: nothing chosen
    QTest::addColumn<QString>("folder");  // the folder shown afterwards
    QTest::newRow("home/file") << "type:~/names.txt"
                               << "~/names.txt"
                               << ".";
    QTest::newRow("home/file_in_folder") << "type:~/photos/list.txt"
                                         << "~/photos/list.txt"
                                         << ".";
    QTest::newRow("home/folder") << "type:~/photos"
                                 << ""
                                 << "~/photos";
    QTest::newRow("home/alone") << "type:~"
                                << ""
                                << "~";
    QTest::newRow("home/completed_in_list") << "complete:~/photos/l"
                                            << "~/photos/list.txt"
                                            << ".";
    QTest::newRow("literal/tilde_inside") << "type:a~b.txt"
                                          << "a~b.txt"
                                          << ".";
    // A shell would look for a user of this name; here the word has to come back as a plain file
    // name.
    QTest::newRow("literal/unknown_user") << "type:~zentaro-no-such-user"
                                          << "~zentaro-no-such-user"
                                          << ".";
    QTest::newRow("literal/listed_name_picked") << "pick:~"
                                                << "./~"
                                                << ".";
  }
  void a_typed_tilde_names_the_home_folder() {
    QFETCH(QString, how);
    QFETCH(QString, chosen);
    QFETCH(QString, folder);
    // All three names exist as real files, so taking them literally succeeds, and a tilde wrongly
    // expanded shows up as a different path or a message.
    for (const char* name : {"a~b.txt", "~zentaro-no-such-user", "~"}) write_file(path(name), "x");
    open(path("list.txt"));
    const QString argument = how.mid(how.indexOf(':') + 1);
    if (how.startsWith("pick:")) {
      select(argument);
      QCOMPARE(field()->text(), argument);
      QTest::mouseClick(control<QPushButton>("open_button"), Qt::LeftButton);
    } else if (how.startsWith("complete:")) {
      field()->setFocus();
      field()->clear();
      QTest::keyClicks(field(), argument);
      QWidget* popup = field()->completer()->popup();
      QTRY_VERIFY(popup->isVisible());  // once the folder's names are read
      // Down moves to the first completion and Return takes it. The single Return is expected to
      // choose the file, not just fill in the field.
      QTest::keyClick(popup, Qt::Key_Down);
      QTest::keyClick(popup, Qt::Key_Return);
      QCoreApplication::processEvents();
    } else {
      type_and_open(argument);
    }
    QVERIFY(dialogs_.messages.empty());
    if (chosen.isEmpty()) {
      QVERIFY(!dialog_->chosen_path());
    } else {
      QVERIFY(dialog_->chosen_path());
      QCOMPARE(QString::fromStdString(*dialog_->chosen_path()),
               QString::fromStdString(spelled_path(chosen)));
    }
    // Choosing a file under HOME leaves the shown folder alone, while typing a folder such as
    // "~/photos" moves there.
    QCOMPARE(QString::fromStdString(dialog_->folder()),
             QString::fromStdString(folder == "." ? dir_->path() : spelled_path(folder)));
  }

  void cancel_chooses_nothing_data() {
    QTest::addColumn<bool>("by_escape");
    QTest::newRow("cancel/button") << false;
    QTest::newRow("cancel/escape") << true;
  }
  void cancel_chooses_nothing() {
    QFETCH(bool, by_escape);
    open(path("b.txt"));
    if (by_escape) {
      // Sent to the field, which has the focus on opening, so the key also has to get from there
      // to the dialog.
      QTest::keyClick(field(), Qt::Key_Escape);
    } else {
      QTest::mouseClick(control<QPushButton>("cancel_button"), Qt::LeftButton);
    }
    QCOMPARE(dialog_->result(), int(QDialog::Rejected));
    // A QDialog's result is Rejected from the start, so it is this check that shows the dialog has
    // really closed.
    QVERIFY(!dialog_->isVisible());
    QVERIFY(!dialog_->chosen_path());
  }

  void a_missing_name_is_reported_and_the_dialog_stays() {
    open(path("b.txt"));
    type_and_open("nothing-here.txt");
    QVERIFY(dialog_->isVisible());
    QVERIFY(!dialog_->chosen_path());
    // Exactly one message: a second report of the same failure would fail the test too.
    QCOMPARE(dialogs_.messages.size(), std::size_t{1});
    QCOMPARE(dialogs_.messages[0].icon, QMessageBox::Warning);
    // The message begins with the name as typed, not its full path. Any text after the sentence is
    // left open.
    QVERIFY(dialogs_.messages[0].text.startsWith("nothing-here.txt\nFile not found."));
  }

  // Offers keep the folder part as typed, "alpha/" or "~/", so that taking one leaves a usable
  // path in the field. Folders come before files here as well.
  void completes_names_of_the_typed_folder_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("complete/shown_folder_ignoring_case") << "b" << QStringList{"b.txt", "B2.txt"};
    QTest::newRow("complete/subfolder_all")
        << "alpha/" << QStringList{"alpha/deeper", "alpha/inner.txt", "alpha/other.txt"};
    QTest::newRow("complete/subfolder_prefix") << "alpha/o" << QStringList{"alpha/other.txt"};
    QTest::newRow("complete/nothing_matches") << "q" << QStringList{};
    QTest::newRow("complete/home_folder") << "~/" << QStringList{"~/photos", "~/names.txt"};
    QTest::newRow("complete/home_subfolder") << "~/photos/" << QStringList{"~/photos/list.txt"};
  }
  void completes_names_of_the_typed_folder() {
    QFETCH(QString, typed);
    QFETCH(QStringList, offered);
    open(path("list.txt"));
    field()->clear();
    QTest::keyClicks(field(), typed);
    QAbstractItemModel* model = field()->completer()->model();
    // Another folder's names are read on a worker, and offered once in.
    auto texts = [model] {
      // Reads the edit role, the text a completion puts into the field, and does so afresh on each
      // retry.
      QStringList texts;
      for (int row = 0; row < model->rowCount(); ++row) {
        texts << model->index(row, 0).data(Qt::EditRole).toString();
      }
      return texts;
    };
    QTRY_COMPARE(texts(), offered);
    // The list shows only when it has something to offer, so it must stay hidden for "q".
    QCOMPARE(field()->completer()->popup()->isVisible(), !offered.isEmpty());
    completer_popup_hide();
  }

  void a_huge_folder_offers_the_first_thousand_matches() {
    make_folder("many");
    // Starting at 10000 gives every number five digits, so name order equals number order, from
    // f10000 to f11499.
    for (int i = 0; i < 1500; ++i) write_file(path("many/f" + std::to_string(10000 + i)), "");
    open(path("many/f10000"));
    field()->clear();
    QTest::keyClicks(field(), "f1");
    QAbstractItemModel* model = field()->completer()->model();
    // "f1" matches all 1500 files and is cut to 1000, so the last offer is f10999. There is no
    // waiting here because the names belong to the folder already listed.
    QCOMPARE(model->rowCount(), 1000);
    QCOMPARE(model->index(0, 0).data(Qt::EditRole).toString(), QStringLiteral("f10000"));
    QCOMPARE(model->index(999, 0).data(Qt::EditRole).toString(), QStringLiteral("f10999"));
    // These keys add to "f1", making it "f114".
    QTest::keyClicks(field(), "14");
    QCOMPARE(model->rowCount(), 100);  // f11400 ... f11499, found past the first thousand
    completer_popup_hide();
  }

  void a_name_that_is_not_text_comes_back_byte_for_byte_data() {
    QTest::addColumn<bool>("from_previous_choice");
    QTest::newRow("bytes/picked_in_list") << false;
    QTest::newRow("bytes/previous_choice") << true;
  }
  void a_name_that_is_not_text_comes_back_byte_for_byte() {
    QFETCH(bool, from_previous_choice);
    // The byte E9 would start a three-byte sequence in UTF-8, but a dot follows it, so the name
    // can't be decoded and encoded again without care.
    const std::string name = "caf\xE9.txt";  // Latin-1, not UTF-8
    write_file(path(name), "x");
    open(from_previous_choice ? path(name) : path("list.txt"));
    if (!from_previous_choice) {
      // The list shows decoded text, so the name is decoded in the same way to find its row;
      // indexOf() gives -1 if it is not there.
      const int row = rows().indexOf(QFile::decodeName(QByteArray::fromStdString(name)));
      QVERIFY(row >= 0);
      view()->setCurrentIndex(view()->model()->index(row, 0));
    }
    QTest::mouseClick(control<QPushButton>("open_button"), Qt::LeftButton);
    QVERIFY(dialog_->chosen_path());
    // Compared as bytes, because turning both sides into QString could replace the odd byte in
    // each and hide a difference.
    QCOMPARE(QByteArray::fromStdString(*dialog_->chosen_path()),
             QByteArray::fromStdString(path(name)));
  }

  void details_are_read_for_shown_rows_only() {
    make_folder("many");
    for (int i = 0; i < 2000; ++i) write_file(path("many/f" + std::to_string(10000 + i)), "");
    open(path("many/f10000"));
    QVERIFY(files_.details_read > 0);  // the shown rows have theirs
    // Full rows that fit the height, plus two for rows cut off at the edges: 300 pixels with rows
    // of 30 would give 12.
    const int shown = view()->viewport()->height() / view()->rowHeight(0) + 2;
    // Leaves room for three reads per shown row, 36 in that example, which is still far below the
    // 2000 files.
    QVERIFY2(files_.details_read <= shown * 3, qPrintable(QString::number(files_.details_read)));

    const QModelIndex row = view()->model()->index(0, 0);
    // The files are written empty, so the size is 0 in the system locale's format. The date
    // depends on when the test runs and is only checked to be there.
    QCOMPARE(row.siblingAtColumn(1).data().toString(), QLocale::system().formattedDataSize(0));
    QCOMPARE(row.siblingAtColumn(2).data().toString(), QStringLiteral("File"));
    QVERIFY(!row.siblingAtColumn(3).data().toString().isEmpty());
  }

  void words_are_qt_file_dialog_words() {
    MarkingTranslator marks;
    // Installed before the dialog is built, because its labels are translated then; they must keep
    // their marks after the translator is removed.
    QCoreApplication::installTranslator(&marks);
    open(path("list.txt"));
    QCoreApplication::removeTranslator(&marks);
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("<QFileDialog:Open>"));
    QCOMPARE(control<QLabel>("look_in_label")->text(), QStringLiteral("<QFileDialog:Look in:>"));
    QCOMPARE(control<QLabel>("file_name_label")->text(),
             QStringLiteral("<QFileDialog:File &name:>"));
    QCOMPARE(control<QLabel>("file_type_label")->text(),
             QStringLiteral("<QFileDialog:Files of type:>"));
    QCOMPARE(control<QPushButton>("open_button")->text(), QStringLiteral("<QFileDialog:&Open>"));
    QCOMPARE(control<QToolButton>("parent_button")->toolTip(),
             QStringLiteral("<QFileDialog:Parent Directory>"));
    QCOMPARE(control<QToolButton>("back_button")->toolTip(), QStringLiteral("<QFileDialog:Back>"));
    QCOMPARE(control<QComboBox>("file_types")->itemText(0),
             QStringLiteral("<QFileDialog:All Files (*)>"));
    QCOMPARE(control<QComboBox>("file_types")->count(), 1);
    // The model looks up its headers and type names when asked, so the marks have to be in place
    // again for these reads. Results are stored first and compared once the translator is gone.
    QCoreApplication::installTranslator(&marks);
    QStringList headers;
    for (int column = 0; column < view()->model()->columnCount(); ++column) {
      headers << view()->model()->headerData(column, Qt::Horizontal).toString();
    }
    const QString folder_type = view()->model()->index(0, 2).data().toString();  // "alpha"
    QCoreApplication::removeTranslator(&marks);
    QCOMPARE(headers, QStringList({"<QFileSystemModel:Name>", "<QFileSystemModel:Size>",
                                   "<QFileSystemModel:Type|All other platforms>",
                                   "<QFileSystemModel:Date Modified>"}));
    // The type of a folder comes from another Qt context than the column headers do, which is why
    // the translator marks three contexts.
    QCOMPARE(folder_type, QStringLiteral("<QAbstractFileIconProvider:Folder|All other platforms>"));
  }
};

// The class with Q_OBJECT is declared in a .cpp, so the .moc include after this line has to stay
// for its meta-object code to be compiled.
QTEST_MAIN(TestOpenFileDialog)
#include "tst_open_file_dialog.moc"
