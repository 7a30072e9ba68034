/*
 * Runs a main window against real files and checks what a rename or its undo leaves behind. A
 * typical test writes files into the test's folder, puts one name per line in the editor, clicks
 * the rename button and calls idle() before it looks at the result. It then compares the names on
 * disk, the rows of the list and the messages that the fixture's dialogs recorded. Tests that need
 * a refused or slow move wrap renameat2, build their own file services from it and put a new
 * window in window_. Those services are locals while window_ belongs to the fixture, so such tests
 * reset the window before they return.
 */
#include "tests/ui/window/main_window_fixture.h"

#include <QProgressBar>

#include <cerrno>
#include <cstring>

// QObject has to be the first base, since moc requires it of a class with several bases. The
// fixture supplies the window, the folder and the recorded dialogs that the tests share.
class TestMainWindowRun : public QObject, public MainWindowFixture {
  Q_OBJECT

  // The system's moves, but that to `name`, refused with `error`.
  static zentaro::MoveSyscalls refusing_moves_to(std::string name, int error) {
    // Starting from the real calls leaves the other members working; just renameat2 is replaced
    // below.
    zentaro::MoveSyscalls calls = zentaro::MoveSyscalls::real();
    // The init-capture copies the real function before the assignment takes effect. Calling
    // calls.renameat2 inside the lambda instead would not reach the function it replaces.
    calls.renameat2 = [name, error, move = calls.renameat2](int from_dir, const char* from,
                                                            int to_dir, const char* to,
                                                            unsigned int flags) {
      // Compares text, because name is a std::string, and compares the whole target as passed, so
      // name must be the bare file name, such as "locked.txt", and not a path.
      if (to != name) return move(from_dir, from, to_dir, to, flags);
      // Follows the system call's convention, -1 with the reason in errno, so the code above meets
      // this as a failure of the system. The tests find the same number again as strerror text in
      // the message.
      errno = error;
      return -1;
    };
    return calls;
  }

 private Q_SLOTS:
  // QTest finds these three by their names among the private slots: the first runs once, the other
  // two around each test function and each of its data rows. A data row therefore never sees the
  // files of the row before.
  void initTestCase() { init_test_case(); }
  void init() { init_test(); }
  void cleanup() { cleanup_test(); }

  // Line k of the names goes to row k and the file keeps its extension: IMG_1.JPG becomes
  // zebra.JPG.
  void rename_run_renames_and_sorts_again() {
    make_window({"IMG_1.JPG", "IMG_2.JPG", "IMG_3.JPG"});
    type_names({"zebra", "apple", "Mango"});
    QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
    idle();
    // The disk names compare in code order, where the capital M comes before the small a; the list
    // compares without regard to case, so there apple.JPG comes first.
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
    // Sixty letters, to show that the tooltip gives a long name whole and does not shorten it.
    const QString long_name(60, QLatin1Char('L'));
    QTest::newRow("renamed/plain")
        << QStringList{"IMG_0412.JPG"} << "Горы 01" << 0
        << isolated("IMG_0412.JPG") + " → " + isolated("Горы 01.JPG") << false;
    QTest::newRow("renamed/long_name_whole")
        << QStringList{"a.txt"} << long_name << 0
        << isolated("a.txt") + " → " + isolated(long_name + ".txt") << false;
    // The names ask for a swap, which is refused with the list's starting settings: b.txt still
    // holds its name when a.txt wants it. As a.txt then stays, b.txt cannot have "a" either, which
    // is the next case.
    QTest::newRow("refused/taken_by_later_file") << QStringList{"a.txt", "b.txt"} << "b\na" << 0
                                                 << isolated("a.txt") + ": имя уже занято" << true;
    QTest::newRow("refused/taken_by_staying_file")
        << QStringList{"a.txt", "b.txt"} << "b\na" << 1 << isolated("b.txt") + ": имя уже занято"
        << true;
    // The first of two equal names keeps its claim, so it is row 1 that is refused.
    QTest::newRow("refused/repeated") << QStringList{"a.txt", "b.txt"} << "x\nx" << 1
                                      << isolated("b.txt") + ": имя повторяется" << true;
    // The extension is added before the comparison: "a" gives a.txt, the name the file already
    // has.
    QTest::newRow("refused/unchanged")
        << QStringList{"a.txt"} << "a" << 0 << isolated("a.txt") + ": имя не меняется" << true;
    // A slash is judged by where it leads: into a folder that does not exist the name is invalid,
    // while "../x" in the next case is reported as outside the folder.
    QTest::newRow("refused/invalid") << QStringList{"a.txt"} << "nodir/x" << 0
                                     << isolated("a.txt") + ": недопустимое имя" << true;
    QTest::newRow("refused/outside")
        << QStringList{"a.txt"} << "../x" << 0 << isolated("a.txt") + ": вне папки" << true;
    // One line for two files leaves row 1 without a name. It is grey like a refused row, but
    // nothing was refused.
    QTest::newRow("no_name/plain") << QStringList{"a.txt", "b.txt"} << "x" << 1
                                   << isolated("b.txt") + ": нет нового имени" << true;
  }

  void plan_shows_in_the_file_list() {
    QFETCH(QStringList, files);
    QFETCH(QString, names);
    QFETCH(int, row);
    QFETCH(QString, tooltip);
    QFETCH(bool, greyed);
    make_window(files);
    // The model is read right after this with no idle() between, so the plan has to be made before
    // set_text returns.
    control<NameEditor>("name_editor")->set_text(names.toStdString());
    auto* model = control<QListView>("file_list")->model();
    const QModelIndex index = model->index(row, 0);
    QCOMPARE(model->data(index, Qt::ToolTipRole).toString(), tooltip);
    // An invalid value means that the view draws the row in its default colour, so a row that will
    // be renamed must give none.
    QCOMPARE(model->data(index, Qt::ForegroundRole).isValid(), greyed);
    if (greyed)
      QCOMPARE(model->data(index, Qt::ForegroundRole).value<QColor>(), QColor(110, 110, 110));
    // Only refused rows carry the mark; a row with no name is greyed without it.
    QCOMPARE(!model->data(index, Qt::DecorationRole).value<QPixmap>().isNull(),
             greyed && !QByteArray(QTest::currentDataTag()).startsWith("no_name"));
    // The height must be the same with and without a mark, or rows would shift as the plan
    // changes.
    QCOMPARE(control<QListView>("file_list")->sizeHintForRow(row), 16);
  }

  // Typing, and reading the folder again, both plan anew.
  void plan_follows_typing_and_the_folder() {
    make_window({"a.txt", "b.txt"});
    auto* model = control<QListView>("file_list")->model();
    auto tooltip = [&](int row) {
      return model->data(model->index(row, 0), Qt::ToolTipRole).toString();
    };
    // Both lines ask for x.txt, so the second is refused until the key below turns it into "xy".
    type_names({"x", "x"});
    QCOMPARE(tooltip(1), isolated("b.txt") + ": имя повторяется");
    QTest::keyClick(control<NameEditor>("name_editor"), Qt::Key_Y);
    QCOMPARE(tooltip(1), isolated("b.txt") + " → " + isolated("xy.txt"));
    // Written after the list was read, so the plan still promises x.txt to a.txt; the run itself
    // has to notice that the name is taken.
    write_file(*dir_ / "x.txt", "newcomer");
    QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
    idle();
    // a.txt stayed (x.txt was taken), b.txt became xy.txt; the list is read and planned again.
    QCOMPARE(rows(), QStringList({"a.txt", "x.txt", "xy.txt"}));
    // The names are still "x" and "xy", now paired with three rows: a.txt wants x.txt and x.txt
    // wants xy.txt, both taken. The third row has no line, yet it shows the run's result in place
    // of a missing name.
    QCOMPARE(tooltip(0), isolated("a.txt") + ": имя уже занято");
    QCOMPARE(tooltip(1), isolated("x.txt") + ": имя уже занято");
    QCOMPARE(tooltip(2), isolated("xy.txt") + ": переименован из " + isolated("b.txt"));
    // The run's marks go with the names it ran with.
    QTest::keyClick(control<NameEditor>("name_editor"), Qt::Key_Z);
    // The text is now "x" and "xyz", still two lines, so the third row falls back to having no
    // name.
    QCOMPARE(tooltip(2), isolated("xy.txt") + ": нет нового имени");
  }

  // After a run each row tells what the run did with it, until the names
  // or the folder change; the message lists the rows it could not rename.
  void rows_after_a_run_tell_what_it_did_data() {
    QTest::addColumn<QString>("row_name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("done_mark");
    QTest::newRow("done/first") << "Отпуск 01.JPG"
                                << "переименован из " + isolated("IMG_0001.JPG") << true;
    QTest::newRow("done/second") << "Отпуск 02.JPG"
                                 << "переименован из " + isolated("IMG_0002.JPG") << true;
    // The names stay in the editor and are paired again from the top of the new list. x.txt is now
    // row 0 and meets the first line, "Отпуск 01", so its text is the next plan and not what the
    // run did.
    QTest::newRow("stayed/unchanged") << "x.txt"
                                      << "станет " + isolated("Отпуск 01.txt") << false;
    QTest::newRow("stayed/refused_by_the_system") << "y.txt"
                                                  << "станет " + isolated("Отпуск 02.txt") << false;
  }

  void rows_after_a_run_tell_what_it_did() {
    QFETCH(QString, row_name);
    QFETCH(QString, description);
    QFETCH(bool, done_mark);
    for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "x.txt", "y.txt"}) {
      write_file(*dir_ / name, name);
    }
    PosixFileServices files(refusing_moves_to("locked.txt", EACCES));
    window_ = std::make_unique<MainWindow>(
        files, dialogs_, dir_->path(), std::make_shared<zentaro::RunJournal>(*state_ / "journal"));
    idle();
    // Gives one line to each of the four files: two that can move, x.txt with the name it has, and
    // y.txt with the name the system refuses.
    control<NameEditor>("name_editor")->set_text("Отпуск 01\nОтпуск 02\nx\nlocked");
    QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
    idle();
    QCOMPARE(rows(), QStringList({"x.txt", "y.txt", "Отпуск 01.JPG", "Отпуск 02.JPG"}));
    QCOMPARE(dialogs_.messages.size(), std::size_t(1));
    QCOMPARE(dialogs_.messages[0].icon, QMessageBox::Warning);
    // The total is 3 and not 4 because x.txt keeps its name and is not counted as a rename.
    QCOMPARE(dialogs_.messages[0].text,
             QStringLiteral("Переименовано: 2 из 3; не удалось переименовать: 1"));
    QCOMPARE(dialogs_.messages[0].details,
             isolated("y.txt") + ": " + QString::fromLocal8Bit(std::strerror(EACCES)));

    auto* model = control<QListView>("file_list")->model();
    // The row is looked up by name because the list is sorted again: the two photos went from rows
    // 0 and 1 to rows 2 and 3.
    const QModelIndex index = model->index(int(rows().indexOf(row_name)), 0);
    QCOMPARE(model->data(index, Qt::AccessibleDescriptionRole).toString(), description);
    const QPixmap mark = model->data(index, Qt::DecorationRole).value<QPixmap>();
    if (done_mark) {
      QCOMPARE(model->data(index, Qt::ToolTipRole).toString(),
               isolated(row_name) + ": " + description);
      QVERIFY(!mark.isNull());
      QVERIFY(!model->data(index, Qt::ForegroundRole).isValid());
    } else {
      QVERIFY(!model->data(index, Qt::ToolTipRole).toString().contains("переименован из"));
    }
    // Taken back, the files are those of before: no row is marked.
    control<QAction>("undo_run_action")->trigger();
    idle();
    // Rows are checked by the beginning of the text, since the rest of each description depends on
    // the plan made anew for the restored names.
    for (int row = 0; row < model->rowCount(); ++row) {
      QVERIFY(!model->data(model->index(row, 0), Qt::AccessibleDescriptionRole)
                   .toString()
                   .startsWith("переименован"));
    }
    window_.reset();  // before the file services it holds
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
    // With this policy Qt builds the context menu from the widget's own actions, so finding undo
    // among them is enough to know that the menu offers it.
    QCOMPARE(list->contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(list->actions().contains(undo));
    QCOMPARE(undo->iconText(), QStringLiteral("Отменить переименование"));
    QVERIFY(!undo->isEnabled());
    // The snapshot holds contents as well as names, so files that came back under each other's
    // names would not pass.
    const auto before = zentaro::testing::snapshot(dir_->path());
    control<NameEditor>("name_editor")->set_text("c\nx\ny");  // a.txt is taken: two moves
    QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
    idle();
    // c.txt does move away to y.txt in this same run, but a.txt still does not get its name.
    QCOMPARE(rows(), QStringList({"a.txt", "x.txt", "y.txt"}));
    QVERIFY(undo->isEnabled());
    if (how == "key") {
      // Qt delivers a shortcut only in the active window, so the key case must show the window and
      // wait for it; the menu case triggers the action directly.
      window_->show();
      window_->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(window_.get()));
      list->setFocus();
      // In the editor Ctrl+Z undoes an edit, not the run.
      QTest::keyClick(control<NameEditor>("name_editor"), Qt::Key_Z, Qt::ControlModifier);
      QCOMPARE(rows(), QStringList({"a.txt", "x.txt", "y.txt"}));
      list->setFocus();
      QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
      idle();
    } else {
      undo->trigger();
      idle();
    }
    QCOMPARE(zentaro::testing::snapshot(dir_->path()), before);
    QCOMPARE(rows(), QStringList({"a.txt", "b.txt", "c.txt"}));
    // One run was made and it has been taken back, so nothing is left to undo.
    QVERIFY(!undo->isEnabled());
    QVERIFY(dialogs_.messages.empty());
  }

  void undo_reports_what_could_not_go_back() {
    make_window({"a.txt", "b.txt", "c.txt"});
    control<NameEditor>("name_editor")->set_text("x\ny\nz");
    QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
    idle();
    // Two of the three ways back are spoiled: y.txt is gone, and a new a.txt holds the old name of
    // x.txt. Only z.txt can return, to c.txt, hence 2 of 3 in the message.
    std::filesystem::remove(*dir_ / "y.txt");
    write_file(*dir_ / "a.txt", "newcomer");
    control<QAction>("undo_run_action")->trigger();
    idle();
    QCOMPARE(dialogs_.messages.size(), std::size_t(1));
    QCOMPARE(dialogs_.messages[0].icon, QMessageBox::Warning);
    QCOMPARE(dialogs_.messages[0].text, QStringLiteral("Не удалось вернуть прежние имена: 2 из 3"));
    // Each file as the command line lists it, the last row first.
    QCOMPARE(dialogs_.messages[0].details, isolated("y.txt") + " → " + isolated("b.txt") +
                                               ": файл не найден\n" + isolated("x.txt") + " → " +
                                               isolated("a.txt") + ": прежнее имя занято");
    QCOMPARE(rows(), QStringList({"a.txt", "c.txt", "x.txt"}));
    // The newcomer keeps its contents: undo must leave x.txt where it is rather than write over
    // another file.
    QCOMPARE(zentaro::testing::read_file(*dir_ / "a.txt"), std::string("newcomer"));
  }

  void wait_cursor_shows_during_the_run_data() {
    QTest::addColumn<QStringList>("names");
    // One name for the one file, then three names for it, so that the cursor is checked both for a
    // run that fits and for one with names left over.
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
      // Looks at the cursor from within the move. A final -2 means that no move was tried, -1 that
      // one was made without an override cursor, and other values are the cursor's shape.
      const QCursor* cursor = QApplication::overrideCursor();
      shape_during_run = cursor ? int(cursor->shape()) : -1;
      return move(from_dir, from, to_dir, to, flags);
    };
    PosixFileServices files(calls);
    window_ = std::make_unique<MainWindow>(files, dialogs_, dir_->path());
    idle();
    type_names(names);
    QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
    idle();
    QCOMPARE(shape_during_run, int(Qt::WaitCursor));
    QVERIFY(!QApplication::overrideCursor());
    window_.reset();  // before the file services it holds
  }

  void share_that_stops_answering_ends_the_run_with_its_message() {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(*dir_ / name, name);
    // Unlike the EACCES case, which is counted as one file not renamed, EIO ends the whole run:
    // a.txt has already moved, b.txt fails, and c.txt keeps its name although its own move would
    // work.
    PosixFileServices files(refusing_moves_to("два.txt", EIO));
    window_ = std::make_unique<MainWindow>(files, dialogs_, dir_->path());
    idle();
    control<NameEditor>("name_editor")->load(zentaro::NameList("один\nдва\nтри"));
    QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
    idle();
    QCOMPARE(dialogs_.messages.size(), std::size_t(1));
    // The path stands between the Unicode isolates U+2068 and U+2069, which keep its writing
    // direction apart from the sentence. Passing both values to one arg() call also keeps a "%1"
    // within the path from being replaced.
    QCOMPARE(dialogs_.messages[0].text,
             QStringLiteral("Папка перестала отвечать: %1 (%2)")
                 .arg(QChar(0x2068) + QString::fromStdString(dir_->path()) + QChar(0x2069),
                      QString::fromLocal8Bit(std::strerror(EIO))));
    QCOMPARE(rows(), QStringList({"b.txt", "c.txt", "один.txt"}));
    window_.reset();  // before the file services it holds
  }

  void long_run_shows_progress_and_stops_after_the_move_under_way_data() {
    QTest::addColumn<bool>("press_stop");
    QTest::newRow("progress/to_the_end") << false;
    QTest::newRow("progress/stopped") << true;
  }

  void long_run_shows_progress_and_stops_after_the_move_under_way() {
    QFETCH(bool, press_stop);
    // At 2 ms or more for each move, 400 files take at least 800 ms, long enough for the progress
    // window and for the ticks counted below.
    constexpr int kFiles = 400;
    std::string names;
    for (int i = 0; i < kFiles; ++i) {
      // Padding to three digits makes order by name equal order by number: f009 comes before f010.
      // The checks after the run rely on this.
      const std::string number = QString::number(i).rightJustified(3, '0').toStdString();
      write_file(*dir_ / ("f" + number + ".txt"), "");
      // The last name ends in a newline too; it must not count as a 401st name, or the full run
      // would end with a message.
      names += "n" + number + "\n";
    }
    // Slow moves make the run last long enough for the progress window.
    std::atomic<int> moves{0};
    zentaro::MoveSyscalls calls = zentaro::MoveSyscalls::real();
    // The count grows after the move has returned, so a move still under way at the stop is not in
    // it. That is why one more renamed file is accepted below.
    calls.renameat2 = [&, move = calls.renameat2](int from_dir, const char* from, int to_dir,
                                                  const char* to, unsigned int flags) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      int result = move(from_dir, from, to_dir, to, flags);
      ++moves;
      return result;
    };
    PosixFileServices files(calls);
    window_ = std::make_unique<MainWindow>(files, dialogs_, dir_->path());
    idle();
    control<NameEditor>("name_editor")->load(zentaro::NameList(names));

    // The window's own loop turns while the files move: this timer fires.
    int ticks_during_run = 0;
    QString label, stop_text, accessible_name, bar_name, title;
    bool modal = false, editor_enabled = true;
    int moves_at_stop = -1;
    QTimer probe;
    // A 10 ms interval leaves ample room for more than ten ticks in a run of 800 ms; a blocked
    // event loop would give hardly any.
    probe.setInterval(10);
    connect(&probe, &QTimer::timeout, [&] {
      ++ticks_during_run;
      // Once false it stays false, so a single tick that finds the editor disabled is remembered
      // until the check after the run.
      editor_enabled = editor_enabled && control<NameEditor>("name_editor")->isEnabled();
      auto* progress = window_->findChild<QProgressDialog*>("rename_progress");
      // Waits for a visible progress window, and returns early once the label has been read. The
      // window is thus read once, and Stop is pressed at most once.
      if (!progress || !progress->isVisible() || !label.isEmpty()) return;
      label = progress->labelText();
      accessible_name = QAccessible::queryAccessibleInterface(progress)->text(QAccessible::Name);
      title = progress->windowTitle();
      if (auto* bar = progress->findChild<QProgressBar*>("progress_bar")) {
        bar_name = QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name);
      }
      // Being the active modal widget means that the main window takes no input while the files
      // move.
      modal = QApplication::activeModalWidget() == progress;
      auto* stop = progress->findChild<QPushButton*>("stop_button");
      stop_text = stop ? stop->text() : QString();
      if (press_stop && stop) {
        // click() calls the connected slots before it returns, unlike a posted event, so the count
        // on the next line is taken after the request.
        stop->click();
        // Counted once the stop is set: at most the move under way follows.
        moves_at_stop = moves;
      }
    });
    probe.start();
    QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
    idle();
    probe.stop();

    QVERIFY(ticks_during_run > 10);
    QVERIFY(!editor_enabled);
    QVERIFY(control<NameEditor>("name_editor")->isEnabled());
    QVERIFY2(QRegularExpression("^Переименовано \\d+ из 400$").match(label).hasMatch(),
             qPrintable(label));
    QCOMPARE(stop_text, QString("Стоп"));
    QCOMPARE(accessible_name, QStringLiteral("Ход переименования"));
    QCOMPARE(bar_name, QStringLiteral("Ход переименования"));
    // Titled as the main window, whatever this test program is called.
    QCOMPARE(title, zentaro::ui::application_title());
    QCOMPARE(zentaro::ui::application_title(QStringLiteral("/usr/bin/zentaro")),
             window_->windowTitle());
    QVERIFY(modal);
    // findChild would also find a hidden window, so this asks that the progress window be
    // destroyed and not just closed.
    QVERIFY(!window_->findChild<QProgressDialog*>("rename_progress"));
    QCOMPARE(dialogs_.messages.size(), std::size_t(press_stop ? 1 : 0));
    QVERIFY(!QApplication::overrideCursor());

    // The first k files, in display order, have their new names; no other.
    const int renamed = int(on_disk().filter(QRegularExpression("^n")).size());
    if (press_stop) {
      QVERIFY(moves_at_stop >= 0);
      // Suppose the count at the stop was 37: then 37 files are renamed, or 38 if a move was under
      // way.
      QVERIFY2(renamed == moves_at_stop || renamed == moves_at_stop + 1,
               qPrintable(QString("%1 after stop at %2").arg(renamed).arg(moves_at_stop)));
      QVERIFY(renamed < kFiles);
      // How many went and how many were not reached, those by name.
      const auto& stopped = dialogs_.messages[0];
      // Stopping is the user's own choice, so the message informs and does not warn.
      QCOMPARE(stopped.icon, QMessageBox::Information);
      QCOMPARE(stopped.text, QStringLiteral("Переименование остановлено.\nПереименовано: %1 из %2; "
                                            "не пройдено: %3")
                                 .arg(renamed)
                                 .arg(kFiles)
                                 .arg(kFiles - renamed));
      const QStringList details = stopped.details.split('\n');
      QCOMPARE(details.size(), kFiles - renamed);
      // With 37 files renamed, f000 to f036 are done. The first file not reached has index 37, so
      // the details begin with f037.txt and hold 363 lines.
      QCOMPARE(details.front(),
               isolated("f" + QString::number(renamed).rightJustified(3, '0') + ".txt") +
                   ": не пройдено");
    } else {
      QCOMPARE(renamed, kFiles);
    }
    for (int i = 0; i < kFiles; ++i) {
      const QString number = QString::number(i).rightJustified(3, '0');
      // Below the count a file must have its new name, from there on its old one; a gap in the
      // middle would fail here.
      const QString expected = (i < renamed ? "n" : "f") + number + ".txt";
      QVERIFY2(QFile::exists(QString::fromStdString(dir_->path()) + "/" + expected),
               qPrintable(expected));
    }
    // The list shows what reading the folder shows.
    zentaro::FolderListing fresh(files, dir_->path());
    // A second reading, independent of the window's model, gives the expected rows. After a stop
    // the remaining f names come before the n names.
    fresh.fill();
    QStringList fresh_rows;
    for (const std::string& entry : fresh.entries()) fresh_rows << QString::fromStdString(entry);
    QCOMPARE(rows(), fresh_rows);
    // The renamed rows carry the run's mark, the rows not reached their plan's.
    auto* model = control<QListView>("file_list")->model();
    for (int row = 0; row < kFiles; ++row) {
      const QModelIndex index = model->index(row, 0);
      const QString description = model->data(index, Qt::AccessibleDescriptionRole).toString();
      if (fresh_rows[row].startsWith('n')) {
        // mid(1) drops the leading "n", so n007.txt is expected to have come from f007.txt.
        QCOMPARE(description, "переименован из " + isolated("f" + fresh_rows[row].mid(1)));
      } else {
        // The exact text is left open, because the plan for these rows depends on how far the run
        // got before the stop.
        QVERIFY2(!description.startsWith("переименован"), qPrintable(description));
      }
    }
    window_.reset();  // before the file services it holds
  }

  void more_names_than_files_shows_the_message_then_the_new_names() {
    make_window({"a.txt", "b.txt"});
    type_names({"x", "y", "z"});
    QStringList rows_at_message;
    // Copies the rows at the moment of the message. They must still be the old names, so the list
    // is refreshed only after the message; with no message the copy would stay empty.
    dialogs_.on_message = [&] { rows_at_message = rows(); };
    QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
    idle();
    QCOMPARE(on_disk(), QStringList({"x.txt", "y.txt"}));
    QCOMPARE(rows_at_message, QStringList({"a.txt", "b.txt"}));
    QCOMPARE(rows(), QStringList({"x.txt", "y.txt"}));
    QCOMPARE(dialogs_.messages.size(), size_t(1));
    // The two files were renamed, so the leftover name is reported without a warning icon.
    QCOMPARE(dialogs_.messages[0].icon, QMessageBox::NoIcon);
    QCOMPARE(dialogs_.messages[0].text, QString::fromUtf8(zentaro::wording::kTooManyNames));
    QVERIFY(!QApplication::overrideCursor());
  }

  // Two clicks 120 ms apart are one run: the second would pair the names
  // with the sorted new names and move the files again.
  void a_double_click_on_rename_is_one_run() {
    make_window({"IMG_1.JPG", "IMG_2.jpg", "IMG_3.JPG"});
    control<NameEditor>("name_editor")->set_text("Берег 10\nберег 2\nБерег 3");
    auto* button = control<QPushButton>("rename_button");
    QTest::mouseClick(button, Qt::LeftButton);
    // There is no idle() between the clicks, so the second arrives without the test having waited
    // for the first run to finish.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(), 120);
    idle();
    QCOMPARE(on_disk(), QStringList({"Берег 10.JPG", "Берег 3.JPG", "берег 2.jpg"}));
    // Names on disk alone could hide a second run that changed nothing, so the undo count is
    // checked too, and a single undo must bring all three names back.
    QCOMPARE(window_->session().runs_to_undo(), std::size_t(1));
    control<QAction>("undo_run_action")->trigger();
    idle();
    QCOMPARE(on_disk(), QStringList({"IMG_1.JPG", "IMG_2.jpg", "IMG_3.JPG"}));
  }

  // Each run of the session is taken back, last first, by repeated Ctrl+Z.
  void undo_goes_back_run_by_run() {
    make_window({"a.txt", "b.txt"});
    const auto before = zentaro::testing::snapshot(dir_->path());
    for (const char* names : {"x\ny", "p\nq"}) {
      control<NameEditor>("name_editor")->set_text(names);
      // Outlasts the double-click interval, so that the click of the second round starts a run of
      // its own and is not dropped as part of a double click.
      QTest::qWait(QApplication::doubleClickInterval() + 50);
      QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
      idle();
    }
    QCOMPARE(rows(), QStringList({"p.txt", "q.txt"}));
    QAction* undo = control<QAction>("undo_run_action");
    undo->trigger();
    idle();
    QCOMPARE(rows(), QStringList({"x.txt", "y.txt"}));
    // The first run can still be taken back: the second undo goes from x and y to a and b.
    QVERIFY(undo->isEnabled());
    undo->trigger();
    idle();
    QCOMPARE(zentaro::testing::snapshot(dir_->path()), before);
    QVERIFY(!undo->isEnabled());
  }
};

// The class is defined in a .cpp file, so its moc output has to be included here, after the class,
// for the slots to be linked in.
QTEST_MAIN(TestMainWindowRun)
#include "tst_main_window_run.moc"
