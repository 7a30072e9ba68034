/*
 * Runs the name editor's commands (file names, case, numbering, find and replace, context menu) on
 * small texts and checks the resulting bytes, the undo steps and the menu's words and keys. A Pane
 * gives the editor its files and text; case and numbering then work on the selected lines, or from
 * the top when nothing is selected. NumberingDialog writes its preview into the editor itself, and
 * accept() or reject() settles whether it stays. Replacing in the whole text delivers its result
 * later, so tests wait for the dialog's signal before they read the text.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTranslator>

#include <memory>
#include <string>
#include <vector>

#include "ui/names/find_replace_dialog.h"
#include "ui/names/name_commands.h"
#include "ui/names/name_editor.h"
#include "ui/names/numbering_dialog.h"

using zentaro::TextCase;
using zentaro::ui::FindReplaceDialog;
using zentaro::ui::NameEditor;
using zentaro::ui::NumberingDialog;

namespace {

// Bytes and not QString, since some rows hold text that is no valid UTF-8 and a QString would not
// keep it. The result is a copy and does not follow later edits.
QByteArray text_of(const NameEditor& editor) {
  const std::string_view text = editor.names().text();
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// An editor whose listed files are `files`.
struct Pane {
  explicit Pane(std::vector<std::string> files, const QByteArray& text = {}) {
    // The row count is read before std::move empties `files`. An empty `text` leaves the editor as
    // it was made.
    editor.set_paired_rows(files.size());
    editor.commands().set_file_names(
        std::make_shared<const std::vector<std::string>>(std::move(files)));
    if (!text.isEmpty()) editor.set_text(text.toStdString());
  }
  NameEditor editor;
};

// Selects lines [first, last) whole, as a user drags over them.
void select_lines(NameEditor& editor, int first, int last) {
  editor.set_selection(editor.names().line_start(static_cast<std::size_t>(first)),
                       editor.names().line_end(static_cast<std::size_t>(last - 1)));
}

// Sets both check boxes on each call, so neither carries over from an earlier search. Gives false
// when the result does not come within ten seconds.
bool replace_all(NameEditor& editor, const QString& find, const QString& by, bool regex,
                 bool match_case) {
  editor.commands().find_and_replace(true);
  FindReplaceDialog* dialog = editor.commands().find_dialog();
  dialog->find_text()->setText(find);
  dialog->replace_text()->setText(by);
  dialog->regular_expression()->setChecked(regex);
  dialog->match_case()->setChecked(match_case);
  QSignalSpy finished(dialog, &FindReplaceDialog::replace_all_finished);
  dialog->replace_all();
  // The result comes back to this thread through the event loop, which wait() runs; a signal sent
  // before wait() began would not count.
  const bool done = finished.wait(10000);
  dialog->close();
  return done;
}

}  // namespace

class NameCommandsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void each_command_is_one_undo_step_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("first_selected");  // -1: nothing selected
    QTest::addColumn<int>("last_selected");
    QTest::addColumn<QByteArray>("after");
    // One line per file in the given order, "10" before "2". Only the last extension goes:
    // "archive.tar.gz" gives "archive.tar", and "README" has none to lose.
    QTest::newRow("file names/replace the typed text")
        << "file names" << -1 << -1 << QByteArray("Снимок 10\nСнимок 2\narchive.tar\nREADME");
    QTest::newRow("case/lower, all lines")
        << "lower" << -1 << -1 << QByteArray("ab cd\nstraße\nистанбул ıi\nx");
    QTest::newRow("case/upper, selected lines")
        << "upper" << 1 << 3 << QByteArray("aB cD\nSTRASSE\nИСТАНБУЛ II\nx");
    QTest::newRow("case/title, all lines")
        << "title" << -1 << -1 << QByteArray("Ab Cd\nStraße\nИстанбул Ii\nX");
    QTest::newRow("numbering/no selection: one line per file")
        << "number" << -1 << -1 << QByteArray("1\n2\n3\n4");
    // The second line gets 1 and not 2: numbers count from the first selected line, not from the
    // top.
    QTest::newRow("numbering/selected lines")
        << "number" << 1 << 2 << QByteArray("aB cD\n1\nИстанбул ıi\nx");
    QTest::newRow("replace all/plain")
        << "replace" << -1 << -1 << QByteArray("aB cD\nstraASSE\nИстанбул ıi\nx");
  }
  void each_command_is_one_undo_step() {
    QFETCH(QString, command);
    QFETCH(int, first_selected);
    QFETCH(int, last_selected);
    QFETCH(QByteArray, after);
    const QByteArray before("aB cD\nstraße\nИстанбул ıi\nx");
    Pane pane({"Снимок 10.png", "Снимок 2.png", "archive.tar.gz", "README"}, before);
    NameEditor& editor = pane.editor;
    if (first_selected >= 0) select_lines(editor, first_selected, last_selected);
    const std::size_t steps = editor.document().undo_steps();
    if (command == "file names") {
      editor.commands().insert_file_names();
    } else if (command == "lower") {
      editor.commands().change_case(TextCase::kLower);
    } else if (command == "upper") {
      editor.commands().change_case(TextCase::kUpper);
    } else if (command == "title") {
      editor.commands().change_case(TextCase::kTitle);
    } else if (command == "number") {
      NumberingDialog dialog(&editor);
      dialog.pattern()->setText(QStringLiteral("#x"));
      dialog.pattern()->setText(QStringLiteral("#"));  // previews replace each other
      dialog.accept();
    } else if (command == "replace") {
      QVERIFY(replace_all(editor, QStringLiteral("ße"), QStringLiteral("ASSE"), false, true));
    }
    QCOMPARE(text_of(editor), after);
    // One step even for numbering, which changed the text for two previews before accept().
    QCOMPARE(editor.document().undo_steps(), steps + 1);
    editor.undo();
    QCOMPARE(text_of(editor), before);
    editor.redo();
    QCOMPARE(text_of(editor), after);
  }

  void numbering_patterns_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("first_selected");  // -1: nothing selected
    QTest::addColumn<int>("last_selected");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("step");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("padding/run of three") << QByteArray("a\nb") << 3 << -1 << -1 << "Горы ###" << 1
                                          << 1 << QByteArray("Горы 001\nГоры 002\nГоры 003");
    // The width given by ## is a minimum, not a limit: 100 keeps its three digits, and 99 is not
    // widened to match it.
    QTest::newRow("padding/wider number written whole")
        << QByteArray("") << 2 << -1 << -1 << "IMG_##" << 99 << 1 << QByteArray("IMG_99\nIMG_100");
    // A single # takes its width from the longest number: 10, 5 and 0 are written 10, 05 and 00.
    QTest::newRow("start and step/counting down")
        << QByteArray("") << 3 << -1 << -1 << "# шаг" << 10 << -5
        << QByteArray("10 шаг\n05 шаг\n00 шаг");
    QTest::newRow("start and step/by ten")
        << QByteArray("") << 3 << -1 << -1 << "n#" << 0 << 10 << QByteArray("n00\nn10\nn20");
    QTest::newRow("selection/middle lines only")
        << QByteArray("a\nb\nc\nd") << 4 << 1 << 3 << "##" << 7 << 1 << QByteArray("a\n07\n08\nd");
    // A selection sets the count by itself: five lines are numbered though there are two files.
    QTest::newRow("selection/more lines than files")
        << QByteArray("a\nb\nc\nd\ne") << 2 << 0 << 5 << "#" << 1 << 1
        << QByteArray("1\n2\n3\n4\n5");
    QTest::newRow("no selection/more lines than files keeps the rest")
        << QByteArray("a\nb\nc\nd") << 2 << -1 << -1 << "#" << 1 << 1 << QByteArray("1\n2\nc\nd");
    QTest::newRow("no selection/fewer lines than files grows")
        << QByteArray("a") << 3 << -1 << -1 << "x#" << 1 << 1 << QByteArray("x1\nx2\nx3");
  }
  void numbering_patterns() {
    QFETCH(QByteArray, text);
    QFETCH(int, files);
    QFETCH(int, first_selected);
    QFETCH(int, last_selected);
    QFETCH(QString, pattern);
    QFETCH(int, start);
    QFETCH(int, step);
    Pane pane(std::vector<std::string>(static_cast<std::size_t>(files), "f.txt"), text);
    NameEditor& editor = pane.editor;
    if (first_selected >= 0) select_lines(editor, first_selected, last_selected);
    const std::size_t steps = editor.document().undo_steps();
    {
      // The inner scope destroys the rejected dialog before the second one is made, so their
      // previews do not meet in one editor.
      NumberingDialog dialog(&editor);
      dialog.pattern()->setText(pattern);
      dialog.start()->setValue(start);
      dialog.step()->setValue(step);
      // The pane, and so the plan, shows the numbering while the dialog is open.
      QTEST(text_of(editor), "after");
      // reject() must bring back the very text and leave no undo step, or cancelling would itself
      // have to be undone.
      dialog.reject();
      QCOMPARE(text_of(editor), text);
      QCOMPARE(editor.document().undo_steps(), steps);
    }
    // Selected afresh, so that the second dialog starts from the same lines whatever the first one
    // left selected.
    if (first_selected >= 0) select_lines(editor, first_selected, last_selected);
    NumberingDialog dialog(&editor);
    dialog.pattern()->setText(pattern);
    dialog.start()->setValue(start);
    dialog.step()->setValue(step);
    dialog.accept();
    QTEST(text_of(editor), "after");
    QCOMPARE(editor.document().undo_steps(), steps + 1);
  }

  void regular_expression_replacements_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("by");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<bool>("match_case");
    QTest::addColumn<QByteArray>("after");
    // For "IMG_2024_001" \1 is 2024 and \2 is 001, which gives "001 (2024)". "other" has no match
    // and stays; ^ and $ hold at each line.
    QTest::newRow("captures/swap two parts")
        << QByteArray("IMG_2024_001\nIMG_2023_7\nother") << R"(^IMG_(\d+)_(\d+)$)"
        << R"(\2 (\1))" << true << true << QByteArray("001 (2024)\n7 (2023)\nother");
    // With two groups in the pattern, \10 gives group 1, "a", and then a 0; the match covers both
    // letters, so "ab" becomes "a0".
    QTest::newRow("captures/two-digit capture index absent means \\1 then 0")
        << QByteArray("ab") << "(a)(b)"
        << R"(\10)" << true << true << QByteArray("a0");
    QTest::newRow("captures/cyrillic word class")
        << QByteArray("Горы Алтая\nМоре") << R"((\w+) (\w+))"
        << R"(\2, \1)" << true << true << QByteArray("Алтая, Горы\nМоре");
    QTest::newRow("case/regex ignoring case")
        << QByteArray("Photo\nPHOTO\nphoto") << "photo"
        << "снимок" << true << false << QByteArray("снимок\nснимок\nснимок");
    QTest::newRow("case/regex matching case")
        << QByteArray("Photo\nPHOTO\nphoto") << "photo"
        << "снимок" << true << true << QByteArray("Photo\nPHOTO\nснимок");
    QTest::newRow("case/plain cyrillic ignoring case")
        << QByteArray("ГОРЫ\nгоры") << "горы"
        << "x" << false << false << QByteArray("x\nx");
    // With regex off "." matches the full stop alone, so "axb" stays, and the replacement goes in
    // as written, with \1 and $ meaning nothing special.
    QTest::newRow("plain/special characters are literal") << QByteArray("a.b (1)\naxb") << "."
                                                          << R"(\1$)" << false << true
                                                          << QByteArray(R"(a\1$b (1))"
                                                                        "\naxb");
    // The last newline starts a third, empty line, and ^ matches there too.
    QTest::newRow("anchors/per line") << QByteArray("a\nb\n") << "^"
                                      << "> " << true << true << QByteArray("> a\n> b\n> ");
    // x* matches the empty text at each of the three places in "ab", its end included. "ж" is two
    // bytes but has two places, not three: no match falls inside the letter.
    QTest::newRow("empty matches/between every character")
        << QByteArray("ab\nж") << "x*"
        << "-" << true << true << QByteArray("-a-b-\n-ж-");
    // \xFF is no valid UTF-8. The first line has no "b" and keeps that byte; the second is written
    // anew, and there it becomes EF BF BD, the replacement character U+FFFD.
    QTest::newRow("bytes/a line that is no UTF-8 keeps its bytes unless it changes")
        << QByteArray(
               "\xFF"
               "a\n\xFF"
               "b")
        << "b"
        << "c" << false << true
        << QByteArray(
               "\xFF"
               "a\n\xEF\xBF\xBD"
               "c");
    // Replacing "b" by "b" gives the first line back, so it counts as unchanged and \xFF is not
    // turned into U+FFFD.
    QTest::newRow("bytes/a replacement giving the line back keeps it")
        << QByteArray("b\xFF\na") << "[ab]"
        << "b" << true << true << QByteArray("b\xFF\nb");
  }
  void regular_expression_replacements() {
    QFETCH(QByteArray, text);
    QFETCH(QString, find);
    QFETCH(QString, by);
    QFETCH(bool, regex);
    QFETCH(bool, match_case);
    Pane pane({}, text);
    QVERIFY(replace_all(pane.editor, find, by, regex, match_case));
    QTEST(text_of(pane.editor), "after");
    // Undo has to give back the bytes themselves, \xFF included, not a decoded and encoded copy.
    pane.editor.undo();
    QCOMPARE(text_of(pane.editor), text);
  }

  void find_and_replace_one_by_one() {
    Pane pane({}, "a1 b22\nc333");
    NameEditor& editor = pane.editor;
    editor.commands().find_and_replace(true);
    FindReplaceDialog* dialog = editor.commands().find_dialog();
    dialog->regular_expression()->setChecked(true);
    // The group holds the first digit of a run and \d* takes the rest, so a run such as 22 becomes
    // <2>.
    dialog->find_text()->setText(R"((\d)\d*)");
    dialog->replace_text()->setText(R"(<\1>)");
    QVERIFY(dialog->find_next());
    QCOMPARE(editor.selected_text(), QStringLiteral("1"));
    dialog->replace_one();
    QCOMPARE(text_of(editor), QByteArray("a<1> b22\nc333"));
    // The next search starts after the text just put in, so the 1 inside "<1>" is not found again
    // yet.
    QCOMPARE(editor.selected_text(), QStringLiteral("22"));
    dialog->replace_one();
    QCOMPARE(editor.selected_text(), QStringLiteral("333"));
    QVERIFY(dialog->find_next());  // wraps round to the first line
    QCOMPARE(editor.selected_text(), QStringLiteral("1"));
    // An open bracket without its close is no valid expression: the search fails and the status
    // has to say something.
    dialog->find_text()->setText(QStringLiteral("("));
    QVERIFY(!dialog->find_next());
    QVERIFY(!dialog->status()->text().isEmpty());
    dialog->close();
  }

  void a_result_for_an_edited_text_is_dropped() {
    Pane pane({}, "aaa\nbbb");
    NameEditor& editor = pane.editor;
    editor.commands().find_and_replace(true);
    FindReplaceDialog* dialog = editor.commands().find_dialog();
    dialog->find_text()->setText(QStringLiteral("a"));
    dialog->replace_text()->setText(QStringLiteral("x"));
    QSignalSpy finished(dialog, &FindReplaceDialog::replace_all_finished);
    // The replacement is for the text as it is now, "aaa\nbbb". Put in after the edit below, it
    // would give "xxx\nbbb" and wipe out "ccc".
    dialog->replace_all();
    editor.set_text("ccc");  // before the result comes back to this thread
    // The signal comes for a dropped result too, so whoever waits for it is not left waiting.
    QVERIFY(finished.wait(10000));
    QCOMPARE(text_of(editor), QByteArray("ccc"));
    dialog->close();
  }

  void ctrl_f_and_ctrl_h_open_find_and_replace() {
    Pane pane({}, "abc");
    NameEditor& editor = pane.editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.set_selection(0, 2);
    QTest::keyClick(&editor, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(editor.commands().find_dialog());
    QVERIFY(editor.commands().find_dialog()->isVisible());
    QCOMPARE(editor.commands().find_dialog()->find_text()->text(), QStringLiteral("ab"));
    QVERIFY(!editor.commands().find_dialog()->replace_text()->isVisible());
    QTest::keyClick(&editor, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(editor.commands().find_dialog()->replace_text()->isVisible());
    QCOMPARE(text_of(editor), QByteArray("abc"));
    editor.commands().find_dialog()->close();
  }

  // What each of our entries shows: its words as drawn (the & marks the
  // letter that chooses it, and is not drawn), its key after a tab, and
  // that letter.
  void menu_entries_show_their_keys_and_letters_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("letter");
    QTest::newRow("find/find") << "find"
                               << "Найти…" << QKeySequence(Qt::CTRL | Qt::Key_F) << "Н";
    QTest::newRow("find/replace") << "replace"
                                  << "Заменить…" << QKeySequence(Qt::CTRL | Qt::Key_H) << "З";
    QTest::newRow("lines/file names") << "insert-file-names"
                                      << "Вставить имена файлов" << QKeySequence() << "И";
    QTest::newRow("lines/numbering") << "number-lines"
                                     << "Пронумеровать…" << QKeySequence() << "М";
    QTest::newRow("lines/template") << "name-template"
                                    << "Шаблон…" << QKeySequence() << "Ш";
    QTest::newRow("case/submenu") << "change-case"
                                  << "Регистр" << QKeySequence() << "Р";
    QTest::newRow("case/lower") << "case-lower"
                                << "строчные" << QKeySequence() << "С";
    QTest::newRow("case/upper") << "case-upper"
                                << "ПРОПИСНЫЕ" << QKeySequence() << "П";
    QTest::newRow("case/title") << "case-title"
                                << "Каждое Слово С Прописной" << QKeySequence() << "К";
  }
  void menu_entries_show_their_keys_and_letters() {
    QFETCH(QString, entry);
    QFETCH(QKeySequence, key);
    QFETCH(QString, letter);
    Pane pane({"a.txt"}, "a");
    std::unique_ptr<QMenu> menu(pane.editor.commands().create_context_menu());
    // findChild() looks through children at any depth, so the entries of the case submenu are
    // found from the top menu.
    auto* action = menu->findChild<QAction*>(entry);
    QVERIFY(action);
    // iconText() gives the text without its & marks; a tab in it divides the words from the key.
    const QStringList parts = action->iconText().split(u'\t');
    QTEST(parts.first(), "words");
    QCOMPARE(
        parts.size() > 1 ? QKeySequence(parts.last(), QKeySequence::NativeText) : QKeySequence(),
        key);
    // mnemonic() gives Alt with the capital letter, so the `letter` column holds capitals even for
    // "строчные".
    QCOMPARE(QKeySequence::mnemonic(action->text()),
             QKeySequence(QKeyCombination(Qt::ALT, Qt::Key(letter.front().unicode()))));
  }

  // A letter two entries of one menu share only moves between them, so
  // each menu's letters differ, beside Qt's words in Russian and in English.
  void menu_letters_differ_data() {
    QTest::addColumn<bool>("russian");
    QTest::newRow("Qt's words/English") << false;
    QTest::newRow("Qt's words/Russian") << true;
  }
  void menu_letters_differ() {
    QFETCH(bool, russian);
    QTranslator translator;
    if (russian) {
      if (!translator.load(QStringLiteral("qtbase_ru"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Skips this row alone: the English row does not need the translation and still runs.
        QSKIP("Qt's Russian translation is not installed");
      }
      QCoreApplication::installTranslator(&translator);
    }
    Pane pane({"a.txt"}, "a");
    std::unique_ptr<QMenu> menu(pane.editor.commands().create_context_menu());
    // The words are looked up as the menu is made, so the translator can go at once, before a
    // failed check could end the test with it installed.
    if (russian) QCoreApplication::removeTranslator(&translator);
    // The top menu and the case submenu are checked apart: a letter may be used in both, as it has
    // to differ within one menu.
    for (const QMenu* each : {menu.get(), menu->findChild<QAction*>("change-case")->menu()}) {
      QMap<QKeySequence, QString> taken;
      for (const QAction* action : each->actions()) {
        const QKeySequence letter = QKeySequence::mnemonic(action->text());
        if (letter.isEmpty()) continue;
        QVERIFY2(!taken.contains(letter),
                 qPrintable(taken.value(letter) + QStringLiteral(" and ") + action->text()));
        taken.insert(letter, action->text());
      }
    }
  }

  void menu_opens_find_in_its_mode_data() {
    QTest::addColumn<QStringList>("chosen");  // the entries, in turn
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<QString>("title");
    QTest::newRow("open/find") << QStringList{"find"} << false << "Найти";
    QTest::newRow("open/replace") << QStringList{"replace"} << true << "Заменить";
    QTest::newRow("again/replace, then find") << QStringList{"replace", "find"} << false << "Найти";
    QTest::newRow("again/find, then replace")
        << QStringList{"find", "replace"} << true << "Заменить";
  }
  void menu_opens_find_in_its_mode() {
    QFETCH(QStringList, chosen);
    QFETCH(bool, replacing);
    Pane pane({}, "abc\nabd");
    NameEditor& editor = pane.editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.set_selection(0, 2);
    for (const QString& entry : chosen) {
      // A new menu for each entry, deleted after its trigger(), so the dialog must not depend on
      // the menu that opened it.
      std::unique_ptr<QMenu> menu(editor.commands().create_context_menu());
      menu->findChild<QAction*>(entry)->trigger();
    }
    FindReplaceDialog* dialog = editor.commands().find_dialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QTEST(dialog->windowTitle(), "title");
    QCOMPARE(dialog->replace_text()->isVisible(), replacing);
    // As Ctrl+F and Ctrl+H do: the selection is what to find, and the text
    // is only searched, not changed.
    QCOMPARE(dialog->find_text()->text(), QStringLiteral("ab"));
    QCOMPARE(text_of(editor), QByteArray("abc\nabd"));
    dialog->close();
  }
};

QTEST_MAIN(NameCommandsTest)
#include "tst_name_commands.moc"
