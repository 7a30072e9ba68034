/*
 * Drives a NameEditor with key, mouse, input method, drag and accessibility events and checks the
 * text, caret, anchor, scrolling, signals and undo history that result. Table-driven tests come in
 * pairs: the method ending in _data fills rows, and its partner fetches one row, builds a fresh
 * editor with make_editor, replays the input and compares. The editor's own carets, anchors and
 * selection ends are byte offsets into UTF-8 text, while the accessibility and input method
 * interfaces count UTF-16 units within the text or line, so one place has two numbers once the
 * text leaves ASCII. Undo is checked throughout as part of the behaviour, so how an edit is
 * grouped into steps matters as much as the text it leaves.
 */
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>

#include "core/name_list_loader.h"
#include "ui/names/name_commands.h"
#include "ui/names/name_editor.h"
#include "ui/names/name_editor_accessible.h"
#include "ui/names/utf8_text.h"

using zentaro::LoadError;
using zentaro::NameList;
using zentaro::ui::NameEditor;

namespace {

// Copies the bytes out, so a result kept from before an edit can still be compared after it. The
// size is passed along because a string_view need not end in a zero.
QByteArray text_of(const NameEditor& editor) {
  const std::string_view text = editor.names().text();
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Each line ends in a break, the last one too, so the editor shows one more, empty, line than the
// count: 50 here makes 51 lines there.
std::string lines_text(int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += "line " + std::to_string(k) + "\n";
  return text;
}

// A key as a user presses it: text of its own when it makes any.
void press(QWidget* widget, const QString& step) {
  // A leading '=' marks literal text to type; anything else is the name of a key chord. "=ab"
  // types two letters, "Ctrl+Z" presses one chord.
  if (step.startsWith(QLatin1Char('='))) {
    // Typed text, as the keyboard layout delivers it (Cyrillic included).
    for (QChar c : step.mid(1)) {
      // Each UTF-16 unit gets its own press and release. The key code is the upper-case unit, as
      // for a letter key, while the text keeps the case as typed: for "ж" the code is that of "Ж".
      QKeyEvent down(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
      QApplication::sendEvent(widget, &down);
      QKeyEvent up(QEvent::KeyRelease, c.toUpper().unicode(), Qt::NoModifier, QString(c));
      QApplication::sendEvent(widget, &up);
    }
    return;
  }
  // Names are read in Qt's portable form, so they don't depend on the locale. Only the first chord
  // of the sequence is used: a step that needs two chords must be two list entries.
  const QKeyCombination key = QKeySequence::fromString(step)[0];
  QTest::keyClick(widget, key.key(), key.keyboardModifiers());
}

// Pixels of `rect` in `image` that differ from the background.
int inked_pixels(const QImage& image, const QRect& rect, QRgb background) {
  // The rectangle must lie inside the image and be in the image's own pixels. QRect's bottom() and
  // right() are the last pixels inside it, hence <= in both loops.
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      if (image.pixel(x, y) != background) ++count;
    }
  }
  return count;
}

}  // namespace

// The private slots are the test functions QTest finds and runs through the meta-object, once for
// each row where a matching _data slot exists. Those only declared here have their bodies after
// the class. No editor is kept in a member, so rows share nothing through the class.
class NameEditorTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void accessible_text_data();
  void accessible_text();
  void accessible_text_at_offset_data();
  void accessible_text_at_offset();
  void accessible_editing_is_undoable();
  void accessible_offsets_follow_edits_data();
  void accessible_offsets_follow_edits();
  void long_line_is_laid_out_only_up_to_the_cut();
  void empty_names_are_marked();
  void arrows_move_the_way_they_point();
  void triple_click_selects_the_line();
  void double_click_drag_extends_by_words();
  void drop_from_outside_inserts_text();
  void dragged_selection_moves_as_one_step();
  void control_character_submenu();

 private:
  // A shown, focused editor of the main window's size.
  std::unique_ptr<NameEditor> make_editor(const std::string& text = std::string()) {
    // Returns null when the window does not get exposed in time, so callers must check with
    // QVERIFY before use. The check can't sit in here, as QVERIFY returns without a value.
    auto editor = std::make_unique<NameEditor>();
    editor->resize(145, 201);
    editor->show();
    editor->activateWindow();
    editor->setFocus();
    if (!QTest::qWaitForWindowExposed(editor.get())) return nullptr;
    // An empty text is not set at all: set_text is an edit that can be undone, and tests such as
    // undo_steps count on a history that starts out empty.
    if (!text.empty()) editor->set_text(text);
    return editor;
  }

 private Q_SLOTS:
  void cleanup() {
    QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
            std::none_of(QApplication::topLevelWidgets().begin(),
                         QApplication::topLevelWidgets().end(),
                         [](QWidget* w) { return w->isVisible(); }));
  }

  // Offsets in the rows are bytes, so a Cyrillic letter counts two. after_caret and after_anchor
  // are equal when nothing is selected; where they differ, the anchor is the end that stayed put.
  void keys_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("after_caret");
    QTest::addColumn<int>("after_anchor");

    auto row = [](const char* name, const char* before, int caret, QStringList keys,
                  const char* after, int after_caret, int after_anchor) {
      // Values must be streamed in the order and with the types of the columns added above, since
      // QTest matches them by position.
      QTest::newRow(name) << QByteArray(before) << caret << keys << QByteArray(after) << after_caret
                          << after_anchor;
    };
    row("typing/latin", "", 0, {"=abc"}, "abc", 3, 3);
    // Six letters of two bytes each put the caret at 12.
    row("typing/cyrillic_from_layout", "", 0, {"=жёлтый"}, "жёлтый", 12, 12);
    row("typing/replaces_selection", "abc", 0, {"Shift+Right", "Shift+Right", "=x"}, "xc", 1, 1);
    // The editor is alone in its window here, so Tab has nowhere else to go, and still must not
    // end up in the text.
    row("typing/tab_is_not_text", "ab", 1, {"Tab"}, "ab", 1, 1);
    row("typing/escape_is_not_text", "ab", 1, {"Esc"}, "ab", 1, 1);
    row("break/enter", "ab", 1, {"Return"}, "a\nb", 2, 2);
    row("break/shift_enter_same_break", "ab", 1, {"Shift+Return"}, "a\nb", 2, 2);
    row("break/keypad_enter", "ab", 2, {"Enter"}, "ab\n", 3, 3);
    row("erase/backspace_joins_lines", "a\nb", 2, {"Backspace"}, "ab", 1, 1);
    // Erasing takes the whole letter: two bytes go and the caret moves from 4 to 2. Taking one
    // byte would leave broken UTF-8 behind.
    row("erase/backspace_whole_character", "жж", 4, {"Backspace"}, "ж", 2, 2);
    row("erase/backspace_at_start", "a", 0, {"Backspace"}, "a", 0, 0);
    row("erase/delete_joins_lines", "a\nb", 1, {"Delete"}, "ab", 1, 1);
    row("erase/delete_at_end", "a", 1, {"Delete"}, "a", 1, 1);
    row("erase/delete_selection", "abcd", 1, {"Shift+End", "Delete"}, "a", 1, 1);
    // Erasing a word backwards stops at the word's start and keeps the space before it; the next
    // row, forwards, takes the space as well, so that "two" is left at the front.
    row("erase/ctrl_backspace_word", "one two", 7, {"Ctrl+Backspace"}, "one ", 4, 4);
    row("erase/ctrl_delete_word", "one two", 0, {"Ctrl+Delete"}, "two", 0, 0);
    row("move/left_right", "abc", 1, {"Right", "Right", "Left"}, "abc", 2, 2);
    // The break itself sits at offset 2, so one step left from the start of "cd" at 3 lands after
    // "ab", not on its last letter.
    row("move/left_wraps_to_previous_line", "ab\ncd", 3, {"Left"}, "ab\ncd", 2, 2);
    row("move/right_wraps_to_next_line", "ab\ncd", 2, {"Right"}, "ab\ncd", 3, 3);
    row("move/right_over_cyrillic", "жж", 0, {"Right"}, "жж", 2, 2);
    row("move/home_end", "abc\ndef", 5, {"End"}, "abc\ndef", 7, 7);
    row("move/home", "abc\ndef", 6, {"Home"}, "abc\ndef", 4, 4);
    row("move/ctrl_end", "abc\ndef", 1, {"Ctrl+End"}, "abc\ndef", 7, 7);
    row("move/ctrl_home", "abc\ndef", 6, {"Ctrl+Home"}, "abc\ndef", 0, 0);
    // Lines start at 0, 4 and 6. From column 2 the first Down stops at the end of the short line,
    // offset 5; the second must return to column 2 of the last line, 6 + 2 = 8. Forgetting the
    // wanted column on the short line would give 7.
    row("move/down_keeps_column", "abc\na\nabc", 2, {"Down", "Down"}, "abc\na\nabc", 8, 8);
    // With no line further up, Up goes to the start of the text; the next row is the same rule for
    // Down and the end of the text.
    row("move/up_on_first_line_to_start", "abc\nd", 2, {"Up"}, "abc\nd", 0, 0);
    row("move/down_on_last_line_to_end", "a\nbcd", 3, {"Down"}, "a\nbcd", 5, 5);
    // With 1 to 3 selected, Left drops the selection and stands at its left end, 1, rather than
    // moving one further from the caret to 2.
    row("move/left_collapses_selection", "abcd", 1, {"Shift+Right", "Shift+Right", "Left"}, "abcd",
        1, 1);
    row("words/ctrl_right", "one two", 0, {"Ctrl+Right"}, "one two", 4, 4);
    row("words/ctrl_left", "one two", 7, {"Ctrl+Left"}, "one two", 4, 4);
    // From the start of a line the word step ends after the break of the line above, at 2; it
    // doesn't run on to the start of "ab".
    row("words/ctrl_left_to_previous_line", "ab\ncd", 3, {"Ctrl+Left"}, "ab\ncd", 2, 2);
    row("select/shift_end", "abc\ndef", 1, {"Shift+End"}, "abc\ndef", 3, 1);
    // Column 1 of the second line is 4 + 1 = 5, and the anchor stays at 1.
    row("select/shift_down", "abc\ndef", 1, {"Shift+Down"}, "abc\ndef", 5, 1);
    row("select/ctrl_shift_right", "one two", 0, {"Ctrl+Shift+Right"}, "one two", 4, 0);
    row("select/ctrl_shift_end", "a\nb", 0, {"Ctrl+Shift+End"}, "a\nb", 3, 0);
    row("select/ctrl_a_then_type", "a\nb", 1, {"Ctrl+A", "=z"}, "z", 1, 1);
    // The two typed letters are one step, so a single undo removes both and puts the caret back at
    // 2. The rows below accept either of two chords for redo.
    row("undo/ctrl_z", "ab", 2, {"=cd", "Ctrl+Z"}, "ab", 2, 2);
    row("undo/ctrl_y_redoes", "ab", 2, {"=cd", "Ctrl+Z", "Ctrl+Y"}, "abcd", 4, 4);
    row("undo/ctrl_shift_z_redoes", "ab", 2, {"=cd", "Ctrl+Z", "Ctrl+Shift+Z"}, "abcd", 4, 4);
  }

  void keys() {
    QFETCH(QByteArray, before);
    QFETCH(int, caret);
    QFETCH(QStringList, keys);
    auto editor = make_editor(before.toStdString());
    QVERIFY(editor);
    // Equal ends make a plain caret with no selection; set_text's own caret position doesn't
    // matter to the rows.
    editor->set_selection(static_cast<std::size_t>(caret), static_cast<std::size_t>(caret));
    for (const QString& key : keys) press(editor.get(), key);
    // QTEST compares with the named column of the current row, which is why the "after" columns
    // are not fetched above.
    QTEST(text_of(*editor), "after");
    QTEST(static_cast<int>(editor->caret()), "after_caret");
    QTEST(static_cast<int>(editor->anchor()), "after_anchor");
  }

  void page_keys_move_by_a_page() {
    auto editor = make_editor(lines_text(100));
    QVERIFY(editor);
    // The page is asked of the editor instead of fixed, as it depends on the height left beside
    // the scroll bar. A line is 16 pixels high, so the 201 pixel window holds at most 12, and two
    // pages stay far from the end of the 100 lines.
    const int page = editor->visible_lines();
    QVERIFY(page >= 5);
    QTest::keyClick(editor.get(), Qt::Key_PageDown);
    QCOMPARE(editor->caret_line(), page);
    // The view moves by the page along with the caret, so the caret's line ends up as the top one.
    QCOMPARE(editor->first_visible_line(), page);
    QTest::keyClick(editor.get(), Qt::Key_PageDown, Qt::ShiftModifier);
    QCOMPARE(editor->caret_line(), 2 * page);
    // Shift leaves the anchor where the first page step put the caret: at the start of line number
    // page.
    QCOMPARE(editor->anchor(), editor->names().line_start(static_cast<std::size_t>(page)));
    // Without Shift the step is counted from the caret, not from the anchor: 2 * page goes back to
    // page.
    QTest::keyClick(editor.get(), Qt::Key_PageUp);
    QCOMPARE(editor->caret_line(), page);
  }

  // replace_from is relative to the caret and may be negative: -1 with length 1 and the caret
  // after "ab" replaces the "b". With 0 and 0 the commit is a plain insert.
  void input_method_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("preedit");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("replace_from");
    QTest::addColumn<int>("replace_length");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("commit/cyrillic") << QByteArray("a") << QString() << QStringLiteral("привет")
                                     << 0 << 0 << QByteArray("aпривет");
    QTest::newRow("commit/cjk") << QByteArray("") << QString() << QStringLiteral("日本") << 0 << 0
                                << QByteArray("日本");
    // The escape takes exactly four hex digits, so the "c" after 2028 is a letter of the committed
    // text.
    QTest::newRow("commit/line_separator_is_break")
        << QByteArray("a") << QString() << QStringLiteral("b\u2028c") << 0 << 0
        << QByteArray("ab\nc");
    QTest::newRow("commit/replaces_before_caret")
        << QByteArray("ab") << QString() << QStringLiteral("ж") << -1 << 1 << QByteArray("aж");
    // Text still being composed is not part of the names, so the document stays "a" although the
    // editor has received "ni".
    QTest::newRow("preedit/not_in_text")
        << QByteArray("a") << QStringLiteral("ni") << QString() << 0 << 0 << QByteArray("a");
  }

  void input_method() {
    QFETCH(QByteArray, before);
    QFETCH(QString, preedit);
    QFETCH(QString, commit);
    QFETCH(int, replace_from);
    QFETCH(int, replace_length);
    auto editor = make_editor(before.toStdString());
    QVERIFY(editor);
    // The caret goes to the end so that the checks below may take the last line as the caret's
    // line and its length as the caret's place in it.
    editor->set_selection(editor->names().size(), editor->names().size());
    QVERIFY(editor->testAttribute(Qt::WA_InputMethodEnabled));
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit, replace_from, replace_length);
    QApplication::sendEvent(editor.get(), &event);
    QTEST(text_of(*editor), "after");
    // The input method sees the caret's line and where the caret is in it.
    const QString line = editor->inputMethodQuery(Qt::ImSurroundingText).toString();
    QCOMPARE(line.toUtf8(), text_of(*editor).split('\n').last());
    // The position is in UTF-16 units of that line, not in bytes: for "aпривет" it is 7, where the
    // byte offset is 13. For "ab" and "c" on two lines it is 1, counted from the caret's own line.
    QCOMPARE(editor->inputMethodQuery(Qt::ImCursorPosition).toInt(), line.size());
    const QRect cursor = editor->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY(editor->rect().contains(cursor.center()));
  }

  void input_method_preedit_then_commit_is_one_step() {
    auto editor = make_editor();
    QVERIFY(editor);
    // The first event only composes and leaves the document empty; the second, with an empty
    // preedit, ends the composing and commits. A single undo then has to bring back the empty
    // text.
    QInputMethodEvent composing(QStringLiteral("ka"), {});
    QApplication::sendEvent(editor.get(), &composing);
    QCOMPARE(text_of(*editor), QByteArray());
    QInputMethodEvent done(QString(), {});
    done.setCommitString(QStringLiteral("か"));
    QApplication::sendEvent(editor.get(), &done);
    QCOMPARE(text_of(*editor), QByteArray("か"));
    editor->undo();
    QCOMPARE(text_of(*editor), QByteArray());
  }

  // Each text is pasted between the "x" and the "y" of "xy", so a break lost or doubled at either
  // end of the pasted text shows.
  void clipboard_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("breaks/lf") << QStringLiteral("a\nb") << QByteArray("xa\nby");
    // CR LF counts as one break, and the break at the end is kept, so "y" starts a line of its
    // own.
    QTest::newRow("breaks/crlf") << QStringLiteral("a\r\nb\r\n") << QByteArray("xa\nb\ny");
    QTest::newRow("breaks/cr") << QStringLiteral("a\rb") << QByteArray("xa\nby");
    QTest::newRow("breaks/u2028") << QStringLiteral("a\u2028b") << QByteArray("xa\nby");
    QTest::newRow("breaks/u2029") << QStringLiteral("a\u2029b") << QByteArray("xa\nby");
    QTest::newRow("text/cyrillic") << QStringLiteral("Горы 01") << QByteArray("xГоры 01y");
    // What follows a zero character is dropped: of "a", zero, "b" only the "a" is pasted.
    QTest::newRow("text/ends_at_zero")
        << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << QByteArray("xay");
  }

  void clipboard() {
    QFETCH(QString, clipboard);
    auto editor = make_editor("xy");
    QVERIFY(editor);
    editor->set_selection(1, 1);
    QGuiApplication::clipboard()->setText(clipboard);
    QTest::keyClick(editor.get(), Qt::Key_V, Qt::ControlModifier);
    QTEST(text_of(*editor), "after");
    // However many lines came in, the paste is one step, so one undo gives back "xy".
    editor->undo();
    QCOMPARE(text_of(*editor), QByteArray("xy"));
  }

  // The text has Cyrillic letters and an empty line and ends without a break, so a trip through
  // the clipboard that alters any of these shows up.
  void clipboard_round_trip() {
    auto editor = make_editor("Горы 01\nГоры 02\n\nend");
    QVERIFY(editor);
    const QByteArray original = text_of(*editor);
    QTest::keyClick(editor.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(original));
    // Cutting relies on the selection made by Ctrl+A still standing after the copy.
    QTest::keyClick(editor.get(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(text_of(*editor), QByteArray());
    QTest::keyClick(editor.get(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(editor.get(), Qt::Key_V, Qt::ControlModifier);
    // The first paste leaves the caret after its text, so the second follows on directly: "end"
    // and the next "Горы 01" share a line.
    QCOMPARE(text_of(*editor), original + original);
    // Cut and each paste are one step each.
    editor->undo();
    QCOMPARE(text_of(*editor), original);
    editor->undo();
    QCOMPARE(text_of(*editor), QByteArray());
    editor->undo();
    QCOMPARE(text_of(*editor), original);
  }

  void undo_steps_data() {
    QTest::addColumn<QStringList>("keys");
    // Listed newest step first. The last entry is the empty text each row starts from, and the
    // length of the list is the number of steps the keys must make.
    QTest::addColumn<QList<QByteArray>>("undone");  // the text after each undo

    QTest::newRow("typing/run_is_one_step") << QStringList{"=abc"} << QList<QByteArray>{""};
    // Return is a step between two typing runs: "ab", break, "cd" takes three undos.
    QTest::newRow("typing/break_splits_runs")
        << QStringList{"=ab", "Return", "=cd"} << QList<QByteArray>{"ab\n", "ab", ""};
    // The text has become "acb"; the arrow ended the first run, so only the "c" goes at first.
    QTest::newRow("typing/caret_move_splits_runs")
        << QStringList{"=ab", "Left", "=c"} << QList<QByteArray>{"ab", ""};
    QTest::newRow("erase/backspace_run_is_one_step")
        << QStringList{"=abc", "Backspace", "Backspace"} << QList<QByteArray>{"abc", ""};
    QTest::newRow("erase/delete_run_is_one_step")
        << QStringList{"=abc", "Home", "Delete", "Delete"} << QList<QByteArray>{"abc", ""};
    // Typing "ab", erasing the "b" and typing "c" makes three steps, as erasing and typing don't
    // join: "ac" goes back through "a" and "ab".
    QTest::newRow("erase/typing_after_erasing_is_new_step")
        << QStringList{"=ab", "Backspace", "=c"} << QList<QByteArray>{"a", "ab", ""};
    // Replacing the selection and the letter typed after it are one step, so undoing "cd" gives
    // "ab" at once and not "c".
    QTest::newRow("select/typing_over_selection_starts_a_run")
        << QStringList{"=ab", "Ctrl+A", "=c", "=d"} << QList<QByteArray>{"ab", ""};
  }

  void undo_steps() {
    QFETCH(QStringList, keys);
    QFETCH(QList<QByteArray>, undone);
    auto editor = make_editor();
    QVERIFY(editor);
    for (const QString& key : keys) press(editor.get(), key);
    const QByteArray done = text_of(*editor);
    for (const QByteArray& expected : undone) {
      editor->undo();
      QCOMPARE(text_of(*editor), expected);
    }
    // The list must use up the history exactly; a step too many would otherwise pass unseen.
    QVERIFY(!editor->can_undo());
    // Redo walks the same texts backwards. With "ab\n", "ab", "" it gives "ab", then "ab\n", and
    // the last redo gives the final text, which is in no row. The signed index matters: a list of
    // one entry starts at -1 and skips the loop.
    for (qsizetype i = undone.size() - 2; i >= 0; --i) {
      editor->redo();
      QCOMPARE(text_of(*editor), undone[i]);
    }
    editor->redo();
    QCOMPARE(text_of(*editor), done);
  }

  void load_is_one_undoable_step() {
    auto editor = make_editor("typed");
    QVERIFY(editor);
    // Made after make_editor, so the signal from setting "typed" is not counted.
    QSignalSpy changed(editor.get(), &NameEditor::text_changed);
    editor->load(NameList("a\nb\n"));
    // Two names, not three: the empty line after the last break names nothing.
    QCOMPARE(editor->names().count(), 2u);
    QCOMPARE(changed.size(), 1);
    // The signal carries the first changed line, 0 here because the whole text was replaced.
    QCOMPARE(changed.first().first().toInt(), 0);
    editor->undo();
    QCOMPARE(text_of(*editor), QByteArray("typed"));
    editor->redo();
    QCOMPARE(text_of(*editor), QByteArray("a\nb\n"));
  }

  void set_text_turns_every_break_into_a_line() {
    auto editor = make_editor();
    QVERIFY(editor);
    // CR LF is one break, so there are four breaks and five names. Each escape takes four hex
    // digits, which leaves "d" and "e" as letters.
    editor->set_text("a\r\nb\rc\u2028d\u2029e");
    QCOMPARE(text_of(*editor), QByteArray("a\nb\nc\nd\ne"));
    QCOMPARE(editor->names().count(), 5u);
  }

  void capacity_is_refused() {
    auto editor = make_editor();
    QVERIFY(editor);
    // The limits are eight bytes and three lines; each is tried by itself below.
    editor->set_capacity({8, 3});
    try {
      editor->set_text("0123456789");
      QFAIL("no error beyond the bytes");
    } catch (const LoadError& error) {
      QCOMPARE(QString::fromUtf8(error.what()),
               QString::fromUtf8(zentaro::LoadError::kTooLargeMessage));
    }
    // Seven bytes fit, but four lines don't, so this fails on the lines alone.
    QVERIFY_THROWS_EXCEPTION(LoadError, editor->load(NameList("a\nb\nc\nd")));
    // A refused text leaves the old one untouched, here the empty one.
    QCOMPARE(text_of(*editor), QByteArray());
    editor->set_text("a\nb");
    editor->set_selection(3, 3);
    // The first Return gives "a\nb\n", which already counts as three lines with the empty one at
    // the end. Keys beyond the limit are ignored without an exception, unlike set_text and load.
    press(editor.get(), QStringLiteral("Return"));
    press(editor.get(), QStringLiteral("Return"));  // a fourth line: refused
    QCOMPARE(text_of(*editor), QByteArray("a\nb\n"));
    // Four bytes are there already and these four fill the capacity exactly, so each letter goes
    // in.
    press(editor.get(), QStringLiteral("=wxyz"));  // eight bytes at most
    QCOMPARE(text_of(*editor), QByteArray("a\nb\nwxyz").left(8));
  }

  void tab_moves_focus() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The editor is made before the line edit, and Qt's focus order follows the order in which
    // children are added to the window. Tab below depends on it. The window owns both.
    auto* editor = new NameEditor(&window);
    auto* next = new QLineEdit(&window);
    layout->addWidget(editor);
    layout->addWidget(next);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    editor->setFocus();
    // Activation by the window system may arrive late, so this waits; a key sent before focus is
    // there would test nothing.
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_Tab);
    QVERIFY(next->hasFocus());
    QTest::keyClick(next, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(editor->hasFocus());
    QCOMPARE(text_of(*editor), QByteArray());
  }

  // Before a shortcut fires, Qt offers the key to the focused widget, which can claim it. Escape
  // and F1 must be left to the window, while undo must be claimed, even though this editor is
  // empty and has nothing to undo.
  void window_shortcuts_for_escape_and_f1_reach_the_window() {
    QWidget window;
    auto* editor = new NameEditor(&window);
    int escapes = 0;
    int helps = 0;
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    connect(escape, &QShortcut::activated, [&] { ++escapes; });
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), &window);
    connect(help, &QShortcut::activated, [&] { ++helps; });
    auto* undo = new QShortcut(QKeySequence::Undo, &window);
    int undos = 0;
    connect(undo, &QShortcut::activated, [&] { ++undos; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_Escape);
    QTest::keyClick(editor, Qt::Key_F1);
    QCOMPARE(escapes, 1);
    QCOMPARE(helps, 1);
    // The editor's own keys stay the editor's.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(undos, 0);
  }

  void line_pitch_data() {
    QTest::addColumn<int>("scroll");
    QTest::addColumn<int>("font_pixels");  // 0: the pane's own font
    QTest::newRow("top") << 0 << 0;
    QTest::newRow("one") << 1 << 0;
    QTest::newRow("seven") << 7 << 0;
    QTest::newRow("middle") << 93 << 0;
    // Beyond the last position on purpose: the scroll must stop at the scroll bar's maximum.
    QTest::newRow("bottom") << 1000 << 0;
    // The file list's rows keep their height whatever the font: so do the lines.
    QTest::newRow("font/smaller than a line") << 93 << 6;
    QTest::newRow("font/taller than a line") << 93 << 40;
  }

  void line_pitch() {
    QFETCH(int, scroll);
    QFETCH(int, font_pixels);
    auto editor = make_editor(lines_text(200));
    QVERIFY(editor);
    // The font changes after the text is set, so the pitch must also hold for an editor that is
    // already showing lines.
    if (font_pixels > 0) {
      QFont font = editor->font();
      font.setPixelSize(font_pixels);
      editor->setFont(font);
    }
    // Only whole lines count, by integer division: a viewport of 190 pixels would hold 11 lines,
    // with 14 pixels over.
    QCOMPARE(editor->visible_lines(), editor->viewport()->height() / 16);
    editor->scroll_to_line(scroll);
    const int first = editor->first_visible_line();
    // With 200 names there are 201 lines; scrolling to 93 is within range, and 1000 comes out as
    // the maximum.
    QCOMPARE(first, std::min(scroll, editor->verticalScrollBar()->maximum()));
    QCOMPARE(editor->verticalScrollBar()->value(), first);
    for (int k = first; k < first + editor->visible_lines(); ++k) {
      // Line tops are relative to the viewport, so the first visible line is at 0 and the next at
      // 16, with no gap or rounding that could build up down the page.
      QCOMPARE(editor->line_rect(k).top(), k * 16 - first * 16);
      QCOMPARE(editor->line_rect(k).height(), zentaro::ui::FolderListModel::kRowHeight);
      // A click in that band lands on line k.
      QTest::mouseClick(editor->viewport(), Qt::LeftButton, {},
                        QPoint(40, editor->line_rect(k).top() + 1));
      QCOMPARE(editor->caret_line(), k);
      QTest::mouseClick(editor->viewport(), Qt::LeftButton, {},
                        QPoint(40, editor->line_rect(k).bottom()));
      QCOMPARE(editor->caret_line(), k);
    }
  }

  void scroll_bars_always_shown_and_vertical_by_lines() {
    auto editor = make_editor("a");
    QVERIFY(editor);
    QVERIFY(editor->verticalScrollBar()->isVisible());
    QVERIFY(editor->horizontalScrollBar()->isVisible());
    editor->set_text(lines_text(50));
    // 50 names plus the empty line after the last break. The maximum is the number of the top line
    // when the last line is the lowest whole one shown.
    QCOMPARE(editor->verticalScrollBar()->maximum(), 51 - editor->visible_lines());
    QCOMPARE(editor->verticalScrollBar()->singleStep(), 1);
    // Lines with no names still give room to stand level with every file row.
    editor->set_paired_rows(500);
    QCOMPARE(editor->verticalScrollBar()->maximum(), 500 - editor->visible_lines());
  }

  void caret_follows_horizontally() {
    // A single line far wider than the 145 pixel window, so End has to scroll sideways and Home
    // has to come all the way back.
    auto editor = make_editor(std::string(300, 'w'));
    QVERIFY(editor);
    QTest::keyClick(editor.get(), Qt::Key_End);
    QVERIFY(editor->horizontalScrollBar()->value() > 0);
    QTest::keyClick(editor.get(), Qt::Key_Home);
    QCOMPARE(editor->horizontalScrollBar()->value(), 0);
  }

  void signals_for_the_window() {
    auto editor = make_editor(lines_text(100));
    QVERIFY(editor);
    QSignalSpy first_line(editor.get(), &NameEditor::first_visible_line_changed);
    QSignalSpy caret_line(editor.get(), &NameEditor::caret_line_changed);
    QSignalSpy changed(editor.get(), &NameEditor::text_changed);
    editor->scroll_to_line(30);
    QCOMPARE(first_line.size(), 1);
    QCOMPARE(first_line.last().first().toInt(), 30);
    QTest::keyClick(editor.get(), Qt::Key_Down);
    QCOMPARE(caret_line.last().first().toInt(), 1);
    QCOMPARE(editor->first_visible_line(), 1);  // the caret's line came into view
    // Moving the caret from code signals its line just as a key does.
    editor->set_selection(editor->names().line_start(42), editor->names().line_start(42));
    QCOMPARE(caret_line.last().first().toInt(), 42);
    press(editor.get(), QStringLiteral("=x"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.last().first().toInt(), 42);
  }

  // Whoever keeps a copy of the names lets go of it when told a change in
  // place is coming: each such change is told first, and only one that comes.
  void a_change_in_place_is_told_before_it_comes() {
    auto editor = make_editor("ab\ncd");
    QVERIFY(editor);
    // "ab\ncd" is five bytes, which leaves room for exactly one more letter.
    editor->set_capacity({6, 3});
    QList<QByteArray> told;  // the text as each warning found it
    connect(editor.get(), &NameEditor::text_about_to_change, this,
            [&] { told << text_of(*editor); });
    QSignalSpy changed(editor.get(), &NameEditor::text_changed);
    editor->set_selection(2, 2);
    // The sizes run 6, 5, 6, 5, 6 and then 7 is refused: typing, erasing, undoing the erasure,
    // redoing it, typing once more, and one letter too many. The four ways a change can come are
    // thus covered, and the refusal.
    for (const char* step : {"=x", "Backspace", "Ctrl+Z", "Ctrl+Shift+Z", "=y", "=z"}) {
      const QByteArray before = text_of(*editor);
      const qsizetype warnings = told.size();
      const qsizetype changes = changed.size();
      press(editor.get(), QString::fromLatin1(step));
      const bool came = text_of(*editor) != before;
      QVERIFY2(came == (qstrcmp(step, "=z") != 0), step);  // "z" would pass the capacity
      // One warning for one change, and none for the refused letter: a listener would otherwise
      // give up its copy for nothing.
      QCOMPARE(told.size(), warnings + (came ? 1 : 0));
      QCOMPARE(changed.size(), changes + (came ? 1 : 0));
      // The warning must find the old text still in place, not one half changed.
      if (came) QCOMPARE(told.last(), before);
    }
  }

  void unpaired_lines_have_a_tooltip() {
    auto editor = make_editor("a\nb\nc\n");
    QVERIFY(editor);
    editor->set_paired_rows(1);
    auto tooltip_at_line = [&](int line) {
      const QPoint pos(20, editor->line_rect(line).center().y());
      QHelpEvent event(QEvent::ToolTip, pos, editor->viewport()->mapToGlobal(pos));
      QApplication::sendEvent(editor->viewport(), &event);
      // Whether the event was accepted decides first, as QToolTip::text() may still hold the tip
      // of an earlier line.
      return event.isAccepted() ? QToolTip::text() : QString();
    };
    QCOMPARE(tooltip_at_line(0), QString());
    QCOMPARE(tooltip_at_line(1), QStringLiteral("нет файла для этой строки"));
    QCOMPARE(tooltip_at_line(2), QStringLiteral("нет файла для этой строки"));
    QCOMPARE(tooltip_at_line(3), QString());  // the empty last line is no name
    QToolTip::hideText();
  }

  void context_menu_has_the_usual_entries() {
    QTranslator translator;
    // Qt's Russian texts may not be installed. The flag then skips the checks that need them and
    // the rest still runs. The translator goes in before the menu is made, since translate() looks
    // words up at the moment of the call.
    const bool russian = translator.load(QStringLiteral("qtbase_ru"),
                                         QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (russian) QCoreApplication::installTranslator(&translator);
    auto editor = make_editor();
    QVERIFY(editor);
    std::unique_ptr<QMenu> menu(editor->commands().create_context_menu());
    // In an empty, untouched editor there is nothing to undo, redo, take or select. Paste is not
    // in the list because it depends on the clipboard, which other tests fill.
    for (const char* name :
         {"edit-undo", "edit-redo", "edit-cut", "edit-copy", "edit-delete", "select-all"}) {
      QVERIFY2(!menu->findChild<QAction*>(QLatin1String(name))->isEnabled(), name);
    }
    editor->set_text("abc");
    editor->set_selection(0, 1);
    menu.reset(editor->commands().create_context_menu());
    QStringList names;
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) names << action->objectName();
    }
    // The order is checked as well as the names, with separators left out.
    QCOMPARE(names, (QStringList{"edit-undo", "edit-redo", "edit-cut", "edit-copy", "edit-paste",
                                 "edit-delete", "select-all", "find", "replace",
                                 "insert-file-names", "number-lines", "name-template",
                                 "change-case", "insert-control-character"}));
    auto* undo = menu->findChild<QAction*>(QStringLiteral("edit-undo"));
    // Only the beginning is compared, so the label may go on after the word.
    QVERIFY(undo->text().startsWith(QCoreApplication::translate("QWidgetTextControl", "&Undo")));
    if (russian) QVERIFY2(!undo->text().contains(QLatin1String("Undo")), qPrintable(undo->text()));
    QVERIFY(menu->findChild<QAction*>(QStringLiteral("edit-cut"))->isEnabled());
    // Undo is available because set_text is itself a step that can be undone.
    QVERIFY(undo->isEnabled());
    menu->findChild<QAction*>(QStringLiteral("edit-delete"))->trigger();
    // Only the "a" was selected. Delete and undo run through the menu's own actions, and the one
    // undo must restore that letter without going back past set_text.
    QCOMPARE(text_of(*editor), QByteArray("bc"));
    undo->trigger();
    QCOMPARE(text_of(*editor), QByteArray("abc"));
    if (russian) QCoreApplication::removeTranslator(&translator);
  }

  void mouse_selects() {
    auto editor = make_editor("one two\nthree");
    QVERIFY(editor);
    QWidget* viewport = editor->viewport();
    const int y0 = editor->line_rect(0).center().y();
    const int y1 = editor->line_rect(1).center().y();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(1, y0));
    QCOMPARE(editor->caret(), 0u);
    // Shift keeps the anchor of the click before. The point is right of "three", so the caret goes
    // to the end of that line, which is the end of the text.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, QPoint(140, y1));
    QCOMPARE(editor->anchor(), 0u);
    QCOMPARE(editor->caret(), editor->names().size());
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(6, y0));
    QCOMPARE(editor->selected_text(), QStringLiteral("one"));
    // Dragging from line 1 up to line 0 selects across the break.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(1, y1));
    QTest::mouseMove(viewport, QPoint(1, y0));
    // This event states that the left button is held, which is what makes a move part of a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(1, y0), viewport->mapToGlobal(QPointF(1, y0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(1, y0));
    QCOMPARE(editor->anchor(), editor->names().line_start(1));
    QCOMPARE(editor->caret(), 0u);
  }
};

// An empty clipboard column means the clipboard is left as it is. The caret column counts UTF-16
// units, unlike the one in keys_data.
void NameEditorTest::accessible_text_data() {
  QTest::addColumn<QByteArray>("before");
  QTest::addColumn<QStringList>("keys");
  QTest::addColumn<QString>("clipboard");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("caret");

  // Two letters, a break and one letter are 4 units, though the text has 7 bytes.
  QTest::newRow("typing/names") << QByteArray() << QStringList{"=Го", "Return", "=М"} << QString()
                                << QStringLiteral("Го\nМ") << 4;
  // The first character takes four bytes but two units, a surrogate pair, so the caret is at 2 + 1
  // + 1 = 4 and not at the byte offset 6.
  QTest::newRow("typing/offsets_count_utf16_units")
      << QByteArray("\xf0\x9f\x93\xb7\n") << QStringList{"Ctrl+End", "=x"} << QString()
      << QStringLiteral("\U0001F4F7\nx") << 4;
  QTest::newRow("paste/one_insert") << QByteArray("ab") << QStringList{"End", "Ctrl+V"}
                                    << QStringLiteral("12\n3") << QStringLiteral("ab12\n3") << 6;
  QTest::newRow("paste/over_selection_is_an_update")
      << QByteArray("abc") << QStringList{"Shift+Right", "Ctrl+V"} << QStringLiteral("X")
      << QStringLiteral("Xbc") << 1;
  QTest::newRow("undo/typing_removed") << QByteArray("ab") << QStringList{"End", "=cd", "Ctrl+Z"}
                                       << QString() << QStringLiteral("ab") << 2;
  // Left from the end stands at the start of "c", and Backspace then removes the break, joining
  // the lines with the caret at 2.
  QTest::newRow("erase/backspace")
      << QByteArray("ab\nc") << QStringList{"Ctrl+End", "Left", "Backspace"} << QString()
      << QStringLiteral("abc") << 2;
}

void NameEditorTest::accessible_text() {
  QFETCH(QByteArray, before);
  QFETCH(QStringList, keys);
  QFETCH(QString, clipboard);
  auto editor = make_editor(before.toStdString());
  QVERIFY(editor);
  if (!clipboard.isEmpty()) QGuiApplication::clipboard()->setText(clipboard);
  // The interface is fetched before the keys are pressed and read after them, so it has to follow
  // the edits and not answer from the text it first saw.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(editor.get());
  QVERIFY(accessible);
  QCOMPARE(accessible->role(), QAccessible::EditableText);
  QVERIFY(accessible->state().editable);
  QVERIFY(accessible->state().multiLine);
  QAccessibleTextInterface* text = accessible->textInterface();
  QVERIFY(text);
  QVERIFY(accessible->editableTextInterface());

  for (const QString& key : keys) press(editor.get(), key);

  QTEST(text->text(0, text->characterCount()), "text");
  QTEST(accessible->text(QAccessible::Value), "text");
  QTEST(text->cursorPosition(), "caret");
  // The events that announce each change need a platform that listens: the
  // real AT-SPI check (x11_accessibility_test.sh) reads them.
}

// The units of the text: "one two" takes 0 to 6, its break is 7, the Cyrillic word 8 to 10, its
// break 11, the surrogate pair 12 and 13, and "x" 14. That makes 15 in all.
void NameEditorTest::accessible_text_at_offset_data() {
  QTest::addColumn<int>("offset");
  QTest::addColumn<int>("boundary");
  QTest::addColumn<QString>("at");
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("after");
  // The text: "one two\nтри\n\U0001F4F7x"
  auto row = [](const char* name, int offset, QAccessible::TextBoundaryType boundary,
                const char* at, const char* before, const char* after) {
    QTest::newRow(name) << offset << static_cast<int>(boundary) << QString::fromUtf8(at)
                        << QString::fromUtf8(before) << QString::fromUtf8(after);
  };
  row("char/first", 0, QAccessible::CharBoundary, "o", "", "n");
  row("char/break", 7, QAccessible::CharBoundary, "\n", "o", "т");
  row("char/cyrillic", 9, QAccessible::CharBoundary, "р", "т", "и");
  // Both units of the pair come back as one character, and the one after it is "x", not the second
  // half.
  row("char/surrogate_pair_is_one", 12, QAccessible::CharBoundary, "\U0001F4F7", "\n", "x");
  // The stretches between words count as pieces of their own: after "one" comes the space, and a
  // break stands between words of different lines.
  row("word/first", 1, QAccessible::WordBoundary, "one", "", " ");
  row("word/second", 5, QAccessible::WordBoundary, "two", " ", "\n");
  row("word/cyrillic", 8, QAccessible::WordBoundary, "три", "\n", "\n");
  // A line includes its break; the last one has none to include.
  row("line/first", 2, QAccessible::LineBoundary, "one two\n", "", "три\n");
  row("line/middle", 9, QAccessible::LineBoundary, "три\n", "one two\n", "\U0001F4F7x");
  row("line/last", 13, QAccessible::LineBoundary, "\U0001F4F7x", "три\n", "");
  // 15 is one past the last character, where a caret can stand, and belongs to the last line.
  row("line/at_the_end", 15, QAccessible::LineBoundary, "\U0001F4F7x", "три\n", "");
}

void NameEditorTest::accessible_text_at_offset() {
  QFETCH(int, offset);
  QFETCH(int, boundary);
  auto editor = make_editor("one two\nтри\n\xf0\x9f\x93\xb7x");
  QVERIFY(editor);
  QAccessibleTextInterface* text =
      QAccessible::queryAccessibleInterface(editor.get())->textInterface();
  QCOMPARE(text->characterCount(), 15);
  const auto type = static_cast<QAccessible::TextBoundaryType>(boundary);
  // Starting at -1 makes a call that fails to fill in the range fail the comparison below.
  int start = -1;
  int end = -1;
  const QString at = text->textAtOffset(offset, type, &start, &end);
  QTEST(at, "at");
  // The range handed back must fit the string handed back, since a reader may use either.
  QCOMPARE(text->text(start, end), at);
  QTEST(text->textBeforeOffset(offset, type, &start, &end), "before");
  QTEST(text->textAfterOffset(offset, type, &start, &end), "after");
}

void NameEditorTest::accessible_editing_is_undoable() {
  auto editor = make_editor("Горы\nМоре");
  QVERIFY(editor);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(editor.get());
  QAccessibleEditableTextInterface* edit = accessible->editableTextInterface();
  QAccessibleTextInterface* text = accessible->textInterface();
  // Offsets are units: 4 is the end of "Горы". After the insert the second line starts at 8, which
  // gives the 8 to 12 of the replacement, and 4 to 7 is the inserted text again.
  edit->insertText(4, QStringLiteral(" 01"));
  QCOMPARE(text_of(*editor), QByteArray("Горы 01\nМоре"));
  edit->replaceText(8, 12, QStringLiteral("Лес"));
  QCOMPARE(text_of(*editor), QByteArray("Горы 01\nЛес"));
  edit->deleteText(4, 7);
  QCOMPARE(text_of(*editor), QByteArray("Горы\nЛес"));
  text->setSelection(0, 0, 4);
  QCOMPARE(editor->selected_text(), QStringLiteral("Горы"));
  int start = 0;
  int end = 0;
  text->selection(0, &start, &end);
  QCOMPARE(std::pair(start, end), std::pair(0, 4));
  text->setCursorPosition(6);
  // Position 6 is after four letters, the break and one more letter: 8 + 1 + 2 = 11 bytes.
  QCOMPARE(editor->caret(), std::size_t{11});
  // Three edits take three undos; the selection and cursor calls in between add no steps.
  editor->undo();
  editor->undo();
  editor->undo();
  QCOMPARE(text_of(*editor), QByteArray("Горы\nМоре"));
  // A character's rectangle is where the caret stands before it.
  const QRect rect = text->characterRect(5);
  QVERIFY(rect.isValid());
  // A point in the left half of the character must map back to that character, not to the next.
  // Number 5 is the first letter of the second line, so the line's offset is tested too.
  QCOMPARE(text->offsetAtPoint(rect.center() + QPoint(-rect.width() / 4, 0)), 5);
}

void NameEditorTest::accessible_offsets_follow_edits_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::newRow("lines/ascii") << QByteArray("one two\nthree\n\nfour");
  QTest::newRow("lines/cyrillic_and_pairs")
      << QByteArray("три\n\xf0\x9f\x93\xb7x\nМоре\xf0\x9f\x98\x80");
  // None of these sequences is well-formed UTF-8: offsets must stay in step with the decoder
  // however it stands in for such bytes.
  QTest::newRow("lines/bytes_not_utf8") << QByteArray("a\xff\xd0\nb\xed\xa0\x80\n\xc0\xaf");
  QTest::newRow("lines/empty") << QByteArray();
  QTest::newRow("lines/breaks_only") << QByteArray("\n\n\n");
}

void NameEditorTest::accessible_offsets_follow_edits() {
  // Every character's offset both ways, against a decode of the text before
  // it, as the text changes under the interface.
  QFETCH(QByteArray, text);
  auto editor = make_editor(text.toStdString());
  QVERIFY(editor);
  QAccessibleTextInterface* accessible =
      QAccessible::queryAccessibleInterface(editor.get())->textInterface();
  zentaro::ui::NameDocument& document = editor->document();
  // For each character start, decoding everything before it gives the expected unit offset.
  // Setting the cursor there must put the caret on the same byte, and reading it back must give
  // the same offset. Decoding afresh each time is slow but shares no state with the interface
  // under test.
  const auto check = [&] {
    const std::string_view bytes = document.text().text();
    QCOMPARE(accessible->characterCount(), zentaro::ui::decode(bytes).size());
    // The end of the text is a valid position too, so the loop includes it; there is nothing to
    // decode there, and the step of 1 just ends the loop.
    for (std::size_t at = 0; at <= bytes.size();
         at += at < bytes.size() ? zentaro::ui::decode_at(bytes, at).length : 1) {
      const auto offset = static_cast<int>(zentaro::ui::decode(bytes.substr(0, at)).size());
      accessible->setCursorPosition(offset);
      QCOMPARE(editor->caret(), at);
      QCOMPARE(accessible->cursorPosition(), offset);
    }
  };
  using Kind = zentaro::ui::NameDocument::EditKind;
  // Inserting at the front shifts each later offset by 3 units but 5 bytes, appending adds a line
  // at the end, and the two undos take the changes back.
  const std::function<void()> edits[] = {
      [&] { document.replace(0, 0, "\xf0\x9f\x93\xb7\n", Kind::kOther); },
      [&] {
        document.replace(document.text().size(), document.text().size(), "\nЛес", Kind::kOther);
      },
      [&] { editor->undo(); },
      [&] { editor->undo(); },
  };
  // Checking before the first edit makes the interface work out offsets for the old text, so
  // anything it remembers from then would show up as wrong afterwards.
  check();
  for (const auto& edit : edits) {
    // A failed QCOMPARE inside the lambda only leaves the lambda, so the failure has to be looked
    // up here to stop.
    if (QTest::currentTestFailed()) return;
    edit();
    check();
  }
}

void NameEditorTest::long_line_is_laid_out_only_up_to_the_cut() {
  // 16 MiB on one line: focus, the caret's blinking, a click, arrows and End
  // lay out no more than the shown head of the line.
  auto editor = make_editor();
  QVERIFY(editor);
  std::string line(std::size_t{16} << 20, 'w');
  // Five bytes are replaced by nine, four two-byte letters and a space, so the line has 4 bytes
  // more than 16 MiB but still 16 Mi characters.
  line.replace(10, 5, "жёлт ");
  editor->load(NameList(line + "\nnext"));
  const qsizetype cut = static_cast<qsizetype>(NameEditor::kDisplayChars) + 1;  // and the mark
  editor->clearFocus();
  editor->setFocus();
  editor->viewport()->repaint();
  // One full period, so the caret is painted both on and off.
  QTest::qWait(QApplication::cursorFlashTime());  // blinks
  QTest::mouseClick(editor->viewport(), Qt::LeftButton, {},
                    QPoint(60, editor->line_rect(0).center().y()));
  QVERIFY(editor->caret() > 0 && editor->caret() < 40);
  QTest::keyClick(editor.get(), Qt::Key_End);
  QCOMPARE(editor->caret(), line.size());
  QTest::keyClick(editor.get(), Qt::Key_Left);
  QCOMPARE(editor->caret(), line.size() - 1);
  QTest::keyClick(editor.get(), Qt::Key_Left, Qt::ControlModifier);
  QVERIFY(editor->caret() < line.size() - 1);
  QTest::keyClick(editor.get(), Qt::Key_End);
  QTest::keyClick(editor.get(), Qt::Key_Right);
  QCOMPARE(editor->caret_line(), 1);
  QTest::keyClick(editor.get(), Qt::Key_Up);
  QCOMPARE(editor->caret_line(), 0);
  press(editor.get(), QStringLiteral("=x"));
  QCOMPARE(editor->names().line(0).size(), line.size() + 1);
  // repaint() draws at once, so the edited line has been laid out before the longest layout is
  // read.
  editor->viewport()->repaint();
  // A few thousand characters at most, whatever the line's length.
  QVERIFY2(editor->longest_layout() <= std::min<qsizetype>(cut, 10'000),
           qPrintable(QString::number(editor->longest_layout())));
  // The accessible text still has it all.
  QCOMPARE(QAccessible::queryAccessibleInterface(editor.get())->textInterface()->characterCount(),
           static_cast<int>(line.size()) - 4 + 1 + 1 + 4);  // four two-byte letters
}

void NameEditorTest::empty_names_are_marked() {
  // Line 1 is an empty name; line 3 is the empty line after the last break,
  // which names nothing.
  auto editor = make_editor("a\n\nb\n");
  QVERIFY(editor);
  editor->clearFocus();  // no caret in the picture
  QApplication::processEvents();
  const QImage image = editor->viewport()->grab().toImage();
  const QRgb background = image.pixel(editor->viewport()->width() - 2, 2);
  // The threshold asks only for something clearly visible, not for a certain shape.
  QVERIFY(inked_pixels(image, editor->line_rect(1), background) > 20);
  QCOMPARE(inked_pixels(image, editor->line_rect(3), background), 0);
  QCOMPARE(text_of(*editor), QByteArray("a\n\nb\n"));  // the mark is no text
  auto tooltip_at_line = [&](int line) {
    const QPoint pos(20, editor->line_rect(line).center().y());
    QHelpEvent event(QEvent::ToolTip, pos, editor->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(editor->viewport(), &event);
    return event.isAccepted() ? QToolTip::text() : QString();
  };
  QVERIFY(!tooltip_at_line(1).isEmpty());
  QCOMPARE(tooltip_at_line(3), QString());
  QToolTip::hideText();
}

void NameEditorTest::arrows_move_the_way_they_point() {
  // In a right-to-left line Right moves towards the line's start: to the
  // right on screen.
  auto editor = make_editor("שלום\nabc");
  QVERIFY(editor);
  // Each letter takes two bytes, so 4 is after the second of four letters.
  editor->set_selection(4, 4);  // after "של", in the middle on screen
  const int x_before = editor->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
  QTest::keyClick(editor.get(), Qt::Key_Left);
  // Left on screen is forward in the text of such a line: the offset grows from 4 to 6 while the
  // caret's x gets smaller.
  QCOMPARE(editor->caret(), std::size_t{6});
  QVERIFY(editor->inputMethodQuery(Qt::ImCursorRectangle).toRect().x() < x_before);
  QTest::keyClick(editor.get(), Qt::Key_Right);
  QTest::keyClick(editor.get(), Qt::Key_Right);
  // Two steps right go from 6 through 4 to 2, past the starting point, so the x must now be
  // greater than before.
  QCOMPARE(editor->caret(), std::size_t{2});
  QVERIFY(editor->inputMethodQuery(Qt::ImCursorRectangle).toRect().x() > x_before);
}

void NameEditorTest::triple_click_selects_the_line() {
  auto editor = make_editor("one two\nthree");
  QVERIFY(editor);
  QWidget* viewport = editor->viewport();
  const QPoint at(10, editor->line_rect(0).center().y());
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
  QCOMPARE(editor->selected_text(), QStringLiteral("one"));
  // A press that follows the double click at the same spot counts as the third click.
  QTest::mousePress(viewport, Qt::LeftButton, {}, at);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
  // The break belongs to the selected line, so deleting it leaves no empty line behind.
  QCOMPARE(editor->selected_text(), QStringLiteral("one two\n"));
}

void NameEditorTest::double_click_drag_extends_by_words() {
  auto editor = make_editor("one two three");
  QVERIFY(editor);
  QWidget* viewport = editor->viewport();
  const int y = editor->line_rect(0).center().y();
  // A double click whose button stays down: press, release, press, double click.
  const QPointF two(35, y);
  // The second of each pair is the set of buttons held after the event: none after the release,
  // the left one after the others. No release follows the double click, so the drag starts from
  // it.
  for (auto [type, button] : {std::pair{QEvent::MouseButtonPress, Qt::LeftButton},
                              std::pair{QEvent::MouseButtonRelease, Qt::NoButton},
                              std::pair{QEvent::MouseButtonPress, Qt::LeftButton},
                              std::pair{QEvent::MouseButtonDblClick, Qt::LeftButton}}) {
    QMouseEvent click(type, two, viewport->mapToGlobal(two), Qt::LeftButton, button,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &click);
  }
  QCOMPARE(editor->selected_text(), QStringLiteral("two"));
  QMouseEvent move(QEvent::MouseMove, QPointF(75, y), viewport->mapToGlobal(QPointF(75, y)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);  // in "three"
  QApplication::sendEvent(viewport, &move);
  // The selection grows to the end of the word under the pointer, not just to the pointer.
  QCOMPARE(editor->selected_text(), QStringLiteral("two three"));
  QMouseEvent back(QEvent::MouseMove, QPointF(3, y), viewport->mapToGlobal(QPointF(3, y)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);  // in "one"
  QApplication::sendEvent(viewport, &back);
  // Dragging back past the start keeps the first word whole: the fixed end changes from the start
  // of "two" to its end, so the selection is "one two".
  QCOMPARE(editor->selected_text(), QStringLiteral("one two"));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(3, y));
}

void NameEditorTest::drop_from_outside_inserts_text() {
  auto editor = make_editor("ab");
  QVERIFY(editor);
  QMimeData data;
  data.setText(QStringLiteral("X\r\nY"));
  // Far to the right of the text, so the drop lands at the end of the line, after "b".
  const QPointF at(editor->line_rect(0).left() + 200, editor->line_rect(0).center().y());
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(editor->viewport(), &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(editor->viewport(), &drop);
  // Dropped text has its breaks converted as pasted text does: CR LF becomes one "\n". The whole
  // drop is one step, as the undo shows.
  QCOMPARE(text_of(*editor), QByteArray("abX\nY"));
  editor->undo();
  QCOMPARE(text_of(*editor), QByteArray("ab"));
  // Files are not text to type in: the window decides what a dropped file does.
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/list.txt"))});
  // Refusing the enter event is what lets a parent widget take the drag.
  QDragEnterEvent file_enter(at.toPoint(), Qt::CopyAction, &files, Qt::LeftButton, {});
  QApplication::sendEvent(editor->viewport(), &file_enter);
  QVERIFY(!file_enter.isAccepted());
}

void NameEditorTest::dragged_selection_moves_as_one_step() {
  // The move itself, as a drop of the pane's own selection makes it.
  auto editor = make_editor("Горы\nМоре\n");
  QVERIFY(editor);
  zentaro::ui::NameDocument& document = editor->document();
  document.set_selection(0, 9);  // "Горы\n"
  // The target is an offset in the text before the move: 18, the end. The result is true only when
  // something moved, and the moved text stays selected at its new place.
  QVERIFY(document.move_selection(document.text().size()));
  QCOMPARE(text_of(*editor), QByteArray("Море\nГоры\n"));
  QCOMPARE(editor->selected_text(), QStringLiteral("Горы\n"));
  QVERIFY(!document.move_selection(editor->caret()));  // onto itself: nothing
  // The refused move must not have made a step, so this one undo takes back the real move.
  editor->undo();
  QCOMPARE(text_of(*editor), QByteArray("Горы\nМоре\n"));
  // Without its break: the word joins the line at the front, and its old line stays behind empty,
  // hence the two breaks at the end.
  document.set_selection(9, 17);  // "Море"
  QVERIFY(document.move_selection(0));
  QCOMPARE(text_of(*editor), QByteArray("МореГоры\n\n"));
  editor->undo();
  QCOMPARE(text_of(*editor), QByteArray("Горы\nМоре\n"));
}

void NameEditorTest::control_character_submenu() {
  QTranslator translator;
  const bool russian = translator.load(QStringLiteral("qtbase_ru"),
                                       QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (russian) QCoreApplication::installTranslator(&translator);
  auto editor = make_editor("ab");
  QVERIFY(editor);
  editor->set_selection(1, 1);
  std::unique_ptr<QMenu> menu(editor->commands().create_context_menu());
  auto* submenu = menu->findChild<QMenu*>(QStringLiteral("insert-control-character"));
  QVERIFY(submenu);
  QCOMPARE(submenu->title(), QCoreApplication::translate("QUnicodeControlCharacterMenu",
                                                         "Insert Unicode control character"));
  // Qt's own words: where Qt has a translation, it is used.
  if (russian)
    QVERIFY2(!submenu->title().startsWith(QLatin1String("Insert")), qPrintable(submenu->title()));
  // Each action carries its code point as data, so both the set and its order are compared without
  // relying on labels, which may be translated.
  QList<int> characters;
  for (QAction* action : submenu->actions()) characters << action->data().toInt();
  QCOMPARE(characters, (QList<int>{0x200e, 0x200f, 0x200d, 0x200c, 0x200b, 0x202a, 0x202b, 0x202d,
                                   0x202e, 0x202c, 0x2066, 0x2067, 0x2068, 0x2069}));
  QVERIFY(submenu->actions().first()->text().startsWith(QLatin1String("LRM")));
  // The second action holds 0x200f; it goes in at the caret between "a" and "b" and is one step to
  // undo.
  submenu->actions()[1]->trigger();  // RLM
  QCOMPARE(text_of(*editor), QByteArray("a\u200fb"));
  editor->undo();
  QCOMPARE(text_of(*editor), QByteArray("ab"));
  if (russian) QCoreApplication::removeTranslator(&translator);
}

// The macro supplies main() and the application object. The include after it brings in the class's
// generated meta-object code; as the class is declared in this source file, that must come after
// it.
QTEST_MAIN(NameEditorTest)
#include "tst_name_editor.moc"
