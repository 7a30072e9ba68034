/*
 * Checks the main window's fixed layout and texts, the way its two panes scroll and mark together,
 * focus order, key handling and accessible names, besides the application title and the real
 * message box. Apart from those last two, the tests build a window through the fixture and read
 * its state back from the widgets. Those that depend on focus or on painted positions first show
 * the window and wait for it, since neither is settled before that. Table-driven tests get their
 * rows from the function of the same name ending in _data.
 */
#include "tests/ui/window/main_window_fixture.h"

// QObject stands first among the bases because moc requires it; the fixture is a plain class.
class TestMainWindow : public QObject, public MainWindowFixture {
  Q_OBJECT

 private Q_SLOTS:
  // Qt Test finds these three by name: initTestCase runs once, init and cleanup around each data
  // row, so a five-row test gets fresh folders five times.
  void initTestCase() { init_test_case(); }
  void init() { init_test(); }
  void cleanup() { cleanup_test(); }

  void window_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    // Rectangles are x, y, width, height. The outermost ones meet the window's edge: the file list
    // ends at 176 + 137 = 313 and the rename button at 256 + 25 = 281, the window size that
    // window() expects.
    QTest::newRow("controls/name_editor") << "name_editor" << QRect(0, 0, 145, 201) << ""
                                          << "";
    // The file list's hint says the order its rows pair in.
    QTest::newRow("controls/file_list") << "file_list" << QRect(176, 0, 137, 201) << ""
                                        << "Порядок: по имени";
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
    // Equal limits are what keeps the user from resizing the window.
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
    // Only the buttons have a text to compare; the rows for the two panes leave that column empty.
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
    // sizeHintForRow gives -1 for a row that does not exist, hence the one file. The 16 pixels are
    // also the step pairs_stand_level counts in.
    QCOMPARE(list->sizeHintForRow(0), 16);

    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // Keyboard focus is given only inside the active window; without it focusWidget() below could
    // be null.
    QApplication::setActiveWindow(window_.get());
    list->setFocus();
    QStringList order{list->objectName()};
    // Five presses lead round the five controls and back to the start, which also shows that the
    // editor passes Tab on and does not type it.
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

  void about_window_is_built_on_first_demand() {
    make_window({"a.txt"});
    int built = 0;
    window_->set_about_window_factory([&] {
      ++built;
      // The parent owns the widget, so it is gone when cleanup_test looks for leftover windows;
      // Qt::Window still makes it a window of its own.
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
    // Row 40 is one past the last file, whose index is 39.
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
    // Without this, a scroll that did nothing would leave both panes at 0 and the comparison below
    // would pass.
    QVERIFY(editor->first_visible_line() > 0 || row == 0);
    QCOMPARE(list->first_visible_row(), editor->first_visible_line());
    const int first = editor->first_visible_line();
    // Ten rows of 16 pixels take 160 of the panes' 201, so they are in view together.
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

  // One pair is framed at a time: the caret's line while the names have the
  // focus, the clicked row once the files have it.
  void one_pair_is_framed_at_a_time() {
    make_window({"a.txt", "b.txt", "c.txt", "d.txt"});
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    auto* editor = control<NameEditor>("name_editor");
    auto* list = control<zentaro::ui::FileListView>("file_list");
    editor->set_text("w\nx\ny\nz");
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    // The mark sits in the pane without the focus and -1 means none, so only one of the two is set
    // at a time.
    QCOMPARE(list->marked_row(), editor->caret_line());
    QCOMPARE(editor->marked_line(), -1);
    const QModelIndex third = list->model()->index(2, 0);
    // Item views take mouse events on the viewport, and visualRect is in its coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(third).center());
    QTRY_VERIFY(list->hasFocus());
    QCOMPARE(list->currentIndex().row(), 2);
    QCOMPARE(editor->marked_line(), 2);
    QCOMPARE(list->marked_row(), -1);
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    QCOMPARE(list->marked_row(), editor->caret_line());
    QCOMPARE(editor->marked_line(), -1);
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
    // A QPushButton clicks on Space by itself, but on Return and Enter only when it is a default
    // or auto-default button, so those rows depend on how the window sets it up.
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(clicked.count(), 1);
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
    // The local hides the fixture's control(), so the widget is fetched with findChild.
    QAccessibleInterface* control =
        QAccessible::queryAccessibleInterface(window_->findChild<QWidget*>(name));
    QVERIFY(control);
    QCOMPARE(control->text(QAccessible::Name), accessible);
    QVERIFY(!control->text(QAccessible::Description).isEmpty());
  }

  void application_title_follows_the_executable_name_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("title/lower") << "/usr/bin/zentaro"
                                 << "Zentaro";
    // The cut is at the first dot: ZENTARO.BIN.OLD gives ZENTARO, then the first letter stays
    // large and the rest turn small.
    QTest::newRow("title/upper_with_dots") << "/opt/ZENTARO.BIN.OLD"
                                           << "Zentaro";
    QTest::newRow("title/mixed") << "MyRenamer"
                                 << "Myrenamer";
    QTest::newRow("title/cyrillic") << "/opt/переименовать.sh"
                                    << "Переименовать";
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
    // No icon has the value -1, so a box that was not found fails the comparison at the end.
    int icon = -1;
    // show_message blocks in a loop of its own, so the box is read and closed by a timer that is
    // set beforehand and fires inside that loop.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      box->button(QMessageBox::Ok)->click();
    });
    real.show_message(nullptr, QMessageBox::NoIcon,
                      QString::fromUtf8(zentaro::wording::kTooManyNames));
    QCOMPARE(title, zentaro::ui::application_title());
    QCOMPARE(text, QString::fromUtf8(zentaro::wording::kTooManyNames));
    QCOMPARE(icon, int(QMessageBox::NoIcon));
  }
};

// The class with Q_OBJECT lives in a source file, so moc's output is included below by hand.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
