/*
 * Drives a real MainWindow with its AboutWindow over a scratch folder and checks how the About
 * window looks, opens, closes, reads to assistive tools and passes on a click on its address. init
 * builds a fresh pair of windows before each test row; cleanup destroys them and then checks that
 * nothing application-wide was left behind. Messages land in a ScriptedDialogs and mail links in a
 * slot of the test object, so both can be inspected afterwards.
 */
#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QUrl>
#include <QWhatsThis>
#include <QtTest>

#include <memory>

#include "core/file_services.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/about/about_window.h"
#include "ui/common/accessibility.h"
#include "ui/names/name_editor.h"
#include "ui/session/rename_session.h"
#include "ui/window/main_window.h"

using zentaro::PosixFileServices;
using zentaro::testing::ScratchDir;
using zentaro::testing::ScriptedDialogs;
using zentaro::ui::AboutWindow;
using zentaro::ui::MainWindow;

// QtTest runs private slots as tests. open_mail is therefore a public slot: QDesktopServices can
// still call it by name, but it isn't run as a test.
class TestAboutWindow : public QObject {
  Q_OBJECT

 public Q_SLOTS:
  // Stands in for the desktop's mail handler.
  void open_mail(const QUrl& url) { opened_ << url; }

 private:
  std::unique_ptr<ScratchDir> dir_;
  PosixFileServices files_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<MainWindow> main_window_;
  // Not owned here: cleanup resets just main_window_ and then expects no top-level widget to
  // remain, so the main window has to take this one with it.
  AboutWindow* about_window_ = nullptr;
  QList<QUrl> opened_;

  QWidget* editor() { return main_window_->findChild<zentaro::ui::NameEditor*>("name_editor"); }

 private Q_SLOTS:
  // Runs once, before the first init, so it is in place for every window built there.
  void initTestCase() { zentaro::ui::install_window_accessibility(); }

  void init() {
    dir_ = std::make_unique<ScratchDir>();
    main_window_ = std::make_unique<MainWindow>(files_, dialogs_, dir_->path());
    // The window starts busy with its folder; waiting here keeps that work from running on into
    // the test.
    QTRY_VERIFY(!main_window_->session().busy());
    about_window_ = new AboutWindow(main_window_.get());
    main_window_->set_about_window(about_window_);
    main_window_->show();
    main_window_->activateWindow();
    // Keyboard tests depend on focus, so a window that never becomes active fails here and not in
    // a later key press.
    QVERIFY(QTest::qWaitForWindowActive(main_window_.get()));
    opened_.clear();
  }

  void cleanup() {
    // The window goes before the folder it works in.
    main_window_.reset();
    dir_.reset();
    // Help mode and override cursors belong to the whole application and would leak into the next
    // row.
    QVERIFY(!QWhatsThis::inWhatsThisMode());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
  }

  void window_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("look");  // b bold, i italic, u underlined, c centred, w wrapped
    const QColor navy(0, 0, 128);
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    // QRect() is invalid, which makes window() skip the geometry check for this row.
    QTest::newRow("about/title_label")
        << "title_label" << QRect() << "Zentaro " ZENTARO_VERSION << navy << "b";
    QTest::newRow("about/usage_label")
        << "usage_label" << QRect(16, 56, 289, 73)
        << "Создайте текстовой файл, каждая строка которого - новое имя файла. Откройте  этот "
           "текстовой файл нажатием на \"Список\". Далее с помощью кнопки \"Файлы\" загрузите "
           "в правое окно список файлов. "
        << text << "cw";
    QTest::newRow("about/warning_label")
        << "warning_label" << QRect(16, 112, 297, 81)
        << "Убедитесь, что каждая строка в левом окне точно соответствует будущему названию "
           "файла в правом окне, а также проверьте что в конце списка нет \"возврата "
           "каретки\". И не забывайте что имена не должны повторяться."
        << QColor(255, 0, 0) << "bcw";
    QTest::newRow("about/last_step_label") << "last_step_label" << QRect(8, 184, 305, 17)
                                           << "Нажмите кнопку \"Переименовать\"." << text << "cw";
    QTest::newRow("about/summary_label")
        << "summary_label" << QRect(24, 32, 289, 17)
        << "Программа переименовывает файлы согласно списка" << navy << "uw";
    QTest::newRow("about/contact_label")
        << "contact_label" << QRect() << "вопросы и замечания" << text << "bi";
    QTest::newRow("about/contact_field")
        << "contact_field" << QRect(184, 224, 97, 21) << AboutWindow::contact_address()
        << QColor(0, 0, 255) << "u";
  }

  // Runs once per row: the checks of the window itself repeat, then the named widget is compared
  // with its row.
  void window() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    QFETCH(QString, look);
    QCOMPARE(about_window_->windowTitle(), QStringLiteral("About Zentaro"));
    QCOMPARE(about_window_->size(), QSize(320, 246));
    QVERIFY(about_window_->windowFlags() & Qt::WindowContextHelpButtonHint);
    QVERIFY(about_window_->windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(about_window_->palette().color(QPalette::Window), AboutWindow::kActiveBorder);
    QVERIFY(!about_window_->isVisible());

    QWidget* widget = about_window_->findChild<QWidget*>(name);
    QVERIFY(widget);
    if (geometry.isValid()) QCOMPARE(widget->geometry(), geometry);
    QFont font = widget->font();
    // The letters are compared both ways, so a missing one demands that the style is absent: "bi"
    // wants bold and italic and fails on an underlined font.
    QCOMPARE(font.bold(), look.contains('b'));
    QCOMPARE(font.italic(), look.contains('i'));
    QCOMPARE(font.underline(), look.contains('u'));
    // Alignment and wrapping, the letters c and w, are checked for labels alone; a widget of
    // another class is taken to be a line edit, as contact_field is.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      QCOMPARE(label->text(), text);
      QCOMPARE(label->palette().color(QPalette::WindowText), colour);
      QCOMPARE(bool(label->alignment() & Qt::AlignHCenter), look.contains('c'));
      QCOMPARE(label->wordWrap(), look.contains('w'));
      QVERIFY(label->autoFillBackground());
    } else {
      auto* edit = qobject_cast<QLineEdit*>(widget);
      QCOMPARE(edit->text(), text);
      QVERIFY(edit->isReadOnly());
      QVERIFY(!edit->hasFrame());
      QCOMPARE(edit->palette().color(QPalette::Text), colour);
      QCOMPARE(edit->cursor().shape(), Qt::PointingHandCursor);
    }
    if (name == "title_label") QCOMPARE(font.pixelSize(), 16);
  }

  void f1_in_the_editor_shows_the_about_window() {
    QTest::keyClick(editor(), Qt::Key_F1);
    QVERIFY(about_window_->isVisible());
    // Modeless: the main window still takes typing.
    QTest::keyClicks(editor(), "abc");
    QCOMPARE(QString::fromUtf8(
                 main_window_->findChild<zentaro::ui::NameEditor*>("name_editor")->names().text()),
             QStringLiteral("abc"));
  }

  void help_button_shows_the_about_window_without_help_mode() {
    // The main window is the active one here, which is what sets this test apart from the next:
    // help mode is expected to be over, with its cursor gone, as soon as the call returns.
    QApplication::setActiveWindow(main_window_.get());
    QWhatsThis::enterWhatsThisMode();
    QVERIFY(about_window_->isVisible());
    QVERIFY(!QWhatsThis::inWhatsThisMode());
    QVERIFY(!QApplication::overrideCursor());
  }

  void the_about_windows_own_help_button_enters_help_mode() {
    about_window_->show();
    QApplication::setActiveWindow(about_window_);
    QWhatsThis::enterWhatsThisMode();
    QVERIFY(QWhatsThis::inWhatsThisMode());
    // Help mode has to be left by hand, or the check in cleanup would fail.
    QWhatsThis::leaveWhatsThisMode();
  }

  void keys_close_it_and_it_shows_again_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focus");
    // An empty focus sends the key to the About window itself instead of a child.
    QTest::newRow("close/esc") << int(Qt::Key_Escape) << "contact_field";
    QTest::newRow("close/enter_on_address") << int(Qt::Key_Return) << "contact_field";
    QTest::newRow("close/enter_on_window") << int(Qt::Key_Return) << "";
  }

  void keys_close_it_and_it_shows_again() {
    QFETCH(int, key);
    QFETCH(QString, focus);
    QSignalSpy closed(main_window_.get(), &MainWindow::closed);
    // The second round shows that closing merely hides the window: F1 has to bring back the same
    // object, through the same pointer.
    for (int round = 0; round < 2; ++round) {
      QTest::keyClick(editor(), Qt::Key_F1);
      QVERIFY(about_window_->isVisible());
      // Keys reach the active window; offscreen, showing it does not activate it.
      QApplication::setActiveWindow(about_window_);
      QWidget* target = focus.isEmpty() ? static_cast<QWidget*>(about_window_)
                                        : about_window_->findChild<QWidget*>(focus);
      QTest::keyClick(target, Qt::Key(key));
      QVERIFY(!about_window_->isVisible());
      // The next round's F1 goes to the editor, so its window has to be active again.
      QApplication::setActiveWindow(main_window_.get());
    }
    // Neither round may count as closing the main window, which would end the program.
    QCOMPARE(closed.count(), 0);
    QVERIFY(main_window_->isVisible());
  }

  void closing_the_main_window_ends_the_program_while_about_is_open() {
    QSignalSpy closed(main_window_.get(), &MainWindow::closed);
    QTest::keyClick(editor(), Qt::Key_F1);
    // Closing the About window by itself emits nothing; it is then opened again so that the main
    // window closes with it still showing, and closed fires exactly once.
    about_window_->close();
    QCOMPARE(closed.count(), 0);
    QTest::keyClick(editor(), Qt::Key_F1);
    main_window_->close();
    QCOMPARE(closed.count(), 1);
  }

  void address_has_an_accessible_name() {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(about_window_);
    QCOMPARE(window->role(), QAccessible::Window);
    QAccessibleInterface* field =
        QAccessible::queryAccessibleInterface(about_window_->findChild<QWidget*>("contact_field"));
    QCOMPARE(field->text(QAccessible::Name), QStringLiteral("Адрес для вопросов и замечаний"));
    QVERIFY(!field->text(QAccessible::Description).isEmpty());
  }

  void address_click_opens_a_mail_link() {
    // Sends mailto links to open_mail instead of the desktop, matching the slot by its name.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), this, "open_mail");
    about_window_->show();
    auto* edit = about_window_->findChild<QLineEdit*>("contact_field");
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(20, 10));
    // A double click in a line edit normally selects a word; the check for an empty selection
    // below rules that out here.
    QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(20, 10));
    // Unset before the checks, because a failing QVERIFY returns at once and would leave the
    // handler installed for later tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QVERIFY(!opened_.isEmpty());
    // The clicks may open the link more than once, so just the first URL is compared.
    QCOMPARE(opened_.first(), QUrl(QStringLiteral("mailto:") + AboutWindow::contact_address()));
    QVERIFY(edit->selectedText().isEmpty());
    QVERIFY(dialogs_.messages.empty());
  }
};

QTEST_MAIN(TestAboutWindow)
#include "tst_about_window.moc"
