// The window and the command line make one plan of one folder and list, and
// the window keeps a file manager's selection through a run and its undo.
#include <QAction>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <ctime>

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/file_services.h"
#include "core/run_journal.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/names/name_editor.h"
#include "ui/session/rename_session.h"
#include "ui/window/main_window.h"

using zentaro::PosixFileServices;
using zentaro::testing::ScratchDir;
using zentaro::testing::ScriptedDialogs;
using zentaro::testing::write_file;
using zentaro::ui::MainWindow;
using zentaro::ui::NameEditor;

// The tests that run the command line need the path of the program in the environment variable
// ZENTARO. Journals live in a scratch folder of their own, so that they never appear among the
// files being renamed.
class TestWindowAndCommandLine : public QObject {
  Q_OBJECT

 private:
  PosixFileServices files_;
  // Shared by all tests of the class and not reset between them, so a test that counts questions
  // depends on what earlier ones left here.
  ScriptedDialogs dialogs_;

  // A missing control aborts the whole run through qFatal, so callers use the result without a
  // check.
  template <typename T>
  static T* control(MainWindow& window, const char* name) {
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found) qFatal("no control %s", name);
    return found;
  }

  // Puts each name between U+2068 and U+2069, the form in which the list displays it.
  static QStringList isolated(const QStringList& names) {
    QStringList shown;
    for (const QString& name : names) shown << QChar(0x2068) + name + QChar(0x2069);
    return shown;
  }

  // Returns the texts of one role for the first rows, at most count of them: a count of 10 on a
  // list of two gives two texts, so the comparison also catches surplus rows.
  static QStringList column(MainWindow& window, int role, int count) {
    QStringList texts;
    auto* model = control<QListView>(window, "file_list")->model();
    for (int row = 0; row < std::min(count, model->rowCount()); ++row) {
      // Names isolated and marked alike in both.
      texts << model->data(model->index(row, 0), role).toString();
    }
    return texts;
  }

 private Q_SLOTS:
  void same_plan_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("names");
    QTest::addColumn<QStringList>("selection");  // empty: the whole folder

    // Nine files meet eight lines. a and e both ask for x, b wants the name of z.jpg, which has no
    // line of its own, c wants d while d moves on to w, f keeps its name, and g and h get a path
    // separator and a control character.
    QTest::newRow("folder/every fate")
        << QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg",
                       "f.jpg", "g.jpg", "h.jpg", "z.jpg"}
        << QByteArray("x\nz\nd\nw\nx\nf\n../up\nbad\tname\n") << QStringList{};
    // Each new name but the last is held by the next file, so the plan has to see that 3 moves to
    // 4 before 2 can become 3, and 1 become 2.
    QTest::newRow("folder/a chain that frees its names")
        << QStringList{"1.txt", "2.txt", "3.txt"} << QByteArray("2\n3\n4\n") << QStringList{};
    // Lines meet files by position, so this row also fails if the two sides sort case or Cyrillic
    // differently.
    QTest::newRow("folder/case and Cyrillic")
        << QStringList{"Зима.png", "ёлка.png", "B.png", "a.png"} << QByteArray("b\nA\nлето\nЗима\n")
        << QStringList{};
    QTest::newRow("folder/names that hide a file, and one that does not")
        << QStringList{"IMG_1.JPG", "IMG_2.JPG", "IMG_3.JPG", "IMG_4.JPG"}
        << QByteArray("a\n\n \n.\n") << QStringList{};
    // The third line ends in a byte that is not valid UTF-8; the names are a QByteArray so that it
    // reaches both sides unchanged.
    QTest::newRow("folder/a right-to-left override and a damaged line")
        << QStringList{"rlo\u202Egpj.exe", "IMG_1.JPG", "IMG_2.JPG"}
        << QByteArray("Горы 1\nГоры 2\nМоре\xFF\n") << QStringList{};
    // Sorted, the selection is b.jpg, then d.jpg: b asks for c, which c.jpg holds outside the
    // selection, and d asks for q.
    QTest::newRow("selection/a file outside it holds a name")
        << QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg"} << QByteArray("c\nq\n")
        << QStringList{"d.jpg", "b.jpg"};
  }

  // Gives the same files and the same bytes of names to the command line and to the window, then
  // compares the printed lines with the tooltips of the rows.
  void same_plan() {
    QFETCH(QStringList, files);
    QFETCH(QByteArray, names);
    QFETCH(QStringList, selection);
    ScratchDir dir;
    for (const QString& file : files) write_file(dir / file.toStdString(), "");
    // The list lies beside the scratch folder, since inside it would be one more file to rename.
    write_file(dir.path() + ".list", names.toStdString());
    const QString list = QString::fromStdString(dir.path() + ".list");

    QStringList arguments{"--names", list};
    std::vector<std::string> chosen;
    // A whole folder is passed as one path, a selection as the path of each file; the window takes
    // the bare names instead.
    if (selection.isEmpty()) arguments << QString::fromStdString(dir.path());
    for (const QString& file : selection) {
      arguments << QString::fromStdString(dir / file.toStdString());
      chosen.push_back(file.toStdString());
    }
    QProcess program;
    // There is no --apply here: the window below has to find the files under their old names to
    // make the same plan.
    program.start(qEnvironmentVariable("ZENTARO"), arguments);
    QVERIFY(program.waitForFinished(60000));
    QStringList printed = QString::fromUtf8(program.readAllStandardOutput()).split('\n');
    // The output ends in a line break, so the split leaves an empty last piece: "p\ns\n" gives
    // "p", "s" and "".
    QCOMPARE(printed.takeLast(), QString());
    printed.removeLast();  // the summary
    // Without this check, no printed lines would match no rows and the test would pass without
    // comparing anything.
    QVERIFY(!printed.isEmpty());
    // ScratchDir doesn't remove this file, which lies outside its folder.
    std::remove((dir.path() + ".list").c_str());

    MainWindow window(files_, dialogs_, dir.path());
    if (!selection.isEmpty()) window.session().show_only(chosen);
    QTRY_VERIFY(!window.session().busy());
    // Set once the listing is complete; the rows are read right afterwards, with no wait in
    // between.
    control<NameEditor>(window, "name_editor")->set_text(names.toStdString());
    QCOMPARE(column(window, Qt::ToolTipRole, int(printed.size())), printed);
  }

  void selection_follows_the_run_and_its_undo() {
    ScratchDir dir;
    // Each file holds its own old name, so its content tells later which file ended up where.
    for (const char* file : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
      write_file(dir / file, file);
    ScratchDir state;
    MainWindow window(files_, dialogs_, dir.path(),
                      std::make_shared<zentaro::RunJournal>(state / "journal"));
    window.session().show_only({"d.jpg", "b.jpg"});
    QTRY_VERIFY(!window.session().busy());
    // Shown in the order of the folder, not in the order given to show_only.
    QCOMPARE(column(window, Qt::DisplayRole, 10), isolated({"b.jpg", "d.jpg"}));

    // e.jpg is outside the selection: its name stays taken.
    control<NameEditor>(window, "name_editor")->set_text("x\ne\n");
    // b.jpg becomes x.jpg, while d.jpg would become e.jpg and has to stay. The selection must then
    // follow b.jpg to its new name and still leave out the other files.
    QTest::mouseClick(control<QPushButton>(window, "rename_button"), Qt::LeftButton);
    QTRY_VERIFY(!window.session().busy());
    QCOMPARE(column(window, Qt::DisplayRole, 10), isolated({"d.jpg", "x.jpg"}));
    QCOMPARE(zentaro::testing::read_file(dir / "x.jpg"), std::string("b.jpg"));

    control<QAction>(window, "undo_run_action")->trigger();
    QTRY_VERIFY(!window.session().busy());
    QCOMPARE(column(window, Qt::DisplayRole, 10), isolated({"b.jpg", "d.jpg"}));
    QVERIFY(dialogs_.messages.empty());
  }

  // Files named at start in a folder with a run cut short: the question
  // comes once the listing is whole, "Вернуть имена" takes the run back, and
  // the selection, and names typed meanwhile, are in force after it; Esc
  // decided nothing before that, and the question came back.
  void a_selection_and_names_hold_through_a_recovery() {
    ScratchDir dir;
    ScratchDir state;
    for (const char* file : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}) {
      write_file(dir / file, file);
    }
    // Both windows of the loop share this journal, so a question left undecided in the first can
    // return in the second.
    auto journal = std::make_shared<zentaro::RunJournal>(state / "journal");
    {
      // d.jpg and e.jpg were being renamed when the program died.
      zentaro::RunRecord cut =
          journal->begin(zentaro::header_of(*files_.open_folder(dir.path())->identity()),
                         {{0, "d.jpg", "p.jpg", 0}, {1, "e.jpg", "q.jpg", 0}});
      // Just the first of the two recorded moves is carried out, and the record then goes out of
      // scope unfinished. That is the "1 из 2" expected in the question.
      QCOMPARE(::rename((dir / "d.jpg").c_str(), (dir / "p.jpg").c_str()), 0);
    }
    // No value stands for Esc, true for taking the run back. Esc has to come first, since the
    // recovery settles the run.
    for (const std::optional<bool>& answer : {std::optional<bool>(), std::optional<bool>(true)}) {
      // Starts each round with no questions recorded, so that the wait for exactly one holds in
      // both.
      dialogs_ = zentaro::testing::ScriptedDialogs();
      dialogs_.answers = {answer};
      MainWindow window(files_, dialogs_, dir.path(), journal);
      // The selection uses the names on disk at this moment: d.jpg is still p.jpg.
      window.session().show_only({"p.jpg", "e.jpg"});
      QTRY_COMPARE(dialogs_.questions.size(), std::size_t(1));
      QVERIFY(dialogs_.questions[0].contains(QStringLiteral("переименовано 1 из 2")));
      // Typed before the wait for the session to finish, so the names have to survive whatever it
      // still does.
      control<NameEditor>(window, "name_editor")->set_text("x\ny\n");
      QTRY_VERIFY(!window.session().busy());
      if (!answer) {
        // After Esc the moved file stays at p.jpg; leaving the round destroys this window, and the
        // next one has to ask again.
        QVERIFY(zentaro::testing::snapshot(dir.path()).count("p.jpg"));
        continue;
      }
      // p.jpg is d.jpg again and the selection has followed it; e.jpg had never moved.
      QCOMPARE(column(window, Qt::DisplayRole, 10), isolated({"d.jpg", "e.jpg"}));
      QCOMPARE(control<NameEditor>(window, "name_editor")->names().text(), "x\ny\n");
      QTest::mouseClick(control<QPushButton>(window, "rename_button"), Qt::LeftButton);
      QTRY_VERIFY(!window.session().busy());
      QCOMPARE(column(window, Qt::DisplayRole, 10), isolated({"x.jpg", "y.jpg"}));
    }
    // The content shows that x.jpg is the former d.jpg, which went by way of p.jpg and back.
    QCOMPARE(zentaro::testing::read_file(dir / "x.jpg"), std::string("d.jpg"));
    QCOMPARE(zentaro::testing::read_file(dir / "a.jpg"), std::string("a.jpg"));
    // Clears the recorded question, because the next test also waits for a count of one.
    dialogs_ = zentaro::testing::ScriptedDialogs();
  }

  // A window started in a folder brings its runs back from the journal: a
  // finished one (here the command line's) can be undone, and one cut short
  // is offered back at once, even when it was cut within its first move.
  void start_folder_runs_come_back_from_the_journal() {
    ScratchDir dir;
    ScratchDir state;
    for (const char* file : {"a.jpg", "b.jpg", "c.jpg"}) write_file(dir / file, file);
    const auto before = zentaro::testing::snapshot(dir.path());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes the program keep its journal in the scratch folder; the RunJournal opened below on
    // state / "zentaro" reads the same one.
    environment.insert("XDG_STATE_HOME", QString::fromStdString(state.path()));
    program.setProcessEnvironment(environment);
    program.start(qEnvironmentVariable("ZENTARO"),
                  {"--names", "-", "--apply", QString::fromStdString(dir.path())});
    program.write("x\ny\nz\n");
    // The names come from standard input, and closing it marks their end; otherwise the program
    // could wait for more.
    program.closeWriteChannel();
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    // Proves that the run changed something, so that the undo further down can't pass by doing
    // nothing.
    QVERIFY(zentaro::testing::snapshot(dir.path()) != before);
    auto journal = std::make_shared<zentaro::RunJournal>(state / "zentaro");
    {
      // This window lives in a block of its own, so it is gone before the next run is staged and a
      // new window meets that run at its start.
      MainWindow window(files_, dialogs_, dir.path(), journal);
      QTRY_VERIFY(!window.session().busy());
      auto* undo = control<QAction>(window, "undo_run_action");
      QVERIFY(undo->isEnabled());
      undo->trigger();
      QTRY_VERIFY(!window.session().busy());
      QCOMPARE(zentaro::testing::snapshot(dir.path()), before);
    }

    // A run killed within its first move, between the placeholder at the
    // new name and the rename over it (where there is no no-replace rename):
    // nothing moved yet, but p.jpg is taken.
    {
      struct stat file {};
      QCOMPARE(::stat((dir / "a.jpg").c_str(), &file), 0);
      zentaro::RunRecord cut =
          journal->begin(zentaro::header_of(*files_.open_folder(dir.path())->identity()),
                         {{0, "a.jpg", "p.jpg", 0}, {1, "b.jpg", "q.jpg", 0}});
      // Records the step for a.jpg together with its inode number. The empty p.jpg written next
      // plays the placeholder, while a.jpg still lies under its old name.
      cut.two_steps(0, "a.jpg", "p.jpg", file.st_ino, std::time(nullptr));
      write_file(dir / "p.jpg", "");
    }
    dialogs_.answers = {true};
    MainWindow window(files_, dialogs_, dir.path(), journal);
    QTRY_COMPARE(dialogs_.questions.size(), std::size_t(1));
    // The placeholder must not count as a renamed file, hence 0 of 2.
    QVERIFY(
        dialogs_.questions[0].startsWith(QStringLiteral("Переименование в папке ") + QChar(0x2068) +
                                         QString::fromStdString(dir.path()) + QChar(0x2069) +
                                         QStringLiteral(" было прервано: переименовано 0 из 2.")));
    QTRY_VERIFY(!window.session().busy());
    // Equality with the first snapshot also requires that the placeholder p.jpg is gone, not just
    // that the three files have their names.
    QCOMPARE(zentaro::testing::snapshot(dir.path()), before);
  }
};

QTEST_MAIN(TestWindowAndCommandLine)
#include "tst_window_and_command_line.moc"
