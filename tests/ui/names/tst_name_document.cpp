// The names pane's document without its widget: the edit history, the
// memory bound on it, and the caret's moves in either direction of text.
#include <QTest>
#include <QTextLayout>

#include <string>

#include "core/name_list.h"
#include "ui/names/name_document.h"

using zentaro::NameList;
using zentaro::ui::NameDocument;
using Kind = NameDocument::EditKind;

namespace {

// The bytes are copied out, so the result does not depend on what happens to the document after
// the call. The length comes from the view, so a zero byte in the text would not cut it short.
QByteArray text_of(const NameDocument& document) {
  const std::string_view text = document.text().text();
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Text that is no number gives 0, so a misspelt offset in a script reads as the start of the text.
std::size_t number(const QString& text) { return static_cast<std::size_t>(text.toULongLong()); }

// One step of a script: "type:abc" types a run one character at a time,
// "paste:…", "break", "cut", "bs", "del", "load:…", "select:anchor,caret",
// "undo", "redo"; checks are "=text" and "caret:anchor,caret".
void run_step(NameDocument& document, const QString& step) {
  // Everything after the first colon, so an argument may hold colons itself; a step with no colon
  // gets an empty argument. The "=" check takes step.mid(1) instead, because the text it expects
  // may hold a colon or none.
  const QString arg = step.section(QLatin1Char(':'), 1);
  if (step.startsWith(QLatin1String("type:"))) {
    // One insert for each UTF-16 unit, as keys would deliver them, so that joining them into a run
    // is left to the document. A character outside the BMP would reach it in two halves; the
    // scripts type none.
    for (QChar c : arg) document.insert(QString(c), Kind::kTyping);
  } else if (step.startsWith(QLatin1String("paste:"))) {
    document.insert(arg, Kind::kOther);
  } else if (step == QLatin1String("break")) {
    document.insert(QStringLiteral("\n"), Kind::kOther);
  } else if (step == QLatin1String("cut")) {
    document.delete_selection();
  } else if (step == QLatin1String("bs")) {
    document.delete_previous();
  } else if (step == QLatin1String("del")) {
    document.delete_next();
  } else if (step.startsWith(QLatin1String("load:"))) {
    document.load(NameList(arg.toStdString()));
  } else if (step.startsWith(QLatin1String("select:"))) {
    document.set_selection(number(arg.section(QLatin1Char(','), 0, 0)),
                           number(arg.section(QLatin1Char(','), 1, 1)));
  } else if (step == QLatin1String("undo")) {
    // A failed check returns from run_step alone, not from the test that called it. A caller that
    // must stop there has to ask QTest::currentTestFailed() itself, as history() does.
    QVERIFY(document.can_undo());
    document.undo();
  } else if (step == QLatin1String("redo")) {
    QVERIFY(document.can_redo());
    document.redo();
  } else if (step.startsWith(QLatin1Char('='))) {
    QCOMPARE(text_of(document), step.mid(1).toUtf8());
  } else if (step.startsWith(QLatin1String("caret:"))) {
    QCOMPARE(document.anchor(), number(arg.section(QLatin1Char(','), 0, 0)));
    QCOMPARE(document.caret(), number(arg.section(QLatin1Char(','), 1, 1)));
  } else {
    // Without this branch a misspelt step would do nothing and its row could still pass.
    QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
  }
}

// QTextLayout's own answer: the visual cursor position next to `index`.
int layout_neighbour(const QString& text, int index, bool rightwards) {
  // The text is laid out as one line first, because the visual order is known only from a finished
  // layout. At the visual edge the index comes back unchanged, and moves() relies on that to tell
  // an edge from a step.
  QTextLayout layout(text);
  layout.setCursorMoveStyle(Qt::VisualMoveStyle);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  return rightwards ? layout.rightCursorPosition(index) : layout.leftCursorPosition(index);
}

}  // namespace

// Every test builds its own NameDocument, so no history, capacity or callback carries over from
// one to the next.
class NameDocumentTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void history_data() {
    QTest::addColumn<QStringList>("steps");
    auto row = [](const char* name, QStringList steps) { QTest::newRow(name) << steps; };
    row("typing/run_is_one_step", {"type:abc", "undo", "=", "redo", "=abc", "caret:3,3"});
    row("typing/break_splits_runs",
        {"type:ab", "break", "type:cd", "=ab\ncd", "undo", "=ab\n", "undo", "=ab", "undo", "="});
    // The caret goes back between "a" and "b" before "x" is typed, so "x" cannot join the run. The
    // first undo takes "x" and leaves the caret at 1; the second takes "a" and "b" together.
    row("typing/caret_move_splits_runs",
        {"type:ab", "select:1,1", "type:x", "=axb", "undo", "=ab", "caret:1,1", "undo", "="});
    // "E" replaces the selected "ell" and "L" joins it as the same run: "hEo", then "hELo". One
    // undo therefore has to bring back both the three letters and the selection 1,4 that stood
    // before the first key.
    row("typing/over_selection_restores_it",
        {"load:hello", "select:1,4", "type:EL", "=hELo", "undo", "=hello", "caret:1,4"});
    row("paste/is_one_step", {"type:ab", "paste:X\nY", "=abX\nY", "undo", "=ab", "caret:2,2",
                              "redo", "=abX\nY", "caret:5,5"});
    row("paste/does_not_join_typing",
        {"type:a", "paste:b", "type:c", "=abc", "undo", "=ab", "undo", "=a", "undo", "="});
    // "\r\n" is one break, not two, so the three different breaks of the pasted text become three
    // "\n".
    row("paste/breaks_made_one_kind", {"paste:a\r\nb\rc\u2028d", "=a\nb\nc\nd", "undo", "="});
    // The anchor 4 lies after the caret 1: the undo has to give back the selection's direction
    // too, not only its range.
    row("cut/selection_back_with_its_selection",
        {"load:hello", "select:4,1", "cut", "=ho", "caret:1,1", "undo", "=hello", "caret:4,1",
         "redo", "=ho"});
    row("break/is_a_step_of_its_own",
        {"type:ab", "break", "break", "=ab\n\n", "undo", "=ab\n", "undo", "=ab"});
    row("erase/backspace_run_is_one_step",
        {"load:abcd", "select:4,4", "bs", "bs", "=ab", "undo", "=abcd", "caret:4,4"});
    row("erase/delete_run_is_one_step",
        {"load:abcd", "select:0,0", "del", "del", "=cd", "undo", "=abcd"});
    // Backspace at 2 takes "b" and leaves the caret at 1, where Delete takes "c". The two removals
    // touch at one place, so a single undo returns both and puts the caret back at 2.
    row("erase/backspace_and_delete_at_one_place_join",
        {"load:abcd", "select:2,2", "bs", "del", "=ad", "undo", "=abcd", "caret:2,2"});
    // The text is "e" and a combining accent of two bytes, three bytes in all. Backspace takes the
    // accent alone, although the two show as one character.
    row("erase/backspace_takes_one_code_point",
        {"load:e\xcc\x81", "select:3,3", "bs", "=e", "undo", "=e\xcc\x81"});
    row("load/is_one_step", {"type:x", "load:a\nb\n", "=a\nb\n", "caret:0,0", "undo", "=x",
                             "caret:1,1", "redo", "=a\nb\n", "undo", "undo", "="});
    // A load leaves the caret at 0, so the typed "c" lands in front of "ab".
    row("load/after_load_typing_is_a_new_step",
        {"load:ab", "type:c", "=cab", "undo", "=ab", "undo", "="});
    row("undo_redo/back_and_forth",
        {"type:a", "break", "type:b", "undo", "undo", "=a", "redo", "=a\n", "undo", "=a",   "redo",
         "redo",   "=a\nb", "undo",   "undo", "undo", "=",  "redo", "redo", "redo", "=a\nb"});
    row("undo_redo/new_edit_drops_redo", {"type:a", "break", "undo", "type:b", "=ab"});
  }

  void history() {
    QFETCH(QStringList, steps);
    NameDocument document;
    for (const QString& step : steps) {
      run_step(document, step);
      // The failure is reported at a place inside run_step, which is the same for many rows, so
      // the step is named here. Going on would only pile up failures from a text that is already
      // wrong.
      if (QTest::currentTestFailed()) {
        qWarning("at step %s", qPrintable(step));
        return;
      }
    }
  }

  // The script's "redo" step demands that there is something to redo, so the opposite has to be
  // asked of the document directly.
  void new_edit_leaves_nothing_to_redo() {
    NameDocument document;
    run_step(document, QStringLiteral("type:a"));
    document.undo();
    run_step(document, QStringLiteral("type:b"));
    QVERIFY(!document.can_redo());
  }

  // In the first row the four loads replace 0, 10, 11 and 12 bytes, 33 in all against a bound of
  // 25. Dropping the oldest step frees nothing and the next frees 10, which leaves 23 bytes in two
  // steps; undoing both ends at the list with "a".
  void history_bound_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("undo_steps");     // what the history keeps at the end
    QTest::addColumn<QByteArray>("oldest");  // the text after undoing all of them
    const QString ten = QStringLiteral("0123456789");
    // A load keeps the text it replaced: loading over ten bytes keeps ten.
    QTest::newRow("load/oldest_dropped_past_the_bound")
        << QStringList{"load:" + ten, "load:" + ten + "a", "load:" + ten + "bb", "load:x"} << 25
        << 2 << QByteArray("0123456789a");
    QTest::newRow("load/within_the_bound_all_kept")
        << QStringList{"load:" + ten, "load:" + ten + "a", "load:x"} << 100 << 3 << QByteArray();
    // The last load replaced 30 bytes, far past the bound of 5, yet the newest step is kept so
    // that the latest edit can be undone.
    QTest::newRow("load/newest_kept_even_alone_past_the_bound")
        << QStringList{"load:" + ten + ten + ten, "load:x"} << 5 << 1 << (ten + ten + ten).toUtf8();
    // The steps hold 6, 1, 6, 1 and 2 bytes, 16 in all. Without the first run they come to exactly
    // 10, which still fits, so four steps stay and "abcdef" can no longer be undone.
    QTest::newRow("typing/runs_count_their_bytes")
        << QStringList{"type:abcdef", "break", "type:ghijkl", "break", "type:mn"} << 10 << 4
        << QByteArray("abcdef");
    // The second paste counts the ten bytes it removed and the ten it put in, so the steps hold
    // 10, 20 and 1. Dropping the first leaves 21, just within the bound.
    QTest::newRow("paste/counts_what_it_replaced")
        << QStringList{"paste:" + ten, "select:0,10", "paste:" + ten, "paste:z"} << 21 << 2
        << ten.toUtf8();
  }

  void history_bound() {
    QFETCH(QStringList, steps);
    QFETCH(int, limit);
    NameDocument document;
    document.set_history_limit(static_cast<std::size_t>(limit));
    for (const QString& step : steps) run_step(document, step);
    QTEST(static_cast<int>(document.undo_steps()), "undo_steps");
    // The bound may be passed only when a single step is left.
    QVERIFY(document.history_bytes() <= static_cast<std::size_t>(limit) ||
            document.undo_steps() == 1);
    const std::size_t kept = document.history_bytes();
    while (document.can_undo()) document.undo();
    QTEST(text_of(document), "oldest");
    while (document.can_redo()) document.redo();
    // Walking the whole history back and forth again must end at the same byte count; a drift
    // would make later edits drop steps too early or too late.
    QCOMPARE(document.history_bytes(), kept);
  }

  void history_bound_is_64_mib() {
    QCOMPARE(NameDocument::kHistoryBytes, std::size_t{64} << 20);
    // Three 30 MiB lists: the first one's replaced text is forgotten.
    NameDocument document;
    document.set_capacity({std::size_t{64} << 20, 1000});
    // The loads replace nothing, then the lists of "a", "b" and "c", 30 MiB each. Ninety MiB do
    // not fit in 64, so the steps that replaced nothing and "a" go and two remain. Undoing them
    // leads from "d" to "c" to "b".
    for (char c : {'a', 'b', 'c', 'd'}) {
      document.load(NameList(std::string(std::size_t{30} << 20, c)));
    }
    QVERIFY(document.history_bytes() <= NameDocument::kHistoryBytes);
    QCOMPARE(document.undo_steps(), 2u);
    document.undo();
    document.undo();
    QCOMPARE(document.text().text().substr(0, 1), std::string_view("b"));
  }

  // Four bytes and two lines are allowed. "cde" would make five bytes, and the second break would
  // fit by its bytes but open a third line. A refused insert returns false, calls on_refused once
  // and leaves the text whole: no part of it goes in.
  void capacity_refuses_an_edit() {
    NameDocument document;
    document.set_capacity({4, 2});
    int refused = 0;
    document.on_refused = [&] { ++refused; };
    QVERIFY(document.insert(QStringLiteral("ab"), Kind::kTyping));
    QVERIFY(!document.insert(QStringLiteral("cde"), Kind::kTyping));
    QVERIFY(document.insert(QStringLiteral("\n"), Kind::kOther));
    QVERIFY(!document.insert(QStringLiteral("\n"), Kind::kOther));  // a third line
    QCOMPARE(refused, 2);
    QCOMPARE(text_of(document), QByteArray("ab\n"));
  }

  void observers_see_each_change() {
    NameDocument document;
    QStringList seen;
    // Each change is written as "at-removed+inserted@line" while the callback runs, so nothing of
    // the change is held afterwards. Setting the selection adds no entry, and the undo reports the
    // same place with the removed and inserted text swapped.
    document.on_change = [&](const zentaro::ui::TextChange& change) {
      seen << QStringLiteral("%1-%2+%3@%4")
                  .arg(change.at)
                  .arg(QString::fromUtf8(change.removed.data(),
                                         static_cast<qsizetype>(change.removed.size())))
                  .arg(QString::fromUtf8(change.inserted.data(),
                                         static_cast<qsizetype>(change.inserted.size())))
                  .arg(change.first_changed_line);
    };
    document.load(NameList("a\nb"));
    document.set_selection(2, 3);
    document.insert(QStringLiteral("жж"), Kind::kTyping);
    document.undo();
    QCOMPARE(seen, (QStringList{"0-+a\nb@0", "2-b+жж@1", "2-жж+b@1"}));
  }

  void moves_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("from");  // a UTF-16 index into the line
    QTest::addColumn<bool>("rightwards");

    const QString hebrew = QStringLiteral("שלום");
    const QString arabic = QStringLiteral("مرحبا");
    // The first strong letter sets a line's direction: this one reads left to right, the next one
    // right to left, and both hold runs of the other direction.
    const QString mixed = QStringLiteral("IMG שלום 01");
    const QString mixed_rtl = QStringLiteral("שלום IMG_01 עולם");
    for (const auto& [group, text] :
         {std::pair{"ltr", QStringLiteral("Горы 01")}, std::pair{"hebrew", hebrew},
          std::pair{"arabic", arabic}, std::pair{"mixed_ltr", mixed},
          std::pair{"mixed_rtl", mixed_rtl}}) {
      // The end of the line counts as a start too. No letter here needs a surrogate pair, so every
      // index is a whole character's edge.
      for (int from = 0; from <= text.size(); ++from) {
        for (bool right : {true, false}) {
          const QByteArray name =
              QByteArray(group) + "/" + QByteArray::number(from) + (right ? "_right" : "_left");
          QTest::newRow(name.constData()) << text << from << right;
        }
      }
    }
  }

  void moves() {
    QFETCH(QString, line);
    QFETCH(int, from);
    QFETCH(bool, rightwards);
    // The line between two others, so an edge move has somewhere to go.
    NameDocument document;
    const QByteArray utf8 = line.toUtf8();
    document.load(NameList("above\n" + utf8.toStdString() + "\nbelow"));
    // The six bytes of "above\n". QTextLayout counts UTF-16 units and the document bytes, so each
    // index is turned into bytes by encoding the text before it.
    const std::size_t start = 6;
    const std::size_t at = start + static_cast<std::size_t>(line.left(from).toUtf8().size());
    const std::size_t moved = document.visual_neighbour(at, rightwards);
    const int expected = layout_neighbour(line, from, rightwards);
    if (expected != from) {
      QCOMPARE(moved, start + static_cast<std::size_t>(line.left(expected).toUtf8().size()));
    } else {
      // At the line's visual edge: on to the line that follows in the
      // arrow's direction of reading.
      const bool forward = rightwards != line.isRightToLeft();
      QCOMPARE(moved, forward ? start + static_cast<std::size_t>(utf8.size()) + 1 : start - 1);
    }
  }

  void right_arrow_goes_right_in_a_right_to_left_line() {
    // In "שלום" the first letter is the rightmost: Right from after it
    // goes back to the line's logical start.
    NameDocument document;
    document.load(NameList("שלום"));
    QVERIFY(document.line_is_right_to_left(0));
    // Each letter takes two bytes, so 2 is the place after the first letter and 4 the place after
    // the second.
    QCOMPARE(document.visual_neighbour(2, true), 0u);
    QCOMPARE(document.visual_neighbour(2, false), 4u);
  }

  void long_line_moves_cost_a_window() {
    // A caret deep in a 16 MiB line still moves by characters and words.
    NameDocument document;
    std::string line(std::size_t{16} << 20, 'x');
    // The middle byte becomes "a", followed by a space and "b". The word move from there passes
    // "a" and the space and stops before "b", two bytes on.
    line.replace(line.size() / 2, 3, "a b");
    document.load(NameList(line));
    const std::size_t middle = line.size() / 2;
    QCOMPARE(document.next_char(middle), middle + 1);
    QCOMPARE(document.previous_char(middle), middle - 1);
    QCOMPARE(document.visual_neighbour(middle, true), middle + 1);
    QCOMPARE(document.word_end_after(middle), middle + 2);
  }
};

// The main function has to create a GUI application, since QTextLayout needs its fonts.
QTEST_MAIN(NameDocumentTest)
#include "tst_name_document.moc"
