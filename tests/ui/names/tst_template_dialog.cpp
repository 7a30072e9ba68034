/*
 * Drives a template dialog over a real editor and session and checks what the editor's text holds
 * while the dialog is open and after it closes. Each test starts from a freshly listed scratch
 * folder and a known three-row text. A pattern set in the dialog is expected to reach the editor
 * as a preview, which rejecting takes back and accepting turns into a single undo step. Refused
 * patterns must leave that text alone and disable OK, and the dialog's entry in the editor's menu
 * is checked by its signal alone.
 */
#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "core/file_services.h"
#include "tests/support/exif_fixture.h"
#include "tests/support/scratch_dir.h"
#include "ui/names/name_commands.h"
#include "ui/names/name_editor.h"
#include "ui/names/template_dialog.h"
#include "ui/session/rename_session.h"

using zentaro::NameList;
using zentaro::PosixFileServices;
using zentaro::testing::exif_jpeg;
using zentaro::testing::ScratchDir;
using zentaro::testing::write_file;
using zentaro::ui::NameCommands;
using zentaro::ui::NameEditor;
using zentaro::ui::RenameSession;
using zentaro::ui::TemplateDialog;

namespace {

// Copies the bytes with their explicit length, so the result stays valid after the editor's text
// changes and comparisons are made on UTF-8 bytes.
QByteArray text_of(const NameEditor& editor) {
  const std::string_view text = editor.names().text();
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

const QByteArray kBefore("один\nдва\nтри");

}  // namespace

// The dialog over a real session listing a folder of two photos, one with
// EXIF data and one without, and a text file.
class tst_TemplateDialog : public QObject {
  Q_OBJECT
  std::unique_ptr<ScratchDir> dir_;
  // Declared before session_, which is constructed from it, so it is destroyed later.
  PosixFileServices files_;
  std::unique_ptr<NameEditor> editor_;
  std::unique_ptr<RenameSession> session_;

  bool ok_enabled(const TemplateDialog& dialog) const {
    return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
  }

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<ScratchDir>();
    write_file(*dir_ / "IMG_0007.jpg",
               exif_jpeg({.original = "2024:02:29 00:00:00", .model = "Canon EOS 5D"}));
    write_file(*dir_ / "IMG_0008.jpg", exif_jpeg({}, false));
    write_file(*dir_ / "notes.txt", "text");
    editor_ = std::make_unique<NameEditor>();
    session_ = std::make_unique<RenameSession>(files_);
    QVERIFY(session_->list_folder(dir_->path()));
    // Listing goes on after list_folder() returns, so the entries are read only once the session
    // is idle.
    QTRY_VERIFY_WITH_TIMEOUT(!session_->busy(), 30000);
    editor_->commands().set_file_names(session_->listing().shared_entries());
    // The expected texts below all have three rows, so a different count would make every
    // comparison misleading.
    QCOMPARE(session_->listing().count(), std::size_t{3});
    editor_->set_paired_rows(3);
    editor_->set_text(kBefore.toStdString());
  }
  // The session goes first, while the folder it listed still exists on disk.
  void cleanup() {
    session_.reset();
    editor_.reset();
    dir_.reset();
  }

  void previews_the_names_in_the_pane_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("example");
    // Start 9 with two digits gives 09, and 10 and 11 already fill the width.
    QTest::newRow("counter/digits of the dialog")
        << "{n}" << 9 << 1 << 2 << QByteArray("09\n10\n11") << "Строка 1: IMG_0007.jpg → 09.jpg";
    // The field's own width of 3 wins over the dialog's 1: 10, 5 and 0 become 010, 005 and 000.
    QTest::newRow("counter/own digits, counting down")
        << "x{n:3}" << 10 << -5 << 1 << QByteArray("x010\nx005\nx000")
        << "Строка 1: IMG_0007.jpg → x010.jpg";
    // From IMG_0007 the capture gives 0007 and characters 1-3 give IMG. The name notes has no
    // underscore, so its first field is empty, leaving "not" and one row reported, the third.
    QTest::newRow("name/capture and characters")
        << "{name:/_(\\d+)/}{name:1-3}" << 1 << 1 << 1 << QByteArray("0007IMG\n0008IMG\nnot")
        << "Строка 1: IMG_0007.jpg → 0007IMG.jpg\nПустые поля в строках: 1 (первая — 3: "
           "{name:/_(\\d+)/})";
    // Empty fields keep the literal spaces around them, so rows 2 and 3 begin with two spaces
    // before the counter.
    QTest::newRow("photo/date taken and model read on the worker")
        << "{taken:%Y-%m-%d %H.%M} {model} {n:2}" << 1 << 1 << 1
        << QByteArray("2024-02-29 00.00 Canon EOS 5D 01\n  02\n  03")
        << "Строка 1: IMG_0007.jpg → 2024-02-29 00.00 Canon EOS 5D 01.jpg\nПустые поля в "
           "строках: 2 (первая — 2: {taken:%Y-%m-%d %H.%M}, {model})";
    // The outer pairs each yield one literal brace and the inner {n} is still a field, so row 1
    // becomes {1}.
    QTest::newRow("braces/doubled") << "{{{n}}}" << 1 << 1 << 1 << QByteArray("{1}\n{2}\n{3}")
                                    << "Строка 1: IMG_0007.jpg → {1}.jpg";
  }
  void previews_the_names_in_the_pane() {
    QFETCH(QString, pattern);
    QFETCH(int, start);
    QFETCH(int, step);
    QFETCH(int, digits);
    QFETCH(QByteArray, after);
    // Filling the editor in init() may itself count as a step, so later checks are relative to
    // this number.
    const std::size_t steps = editor_->document().undo_steps();
    {
      TemplateDialog dialog(editor_.get(), session_.get());
      dialog.start()->setValue(start);
      dialog.step()->setValue(step);
      dialog.digits()->setValue(digits);
      // Typing key by key passes through an unfinished pattern, and the empty error checked below
      // shows that its refusal does not linger.
      QTest::keyClicks(dialog.pattern(), QStringLiteral("{n"));  // half a field on the way
      dialog.pattern()->setText(pattern);
      // The pane, and so the plan, shows the names while the dialog is open.
      QTRY_COMPARE_WITH_TIMEOUT(text_of(*editor_), after, 10000);
      QTEST(dialog.example()->text(), "example");
      QCOMPARE(dialog.error()->text(), QString());
      QVERIFY(ok_enabled(dialog));
      dialog.reject();
      QCOMPARE(text_of(*editor_), kBefore);
      QCOMPARE(editor_->document().undo_steps(), steps);
    }
    // A second dialog repeats the settings from the restored text, this time to be accepted.
    TemplateDialog dialog(editor_.get(), session_.get());
    dialog.digits()->setValue(digits);
    dialog.start()->setValue(start);
    dialog.step()->setValue(step);
    dialog.pattern()->setText(pattern);
    QTRY_COMPARE_WITH_TIMEOUT(text_of(*editor_), after, 10000);
    dialog.accept();
    // However many previews came before, OK leaves one undoable step.
    QCOMPARE(editor_->document().undo_steps(), steps + 1);
    // One undo must bring back the whole original text, not an intermediate preview.
    editor_->undo();
    QCOMPARE(text_of(*editor_), kBefore);
    editor_->redo();
    QCOMPARE(text_of(*editor_), after);
  }

  void names_the_field_it_refuses_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown field") << "Горы {camera}"
                                   << "В шаблоне неизвестное поле \u2068{camera}\u2069 (знак 6)";
    QTest::newRow("bad date format")
        << "{taken:%Y-%B}"
        << "В шаблоне неверный формат поля \u2068{taken:%Y-%B}\u2069 (знак 1)";
    QTest::newRow("bad regular expression")
        << "{name:/(/}"
        << "В шаблоне неверное регулярное выражение в поле \u2068{name:/(/}\u2069 (знак 1)";
    QTest::newRow("lone brace") << "a}"
                                << "В шаблоне лишняя скобка \u2068}\u2069 (знак 2); скобка в имени "
                                   "пишется }}";
  }
  // Nothing here waits, so both the refusal and the later counter preview must be in place as soon
  // as setText() returns.
  void names_the_field_it_refuses() {
    QFETCH(QString, pattern);
    TemplateDialog dialog(editor_.get(), session_.get());
    dialog.pattern()->setText(pattern);
    QTEST(dialog.error()->text(), "error");
    // The names stay as they were, and OK cannot keep a refused pattern.
    QCOMPARE(text_of(*editor_), kBefore);
    QVERIFY(!ok_enabled(dialog));
    // The spin boxes are untouched, so 1, 2, 3 also pins their defaults. A valid pattern must
    // clear the error and enable OK again.
    dialog.pattern()->setText(QStringLiteral("{n}"));
    QCOMPARE(dialog.error()->text(), QString());
    QCOMPARE(text_of(*editor_), QByteArray("1\n2\n3"));
    QVERIFY(ok_enabled(dialog));
  }

  void the_menu_asks_for_the_dialog() {
    // The caller owns the menu, which is never shown; the entry is found by its object name and
    // triggered directly.
    std::unique_ptr<QMenu> menu(editor_->commands().create_context_menu());
    QAction* entry = menu->findChild<QAction*>(QStringLiteral("name-template"));
    QVERIFY(entry);
    QCOMPARE(entry->iconText(), QStringLiteral("Шаблон…"));  // as shown, without its &
    // The spy has to be connected before the trigger, or the signal would go uncounted.
    QSignalSpy asked(&editor_->commands(), &NameCommands::template_asked);
    entry->trigger();
    QCOMPARE(asked.count(), 1);
  }
};

QTEST_MAIN(tst_TemplateDialog)
#include "tst_template_dialog.moc"
