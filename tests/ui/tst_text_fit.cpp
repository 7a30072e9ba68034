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
#include "ui/about_window.h"
#include "ui/application.h"
#include "ui/main_window.h"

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
  option.lineWidth = field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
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
    return {metrics.boundingRect(room, Qt::AlignCenter | Qt::TextShowMnemonic, button->text()), room};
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
    main_window_ = std::make_unique<zentaro::ui::MainWindow>(files_, dialogs_);
    about_window_ = new zentaro::ui::AboutWindow(main_window_.get());
    main_window_->show();
    about_window_->show();
    qInfo() << "window font:" << QFontInfo(main_window_->font()).family()
            << "title font:" << QFontInfo(about_window_->findChild<QLabel*>("title_label")->font()).family()
            << "FONTCONFIG_FILE:" << qgetenv("FONTCONFIG_FILE");
  }

  void cleanupTestCase() { main_window_.reset(); }

  // A text fits when it lies inside the room its control gives it and no
  // control created later (which paints over it) covers any part of it. For
  // the wrapped labels of the About window that room ends where the next
  // label begins: the usage notes at the warning, the warning at the last step.
  void text_fits_its_rectangle_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    for (const char* name : {"list_button", "folder_button", "rename_button"}) {
      QTest::addRow("main/%s", name) << "main_window" << name;
    }
    for (const char* name : {"title_label", "summary_label", "usage_label", "warning_label",
                             "last_step_label", "contact_label", "contact_field"}) {
      QTest::addRow("about/%s", name) << "about_window" << name;
    }
  }

  void text_fits_its_rectangle() {
    QFETCH(QString, window);
    QFETCH(QString, name);
    QWidget* top = window == "main_window" ? static_cast<QWidget*>(main_window_.get()) : about_window_;
    auto* widget = top->findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable("no control " + name));

    const Placement placement = place_text(*widget);
    const QString font = QFontInfo(widget->font()).family();
    auto describe = [&](const QRect& rect) {
      return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    };
    QVERIFY2(placement.room.contains(placement.text),
             qPrintable(QStringLiteral("in %1 the text takes %2, its room is %3")
                            .arg(font, describe(placement.text), describe(placement.room))));

    // In the window's coordinates, against every control created after it.
    const QRect text = placement.text.translated(widget->pos());
    const QObjectList siblings = top->children();
    for (qsizetype i = siblings.indexOf(widget) + 1; i < siblings.size(); ++i) {
      auto* later = qobject_cast<QWidget*>(siblings[i]);
      if (!later || !later->isVisible()) continue;
      QVERIFY2(!later->geometry().intersects(text),
               qPrintable(QStringLiteral("in %1 the text takes %2, %3 covers %4")
                              .arg(font, describe(text), later->objectName(),
                                   describe(later->geometry()))));
    }
  }
};

QTEST_MAIN(TestTextFit)
#include "tst_text_fit.moc"
