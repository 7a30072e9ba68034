/*
 * Drives the window's commands through its controls and checks what the panes, the folder and the
 * dialogs hold afterwards: loading a list, choosing a folder, dropping files or text, and opening
 * a pane's menu. With scripted dialogs, the test's on_exec function gets the dialog, works its
 * fields and hands back a result code as exec would. Where the real dialogs are used, a timer set
 * beforehand works them from inside their loop. Loading and listing finish in the background, so
 * checks on their outcome wait for idle or poll.
 */
#include "tests/ui/window/main_window_fixture.h"
#include "ui/common/display_name.h"

class TestMainWindowCommands : public QObject, public MainWindowFixture {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { init_test_case(); }
  void init() { init_test(); }
  void cleanup() { cleanup_test(); }

  // "held": the list's reading waits until the window has been looked at,
  // as a big list's reading outlasts the moment before the controls go off.
  void list_loads_a_file_or_reports_and_keeps_the_editor_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("message");
    // Each case runs twice, for instance as list/crlf and list/crlf/held.
    for (bool held : {false, true}) {
      const char* when = held ? "/held" : "";
      // Both \r\n line ends come out as \n, and the last one is kept, so the text ends in a line
      // break.
      QTest::addRow("list/crlf%s", when)
          << "list.txt" << QByteArray("один\r\ndva\r\n") << held << "один\ndva\n"
          << "";
      QTest::addRow("list/missing%s", when) << "missing.txt" << QByteArray() << held << "kept"
                                            << "Cannot open file %1.";
    }
  }

  void list_loads_a_file_or_reports_and_keeps_the_editor() {
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, held);
    QFETCH(QString, editor);
    QFETCH(QString, message);
    make_window({"a.txt"});
    // The missing row has no bytes but gets an empty file all the same, so the path is there while
    // the dialog accepts it.
    write_file(*dir_ / file.toStdString(), bytes.toStdString());
    const QString path = QString::fromStdString(*dir_ / file.toStdString());
    control<NameEditor>("name_editor")->set_text("kept");
    dialogs_.on_exec = [&](QDialog& dialog) {
      auto* chooser = qobject_cast<OpenFileDialog*>(&dialog);
      // Any other dialog is turned away, and the comparisons at the end then fail.
      if (!chooser) return int(QDialog::Rejected);
      chooser->findChild<QLineEdit*>("file_name_field")->setText(path);
      chooser->accept();
      // A file that goes between the choice and the load.
      if (bytes.isEmpty()) std::filesystem::remove(path.toStdString());
      // Set after accept(), so the reads that wait are those of the load that follows.
      files_.reads_held = held;
      return chooser->result();
    };
    QTest::mouseClick(control<QPushButton>("list_button"), Qt::LeftButton);
    if (held) {
      // The window answers meanwhile; the names, and the commands that would
      // use or replace them, wait for the list.
      QTRY_VERIFY(!control<QWidget>("name_editor")->isEnabled());
      // The old names stay in view until the load has succeeded.
      QCOMPARE(editor_text(), QString("kept"));
      for (const char* name : {"name_editor", "list_button", "rename_button"}) {
        QVERIFY2(!control<QWidget>(name)->isEnabled(), name);
      }
      for (const char* name : {"file_list", "folder_button"}) {
        QVERIFY2(control<QWidget>(name)->isEnabled(), name);
      }
      // For the missing file too, the error comes only once the reading has been let go.
      QVERIFY(dialogs_.messages.empty());
      files_.reads_held = false;
    }
    idle();
    QCOMPARE(editor_text(), editor);
    for (const char* name :
         {"name_editor", "list_button", "rename_button", "file_list", "folder_button"}) {
      QVERIFY2(control<QWidget>(name)->isEnabled(), name);
    }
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
    // The first text is recorded but not compared. value(1) gives an empty string when the second
    // dialog did not come up, so the test fails instead of reading past the end.
    QCOMPARE(offered.value(1), path);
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
    // A cancelled chooser leaves the listing alone, yet the next one starts at sub, where its tree
    // had been.
    row("chooser/cancel", "sub", "=", false, false, "", "", "", "sub");
    row("chooser/confirm_opened", "sub", "=", true, false, "sub", "", "", "sub");
    row("chooser/confirm_unchanged", "", "=", true, false, "", "", "", "");
    // The typed name counts from the opened folder, and both missing levels are made: sub plus
    // new/deeper.
    row("chooser/create_relative", "sub", "new/deeper", true, true, "sub/new/deeper",
        "sub/new/deeper", "", "sub/new/deeper");
    row("chooser/create_declined", "", "nope", true, false, "", "", "", "");
    row("chooser/empty_name", "sub", "", true, true, "", "", "Unable to create directory.", "sub");
    row("chooser/typed_existing", "", "sub", true, false, "sub", "", "", "sub");
    row("chooser/typed_with_dots", "sub", "../sub/./", true, false, "sub", "", "", "sub");
    // From sub, the two dots lead back to the scratch folder, which the table writes as an empty
    // string.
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
      // Read before anything is opened. This function runs again for the second chooser below and
      // overwrites the value, so the first is compared before that click.
      started_at = chooser.opened_folder();
      if (!open.isEmpty()) chooser.open_folder(*dir_ / open.toStdString());
      auto* name = chooser.findChild<QLineEdit*>("folder_name_field");
      if (type != "=") name->setText(type);
      if (confirm) chooser.accept();
      return chooser.result();
    };
    QTest::mouseClick(control<QPushButton>("folder_button"), Qt::LeftButton);
    idle();

    QCOMPARE(started_at, dir_->path());
    const std::string expected_folder =
        listed.isEmpty() ? dir_->path() : *dir_ / listed.toStdString();
    QCOMPARE(window_->listing().folder(), expected_folder);
    // Three cases: the scratch folder still lists top.txt alone, a folder just created is empty,
    // and otherwise the listed folder is sub with inner.txt. The empty check has to come first, as
    // listed and created are both empty there and would pass for a new folder.
    const QStringList expected_rows = listed.isEmpty()    ? QStringList{"top.txt"}
                                      : listed == created ? QStringList{}
                                                          : QStringList{"inner.txt"};
    QCOMPARE(rows(), expected_rows);
    if (!created.isEmpty()) QVERIFY(std::filesystem::is_directory(*dir_ / created.toStdString()));
    // A question answered no must leave nothing behind. The path counts from the scratch folder,
    // which fits the declined row because it opens no other folder.
    if (!dialogs_.questions.empty() && !answer) {
      QVERIFY(!std::filesystem::exists(*dir_ / type.toStdString()));
    }
    QCOMPARE(dialogs_.messages.size(), size_t(message.isEmpty() ? 0 : 1));
    if (!message.isEmpty()) QCOMPARE(dialogs_.messages[0].text, message);

    // The next chooser starts at the folder chosen, or where the tree last was.
    QTest::mouseClick(control<QPushButton>("folder_button"), Qt::LeftButton);
    idle();
    QCOMPARE(started_at, next.isEmpty() ? dir_->path() : *dir_ / next.toStdString());
  }

  // Where the dialogs start without a choice of their own: the folder last
  // listed or read again, or where a cancelled chooser's tree was. The
  // process's own current folder is left alone.
  void dialogs_start_in_the_window_s_current_folder_data() {
    QTest::addColumn<QString>("chooser");  // "": no chooser; else the folder its tree opens
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("read_again");  // the listed folder read again afterwards
    QTest::addColumn<QString>("start");    // relative to the scratch folder; "" for itself
    QTest::newRow("start/the start folder") << "" << false << false << "";
    QTest::newRow("chooser/cancelled elsewhere") << "sub" << false << false << "sub";
    QTest::newRow("chooser/confirmed") << "sub" << true << false << "sub";
    QTest::newRow("read again/after a cancelled chooser") << "sub" << false << true << "";
  }
  // One script serves both dialogs and notes where each one starts. The list dialog is neither
  // filled nor accepted, so its result stays Rejected and nothing is loaded.
  void dialogs_start_in_the_window_s_current_folder() {
    QFETCH(QString, chooser);
    QFETCH(bool, confirm);
    QFETCH(bool, read_again);
    QFETCH(QString, start);
    QVERIFY(::mkdir((*dir_ / "sub").c_str(), 0700) == 0);
    // Taken before the window exists, so that a change made while it is built shows too.
    const std::filesystem::path process_folder = std::filesystem::current_path();
    make_window({"top.txt"});
    std::string chooser_start;
    std::string list_start;
    dialogs_.on_exec = [&](QDialog& dialog) {
      if (auto* folders = qobject_cast<FolderChooser*>(&dialog)) {
        chooser_start = folders->opened_folder();
        if (!chooser.isEmpty()) folders->open_folder(*dir_ / chooser.toStdString());
        if (confirm) folders->accept();
      } else if (auto* list = qobject_cast<OpenFileDialog*>(&dialog)) {
        list_start = list->folder();
      }
      return dialog.result();
    };
    if (!chooser.isEmpty()) {
      QTest::mouseClick(control<QPushButton>("folder_button"), Qt::LeftButton);
      idle();
    }
    // Reading again pulls the start back: after the tree went to sub and was cancelled, the listed
    // folder is still the scratch folder, and refresh makes it current.
    if (read_again) {
      QVERIFY(window_->session().refresh());
      idle();
    }
    const std::string expected = start.isEmpty() ? dir_->path() : *dir_ / start.toStdString();
    // The list button goes first. Opening the chooser runs the script again and may move the
    // current folder to sub, which would spoil the list dialog's start.
    QTest::mouseClick(control<QPushButton>("list_button"), Qt::LeftButton);
    QCOMPARE(list_start, expected);
    QTest::mouseClick(control<QPushButton>("folder_button"), Qt::LeftButton);
    idle();
    QCOMPARE(chooser_start, expected);
    QCOMPARE(std::filesystem::current_path(), process_folder);
  }

  void chooser_confirms_a_folder_whose_name_is_not_utf8() {
    // The byte E9 with no continuation after it is not valid UTF-8. Turned into a QString it
    // becomes the replacement character and cannot be turned back, so the path has to travel as
    // bytes.
    const std::string odd = *dir_ / "caf\xE9";
    QVERIFY(::mkdir(odd.c_str(), 0700) == 0);
    write_file(odd + "/inside.txt", "");
    make_window({});
    // A yes is ready, so a chooser that took the folder for missing could go on to create one; the
    // empty list of questions below rules that out.
    dialogs_.answers = {true};
    dialogs_.on_exec = [&](QDialog& dialog) {
      auto& chooser = static_cast<FolderChooser&>(dialog);
      chooser.open_folder(odd);
      chooser.accept();
      return chooser.result();
    };
    QTest::mouseClick(control<QPushButton>("folder_button"), Qt::LeftButton);
    idle();
    QVERIFY(dialogs_.questions.empty());  // it exists: nothing to create
    // Compared as byte strings, so a replaced character would not match.
    QCOMPARE(window_->listing().folder(), odd);
    QCOMPARE(rows(), QStringList{"inside.txt"});
    // Both sides are decoded from UTF-8 here, so the odd byte turns into the same replacement
    // character in each; the check is that inside.txt is the one file there.
    QCOMPARE(on_disk(), QStringList{"caf\xE9/inside.txt"});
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
      // The outer folder first: deeper lies below sub, and its item is looked for once the reading
      // set off by opening sub is done.
      for (const char* name : {"sub", "deeper"}) {
        // The subfolders come from a reading on a worker.
        if (!QTest::qWaitFor([&] { return chooser.is_listed(); })) return int(QDialog::Rejected);
        const auto found =
            tree->findItems(zentaro::ui::display_name(name), Qt::MatchExactly | Qt::MatchRecursive);
        if (found.isEmpty()) return int(QDialog::Rejected);
        tree->setCurrentItem(found.first());
        QTest::keyClick(tree, Qt::Key_Return);
      }
      opened = chooser.opened_folder();
      // A dialog's result turns Accepted when accept() is called, so this shows that Return in the
      // tree did not confirm.
      still_open = chooser.result() != QDialog::Accepted;
      // Enter outside the tree is OK.
      QTest::keyClick(chooser.findChild<QLineEdit*>("folder_name_field"), Qt::Key_Return);
      return chooser.result();
    };
    QTest::mouseClick(control<QPushButton>("folder_button"), Qt::LeftButton);
    idle();
    QCOMPARE(opened, *dir_ / "sub/deeper");
    QVERIFY(still_open);
    QCOMPARE(window_->listing().folder(), *dir_ / "sub/deeper");
  }

  void chooser_controls_have_accessible_names() {
    make_window({});
    FolderChooser chooser(files_, dialogs_, dir_->path());
    QCOMPARE(QAccessible::queryAccessibleInterface(&chooser)->role(), QAccessible::Dialog);
    QStringList names;
    // drive_list has to stay last: its description is checked with the others, but its name is
    // taken off the end again before the comparison.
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
  // relative to the scratch folder ("http:" marks a remote link, "text:" a
  // drag of text instead of files).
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
    // A local path is accepted while dragging; that the file is missing comes out at the load, as
    // it does from the list button.
    row("drop/missing_on_names", "name_editor", {"missing.txt"}, true, "kept", "",
        "Cannot open file %1.");
    // Refused on entering, so drops() sends no move or drop.
    row("drop/remote_on_names", "name_editor", {"http:list.txt"}, false, "kept", "", "");
    row("drop/folder_on_files", "file_list", {"sub"}, true, "kept", "sub", "");
    row("drop/file_on_files", "file_list", {"list.txt"}, false, "kept", "", "");
    // Text is the names pane's own to type in, dropped where the mouse is.
    row("drop/text_on_names", "name_editor", {"text:Горы"}, true, "keptГоры", "", "");
    row("drop/text_on_files", "file_list", {"text:Горы"}, false, "kept", "", "");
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
    QMimeData data;
    for (const QString& item : items) {
      const QString path = QString::fromStdString(*dir_ / item.toStdString());
      if (item.startsWith("text:")) {
        // Both prefixes are five characters long, so mid(5) leaves Горы here and list.txt below.
        data.setText(item.mid(5));
        continue;
      }
      urls << (item.startsWith("http:") ? QUrl("http://example.org/" + item.mid(5))
                                        : QUrl::fromLocalFile(path));
    }
    // A text drag gets no list of links at all, not even an empty one, so the pane sees text only.
    if (!urls.isEmpty()) data.setUrls(urls);
    // Scroll areas receive drags on the viewport, so the events go there and the position is in
    // its coordinates.
    QWidget* pane = control<QAbstractScrollArea>(target.toLatin1().constData())->viewport();
    // At the end of the first line, past the text.
    const QPoint at(pane->width() - 4, 8);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    if (accepted) {
      // A real drag sends enter, move and drop in this order, and goes on only if the first was
      // accepted.
      QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(pane, &move);
      QVERIFY(move.isAccepted());
      QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(pane, &drop);
      idle();
    }
    QCOMPARE(editor_text(), editor);
    QCOMPARE(window_->listing().folder(),
             listed.isEmpty() ? dir_->path() : *dir_ / listed.toStdString());
    QCOMPARE(dialogs_.messages.size(), size_t(message.isEmpty() ? 0 : 1));
    if (!message.isEmpty()) {
      QCOMPARE(dialogs_.messages[0].text, message.arg(urls.first().toLocalFile()));
    }
  }

  void real_folder_chooser() {
    QVERIFY(::mkdir((*dir_ / "sub").c_str(), 0700) == 0);
    make_window({});
    zentaro::ui::ModalDialogs real;
    FolderChooser chooser(files_, real, dir_->path());
    QString title, name_field;
    QStringList labels;
    // exec() does not return until the dialog is closed. The timer fires within it, notes the
    // texts and then rejects, which ends the wait.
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
    // findChildren follows the object tree and not the layout, so the texts are sorted. The
    // ampersand sorts before letters, which puts D&rives: ahead of Directory &Name:.
    labels.sort();
    QCOMPARE(labels,
             QStringList({"&Directories:", "&Files: (*.*)", "D&rives:", "Directory &Name:"}));
  }

  void real_open_dialog() {
    make_window({});
    write_file(*dir_ / "names.txt", "first\nsecond\n");
    const QString path = QString::fromStdString(*dir_ / "names.txt");
    zentaro::ui::ModalDialogs real;
    // A second window, because the fixture's own has the scripted dialogs. It is local and gone
    // before cleanup_test looks for leftovers.
    MainWindow window(files_, real, dir_->path());
    bool found = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<OpenFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      auto* field = dialog->findChild<QLineEdit*>("file_name_field");
      // Read before the path is filled in: the field must have the focus as soon as the dialog
      // opens.
      found = dialog->focusWidget() == field && dialog->isSizeGripEnabled();
      field->setText(path);
      dialog->accept();
    });
    QTest::mouseClick(window.findChild<QPushButton*>("list_button"), Qt::LeftButton);
    QVERIFY(found);
    // idle() watches window_ and not this one, so the load is awaited by polling the text.
    QTRY_COMPARE(QString::fromUtf8(window.findChild<NameEditor*>("name_editor")->names().text()),
                 QStringLiteral("first\nsecond\n"));
  }

  // Shift+F10 opens the menu of the pane that has the focus, as the Menu key
  // does where the keyboard has one, and the entries show their keys.
  void shift_f10_opens_the_focused_panes_menu_data() {
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("entry");  // an entry the menu holds, as shown
    QTest::newRow("menu/names") << "name_editor"
                                << "Пронумеровать…";
    // The key's text differs between platforms, so Qt is asked for it; a tab parts it from the
    // entry, as in the strings the test builds.
    QTest::newRow("menu/files")
        << "file_list"
        << "Отменить переименование\t" +
               QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText);
  }
  void shift_f10_opens_the_focused_panes_menu() {
    QFETCH(QString, pane);
    QFETCH(QString, entry);
    make_window({"a.txt", "b.txt"});
    window_->show();
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    auto* target = control<QWidget>(pane.toLatin1().constData());
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    QStringList shown;
    // The files' menu runs its own loop: read and closed from inside it.
    QTimer::singleShot(0, [&] {
      QWidget* popup = QApplication::activePopupWidget();
      // Without a popup, shown stays empty and the wait below times out.
      if (!popup) return;
      for (QAction* action : popup->actions()) {
        QString text = action->iconText();  // as drawn, without the & before its letter
        // A key the menu hides is left out, so what is compared is what the user sees.
        if (action->isShortcutVisibleInContextMenu() && !action->shortcut().isEmpty()) {
          text += u'\t' + action->shortcut().toString(QKeySequence::NativeText);
        }
        shown << text;
      }
      popup->close();
    });
    // The timer above is already waiting: it fires inside the menu's loop or, if the menu does not
    // block, while QTRY_VERIFY below handles events.
    QTest::keyClick(target, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(!shown.isEmpty());
    QVERIFY2(shown.contains(entry), qPrintable(shown.join(u'|')));
  }
};

// QTEST_MAIN defines main, so this class is built as a program apart from TestMainWindow.
QTEST_MAIN(TestMainWindowCommands)
#include "tst_main_window_commands.moc"
