/*
 * Measures the contrast between the text and background colours that widgets take from their
 * palettes, with a dark palette set on the whole application before the first test. The rows of
 * one test name a control and the least ratio it must reach, and each row builds its own pair of
 * windows over a scratch folder. Another test looks at two dialogs and a message box with every
 * widget inside them, then puts the dark palette back, because the application's palette is shared
 * by all the tests. The last one pins contrast_ratio, on which the other verdicts rest.
 */
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "core/file_services.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/about/about_window.h"
#include "ui/app/application.h"
#include "ui/common/fixed_palette.h"
#include "ui/names/find_replace_dialog.h"
#include "ui/names/name_commands.h"
#include "ui/names/name_editor.h"
#include "ui/names/numbering_dialog.h"
#include "ui/window/main_window.h"

using zentaro::ui::contrast_ratio;

// Under a dark desktop theme every text of both windows stays readable.
class TestWindowColours : public QObject {
  Q_OBJECT

 private:
  // Both are handed to every MainWindow built here; as members they outlive those windows, which
  // are locals of the tests.
  zentaro::PosixFileServices files_;
  zentaro::testing::ScriptedDialogs dialogs_;

  // The constructor's second argument is the Window colour, (53, 53, 53), which the leak check
  // compares against. setColor without a group sets a role for active, inactive and disabled
  // widgets alike.
  static QPalette dark_palette() {
    QPalette dark(QColor(220, 220, 220), QColor(53, 53, 53));
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(60, 60, 60));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    dark.setColor(QPalette::WindowText, QColor(225, 225, 225));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, QColor(0, 0, 0));
    return dark;
  }

  // The text and background colours the widget paints with.
  static std::pair<QColor, QColor> colours_of(QWidget* widget) {
    // The palette comes with its colour group set to the widget's state, so a disabled control is
    // measured in its disabled colours.
    const QPalette& palette = widget->palette();
    if (qobject_cast<QPushButton*>(widget)) {
      return {palette.color(QPalette::ButtonText), palette.color(QPalette::Button)};
    }
    // Lists and multi-line editors are scroll areas, and like line edits they draw Text on Base
    // rather than the window's own pair.
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractScrollArea*>(widget)) {
      return {palette.color(QPalette::Text), palette.color(QPalette::Base)};
    }
    // Labels and plain widgets end here; a role that was not set on the widget itself is worked
    // out from its parents.
    return {palette.color(widget->foregroundRole()), palette.color(widget->backgroundRole())};
  }

 private Q_SLOTS:
  // Runs once before the other tests, so the windows they build start out under the dark palette.
  void initTestCase() { QApplication::setPalette(dark_palette()); }

  void texts_are_readable_under_a_dark_theme_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("minimum");
    for (const char* name :
         {"name_editor", "file_list", "list_button", "folder_button", "rename_button"}) {
      QTest::addRow("main/%s", name) << "main" << name << 4.5;
    }
    for (const char* name : {"title_label", "usage_label", "last_step_label", "summary_label",
                             "contact_label", "contact_field"}) {
      QTest::addRow("about/%s", name) << "about" << name << 4.5;
    }
    // The warning's red on the window's beige is the design's own pair: bold,
    // and the same under every theme, but below the 4.5 of body text.
    QTest::newRow("about/warning_label") << "about"
                                         << "warning_label" << 2.5;
  }

  void texts_are_readable_under_a_dark_theme() {
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(double, minimum);
    zentaro::testing::ScratchDir dir;
    zentaro::ui::MainWindow main_window(files_, dialogs_, dir.path());
    auto* about = new zentaro::ui::AboutWindow(&main_window);
    // The two window types share only a base class, so one branch needs the cast for the
    // conditional to have a type.
    QWidget* top = window == "main" ? static_cast<QWidget*>(&main_window) : about;
    QWidget* widget = top->findChild<QWidget*>(name);
    QVERIFY(widget);
    const auto [text, background] = colours_of(widget);
    const double ratio = contrast_ratio(text, background);
    if (ratio < minimum) {
      QFAIL(qPrintable(QStringLiteral("%1 on %2: %3:1")
                           .arg(text.name(), background.name())
                           .arg(ratio, 0, 'f', 2)));
    }
    // The theme's colours must not leak into what the window fixes.
    QVERIFY(widget->palette().color(QPalette::Window) != dark_palette().color(QPalette::Window));
  }

  // The dialogs and questions take the main window's fixed palette, not the
  // theme's: readable, and their icons drawn for a light ground.
  void dialogs_follow_the_main_windows_palette() {
    zentaro::ui::set_up_look(*qApp);
    zentaro::testing::ScratchDir dir;
    zentaro::ui::MainWindow main_window(files_, dialogs_, dir.path());
    auto* editor = main_window.findChild<zentaro::ui::NameEditor*>("name_editor");
    // Has to come before the loop, which uses find_dialog() without checking it for null.
    editor->commands().find_and_replace(true);
    zentaro::ui::NumberingDialog numbering(editor);
    QMessageBox question(QMessageBox::Question, QString(), QStringLiteral("?"));
    const QColor window = main_window.palette().color(QPalette::Window);
    for (QWidget* dialog :
         std::initializer_list<QWidget*>{editor->commands().find_dialog(), &numbering, &question}) {
      QCOMPARE(dialog->palette().color(QPalette::Window), window);
      for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        const auto [text, background] = colours_of(widget);
        QVERIFY2(contrast_ratio(text, background) >= 4.5, qPrintable(widget->objectName()));
      }
    }
    editor->commands().find_dialog()->close();
    // The application's palette outlives this test, and later ones expect the dark theme.
    QApplication::setPalette(dark_palette());
  }

  void contrast_ratio_is_the_guidelines_formula() {
    // Compared as whole hundredths, so rounding in the floating-point result does not matter:
    // black on white is 1.05 / 0.05 = 21, hence 2100.
    QCOMPARE(qRound(contrast_ratio(Qt::black, Qt::white) * 100), 2100);
    QCOMPARE(contrast_ratio(QColor(10, 20, 30), QColor(10, 20, 30)), 1.0);
    QCOMPARE(qRound(contrast_ratio(QColor(128, 0, 0), QColor(192, 192, 192)) * 100), 602);
  }
};

QTEST_MAIN(TestWindowColours)
#include "tst_window_colours.moc"
