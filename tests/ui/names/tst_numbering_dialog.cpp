/*
 * Drives the numbering dialog against a real name editor and checks both its labels and the editor
 * text. The dialog writes its numbering into the editor while it is open, so the tests read the
 * text before closing it: accepting keeps that text, and rejecting brings the earlier text back.
 * Most tests build a Pane first and then a dialog on its editor, in that order, because the dialog
 * takes its line count and starting digits from what the editor already holds. The last test uses
 * an editor inside a shown window instead, since it checks screen placement.
 */
#include <QAccessible>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/names/editor_text.h"
#include "ui/names/name_commands.h"
#include "ui/names/name_editor.h"
#include "ui/names/numbering_dialog.h"

using zentaro::testing::text_of;
using zentaro::ui::NameEditor;
using zentaro::ui::NumberingDialog;

namespace {

// An editor whose folder lists `files` files.
struct Pane {
  explicit Pane(int files, const QByteArray& text = {}) {
    editor.commands().set_file_names(std::make_shared<const std::vector<std::string>>(
        static_cast<std::size_t>(files), "f.jpg"));
    // The row count matches the file list, so a pane with 4 files and 5 text lines has one line
    // that belongs to no file.
    editor.set_paired_rows(static_cast<std::size_t>(files));
    if (!text.isEmpty()) editor.set_text(text.toStdString());
  }
  NameEditor editor;
};

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for its
// namesake, which then runs once per row.
class NumberingDialogTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void the_example_follows_what_is_typed_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("pattern");
    // Used directly as the combo box index: in these rows 0 replaces the line, 1 puts the number
    // before its text and 2 after it.
    QTest::addColumn<int>("place");  // a NumberPlace
    QTest::addColumn<QString>("example");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("default/padded to the widest number")
        << QByteArray() << 12 << "Отпуск #" << 0
        << "Получится: «Отпуск 01», «Отпуск 02» … «Отпуск 12»"
        << QByteArray(
               "Отпуск 01\nОтпуск 02\nОтпуск 03\nОтпуск 04\nОтпуск 05\nОтпуск 06\n"
               "Отпуск 07\nОтпуск 08\nОтпуск 09\nОтпуск 10\nОтпуск 11\nОтпуск 12");
    QTest::newRow("default/a few lines all shown")
        << QByteArray() << 2 << "#" << 0 << "Получится: «1», «2»" << QByteArray("1\n2");
    // Three joins in one row: a space is added after "Горы", none after the underscore of "IMG_",
    // and the empty third line becomes just "3".
    QTest::newRow("keep text/number after it")
        << QByteArray("Горы\nIMG_\n") << 3 << "#" << 2 << "Получится: «Горы 1», «IMG_2», «3»"
        << QByteArray("Горы 1\nIMG_2\n3");
    QTest::newRow("keep text/number before it")
        << QByteArray("Горы\nМоре") << 2 << "# - " << 1 << "Получится: «1 - Горы», «2 - Море»"
        << QByteArray("1 - Горы\n2 - Море");
  }
  void the_example_follows_what_is_typed() {
    QFETCH(QByteArray, text);
    QFETCH(int, files);
    QFETCH(QString, pattern);
    QFETCH(int, place);
    Pane pane(files, text);
    NumberingDialog dialog(&pane.editor);
    dialog.pattern()->clear();
    // Every insert changes the pattern again, so the final text is right only if each update
    // starts from the original lines and not from the previous preview.
    for (QChar c : pattern) dialog.pattern()->insert(QString(c));  // as typed, one by one
    dialog.place()->setCurrentIndex(place);
    QTEST(dialog.example()->text(), "example");
    QTEST(text_of(pane.editor), "after");
    // Accepting must not number the lines a second time, hence the same expected text as before.
    dialog.accept();
    QTEST(text_of(pane.editor), "after");
  }

  void digits_follow_until_set_by_hand() {
    Pane pane(9);
    NumberingDialog dialog(&pane.editor);
    QCOMPARE(dialog.digits()->value(), 1);  // 1...9
    dialog.start()->setValue(5);            // 5...13
    QCOMPARE(dialog.digits()->value(), 2);
    QCOMPARE(dialog.example()->text(), QStringLiteral("Получится: «05», «06» … «13»"));
    dialog.pattern()->setText(QStringLiteral("####"));  // a run asks for its width
    QCOMPARE(dialog.digits()->value(), 4);
    dialog.digits()->setValue(3);  // by hand: the run's width yields to it...
    dialog.pattern()->setText(QStringLiteral("#"));
    // Nine lines from 1 need one digit and the pattern "#" is one wide, so a width still following
    // either would fall back to 1.
    dialog.start()->setValue(1);
    QCOMPARE(dialog.digits()->value(), 3);  // ...and nothing moves it again
    QCOMPARE(text_of(pane.editor).left(8), QByteArray("001\n002\n"));
    dialog.reject();
    // The pane started without text, so cancelling has to leave it empty again, with none of the
    // previewed numbers.
    QCOMPARE(text_of(pane.editor), QByteArray());
  }

  void the_count_says_which_lines_data() {
    QTest::addColumn<int>("first_selected");  // -1: nothing selected
    QTest::addColumn<int>("last_selected");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QByteArray>("after");
    // Five lines but four files: the fifth line, "e", has no file and stays as it was.
    QTest::newRow("count/one line per file")
        << -1 << -1 << "Будет пронумеровано строк: 4 — по одной на каждый файл"
        << QByteArray("1\n2\n3\n4\ne");
    QTest::newRow("count/the selection only")
        << 1 << 3 << "Будет пронумеровано строк: 2 — только выделенные, с 2 по 3"
        << QByteArray("a\n1\n2\nd\ne");
  }
  void the_count_says_which_lines() {
    QFETCH(int, first_selected);
    QFETCH(int, last_selected);
    Pane pane(4, "a\nb\nc\nd\ne");
    if (first_selected >= 0) {
      // The selection has to be in place before the dialog is built, as the count is read straight
      // after construction.
      pane.editor.set_selection(
          pane.editor.names().line_start(static_cast<std::size_t>(first_selected)),
          pane.editor.names().line_end(static_cast<std::size_t>(last_selected - 1)));
    }
    NumberingDialog dialog(&pane.editor);
    QTEST(dialog.line_count()->text(), "count");
    QTEST(text_of(pane.editor), "after");
    dialog.reject();
  }

  // The thousands separator is a no-break space (U+00A0), so an ordinary space in the label would
  // fail the comparison.
  void the_count_groups_its_digits() {
    Pane pane(12345);
    NumberingDialog dialog(&pane.editor);
    QCOMPARE(dialog.line_count()->text(),
             QStringLiteral("Будет пронумеровано строк: 12\u00A0345 — по одной на каждый файл"));
    dialog.reject();
  }

  void fields_have_labels_with_mnemonics_and_names() {
    Pane pane(2);
    NumberingDialog dialog(&pane.editor);
    QList<QKeySequence> keys;
    for (QWidget* field : std::initializer_list<QWidget*>{
             dialog.pattern(), dialog.start(), dialog.step(), dialog.digits(), dialog.place()}) {
      QLabel* label = nullptr;
      for (QLabel* l : dialog.findChildren<QLabel*>()) {
        // The buddy link is what makes a label's mnemonic move focus to its field; a field without
        // one leaves label null and fails below.
        if (l->buddy() == field) label = l;
      }
      QVERIFY2(label, qPrintable(field->objectName()));
      const QKeySequence key = QKeySequence::mnemonic(label->text());
      // Each mnemonic must exist and differ from those already collected, because a shared one
      // would be ambiguous.
      QVERIFY2(!key.isEmpty() && !keys.contains(key), qPrintable(label->text()));
      keys << key;
      QAccessibleInterface* object = QAccessible::queryAccessibleInterface(field);
      if (field == dialog.place()) {
        // A combo box's name is its choice; the label is its labelled-by relation.
        bool labelled = false;
        for (const auto& [other, relation] : object->relations(QAccessible::Label)) {
          labelled = labelled || other->object() == label;
        }
        QVERIFY(labelled);
        continue;
      }
      // The accessible name is expected to be the label text without its mnemonic marker and its
      // final colon.
      QString name = label->text().remove(u'&');
      name.chop(1);  // the colon
      QCOMPARE(object->text(QAccessible::Name), name);
    }
    dialog.reject();
  }

  void the_title_fits_and_the_dialog_stands_beside_the_window() {
    QWidget window;
    window.setGeometry(10, 10, 313, 281);
    // The window owns the editor as its parent and deletes it; the dialog is declared later, so it
    // is destroyed first.
    auto* editor = new NameEditor(&window);
    editor->setGeometry(0, 0, 145, 201);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    NumberingDialog dialog(editor);
    const QFontMetrics caption(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    // The title is measured in the system's title bar font, not the dialog's own, since that is
    // where it is drawn.
    QVERIFY(dialog.minimumWidth() > caption.horizontalAdvance(dialog.windowTitle()));
    dialog.show();
    // Frame geometry is dependable only once the window is really on screen, so both windows are
    // awaited before their frames are compared.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!dialog.frameGeometry().intersects(window.frameGeometry()));
    QVERIFY(dialog.screen()->availableGeometry().contains(dialog.frameGeometry()));
    dialog.reject();
  }
};

// Supplies main() with an application object, which widgets need; the moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(NumberingDialogTest)
#include "tst_numbering_dialog.moc"
