#include <QMenu>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "tests/support/exif_fixture.h"
#include "tests/ui/window/main_window_fixture.h"

// The order of the file list as chosen from its context menu, and that the
// run pairs names with rows exactly as the list shows them.
class TestMainWindowOrder : public QObject, public MainWindowFixture {
  Q_OBJECT

  // Files with ties: names equal but for case, numbers of different widths,
  // and two equal modification times.
  void make_fixture() {
    make_window({"file10.txt", "file2.txt", "a.txt", "B.txt"});
    const auto t0 = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    const std::pair<const char*, int> times[] = {
        {"file10.txt", 0}, {"a.txt", 10}, {"file2.txt", 20}, {"B.txt", 20}};
    for (const auto& [name, seconds] : times) {
      std::filesystem::last_write_time(*dir_ / name, t0 + std::chrono::seconds(seconds));
    }
  }

  QAction* order_action(const char* name) {
    for (QAction* action : control<QListView>("file_list")->actions()) {
      if (action->objectName() != QLatin1String("order_menu")) continue;
      return action->menu()->findChild<QAction*>(QLatin1String(name));
    }
    qFatal("no order menu");
    return nullptr;
  }

 private Q_SLOTS:
  void initTestCase() { init_test_case(); }
  void init() { init_test(); }
  void cleanup() { cleanup_test(); }

  void order_from_the_menu_data() {
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("said");
    QTest::newRow("name/default") << "order_name" << false
                                  << QStringList{"a.txt", "B.txt", "file10.txt", "file2.txt"}
                                  << "Порядок: по имени";
    QTest::newRow("name/reversed")
        << "order_name" << true << QStringList{"file2.txt", "file10.txt", "B.txt", "a.txt"}
        << "Порядок: по имени, в обратном порядке";
    QTest::newRow("natural/numbers by value")
        << "order_natural" << false << QStringList{"a.txt", "B.txt", "file2.txt", "file10.txt"}
        << "Порядок: по имени, числа по значению";
    QTest::newRow("modified/tie broken by bytes")
        << "order_modified" << false << QStringList{"file10.txt", "a.txt", "B.txt", "file2.txt"}
        << "Порядок: по дате изменения";
    QTest::newRow("taken/no photo dates: modification time")
        << "order_taken" << true << QStringList{"file2.txt", "B.txt", "a.txt", "file10.txt"}
        << "Порядок: по дате съёмки, в обратном порядке";
  }
  void order_from_the_menu() {
    QFETCH(QString, order);
    QFETCH(bool, reverse);
    QFETCH(QStringList, rows);
    QFETCH(QString, said);
    make_fixture();
    auto* list = control<QListView>("file_list");
    QVERIFY(order_action("order_name")->isChecked());
    QCOMPARE(list->toolTip(), QStringLiteral("Порядок: по имени"));
    order_action(order.toLatin1().constData())->trigger();
    idle();
    if (reverse) {
      order_action("order_reverse")->trigger();
      idle();
    }
    QCOMPARE(this->rows(), rows);
    QVERIFY(order_action(order.toLatin1().constData())->isChecked());
    QCOMPARE(order_action("order_reverse")->isChecked(), reverse);
    QCOMPARE(list->toolTip(), said);
    QVERIFY(list->accessibleDescription().endsWith(said));

    // The names from the files come in the order shown, and the run pairs
    // line k with row k.
    auto* editor = control<NameEditor>("name_editor");
    editor->commands().insert_file_names();
    QStringList stems;
    for (const QString& row : rows) stems << row.chopped(4);
    QCOMPARE(editor_text(), stems.join(QLatin1Char('\n')));
    editor->set_text("n1\nn2\nn3\nn4");
    QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
    idle();
    const auto after = zentaro::testing::snapshot(dir_->path());
    for (int k = 0; k < rows.size(); ++k) {
      const std::string name = "n" + std::to_string(k + 1) + ".txt";
      QVERIFY2(after.count(name) == 1, name.c_str());
      QCOMPARE(QString::fromStdString(after.at(name)), "content of " + rows[k]);
    }
    // The order holds for the session: the list read again after the run keeps it.
    QVERIFY(order_action(order.toLatin1().constData())->isChecked());
    QCOMPARE(list->toolTip(), said);
  }

  // In an order by dates each row says the date it was put by, in its
  // tooltip and its description; a photo without a date taken says that it
  // went by its modification time. The name orders say no date.
  void rows_say_the_date_of_their_order_data() {
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("said");
    QTest::newRow("taken/from_the_photo") << "order_taken"
                                          << "dated.jpg"
                                          << "снято 2021-05-01 10:00";
    QTest::newRow("taken/photo_without_a_date")
        << "order_taken"
        << "undated.jpg"
        << "изменено 2020-03-04 05:06 (нет даты съёмки — по дате изменения)";
    QTest::newRow("modified/photo") << "order_modified"
                                    << "dated.jpg"
                                    << "изменено 2020-03-04 05:06";
    QTest::newRow("name/none") << "order_name"
                               << "dated.jpg"
                               << "";
  }
  void rows_say_the_date_of_their_order() {
    QFETCH(QString, order);
    QFETCH(QString, file);
    QFETCH(QString, said);
    write_file(*dir_ / "dated.jpg",
               zentaro::testing::exif_jpeg({.original = "2021:05:01 10:00:00"}));
    write_file(*dir_ / "undated.jpg", zentaro::testing::exif_jpeg({}, false));
    // 2020-03-04 05:06 on this machine's clock, for both files.
    std::tm local{};
    local.tm_year = 120;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 5;
    local.tm_min = 6;
    local.tm_isdst = -1;
    const timespec when[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    for (const char* name : {"dated.jpg", "undated.jpg"}) {
      QCOMPARE(::utimensat(AT_FDCWD, (*dir_ / name).c_str(), when, 0), 0);
    }
    make_window({});
    order_action(order.toLatin1().constData())->trigger();
    idle();
    control<NameEditor>("name_editor")->set_text("x");
    auto* model = control<QListView>("file_list")->model();
    const QModelIndex index = model->index(int(rows().indexOf(file)), 0);
    const QString tooltip = model->data(index, Qt::ToolTipRole).toString();
    const QString description = model->data(index, Qt::AccessibleDescriptionRole).toString();
    if (said.isEmpty()) {
      QVERIFY2(!tooltip.contains('\n'), qPrintable(tooltip));
      QVERIFY2(!description.contains("изменено") && !description.contains("снято"),
               qPrintable(description));
    } else {
      QVERIFY2(tooltip.endsWith('\n' + said), qPrintable(tooltip));
      QVERIFY2(description.endsWith(said), qPrintable(description));
      QVERIFY2(description.size() > said.size(), qPrintable(description));
    }
  }

  // The list's description keeps its order while the names come and go,
  // with the count of names beyond its files beside it.
  void the_description_keeps_the_order_while_names_are_typed() {
    make_fixture();
    auto* list = control<QListView>("file_list");
    order_action("order_natural")->trigger();
    idle();
    const QString order = QStringLiteral("Порядок: по имени, числа по значению");
    type_names({"a", "b", "c", "d", "e"});
    QVERIFY2(list->accessibleDescription().contains(order),
             qPrintable(list->accessibleDescription()));
    QVERIFY(list->accessibleDescription().endsWith(QStringLiteral("Имён без файла: 1")));
    QTest::keyClick(control<NameEditor>("name_editor"), Qt::Key_Backspace);
    QTest::keyClick(control<NameEditor>("name_editor"), Qt::Key_Backspace);
    QVERIFY2(list->accessibleDescription().endsWith(order),
             qPrintable(list->accessibleDescription()));
  }

  // "Разрешить сдвиги и обмены" stands just above "Порядок", off at the
  // start; checked, a swap is planned as renamed at once and the run swaps
  // the two files; unchecked again, both rows stay.
  void chains_entry_plans_and_runs_a_swap() {
    make_window({"a.txt", "b.txt"});
    auto* list = control<QListView>("file_list");
    const QList<QAction*> actions = list->actions();
    QCOMPARE(actions.last()->objectName(), QStringLiteral("order_menu"));
    QAction* chains = actions.at(actions.size() - 2);
    QCOMPARE(chains->objectName(), QStringLiteral("chains_action"));
    QCOMPARE(chains->text(), QStringLiteral("Разрешить сдвиги и обмены"));
    QVERIFY(chains->isCheckable() && !chains->isChecked());
    auto tooltip = [list](int row) {
      return list->model()->data(list->model()->index(row, 0), Qt::ToolTipRole).toString();
    };
    type_names({"b", "a"});
    QCOMPARE(tooltip(0), isolated("a.txt") + QStringLiteral(": имя уже занято"));
    chains->trigger();
    QCOMPARE(tooltip(0), isolated("a.txt") + QStringLiteral(" → ") + isolated("b.txt") +
                             QStringLiteral(", после ") + isolated("b.txt"));
    QCOMPARE(list->model()->data(list->model()->index(1, 0), Qt::AccessibleDescriptionRole),
             QVariant(QStringLiteral("станет ") + isolated("a.txt") + QStringLiteral(", после ") +
                      isolated("a.txt")));
    chains->trigger();
    QCOMPARE(tooltip(1), isolated("b.txt") + QStringLiteral(": имя уже занято"));
    chains->trigger();
    QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
    idle();
    const auto after = zentaro::testing::snapshot(dir_->path());
    QCOMPARE(QString::fromStdString(after.at("a.txt")), QStringLiteral("content of b.txt"));
    QCOMPARE(QString::fromStdString(after.at("b.txt")), QStringLiteral("content of a.txt"));
    QVERIFY(chains->isChecked());  // for the rest of the session
  }

  // While the session is busy (a reading, a reading of dates, a run), the
  // order's choices and the names pane's commands that take the listed
  // files are greyed: a choice is never silently refused.
  void choices_are_greyed_while_the_session_is_busy() {
    make_fixture();
    auto* editor = control<NameEditor>("name_editor");
    const QStringList all{"order_name",    "order_natural",     "order_modified", "order_taken",
                          "order_reverse", "insert-file-names", "number-lines"};
    auto greyed = [&] {
      QStringList off;
      for (const QString& name : all.mid(0, 5)) {
        if (!order_action(name.toLatin1().constData())->isEnabled()) off << name;
      }
      std::unique_ptr<QMenu> menu(editor->commands().create_context_menu());
      for (const QString& name : all.mid(5)) {
        if (!menu->findChild<QAction*>(name)->isEnabled()) off << name;
      }
      return off;
    };
    QCOMPARE(greyed(), QStringList());

    window_->session().refresh();
    QVERIFY(window_->session().busy());
    QCOMPARE(greyed(), all);
    order_action("order_natural")->trigger();
    QVERIFY(order_action("order_name")->isChecked());
    editor->commands().insert_file_names();
    QCOMPARE(editor_text(), QString());
    idle();
    QCOMPARE(greyed(), QStringList());
    QCOMPARE(rows(), (QStringList{"a.txt", "B.txt", "file10.txt", "file2.txt"}));

    order_action("order_modified")->trigger();
    QCOMPARE(window_->session().work(), zentaro::ui::RenameSession::Work::kReadingDates);
    QCOMPARE(greyed(), all);
    idle();
    QCOMPARE(greyed(), QStringList());

    editor->set_text("n1\nn2");
    QTest::mouseClick(control<QPushButton>("rename_button"), Qt::LeftButton);
    QCOMPARE(window_->session().work(), zentaro::ui::RenameSession::Work::kRun);
    QCOMPARE(greyed(), all);
    idle();
    QCOMPARE(greyed(), QStringList());
  }

  // A change of order whose dates take long shows the progress window; its
  // Stop leaves the order in force and the rows as they were, and the menu
  // and the list's description say that order.
  void stop_while_dates_are_read_keeps_the_order_in_force() {
    make_fixture();
    auto* list = control<QListView>("file_list");
    order_action("order_natural")->trigger();
    idle();
    const QStringList before = rows();
    files_.held = true;
    order_action("order_taken")->trigger();
    QVERIFY(order_action("order_taken")->isChecked());
    QProgressDialog* progress = nullptr;
    QTRY_VERIFY((progress = window_->findChild<QProgressDialog*>("rename_progress")) != nullptr);
    QVERIFY(progress->isVisible());
    QCOMPARE(progress->accessibleName(), QStringLiteral("Чтение дат файлов"));
    QTest::mouseClick(progress->findChild<QPushButton*>("stop_button"), Qt::LeftButton);
    files_.held = false;
    idle();
    QCOMPARE(rows(), before);
    QVERIFY(order_action("order_natural")->isChecked());
    QVERIFY(!order_action("order_taken")->isChecked());
    QCOMPARE(list->toolTip(), QStringLiteral("Порядок: по имени, числа по значению"));
    QVERIFY(list->accessibleDescription().endsWith(list->toolTip()));
    QVERIFY(order_action("order_taken")->isEnabled());
    QTRY_VERIFY(window_->findChild<QProgressDialog*>("rename_progress") == nullptr);
  }
};

QTEST_MAIN(TestMainWindowOrder)
#include "tst_main_window_order.moc"
