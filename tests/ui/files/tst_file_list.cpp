#include <QAccessible>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include <cmath>
#include <memory>
#include <string>

#include "core/file_services.h"
#include "core/name_list.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/files/image_fixture.h"
#include "ui/common/display_name.h"
#include "ui/files/file_list_view.h"
#include "ui/files/folder_list_model.h"
#include "ui/files/thumbnail_loader.h"
#include "ui/session/rename_session.h"

using zentaro::NameList;
using zentaro::PosixFileServices;
using zentaro::testing::ScratchDir;
using zentaro::testing::write_file;
using zentaro::ui::display_name;
using zentaro::ui::FileListView;
using zentaro::ui::FolderListModel;
using zentaro::ui::RenameSession;
using zentaro::ui::ThumbnailLoader;

namespace {

const QString kFsi(QChar(0x2068));
const QString kPdi(QChar(0x2069));
QString isolated(const QString& text) { return kFsi + text + kPdi; }

double luminance(const QColor& colour) {
  const auto channel = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
         0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// The file list over a real session: what each row shows, tells and reads as.
class tst_FileList : public QObject {
  Q_OBJECT

  std::unique_ptr<ScratchDir> dir_;
  PosixFileServices files_;
  std::unique_ptr<RenameSession> session_;
  std::unique_ptr<FolderListModel> model_;
  std::unique_ptr<FileListView> view_;

  // What a widget was asked to paint.
  struct PaintedRegion : QObject {
    QRegion region;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
      return false;
    }
  };

  void start(const std::string& names) {
    session_ = std::make_unique<RenameSession>(files_);
    model_ = std::make_unique<FolderListModel>(*session_);
    view_ = std::make_unique<FileListView>();
    view_->setModel(model_.get());
    view_->resize(200, 200);
    view_->show();
    QVERIFY(session_->list_folder(dir_->path()));
    QTRY_VERIFY_WITH_TIMEOUT(!session_->busy(), 30000);
    session_->set_names(NameList(names), 0);
    QTRY_VERIFY_WITH_TIMEOUT(session_->plan() != nullptr && !session_->busy(), 30000);
  }
  QString role(int row, int role) const { return model_->index(row).data(role).toString(); }

 private Q_SLOTS:
  void init() { dir_ = std::make_unique<ScratchDir>(); }
  void cleanup() {
    QToolTip::hideText();
    view_.reset();
    model_.reset();
    session_.reset();
    dir_.reset();
  }

  void a_name_is_isolated_and_its_controls_shown_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain/latin") << QByteArray("IMG_1.JPG") << QStringLiteral("IMG_1.JPG");
    QTest::newRow("plain/cyrillic") << QByteArray("Горы 01.JPG") << QStringLiteral("Горы 01.JPG");
    QTest::newRow("plain/joiner kept")
        << QByteArray("👨\u200d👩.png") << QStringLiteral("👨\u200d👩.png");
    QTest::newRow("format/right-to-left override")
        << QByteArray("\u202eevil.txt") << QStringLiteral("⟨U+202E⟩evil.txt");
    QTest::newRow("format/left-to-right mark")
        << QByteArray("a\u200eb") << QStringLiteral("a⟨U+200E⟩b");
    QTest::newRow("format/isolate inside")
        << QByteArray("a\u2066b\u2069") << QStringLiteral("a⟨U+2066⟩b⟨U+2069⟩");
    QTest::newRow("control/tab") << QByteArray("a\tb") << QStringLiteral("a⟨U+0009⟩b");
    QTest::newRow("control/line feed") << QByteArray("a\nb") << QStringLiteral("a⟨U+000A⟩b");
    QTest::newRow("control/C1") << QByteArray("a\u0085b") << QStringLiteral("a⟨U+0085⟩b");
    QTest::newRow("separator/line") << QByteArray("a\u2028b") << QStringLiteral("a⟨U+2028⟩b");
    QTest::newRow("bytes/invalid") << QByteArray(
                                          "a\xff"
                                          "b")
                                   << QStringLiteral("a⟨0xFF⟩b");
    QTest::newRow("bytes/truncated sequence") << QByteArray("a\xd0") << QStringLiteral("a⟨0xD0⟩");
    QTest::newRow("bytes/overlong slash")
        << QByteArray("\xc0\xaf") << QStringLiteral("⟨0xC0⟩⟨0xAF⟩");
    QTest::newRow("bytes/surrogate")
        << QByteArray("\xed\xa0\x80") << QStringLiteral("⟨0xED⟩⟨0xA0⟩⟨0x80⟩");
  }
  void a_name_is_isolated_and_its_controls_shown() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(display_name(bytes.toStdString()), isolated(shown));
  }

  // Each kind of row: its tooltip, its accessible description as a screen
  // reader gets it from the view, and its colour against the list.
  void each_row_says_what_the_run_does_with_it() {
    for (const char* name :
         {"\u202ezz.txt", "IMG_1.JPG", "IMG_2.JPG", "IMG_3.JPG", "IMG_4.JPG", "IMG_5.JPG"}) {
      write_file(*dir_ / name, name);
    }
    // Sorted: IMG_1..IMG_5, then the name that starts with U+202E.
    start("Горы 01\n\nIMG_1\nIMG_4\nN5");
    struct Row {
      int row;
      QString tooltip;
      QString description;
      bool greyed;
    };
    const Row rows[] = {
        {0, isolated("IMG_1.JPG") + " → " + isolated("Горы 01.JPG"),
         "станет " + isolated("Горы 01.JPG"), false},
        {1, isolated("IMG_2.JPG") + " → " + isolated(".JPG") + " (файл станет скрытым)",
         "станет " + isolated(".JPG") + " (файл станет скрытым)", false},
        {2, isolated("IMG_3.JPG") + " → " + isolated("IMG_1.JPG"),
         "станет " + isolated("IMG_1.JPG"), false},
        {3, isolated("IMG_4.JPG") + ": имя не меняется", "останется: имя не меняется", true},
        {4, isolated("IMG_5.JPG") + " → " + isolated("N5.JPG"), "станет " + isolated("N5.JPG"),
         false},
        {5, isolated("⟨U+202E⟩zz.txt") + ": нет нового имени", "нет нового имени", true},
    };
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view_.get());
    QVERIFY(list);
    const QColor base = view_->palette().color(QPalette::Base);
    for (const Row& expected : rows) {
      QCOMPARE(role(expected.row, Qt::ToolTipRole), expected.tooltip);
      QCOMPARE(role(expected.row, Qt::AccessibleDescriptionRole), expected.description);
      QAccessibleInterface* item = nullptr;
      for (int i = 0; i < list->childCount() && !item; ++i) {
        QAccessibleInterface* child = list->child(i);
        if (child && child->text(QAccessible::Name) == role(expected.row, Qt::DisplayRole))
          item = child;
      }
      QVERIFY2(item, qPrintable(expected.tooltip));
      QCOMPARE(item->text(QAccessible::Description), expected.description);
      const QVariant foreground = model_->index(expected.row).data(Qt::ForegroundRole);
      QCOMPARE(foreground.isValid(), expected.greyed);
      if (expected.greyed) QVERIFY(contrast(foreground.value<QColor>(), base) >= 4.5);
    }
    // The hidden file and the refused one carry different marks; the row
    // with no name carries none.
    const auto mark = [this](int row) { return model_->index(row).data(Qt::DecorationRole); };
    QVERIFY(mark(1).isValid());
    QVERIFY(mark(3).isValid());
    QVERIFY(mark(1).value<QPixmap>().toImage() != mark(3).value<QPixmap>().toImage());
    QVERIFY(!mark(5).isValid());
    QVERIFY(contrast(FolderListModel::warning_colour(), base) >= 4.5);
  }

  // Between an edit and its plan (made on a worker in a big folder, or once
  // the folder is read again) a row whose name changed tells no fate of the
  // name it had: it shows no plan.
  void a_row_edited_since_its_plan_shows_none() {
    write_file(*dir_ / "a.txt", "a");
    write_file(*dir_ / "b.txt", "b");
    start("x\nb");
    QCOMPARE(role(0, Qt::ToolTipRole), isolated("a.txt") + " → " + isolated("x.txt"));
    QVERIFY(session_->refresh());
    session_->set_names(NameList("y\nb"), 0);
    QCOMPARE(role(0, Qt::ToolTipRole), isolated("a.txt"));
    QCOMPARE(role(0, Qt::AccessibleDescriptionRole), QString());
    QCOMPARE(role(1, Qt::ToolTipRole), isolated("b.txt") + ": имя не меняется");
    QTRY_VERIFY_WITH_TIMEOUT(!session_->busy() && session_->plan(), 30000);
    QCOMPARE(role(0, Qt::ToolTipRole), isolated("a.txt") + " → " + isolated("y.txt"));
    // A run drops the plan it carries out; until the next one, rows with a
    // name are not greyed as rows without one are.
    QVERIFY(session_->rename());
    QVERIFY(!session_->plan());
    QCOMPARE(role(0, Qt::ToolTipRole), isolated("a.txt"));
    QVERIFY(!model_->index(0).data(Qt::ForegroundRole).isValid());
    QTRY_VERIFY_WITH_TIMEOUT(!session_->busy() && session_->plan(), 30000);
  }

  // A name changed repaints the rows in sight it concerns, where they
  // stand: rows keep their places (the list lays nothing out again for new
  // data), scrolled down or not.
  void a_changed_name_repaints_its_row_in_place() {
    std::string names;
    for (int k = 10; k < 50; ++k) {
      write_file(*dir_ / ("IMG_" + std::to_string(k) + ".JPG"), "");
      names += "n" + std::to_string(k) + "\n";
    }
    start(names);
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    for (const int top : {0, 20}) {
      view_->scroll_to_row(top);
      QApplication::processEvents();
      const int row = top + 3;
      const QRect place = view_->visualRect(model_->index(row));
      QVERIFY(view_->viewport()->rect().contains(place));
      PaintedRegion painted;
      view_->viewport()->installEventFilter(&painted);
      // From the first line on: every later row has another name now.
      names.insert(0, "\n");
      session_->set_names(NameList(names), 0);
      QTRY_VERIFY(painted.region.intersects(place));
      QCOMPARE(view_->visualRect(model_->index(row)), place);
      QCOMPARE(view_->indexAt(place.center()).row(), row);
      QCOMPARE(role(row, Qt::ToolTipRole),
               isolated(QString("IMG_%1.JPG").arg(10 + row)) + " → " +
                   isolated(QString("n%1.JPG").arg(10 + row - (top == 0 ? 1 : 2))));
    }
  }

  // Names beyond the last file are told by the list itself, and go when
  // the names fit again.
  void the_list_tells_how_many_names_have_no_file() {
    write_file(*dir_ / "a.txt", "a");
    start("b\nc\nd\ne");
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view_.get());
    QCOMPARE(list->text(QAccessible::Description), QStringLiteral("Имён без файла: 3"));
    // Beside what the list is, which stays while the count comes and goes.
    view_->set_description(QStringLiteral("Порядок: по имени"));
    QCOMPARE(list->text(QAccessible::Description),
             QStringLiteral("Порядок: по имени. Имён без файла: 3"));
    session_->set_names(NameList("b"), 0);
    QTRY_COMPARE(list->text(QAccessible::Description), QStringLiteral("Порядок: по имени"));
  }

  // A photo's row shows its thumbnail above the same words once the worker
  // has read it, in the tip already up; other files keep their words alone.
  void a_photo_row_tip_shows_its_thumbnail() {
    write_file(*dir_ / "IMG_1.JPG",
               zentaro::testing::jpeg_bytes(QSize(640, 480), Qt::red).toStdString());
    write_file(*dir_ / "notes.txt", "words");
    start("Горы 01\nlist");
    ScratchDir cache;
    ThumbnailLoader thumbnails(files_, cache.path());
    view_->set_thumbnails(&thumbnails);
    const auto hover = [this](int row) {
      const QPoint at(20, row * FolderListModel::kRowHeight + 8);
      QHelpEvent event(QEvent::ToolTip, at, view_->viewport()->mapToGlobal(at));
      QApplication::sendEvent(view_->viewport(), &event);
    };
    const QString words = role(0, Qt::ToolTipRole);
    hover(0);
    QVERIFY(QToolTip::isVisible());
    QTRY_VERIFY(QToolTip::text().startsWith(QLatin1String("<img")));
    QTextDocument tip;
    tip.setHtml(QToolTip::text());
    QCOMPARE(tip.toPlainText(), QString(QChar::ObjectReplacementCharacter) + '\n' + words);
    const QString source = QToolTip::text().section('"', 1, 1);
    const QVariant image = tip.resource(QTextDocument::ImageResource, QUrl(source));
    const QImage shown = image.typeId() == QMetaType::QByteArray
                             ? QImage::fromData(image.toByteArray())
                             : image.value<QImage>();
    QCOMPARE(shown.size(), QSize(192, 144));
    QVERIFY(zentaro::testing::looks(shown, Qt::red));
    hover(1);
    QCOMPARE(QToolTip::text(), role(1, Qt::ToolTipRole));
    // Hovered again, the photo's row has its picture at once.
    hover(0);
    QVERIFY(QToolTip::text().startsWith(QLatin1String("<img")));
    view_->set_thumbnails(nullptr);
  }

  // A row's tip, by the pointer or by Ctrl+F1 on the current row, stands
  // beside the list level with its row, over none of the rows or names.
  void a_row_tip_stands_beside_the_rows_data() {
    QTest::addColumn<bool>("by_keyboard");
    QTest::newRow("tip/pointer") << false;
    QTest::newRow("tip/ctrl+f1 on the current row") << true;
  }
  void a_row_tip_stands_beside_the_rows() {
    QFETCH(bool, by_keyboard);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(*dir_ / name, "x");
    start("x\ny\nz");
    view_->move(100, 100);
    const int row = 1;
    if (by_keyboard) {
      view_->setCurrentIndex(model_->index(row));
      QTest::keyClick(view_.get(), Qt::Key_F1, Qt::ControlModifier);
    } else {
      const QPoint at(20, row * FolderListModel::kRowHeight + 8);
      QHelpEvent event(QEvent::ToolTip, at, view_->viewport()->mapToGlobal(at));
      QApplication::sendEvent(view_->viewport(), &event);
    }
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), role(row, Qt::ToolTipRole));
    QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible()) tip = w;
    }
    QVERIFY(tip);
    const QRect row_rect = view_->visualRect(model_->index(row));
    QCOMPARE(tip->y(), view_->viewport()->mapToGlobal(row_rect.topLeft()).y());
    QVERIFY(!tip->frameGeometry().intersects(view_->frameGeometry()));
  }

  // The names can reach past the rows: the bar then shows for the names'
  // range, and the list comes to rest instead of hiding and showing its bar
  // by turns (which kept the window's thread busy for good).
  void the_bar_follows_the_names_and_comes_to_rest_data() {
    QTest::addColumn<int>("last_first_row");
    QTest::addColumn<bool>("bar");
    QTest::newRow("rows_only") << 0 << false;
    QTest::newRow("names_past_the_rows") << 20 << true;
    QTest::newRow("three_million_names") << 3'000'000 << true;
  }

  void the_bar_follows_the_names_and_comes_to_rest() {
    QFETCH(int, last_first_row);
    QFETCH(bool, bar);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(*dir_ / name, "");
    start("Горы");
    view_->set_last_first_row(last_first_row);
    QScrollBar* scroll_bar = view_->verticalScrollBar();
    int turns = 0;
    struct Counter : QObject {
      int* turns;
      explicit Counter(int* counted) : turns(counted) {}
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) ++*turns;
        return false;
      }
    } counter(&turns);
    scroll_bar->installEventFilter(&counter);
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
    turns = 0;
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
    QCOMPARE(turns, 0);
    QCOMPARE(scroll_bar->isVisible(), bar);
    QCOMPARE(scroll_bar->maximum(), bar ? last_first_row * scroll_bar->singleStep() : 0);
  }

  void a_long_name_keeps_its_extension() {
    QCOMPARE(FileListView().textElideMode(), Qt::ElideMiddle);
  }
};

QTEST_MAIN(tst_FileList)
#include "tst_file_list.moc"
