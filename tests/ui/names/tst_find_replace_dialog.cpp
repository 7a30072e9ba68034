/*
 * Checks the find and replace dialog as a user meets it: key events, focus, selection, status
 * words and what accessibility queries return. Most tests make a Pane, which opens the dialog
 * through the editor's commands, then fill the dialog's fields and read anchor, caret and text
 * back from the editor. Tests that send keys first activate the window and wait for it, since
 * focus and shortcuts depend on that. Replacing in the whole text ends with a signal, which its
 * test awaits before it reads the result.
 */
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

#include "ui/names/find_replace_dialog.h"
#include "tests/ui/names/editor_text.h"
#include "ui/names/name_commands.h"
#include "ui/names/name_editor.h"

using zentaro::ui::FindReplaceDialog;
using zentaro::testing::text_of;
using zentaro::ui::NameEditor;

namespace {

// What a screen reader reads of the status: the label's name, and the
// description of the fields, whose change it hears while typing in one.
void verify_heard(FindReplaceDialog& dialog, const QString& words) {
  // A failed QCOMPARE returns from this function alone: the calling test is marked failed but goes
  // on to its next line.
  QCOMPARE(dialog.status()->text(), words);
  QCOMPARE(QAccessible::queryAccessibleInterface(dialog.status())->text(QAccessible::Name), words);
  for (QLineEdit* field : {dialog.find_text(), dialog.replace_text()}) {
    QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description), words);
  }
}

// A shown editor holding `text`, with its find keys and its dialog open.
struct Pane {
  // The dialog pointer is taken last, once find_and_replace() has opened the dialog.
  explicit Pane(const QByteArray& text, bool replacing = false) {
    editor.set_text(text.toStdString());
    FindReplaceDialog::add_find_again_keys(editor);
    editor.show();
    editor.commands().find_and_replace(replacing);
    dialog = editor.commands().find_dialog();
  }
  // Runs before the editor member is destroyed, so the dialog closes while its editor still
  // exists. The pointer is not owned here.
  ~Pane() { dialog->close(); }
  NameEditor editor;
  FindReplaceDialog* dialog;
};

}  // namespace

class FindReplaceDialogTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void fields_have_labels_with_mnemonics_and_names_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("name");
    // The accessible name is the label without its & and colon: "&Найти:" must read as "Найти".
    QTest::newRow("field/find") << "find_text"
                                << "&Найти:"
                                << "Найти";
    QTest::newRow("field/replace") << "replace_text"
                                   << "За&менить на:"
                                   << "Заменить на";
  }
  void fields_have_labels_with_mnemonics_and_names() {
    QFETCH(QString, field);
    QFETCH(QString, label);
    QFETCH(QString, name);
    Pane pane("abc", true);
    auto* edit = pane.dialog->findChild<QLineEdit*>(field);
    QVERIFY(edit);
    // A label's buddy is the widget that gets the focus on the label's mnemonic, so the label is
    // looked for by that link and not by its text.
    QLabel* buddy_of = nullptr;
    for (QLabel* l : pane.dialog->findChildren<QLabel*>()) {
      if (l->buddy() == edit) buddy_of = l;
    }
    QVERIFY(buddy_of);
    QCOMPARE(buddy_of->text(), label);
    QAccessibleInterface* object = QAccessible::queryAccessibleInterface(edit);
    QCOMPARE(object->text(QAccessible::Name), name);
    // Alt and the mnemonic reach the field.
    pane.dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(pane.dialog));
    // Focus starts on a third control, so the last check holds only if the mnemonic moved it.
    pane.dialog->match_case()->setFocus();
    // For "&Найти:" the mnemonic is Alt+Н; key() leaves out the Alt, which the events carry as a
    // modifier.
    const Qt::Key key = QKeySequence::mnemonic(label)[0].key();
    for (auto action : {QTest::Press, QTest::Release}) {
      QTest::sendKeyEvent(action, pane.dialog, key, QString(QChar(key)), Qt::AltModifier);
    }
    QTRY_COMPARE(QApplication::focusWidget(), edit);
  }

  void every_label_and_check_box_has_its_own_mnemonic() {
    Pane pane("abc", true);
    QList<QKeySequence> keys;
    for (QWidget* w : pane.dialog->findChildren<QWidget*>()) {
      QString text;
      if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy()) text = l->text();
      if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
      if (text.isEmpty() || w->objectName().isEmpty()) continue;
      const QKeySequence key = QKeySequence::mnemonic(text);
      QVERIFY2(!key.isEmpty(), qPrintable(w->objectName()));
      QVERIFY2(!keys.contains(key), qPrintable(text));
      keys << key;
    }
    // Guards against a loop that found few or no widgets and so had no clash to report.
    QVERIFY(keys.size() >= 8);
  }

  void f3_cycles_through_the_matches_data() {
    QTest::addColumn<bool>("dialog_open");
    QTest::addColumn<bool>("forward");
    QTest::newRow("in the dialog/next") << true << true;
    QTest::newRow("in the dialog/previous") << true << false;
    QTest::newRow("in the names, dialog closed/next") << false << true;
    QTest::newRow("in the names, dialog closed/previous") << false << false;
  }
  void f3_cycles_through_the_matches() {
    QFETCH(bool, dialog_open);
    QFETCH(bool, forward);
    Pane pane("x ab\nab ab\nno\nab");  // matches at 2, 5, 8, 14
    // Capitals, while the text has small letters: the matches are found because the search ignores
    // case until match_case is checked.
    pane.dialog->find_text()->setText(QStringLiteral("AB"));
    pane.editor.set_selection(9, 9);  // in the second match of line 1
    QWidget* target = pane.dialog;
    if (!dialog_open) {
      pane.dialog->close();
      target = &pane.editor;
    }
    target->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(target->window()));
    // Forward from offset 9 the next start is 14, then the search wraps to 2. Backward the match
    // at 8 comes first, as it starts before the caret though it ends after it; then 5, 2 and round
    // to 14.
    const std::vector<std::size_t> order = forward ? std::vector<std::size_t>{14, 2, 5, 8, 14}
                                                   : std::vector<std::size_t>{8, 5, 2, 14, 8};
    // True at the step that passes an end of the text: the second forward (14 to 2), the fourth
    // backward (2 to 14).
    const std::vector<bool> wrapped = forward ? std::vector<bool>{false, true, false, false, false}
                                              : std::vector<bool>{false, false, false, true, false};
    for (std::size_t i = 0; i < order.size(); ++i) {
      QTest::keyClick(target, Qt::Key_F3, forward ? Qt::NoModifier : Qt::ShiftModifier);
      // The match is selected from its start to its end in both directions, so the caret is two
      // past the anchor.
      QCOMPARE(pane.editor.anchor(), order[i]);
      QCOMPARE(pane.editor.caret(), order[i] + 2);
      // The word on wrapping shows once, and goes with the next find.
      QCOMPARE(!pane.dialog->status()->text().isEmpty(), bool(wrapped[i]));
    }
    QCOMPARE(pane.dialog->isVisible(), dialog_open);
  }

  void f3_before_any_search_opens_the_dialog() {
    // No Pane here, as it would open the dialog itself.
    NameEditor editor;
    editor.set_text("abc");
    FindReplaceDialog::add_find_again_keys(editor);
    editor.show();
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    QTest::keyClick(&editor, Qt::Key_F3);
    QVERIFY(editor.commands().find_dialog());
    QVERIFY(editor.commands().find_dialog()->isVisible());
    editor.commands().find_dialog()->close();
  }

  void enter_presses_the_button_of_its_field_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<std::size_t>("selected_from");
    // Both rows end with the second "a", at offset 2, selected; the text tells them apart. Enter
    // in the replacement turns the "a" at 0 into "Y" first, Enter in the search leaves the text
    // alone.
    QTest::newRow("enter/in the replacement replaces")
        << "replace_text" << QByteArray("Y a\na") << std::size_t(2);
    QTest::newRow("enter/in the search finds")
        << "find_text" << QByteArray("a a\na") << std::size_t(2);
  }
  void enter_presses_the_button_of_its_field() {
    QFETCH(QString, field);
    Pane pane("a a\na", true);
    pane.dialog->find_text()->setText(QStringLiteral("a"));
    pane.dialog->replace_text()->setText(QStringLiteral("Y"));
    QVERIFY(pane.dialog->find_next());  // the first "a" selected
    QCOMPARE(pane.editor.anchor(), std::size_t(0));
    auto* edit = pane.dialog->findChild<QLineEdit*>(field);
    pane.dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(pane.dialog));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QTEST(text_of(pane.editor), "after");
    QTEST(pane.editor.anchor(), "selected_from");
  }

  void status_changes_are_told_to_screen_readers() {
    Pane pane("ab\nab", true);
    pane.dialog->find_text()->setText(QStringLiteral("zz"));
    QVERIFY(!pane.dialog->find_next());
    verify_heard(*pane.dialog, QStringLiteral("Не найдено"));
    pane.dialog->find_text()->setText(QStringLiteral("a"));
    QVERIFY(pane.dialog->find_next());
    verify_heard(*pane.dialog, QString());
    pane.dialog->replace_text()->setText(QStringLiteral("c"));
    // The spy is in place before the call; wait() gives false if no signal comes within ten
    // seconds.
    QSignalSpy finished(pane.dialog, &FindReplaceDialog::replace_all_finished);
    pane.dialog->replace_all();
    QVERIFY(finished.wait(10000));
    verify_heard(*pane.dialog, QStringLiteral("Заменено строк: 2"));
    QCOMPARE(text_of(pane.editor), QByteArray("cb\ncb"));
  }

  void the_dialog_opens_beside_the_window() {
    QWidget window;
    window.setGeometry(10, 10, 313, 281);
    // The editor fills part of the window, so the dialog has to clear the whole window's frame and
    // not just the editor's.
    auto* editor = new NameEditor(&window);
    editor->setGeometry(0, 0, 145, 201);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    editor->commands().find_and_replace(true);
    FindReplaceDialog* dialog = editor->commands().find_dialog();
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->frameGeometry().intersects(window.frameGeometry()));
    QVERIFY(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()));
    dialog->close();
  }
};

QTEST_MAIN(FindReplaceDialogTest)
#include "tst_find_replace_dialog.moc"
