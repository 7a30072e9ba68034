#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <QWhatsThis>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/file_services.h"
#include "core/folder_listing.h"
#include "core/messages.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/app/application.h"
#include "ui/browse/folder_chooser.h"
#include "ui/browse/open_file_dialog.h"
#include "ui/common/accessibility.h"
#include "ui/files/file_list_view.h"
#include "ui/names/name_editor.h"
#include "ui/window/main_window.h"

using zentaro::PosixFileServices;
using zentaro::testing::ScratchDir;
using zentaro::testing::ScriptedDialogs;
using zentaro::testing::write_file;
using zentaro::ui::FolderChooser;
using zentaro::ui::MainWindow;
using zentaro::ui::NameEditor;
using zentaro::ui::OpenFileDialog;

class TestMainWindow : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ScratchDir> dir_;
  PosixFileServices files_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<MainWindow> window_;

  template <typename T>
  T* control(const char* name) {
    T* found = window_->findChild<T*>(QLatin1String(name));
    if (!found) qFatal("no control %s", name);
    return found;
  }

  QStringList rows() {
    QStringList names;
    auto* model = control<QListView>("file_list")->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      names << model->data(model->index(row, 0)).toString();
    }
    return names;
  }

  QString editor_text() {
    std::string_view text = control<NameEditor>("name_editor")->names().text();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
  }

  QStringList on_disk() {
    QStringList names;
    for (const auto& [path, content] : zentaro::testing::snapshot(dir_->path())) {
      names << QString::fromStdString(path);
    }
    return names;
  }

  void type_names(const QStringList& lines) {
    auto* memo = control<NameEditor>("name_editor");
    for (int i = 0; i < lines.size(); ++i) {
      if (i > 0) QTest::keyClick(memo, Qt::Key_Return);
      QTest::keyClicks(memo, lines[i]);
    }
  }

  void make_window(const QStringList& file_names) {
    for (const QString& name : file_names) {
      write_file(*dir_ / name.toStdString(), "content of " + name.toStdString());
    }
    window_ = std::make_unique<MainWindow>(files_, dialogs_, dir_->path());
  }

 private Q_SLOTS:
  void initTestCase() { zentaro::ui::install_window_accessibility(); }

  void init() {
    dir_ = std::make_unique<ScratchDir>();
    dialogs_ = ScriptedDialogs();
  }

  void cleanup() {
    window_.reset();
    dir_.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
  }

  void window_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    QTest::newRow("controls/name_editor") << "name_editor" << QRect(0, 0, 145, 201) << ""
                                          << "";
    QTest::newRow("controls/file_list") << "file_list" << QRect(176, 0, 137, 201) << ""
                                        << "";
    QTest::newRow("controls/list_button") << "list_button" << QRect(40, 208, 65, 25) << "Список"
                                          << "Загрузка текстового списка";
    QTest::newRow("controls/folder_button") << "folder_button" << QRect(224, 208, 65, 25) << "Файлы"
                                            << "Загрузка списка файлов";
    QTest::newRow("controls/rename_button")
        << "rename_button" << QRect(112, 256, 105, 25) << "Переименовать"
        << "Переименование файлов в соответствии со списком";
  }

  void window() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    make_window({});
    QCOMPARE(window_->windowTitle(), QStringLiteral("Zentaro"));
    QCOMPARE(window_->size(), QSize(313, 281));
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    QVERIFY(window_->windowFlags() & Qt::WindowContextHelpButtonHint);
    QVERIFY(
        !(window_->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(window_->palette().color(QPalette::Window), QColor(192, 192, 192));
    QCOMPARE(window_->font().pixelSize(), 11);
    QVERIFY(!window_->windowIcon().isNull());

    QWidget* widget = control<QWidget>(name.toLatin1().constData());
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(widget->toolTip(), hint);
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      QCOMPARE(button->text(), text);
      QCOMPARE(button->toolTipDuration(), 2500);
    }
    if (name == "rename_button") {
      QVERIFY(widget->font().bold());
      QCOMPARE(widget->palette().color(QPalette::ButtonText), QColor(128, 0, 0));
    }
  }

  void controls_behave_as_described() {
    make_window({"a.txt"});
    auto* names = control<NameEditor>("name_editor");
    QVERIFY(names->names().text().empty());
    QCOMPARE(names->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(names->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    auto* list = control<QListView>("file_list");
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(list->uniformItemSizes());
    QCOMPARE(list->sizeHintForRow(0), 16);

    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QApplication::setActiveWindow(window_.get());
    list->setFocus();
    QStringList order{list->objectName()};
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, QStringList({"file_list", "name_editor", "folder_button", "list_button",
                                 "rename_button", "file_list"}));
  }

  void start_lists_the_start_folder() {
    make_window({"b.txt", "A.txt", "c.TXT"});
    QVERIFY(::mkdir((*dir_ / "sub").c_str(), 0700) == 0);
    QCOMPARE(rows(), QStringList({"A.txt", "b.txt", "c.TXT"}));
    QCOMPARE(window_->listing().folder(), dir_->path());
  }

  void rename_run_renames_and_sorts_again() {
    make_window({"IMG_1.JPG", "IMG_2.JPG", "IMG_3.JPG"});
    type_names({"zebra", "apple", "Mango"});
    QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
    QCOMPARE(on_disk(), QStringList({"Mango.JPG", "apple.JPG", "zebra.JPG"}));
    QCOMPARE(rows(), QStringList({"apple.JPG", "Mango.JPG", "zebra.JPG"}));
    QVERIFY(dialogs_.messages.empty());
    QVERIFY(!QApplication::overrideCursor());
  }

  // What the file list tells of each row before the run.
  void plan_shows_in_the_file_list_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("names");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<bool>("greyed");
    const QString long_name(60, QLatin1Char('L'));
    QTest::newRow("renamed/plain")
        << QStringList{"IMG_0412.JPG"} << "Горы 01" << 0 << "IMG_0412.JPG → Горы 01.JPG" << false;
    QTest::newRow("renamed/long_name_whole")
        << QStringList{"a.txt"} << long_name << 0 << "a.txt → " + long_name + ".txt" << false;
    QTest::newRow("refused/taken_by_later_file")
        << QStringList{"a.txt", "b.txt"} << "b\na" << 0 << "a.txt: имя уже занято" << true;
    QTest::newRow("refused/taken_by_staying_file")
        << QStringList{"a.txt", "b.txt"} << "b\na" << 1 << "b.txt: имя уже занято" << true;
    QTest::newRow("refused/repeated")
        << QStringList{"a.txt", "b.txt"} << "x\nx" << 1 << "b.txt: имя повторяется" << true;
    QTest::newRow("refused/unchanged")
        << QStringList{"a.txt"} << "a" << 0 << "a.txt: имя не меняется" << true;
    QTest::newRow("refused/invalid")
        << QStringList{"a.txt"} << "nodir/x" << 0 << "a.txt: недопустимое имя" << true;
    QTest::newRow("refused/outside")
        << QStringList{"a.txt"} << "../x" << 0 << "a.txt: вне папки" << true;
    QTest::newRow("no_name/plain") << QStringList{"a.txt", "b.txt"} << "x" << 1 << "b.txt" << false;
  }

  void plan_shows_in_the_file_list() {
    QFETCH(QStringList, files);
    QFETCH(QString, names);
    QFETCH(int, row);
    QFETCH(QString, tooltip);
    QFETCH(bool, greyed);
    make_window(files);
    control<NameEditor>("name_editor")->set_text(names.toStdString());
    auto* model = control<QListView>("file_list")->model();
    const QModelIndex index = model->index(row, 0);
    QCOMPARE(model->data(index, Qt::ToolTipRole).toString(), tooltip);
    QCOMPARE(model->data(index, Qt::ForegroundRole).isValid(), greyed);
    if (greyed)
      QCOMPARE(model->data(index, Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
    QCOMPARE(!model->data(index, Qt::DecorationRole).value<QPixmap>().isNull(), greyed);
    QCOMPARE(control<QListView>("file_list")->sizeHintForRow(row), 16);
  }

  // Typing, and reading the folder again, both plan anew.
  void plan_follows_typing_and_the_folder() {
    make_window({"a.txt", "b.txt"});
    auto* model = control<QListView>("file_list")->model();
    auto tooltip = [&](int row) {
      return model->data(model->index(row, 0), Qt::ToolTipRole).toString();
    };
    type_names({"x", "x"});
    QCOMPARE(tooltip(1), QStringLiteral("b.txt: имя повторяется"));
    QTest::keyClick(control<NameEditor>("name_editor"), Qt::Key_Y);
    QCOMPARE(tooltip(1), QStringLiteral("b.txt → xy.txt"));
    write_file(*dir_ / "x.txt", "newcomer");
    QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
    // a.txt stayed (x.txt was taken), b.txt became xy.txt; the list is read and planned again.
    QCOMPARE(rows(), QStringList({"a.txt", "x.txt", "xy.txt"}));
    QCOMPARE(tooltip(0), QStringLiteral("a.txt: имя уже занято"));
    QCOMPARE(tooltip(1), QStringLiteral("x.txt: имя уже занято"));
    QCOMPARE(tooltip(2), QStringLiteral("xy.txt"));
  }

  void undo_restores_the_last_run_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("via/ctrl_z_in_the_file_list") << "key";
    QTest::newRow("via/context_menu") << "menu";
  }

  void undo_restores_the_last_run() {
    QFETCH(QString, how);
    make_window({"a.txt", "b.txt", "c.txt"});
    auto* list = control<QListView>("file_list");
    QAction* undo = control<QAction>("undo_run_action");
    QCOMPARE(list->contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(list->actions().contains(undo));
    QCOMPARE(undo->text(), QStringLiteral("Отменить переименование"));
    QVERIFY(!undo->isEnabled());
    const auto before = zentaro::testing::snapshot(dir_->path());
    control<NameEditor>("name_editor")->set_text("c\nx\ny");  // a.txt is taken: two moves
    QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
    QCOMPARE(rows(), QStringList({"a.txt", "x.txt", "y.txt"}));
    QVERIFY(undo->isEnabled());
    if (how == "key") {
      window_->show();
      window_->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(window_.get()));
      list->setFocus();
      // In the editor Ctrl+Z undoes an edit, not the run.
      QTest::keyClick(control<NameEditor>("name_editor"), Qt::Key_Z, Qt::ControlModifier);
      QCOMPARE(rows(), QStringList({"a.txt", "x.txt", "y.txt"}));
      list->setFocus();
      QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    } else {
      undo->trigger();
    }
    QCOMPARE(zentaro::testing::snapshot(dir_->path()), before);
    QCOMPARE(rows(), QStringList({"a.txt", "b.txt", "c.txt"}));
    QVERIFY(!undo->isEnabled());
    QVERIFY(dialogs_.messages.empty());
  }

  void undo_reports_what_could_not_go_back() {
    make_window({"a.txt", "b.txt", "c.txt"});
    control<NameEditor>("name_editor")->set_text("x\ny\nz");
    QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
    std::filesystem::remove(*dir_ / "y.txt");
    write_file(*dir_ / "a.txt", "newcomer");
    control<QAction>("undo_run_action")->trigger();
    QCOMPARE(dialogs_.messages.size(), std::size_t(1));
    QCOMPARE(dialogs_.messages[0].icon, QMessageBox::NoIcon);
    QCOMPARE(dialogs_.messages[0].text, QStringLiteral("Не удалось вернуть прежние имена: 2 из 3"));
    QCOMPARE(rows(), QStringList({"a.txt", "c.txt", "x.txt"}));
    QCOMPARE(zentaro::testing::read_file(*dir_ / "a.txt"), std::string("newcomer"));
  }

  void wait_cursor_shows_during_the_run_data() {
    QTest::addColumn<QStringList>("names");
    QTest::newRow("cursor/complete_run") << QStringList{"x"};
    QTest::newRow("cursor/stopped_run") << QStringList{"x", "y", "z"};
  }

  void wait_cursor_shows_during_the_run() {
    QFETCH(QStringList, names);
    write_file(*dir_ / "a.txt", "");
    // Notes the cursor that shows while the files are being moved.
    int shape_during_run = -2;
    zentaro::MoveSyscalls calls = zentaro::MoveSyscalls::real();
    calls.renameat2 = [&, move = calls.renameat2](int from_dir, const char* from, int to_dir,
                                                  const char* to, unsigned int flags) {
      const QCursor* cursor = QApplication::overrideCursor();
      shape_during_run = cursor ? int(cursor->shape()) : -1;
      return move(from_dir, from, to_dir, to, flags);
    };
    PosixFileServices files(calls);
    window_ = std::make_unique<MainWindow>(files, dialogs_, dir_->path());
    type_names(names);
    QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
    QCOMPARE(shape_during_run, int(Qt::WaitCursor));
    QVERIFY(!QApplication::overrideCursor());
    window_.reset();  // before the file services it holds
  }

  void long_run_shows_progress_and_stops_after_the_move_under_way_data() {
    QTest::addColumn<bool>("press_stop");
    QTest::newRow("progress/to_the_end") << false;
    QTest::newRow("progress/stopped") << true;
  }

  void long_run_shows_progress_and_stops_after_the_move_under_way() {
    QFETCH(bool, press_stop);
    constexpr int kFiles = 400;
    std::string names;
    for (int i = 0; i < kFiles; ++i) {
      const std::string number = QString::number(i).rightJustified(3, '0').toStdString();
      write_file(*dir_ / ("f" + number + ".txt"), "");
      names += "n" + number + "\n";
    }
    // Slow moves make the run last long enough for the progress window.
    std::atomic<int> moves{0};
    zentaro::MoveSyscalls calls = zentaro::MoveSyscalls::real();
    calls.renameat2 = [&, move = calls.renameat2](int from_dir, const char* from, int to_dir,
                                                  const char* to, unsigned int flags) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      int result = move(from_dir, from, to_dir, to, flags);
      ++moves;
      return result;
    };
    PosixFileServices files(calls);
    window_ = std::make_unique<MainWindow>(files, dialogs_, dir_->path());
    control<NameEditor>("name_editor")->load(zentaro::NameList(names));

    // The window's own loop turns while the files move: this timer fires.
    int ticks_during_run = 0;
    QString label, stop_text;
    bool modal = false, editor_enabled = true;
    int moves_at_stop = -1;
    QTimer probe;
    probe.setInterval(10);
    connect(&probe, &QTimer::timeout, [&] {
      ++ticks_during_run;
      editor_enabled = editor_enabled && control<NameEditor>("name_editor")->isEnabled();
      auto* progress = window_->findChild<QProgressDialog*>("rename_progress");
      if (!progress || !progress->isVisible() || !label.isEmpty()) return;
      label = progress->labelText();
      modal = QApplication::activeModalWidget() == progress;
      auto* stop = progress->findChild<QPushButton*>("stop_button");
      stop_text = stop ? stop->text() : QString();
      if (press_stop && stop) {
        stop->click();
        // Counted once the stop is set: at most the move under way follows.
        moves_at_stop = moves;
      }
    });
    probe.start();
    QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
    probe.stop();

    QVERIFY(ticks_during_run > 10);
    QVERIFY(!editor_enabled);
    QVERIFY(control<NameEditor>("name_editor")->isEnabled());
    QVERIFY2(QRegularExpression("^Переименовано \\d+ из 400$").match(label).hasMatch(),
             qPrintable(label));
    QCOMPARE(stop_text, QString("Стоп"));
    QVERIFY(modal);
    QVERIFY(!window_->findChild<QProgressDialog*>("rename_progress"));
    QVERIFY(dialogs_.messages.empty());
    QVERIFY(!QApplication::overrideCursor());

    // The first k files, in display order, have their new names; no other.
    const int renamed = int(on_disk().filter(QRegularExpression("^n")).size());
    if (press_stop) {
      QVERIFY(moves_at_stop >= 0);
      QVERIFY2(renamed == moves_at_stop || renamed == moves_at_stop + 1,
               qPrintable(QString("%1 after stop at %2").arg(renamed).arg(moves_at_stop)));
      QVERIFY(renamed < kFiles);
    } else {
      QCOMPARE(renamed, kFiles);
    }
    for (int i = 0; i < kFiles; ++i) {
      const QString number = QString::number(i).rightJustified(3, '0');
      const QString expected = (i < renamed ? "n" : "f") + number + ".txt";
      QVERIFY2(QFile::exists(QString::fromStdString(dir_->path()) + "/" + expected),
               qPrintable(expected));
    }
    // The list shows what reading the folder shows.
    zentaro::FolderListing fresh(files, dir_->path());
    fresh.fill();
    QStringList fresh_rows;
    for (const std::string& entry : fresh.entries()) fresh_rows << QString::fromStdString(entry);
    QCOMPARE(rows(), fresh_rows);
    window_.reset();  // before the file services it holds
  }

  void about_window_is_built_on_first_demand() {
    make_window({"a.txt"});
    int built = 0;
    window_->set_about_window_factory([&] {
      ++built;
      auto* about = new QWidget(window_.get(), Qt::Window);
      about->setObjectName("about");
      return about;
    });
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QCOMPARE(built, 0);
    for (int press = 0; press < 2; ++press) QTest::keyClick(window_.get(), Qt::Key_F1);
    QCOMPARE(built, 1);
    QVERIFY(window_->findChild<QWidget*>("about")->isVisible());
  }

  void more_names_than_files_shows_the_message_then_the_new_names() {
    make_window({"a.txt", "b.txt"});
    type_names({"x", "y", "z"});
    QStringList rows_at_message;
    dialogs_.on_message = [&] { rows_at_message = rows(); };
    QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
    QCOMPARE(on_disk(), QStringList({"x.txt", "y.txt"}));
    QCOMPARE(rows_at_message, QStringList({"a.txt", "b.txt"}));
    QCOMPARE(rows(), QStringList({"x.txt", "y.txt"}));
    QCOMPARE(dialogs_.messages.size(), size_t(1));
    QCOMPARE(dialogs_.messages[0].icon, QMessageBox::NoIcon);
    QCOMPARE(dialogs_.messages[0].text, QString::fromUtf8(zentaro::messages::kTooManyNames));
    QVERIFY(!QApplication::overrideCursor());
  }

  void list_loads_a_file_or_reports_and_keeps_the_editor_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("message");
    QTest::newRow("list/crlf") << "list.txt" << QByteArray("один\r\ndva\r\n") << "один\ndva\n"
                               << "";
    QTest::newRow("list/missing") << "missing.txt" << QByteArray() << "kept"
                                  << "Cannot open file %1.";
  }

  void list_loads_a_file_or_reports_and_keeps_the_editor() {
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, editor);
    QFETCH(QString, message);
    make_window({});
    write_file(*dir_ / file.toStdString(), bytes.toStdString());
    const QString path = QString::fromStdString(*dir_ / file.toStdString());
    control<NameEditor>("name_editor")->set_text("kept");
    dialogs_.on_exec = [&](QDialog& dialog) {
      auto* chooser = qobject_cast<OpenFileDialog*>(&dialog);
      if (!chooser) return int(QDialog::Rejected);
      chooser->findChild<QLineEdit*>("file_name_field")->setText(path);
      chooser->accept();
      // A file that goes between the choice and the load.
      if (bytes.isEmpty()) std::filesystem::remove(path.toStdString());
      return chooser->result();
    };
    QTest::mouseClick(control<QPushButton>("list_button"), Qt::LeftButton);
    QCOMPARE(editor_text(), editor);
    if (message.isEmpty()) {
      QVERIFY(dialogs_.messages.empty());
    } else {
      QCOMPARE(dialogs_.messages.size(), size_t(1));
      QCOMPARE(dialogs_.messages[0].icon, QMessageBox::Critical);
      QCOMPARE(dialogs_.messages[0].text, message.arg(path));
    }
  }

  void list_dialog_starts_with_the_previous_choice() {
    make_window({});
    write_file(*dir_ / "list.txt", "a\n");
    const QString path = QString::fromStdString(*dir_ / "list.txt");
    QStringList offered;
    dialogs_.on_exec = [&](QDialog& dialog) {
      auto& chooser = static_cast<OpenFileDialog&>(dialog);
      auto* field = chooser.findChild<QLineEdit*>("file_name_field");
      offered << field->text();
      field->setText(path);
      chooser.accept();
      return chooser.result();
    };
    QTest::mouseClick(control<QPushButton>("list_button"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>("list_button"), Qt::LeftButton);
    QCOMPARE(offered.value(1), path);
  }

  void esc_in_the_editor_ends_the_program() {
    make_window({});
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QSignalSpy closed(window_.get(), &MainWindow::closed);
    QTest::keyClicks(control<NameEditor>("name_editor"), "unsaved");
    QTest::keyClick(control<NameEditor>("name_editor"), Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!window_->isVisible());
    QVERIFY(dialogs_.messages.empty() && dialogs_.questions.empty());
  }

  // The chooser's paths. "open" opens a folder in its tree, "type" fills the
  // name field; "ok" confirms with the given answer to the create question.
  void files_command_data() {
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("listed");   // relative to the scratch folder
    QTest::addColumn<QString>("created");  // a folder that must exist afterwards
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("next");  // where the next chooser starts
    // "=" leaves the name field as the chooser filled it.
    auto row = [](const char* tag, const char* open, const char* type, bool confirm, bool answer,
                  const char* listed, const char* created, const char* message, const char* next) {
      QTest::newRow(tag) << open << type << confirm << answer << listed << created << message
                         << next;
    };
    row("chooser/cancel", "sub", "=", false, false, "", "", "", "sub");
    row("chooser/confirm_opened", "sub", "=", true, false, "sub", "", "", "sub");
    row("chooser/confirm_unchanged", "", "=", true, false, "", "", "", "");
    row("chooser/create_relative", "sub", "new/deeper", true, true, "sub/new/deeper",
        "sub/new/deeper", "", "sub/new/deeper");
    row("chooser/create_declined", "", "nope", true, false, "", "", "", "");
    row("chooser/empty_name", "sub", "", true, true, "", "", "Unable to create directory.", "sub");
    row("chooser/typed_existing", "", "sub", true, false, "sub", "", "", "sub");
    row("chooser/typed_with_dots", "sub", "../sub/./", true, false, "sub", "", "", "sub");
    row("chooser/typed_parent", "sub", "..", true, false, "", "", "", "");
  }

  void files_command() {
    QFETCH(QString, open);
    QFETCH(QString, type);
    QFETCH(bool, confirm);
    QFETCH(bool, answer);
    QFETCH(QString, listed);
    QFETCH(QString, created);
    QFETCH(QString, message);
    QFETCH(QString, next);
    QVERIFY(::mkdir((*dir_ / "sub").c_str(), 0700) == 0);
    write_file(*dir_ / "sub/inner.txt", "");
    make_window({"top.txt"});
    // Appears only if the start folder is read again, which it must not be.
    write_file(*dir_ / "late.txt", "");

    std::string started_at;
    dialogs_.answers = {answer};
    dialogs_.on_exec = [&](QDialog& dialog) {
      auto& chooser = static_cast<FolderChooser&>(dialog);
      started_at = chooser.opened_folder();
      if (!open.isEmpty()) chooser.open_folder(*dir_ / open.toStdString());
      auto* name = chooser.findChild<QLineEdit*>("folder_name_field");
      if (type != "=") name->setText(type);
      if (confirm) chooser.accept();
      return chooser.result();
    };
    QTest::mouseClick(control<QPushButton>("folder_button"), Qt::LeftButton);

    QCOMPARE(started_at, dir_->path());
    const std::string expected_folder =
        listed.isEmpty() ? dir_->path() : *dir_ / listed.toStdString();
    QCOMPARE(window_->listing().folder(), expected_folder);
    const QStringList expected_rows = listed.isEmpty()    ? QStringList{"top.txt"}
                                      : listed == created ? QStringList{}
                                                          : QStringList{"inner.txt"};
    QCOMPARE(rows(), expected_rows);
    if (!created.isEmpty()) QVERIFY(std::filesystem::is_directory(*dir_ / created.toStdString()));
    if (!dialogs_.questions.empty() && !answer) {
      QVERIFY(!std::filesystem::exists(*dir_ / type.toStdString()));
    }
    QCOMPARE(dialogs_.messages.size(), size_t(message.isEmpty() ? 0 : 1));
    if (!message.isEmpty()) QCOMPARE(dialogs_.messages[0].text, message);

    // The next chooser starts at the folder chosen, or where the tree last was.
    QTest::mouseClick(control<QPushButton>("folder_button"), Qt::LeftButton);
    QCOMPARE(started_at, next.isEmpty() ? dir_->path() : *dir_ / next.toStdString());
  }

  void chooser_confirms_a_folder_whose_name_is_not_utf8() {
    const std::string odd = *dir_ / "caf\xE9";
    QVERIFY(::mkdir(odd.c_str(), 0700) == 0);
    write_file(odd + "/inside.txt", "");
    make_window({});
    dialogs_.answers = {true};
    dialogs_.on_exec = [&](QDialog& dialog) {
      auto& chooser = static_cast<FolderChooser&>(dialog);
      chooser.open_folder(odd);
      chooser.accept();
      return chooser.result();
    };
    QTest::mouseClick(control<QPushButton>("folder_button"), Qt::LeftButton);
    QVERIFY(dialogs_.questions.empty());  // it exists: nothing to create
    QCOMPARE(window_->listing().folder(), odd);
    QCOMPARE(rows(), QStringList{"inside.txt"});
    QCOMPARE(on_disk(), QStringList{"caf\xE9/inside.txt"});
  }

  // Line k of the names and row k of the files stand on one horizontal line
  // wherever either pane is scrolled to, also past the last file.
  void pairs_stand_level_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("names");
    QTest::addColumn<QString>("scrolled");
    QTest::addColumn<int>("row");
    QTest::newRow("level/top") << 40 << 40 << "names" << 0;
    QTest::newRow("level/names_scrolled") << 40 << 40 << "names" << 17;
    QTest::newRow("level/files_scrolled") << 40 << 40 << "files" << 23;
    QTest::newRow("level/files_at_end") << 40 << 40 << "files" << 40;
    QTest::newRow("level/names_past_files") << 20 << 60 << "names" << 45;
    QTest::newRow("level/files_past_names") << 60 << 5 << "files" << 44;
  }

  void pairs_stand_level() {
    QFETCH(int, files);
    QFETCH(int, names);
    QFETCH(QString, scrolled);
    QFETCH(int, row);
    QStringList file_names;
    std::string text;
    for (int i = 0; i < files; ++i) file_names << QString::asprintf("f%03d.txt", i);
    for (int i = 0; i < names; ++i) text += "name " + std::to_string(i) + "\n";
    make_window(file_names);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    auto* editor = control<NameEditor>("name_editor");
    auto* list = control<zentaro::ui::FileListView>("file_list");
    editor->set_text(text);
    if (scrolled == "names") {
      editor->scroll_to_line(row);
    } else {
      list->scroll_to_row(row);
    }
    QCoreApplication::processEvents();
    QVERIFY(editor->first_visible_line() > 0 || row == 0);
    QCOMPARE(list->first_visible_row(), editor->first_visible_line());
    const int first = editor->first_visible_line();
    for (int k = first; k < first + 10; ++k) {
      const int line_y =
          editor->viewport()->mapTo(window_.get(), editor->line_rect(k).topLeft()).y();
      const int row_y = list->viewport()->mapTo(window_.get(), QPoint(0, (k - first) * 16)).y();
      QCOMPARE(line_y, row_y);
      if (k < files) {
        const QRect visual = list->visualRect(list->model()->index(k, 0));
        QCOMPARE(list->viewport()->mapTo(window_.get(), visual.topLeft()).y(), line_y);
      }
    }
  }

  void enter_presses_the_focused_button_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("keys/rename_enter") << "rename_button" << int(Qt::Key_Return);
    QTest::newRow("keys/rename_keypad_enter") << "rename_button" << int(Qt::Key_Enter);
    QTest::newRow("keys/rename_space") << "rename_button" << int(Qt::Key_Space);
    QTest::newRow("keys/list_enter") << "list_button" << int(Qt::Key_Return);
    QTest::newRow("keys/folder_enter") << "folder_button" << int(Qt::Key_Return);
  }

  void enter_presses_the_focused_button() {
    QFETCH(QString, button);
    QFETCH(int, key);
    make_window({"a.txt"});
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    auto* target = control<QPushButton>(button.toLatin1().constData());
    QSignalSpy clicked(target, &QPushButton::clicked);
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(clicked.count(), 1);
  }

  void enter_in_the_chooser_tree_opens_the_folder_and_stays() {
    QVERIFY(::mkdir((*dir_ / "sub").c_str(), 0700) == 0);
    QVERIFY(::mkdir((*dir_ / "sub/deeper").c_str(), 0700) == 0);
    make_window({});
    std::string opened;
    bool still_open = false;
    dialogs_.on_exec = [&](QDialog& dialog) {
      auto& chooser = static_cast<FolderChooser&>(dialog);
      chooser.show();
      auto* tree = chooser.findChild<QTreeWidget*>("folder_tree");
      for (const char* name : {"sub", "deeper"}) {
        const auto found =
            tree->findItems(QString::fromLatin1(name), Qt::MatchExactly | Qt::MatchRecursive);
        if (found.isEmpty()) return int(QDialog::Rejected);
        tree->setCurrentItem(found.first());
        QTest::keyClick(tree, Qt::Key_Return);
      }
      opened = chooser.opened_folder();
      still_open = chooser.result() != QDialog::Accepted;
      // Enter outside the tree is OK.
      QTest::keyClick(chooser.findChild<QLineEdit*>("folder_name_field"), Qt::Key_Return);
      return chooser.result();
    };
    QTest::mouseClick(control<QPushButton>("folder_button"), Qt::LeftButton);
    QCOMPARE(opened, *dir_ / "sub/deeper");
    QVERIFY(still_open);
    QCOMPARE(window_->listing().folder(), *dir_ / "sub/deeper");
  }

  void controls_have_accessible_names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessible");
    QTest::newRow("a11y/editor") << "name_editor"
                                 << "Список новых имён";
    QTest::newRow("a11y/files") << "file_list"
                                << "Файлы папки";
    QTest::newRow("a11y/rename") << "rename_button"
                                 << "Переименовать";
  }

  void controls_have_accessible_names() {
    QFETCH(QString, name);
    QFETCH(QString, accessible);
    make_window({});
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(window_.get());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QAccessibleInterface* control =
        QAccessible::queryAccessibleInterface(window_->findChild<QWidget*>(name));
    QVERIFY(control);
    QCOMPARE(control->text(QAccessible::Name), accessible);
    QVERIFY(!control->text(QAccessible::Description).isEmpty());
  }

  void chooser_controls_have_accessible_names() {
    make_window({});
    FolderChooser chooser(files_, dialogs_, dir_->path());
    QCOMPARE(QAccessible::queryAccessibleInterface(&chooser)->role(), QAccessible::Dialog);
    QStringList names;
    for (const char* name : {"folder_name_field", "folder_tree", "file_preview", "drive_list"}) {
      QAccessibleInterface* control =
          QAccessible::queryAccessibleInterface(chooser.findChild<QWidget*>(name));
      QVERIFY(!control->text(QAccessible::Description).isEmpty());
      names << control->text(QAccessible::Name);
    }
    // On Linux a combo box announces its current entry as its name; its
    // label names it through the label relation.
    names.removeLast();
    QCOMPARE(names, QStringList({"Имя папки", "Папки", "Файлы открытой папки"}));
  }

  // Drops: "target" is the pane dropped on, "items" the dropped paths
  // relative to the scratch folder ("http:" marks a remote link).
  void drops_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("message");
    auto row = [](const char* tag, const char* target, QStringList items, bool accepted,
                  const char* editor, const char* listed, const char* message) {
      QTest::newRow(tag) << target << items << accepted << editor << listed << message;
    };
    row("drop/list_on_names", "name_editor", {"list.txt"}, true, "один\ndva\n", "", "");
    row("drop/first_of_several", "name_editor", {"list.txt", "other.txt"}, true, "один\ndva\n", "",
        "");
    row("drop/missing_on_names", "name_editor", {"missing.txt"}, true, "kept", "",
        "Cannot open file %1.");
    row("drop/remote_on_names", "name_editor", {"http:list.txt"}, false, "kept", "", "");
    row("drop/folder_on_files", "file_list", {"sub"}, true, "kept", "sub", "");
    row("drop/file_on_files", "file_list", {"list.txt"}, false, "kept", "", "");
  }

  void drops() {
    QFETCH(QString, target);
    QFETCH(QStringList, items);
    QFETCH(bool, accepted);
    QFETCH(QString, editor);
    QFETCH(QString, listed);
    QFETCH(QString, message);
    QVERIFY(::mkdir((*dir_ / "sub").c_str(), 0700) == 0);
    write_file(*dir_ / "sub/inner.txt", "");
    write_file(*dir_ / "list.txt", "один\r\ndva\r\n");
    write_file(*dir_ / "other.txt", "other\n");
    make_window({});
    control<NameEditor>("name_editor")->set_text("kept");
    QList<QUrl> urls;
    for (const QString& item : items) {
      const QString path = QString::fromStdString(*dir_ / item.toStdString());
      urls << (item.startsWith("http:") ? QUrl("http://example.org/" + item.mid(5))
                                        : QUrl::fromLocalFile(path));
    }
    QMimeData data;
    data.setUrls(urls);
    QWidget* pane = control<QAbstractScrollArea>(target.toLatin1().constData())->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    if (accepted) {
      QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(pane, &drop);
    }
    QCOMPARE(editor_text(), editor);
    QCOMPARE(window_->listing().folder(),
             listed.isEmpty() ? dir_->path() : *dir_ / listed.toStdString());
    QCOMPARE(dialogs_.messages.size(), size_t(message.isEmpty() ? 0 : 1));
    if (!message.isEmpty()) {
      QCOMPARE(dialogs_.messages[0].text, message.arg(urls.first().toLocalFile()));
    }
  }

  void application_title_follows_the_executable_name_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("title/lower") << "/usr/bin/zentaro"
                                 << "zentaro";
    QTest::newRow("title/upper_with_dots") << "/opt/ZENTARO.BIN.OLD"
                                           << "Zentaro";
    QTest::newRow("title/mixed") << "MyRenamer"
                                 << "Myrenamer";
  }

  void application_title_follows_the_executable_name() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(zentaro::ui::application_title(path), title);
  }

  // The real message box, found as the active modal widget.
  void real_message_box() {
    zentaro::ui::ModalDialogs real;
    QString title, text;
    int icon = -1;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      box->button(QMessageBox::Ok)->click();
    });
    real.show_message(nullptr, QMessageBox::NoIcon,
                      QString::fromUtf8(zentaro::messages::kTooManyNames));
    QCOMPARE(title, zentaro::ui::application_title());
    QCOMPARE(text, QString::fromUtf8(zentaro::messages::kTooManyNames));
    QCOMPARE(icon, int(QMessageBox::NoIcon));
  }

  void real_folder_chooser() {
    QVERIFY(::mkdir((*dir_ / "sub").c_str(), 0700) == 0);
    make_window({});
    zentaro::ui::ModalDialogs real;
    FolderChooser chooser(files_, real, dir_->path());
    QString title, name_field;
    QStringList labels;
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      title = modal->windowTitle();
      name_field = modal->findChild<QLineEdit*>("folder_name_field")->text();
      for (auto* label : modal->findChildren<QLabel*>()) labels << label->text();
      static_cast<QDialog*>(modal)->reject();
    });
    QCOMPARE(chooser.exec(), int(QDialog::Rejected));
    QCOMPARE(title, QStringLiteral("Select Directory"));
    QCOMPARE(name_field, QString::fromStdString(dir_->path()));
    labels.sort();
    QCOMPARE(labels,
             QStringList({"&Directories:", "&Files: (*.*)", "D&rives:", "Directory &Name:"}));
  }

  void real_open_dialog() {
    make_window({});
    write_file(*dir_ / "names.txt", "first\nsecond\n");
    const QString path = QString::fromStdString(*dir_ / "names.txt");
    zentaro::ui::ModalDialogs real;
    MainWindow window(files_, real, dir_->path());
    bool found = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<OpenFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      auto* field = dialog->findChild<QLineEdit*>("file_name_field");
      found = dialog->focusWidget() == field && dialog->isSizeGripEnabled();
      field->setText(path);
      dialog->accept();
    });
    QTest::mouseClick(window.findChild<QPushButton*>("list_button"), Qt::LeftButton);
    QVERIFY(found);
    QCOMPARE(QString::fromUtf8(window.findChild<NameEditor*>("name_editor")->names().text()),
             QStringLiteral("first\nsecond\n"));
  }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
