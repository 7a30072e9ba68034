// Every fixed-size text of both windows fits its rectangle with the font the
// desktop actually supplies. CTest runs this twice: with the system's fonts,
// and with Liberation Sans, the font the sizes were drawn for, taken away.
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QtTest>

#include <memory>

#include "core/file_services.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/about/about_window.h"
#include "ui/app/application.h"
#include "ui/window/main_window.h"

namespace {

// The room a line edit keeps free on each side of its text.
constexpr int kLineEditMargin = 2;

QRect button_text_room(const QPushButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  return button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
}

QRect line_edit_text_room(const QLineEdit& field) {
  QStyleOptionFrame option;
  option.initFrom(&field);
  option.lineWidth =
      field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
  QRect room = field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field);
  return room.marginsRemoved(field.textMargins()).adjusted(kLineEditMargin, 0, -kLineEditMargin, 0);
}

// Where the widget's text is drawn, in its own coordinates, and the room it
// may take there.
struct Placement {
  QRect text;
  QRect room;
};

Placement place_text(const QWidget& widget) {
  const QFontMetrics metrics(widget.font());
  if (auto* button = qobject_cast<const QPushButton*>(&widget)) {
    const QRect room = button_text_room(*button);
    return {metrics.boundingRect(room, Qt::AlignCenter | Qt::TextShowMnemonic, button->text()),
            room};
  }
  if (auto* field = qobject_cast<const QLineEdit*>(&widget)) {
    const QRect room = line_edit_text_room(*field);
    const QRect text(room.left(), room.top() + (room.height() - metrics.height()) / 2,
                     metrics.horizontalAdvance(field->text()), metrics.height());
    return {text, room};
  }
  auto* label = qobject_cast<const QLabel*>(&widget);
  const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
  const QRect room = label->contentsRect();
  return {metrics.boundingRect(room, flags, label->text()), room};
}

}  // namespace

class TestTextFit : public QObject {
  Q_OBJECT

 private:
  zentaro::PosixFileServices files_;
  zentaro::testing::ScriptedDialogs dialogs_;
  std::unique_ptr<zentaro::ui::MainWindow> main_window_;
  zentaro::ui::AboutWindow* about_window_ = nullptr;

 private Q_SLOTS:
  void initTestCase() {
    // The program's own font set-up: the classic font's stand-ins.
    zentaro::ui::set_up_look(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    main_window_ = std::make_unique<zentaro::ui::MainWindow>(files_, dialogs_, "/");
    about_window_ = new zentaro::ui::AboutWindow(main_window_.get());
    main_window_->show();
    about_window_->show();
    qInfo() << "window font:" << QFontInfo(main_window_->font()).family() << "title font:"
            << QFontInfo(about_window_->findChild<QLabel*>("title_label")->font()).family()
            << "FONTCONFIG_FILE:" << qgetenv("FONTCONFIG_FILE");
  }

  void cleanupTestCase() { main_window_.reset(); }

  // A text fits when it lies inside the room its control gives it and no
  // control created later (which paints over it) covers any part of it. For
  // the wrapped labels of the About window that room ends where the next
  // label begins: the usage notes at the warning, the warning at the last step.
  // `fits_without_liberation` records what a desktop without Liberation Sans
  // shows today (DejaVu Sans runs wider); the package depends on the font.
  void text_fits_its_rectangle_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fits_without_liberation");
    QTest::newRow("main/list_button") << "main_window"
                                      << "list_button" << true;
    QTest::newRow("main/folder_button") << "main_window"
                                        << "folder_button" << true;
    QTest::newRow("main/rename_button") << "main_window"
                                        << "rename_button" << true;
    QTest::newRow("about/title_label") << "about_window"
                                       << "title_label" << true;
    QTest::newRow("about/summary_label") << "about_window"
                                         << "summary_label" << false;
    QTest::newRow("about/usage_label") << "about_window"
                                       << "usage_label" << false;
    QTest::newRow("about/warning_label") << "about_window"
                                         << "warning_label" << false;
    QTest::newRow("about/last_step_label") << "about_window"
                                           << "last_step_label" << true;
    QTest::newRow("about/contact_label") << "about_window"
                                         << "contact_label" << true;
    QTest::newRow("about/contact_field") << "about_window"
                                         << "contact_field" << false;
  }

  void text_fits_its_rectangle() {
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(bool, fits_without_liberation);
    QWidget* top =
        window == "main_window" ? static_cast<QWidget*>(main_window_.get()) : about_window_;
    auto* widget = top->findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable("no control " + name));
    const QString font = QFontInfo(widget->font()).family();
    if (without_liberation())
      QVERIFY2(font != "Liberation Sans", "the font configuration kept Liberation Sans");

    const QString problem = fit_problem(*top, *widget);
    if (without_liberation() && !fits_without_liberation) {
      qInfo().noquote() << "in" << font << problem;
      QEXPECT_FAIL(
          "", qPrintable(font + " runs wider than Liberation Sans: the text is cut or covered"),
          Continue);
    }
    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("in %1 %2").arg(font, problem)));
  }

 private:
  // The run CTest makes with Liberation Sans rejected by fontconfig.
  static bool without_liberation() {
    return qEnvironmentVariableIsSet("ZENTARO_WITHOUT_LIBERATION");
  }

  // Why the text of `widget` does not fit, or an empty string.
  static QString fit_problem(const QWidget& top, const QWidget& widget) {
    auto describe = [](const QRect& rect) {
      return QStringLiteral("%1,%2 %3x%4")
          .arg(rect.x())
          .arg(rect.y())
          .arg(rect.width())
          .arg(rect.height());
    };
    const Placement placement = place_text(widget);
    if (!placement.room.contains(placement.text)) {
      return QStringLiteral("the text takes %1, its room is %2")
          .arg(describe(placement.text), describe(placement.room));
    }
    // In the window's coordinates, against every control created after it.
    const QRect text = placement.text.translated(widget.pos());
    const QObjectList siblings = top.children();
    for (qsizetype i = siblings.indexOf(&widget) + 1; i < siblings.size(); ++i) {
      auto* later = qobject_cast<QWidget*>(siblings[i]);
      if (!later || !later->isVisible() || !later->geometry().intersects(text)) continue;
      return QStringLiteral("the text takes %1, %2 covers %3")
          .arg(describe(text), later->objectName(), describe(later->geometry()));
    }
    return {};
  }
};

QTEST_MAIN(TestTextFit)
#include "tst_text_fit.moc"
