#include <QLineEdit>
#include <QListView>
#include <QTreeWidget>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "core/file_services.h"
#include "tests/support/gated_file_services.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/browse/folder_chooser.h"
#include "ui/common/display_name.h"
#include "ui/common/worker_pools.h"

using zentaro::testing::GatedFileServices;
using zentaro::testing::ScratchDir;
using zentaro::testing::ScriptedDialogs;
using zentaro::testing::write_file;
using zentaro::ui::FolderChooser;

class TestFolderChooser : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ScratchDir> dir_;
  std::unique_ptr<ScratchDir> home_;
  std::optional<QByteArray> saved_home_;
  GatedFileServices files_;
  ScriptedDialogs dialogs_;

  // Holds every listing until the returned thread ends. Should the chooser
  // read on the window's thread, the gate opens after a while, and the test
  // fails instead of hanging.
  std::jthread hold_listings() {
    files_.held = true;
    return std::jthread([this](std::stop_token stop) {
      for (int i = 0; i < 20'000 && !stop.stop_requested(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      files_.held = false;
    });
  }

  // "~/x" stands for x in the scratch HOME, "~me" for the password entry's
  // home of the user running the test; anything else is under the start folder.
  QString expected_path(const QString& spelled) const {
    if (spelled == "~me") return QString::fromLocal8Bit(::getpwuid(::getuid())->pw_dir);
    if (spelled == "~") return QString::fromStdString(home_->path());
    if (spelled.startsWith("~/"))
      return QString::fromStdString(*home_ / spelled.mid(2).toStdString());
    // "~zentaro-no-such-user/x" also ends up here: its second character is not a slash, so it
    // becomes a plain name under the start folder.
    return QString::fromStdString(*dir_ / ("start/" + spelled.toStdString()));
  }

 private Q_SLOTS:
  void initTestCase() {
    if (qEnvironmentVariableIsSet("HOME")) saved_home_ = qgetenv("HOME");
  }

  void init() {
    dir_ = std::make_unique<ScratchDir>();
    home_ = std::make_unique<ScratchDir>();
    QVERIFY(::mkdir((*dir_ / "start").c_str(), 0700) == 0);
    QVERIFY(::mkdir((*home_ / "photos").c_str(), 0700) == 0);
    qputenv("HOME", QByteArray::fromStdString(home_->path()));
    dialogs_ = ScriptedDialogs();
  }

  void cleanup() {
    if (saved_home_) {
      qputenv("HOME", *saved_home_);
    } else {
      qunsetenv("HOME");
    }
    dir_.reset();
    home_.reset();
  }

  // What the name field names once typed, and whether OK then asks to create it.
  void typed_names_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("resolved");
    QTest::addColumn<bool>("asks_to_create");
    QTest::newRow("home/existing_folder") << "~/photos"
                                          << "~/photos" << false;
    QTest::newRow("home/new_folder") << "~/new"
                                     << "~/new" << true;
    QTest::newRow("home/alone") << "~"
                                << "~" << false;
    QTest::newRow("home/with_dots") << "~/photos/../photos/"
                                    << "~/photos" << false;
    QTest::newRow("home/own_user_name") << "~me"
                                        << "~me" << false;
    QTest::newRow("literal/tilde_inside") << "a~b"
                                          << "a~b" << true;
    QTest::newRow("literal/tilde_later") << "x/~"
                                         << "x/~" << true;
    QTest::newRow("literal/unknown_user") << "~zentaro-no-such-user/x"
                                          << "~zentaro-no-such-user/x" << true;
  }
  void typed_names() {
    QFETCH(QString, typed);
    QFETCH(QString, resolved);
    QFETCH(bool, asks_to_create);
    if (typed == "~me") {
      const passwd* me = ::getpwuid(::getuid());
      // Skipping here also keeps expected_path() from reading a null password entry, as it looks
      // up the same user without a check.
      if (!me || !files_.is_folder(me->pw_dir)) QSKIP("the test's user has no home folder");
      // For a login name "ann" the typed text becomes "~ann", while `resolved` stays "~me" for
      // expected_path() to look up.
      typed = QStringLiteral("~") + QString::fromLocal8Bit(me->pw_name);
    }
    FolderChooser chooser(files_, dialogs_, *dir_ / "start");
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    auto* field = chooser.findChild<QLineEdit*>("folder_name_field");
    QVERIFY(field);
    // The field already holds the start folder's path, so the first typed character has to replace
    // it rather than add to it.
    field->selectAll();
    QTest::keyClicks(field, typed);
    QCOMPARE(field->text(), typed);
    // The answer must be queued before Enter, because the question comes up while the key press is
    // handled. Rows that ask nothing leave it unused.
    dialogs_.answers = {true};
    QTest::keyClick(field, Qt::Key_Return);

    QCOMPARE(chooser.result(), int(QDialog::Accepted));
    QCOMPARE(QString::fromStdString(chooser.resolved_directory_name()), expected_path(resolved));
    QCOMPARE(dialogs_.questions.size(), std::size_t(asks_to_create ? 1 : 0));
    QCOMPARE(chooser.opened_folder(), *dir_ / "start");
    // A home folder is never taken for a folder named "~" to be made here.
    QVERIFY(!files_.is_folder(*dir_ / "start/~"));
  }

  // The lists show names as the file list does: a right-to-left override
  // cannot turn "rlo\u202Egpj.exe" into "rloexe.jpg" there.
  void lists_isolate_names_and_show_their_marks() {
    write_file(*dir_ / "start/rlo\u202Egpj.exe", "x");
    QVERIFY(::mkdir((*dir_ / "start/sub\u202Edir").c_str(), 0700) == 0);
    FolderChooser chooser(files_, dialogs_, *dir_ / "start");
    auto* preview = chooser.findChild<QListView*>("file_preview");
    auto* tree = chooser.findChild<QTreeWidget*>("folder_tree");
    QVERIFY(preview && tree);
    QTRY_VERIFY(chooser.is_listed());
    QCOMPARE(preview->model()->index(0, 0).data().toString(),
             QStringLiteral("\u2068rlo⟨U+202E⟩gpj.exe\u2069"));
    const auto found = tree->findItems(QStringLiteral("\u2068sub⟨U+202E⟩dir\u2069"),
                                       Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(found.size(), 1);
    // The field is edited text: it keeps the folder's own characters.
    QCOMPARE(chooser.findChild<QLineEdit*>("folder_name_field")->text(),
             QString::fromStdString(*dir_ / "start"));
  }

  // A folder slow to read leaves the chooser shown and answering, with its
  // path in the field and the tree, until its files and subfolders come.
  void a_slow_folder_comes_in_later() {
    for (const char* name : {"b.txt", "A.txt", "c.jpg"})
      write_file(*dir_ / ("start/" + std::string(name)), "");
    QVERIFY(::mkdir((*dir_ / "start/sub").c_str(), 0700) == 0);
    std::jthread gate_opener = hold_listings();
    FolderChooser chooser(files_, dialogs_, *dir_ / "start");
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    bool answered = false;
    QTimer::singleShot(0, &chooser, [&] { answered = true; });
    QTRY_VERIFY(answered);
    auto* preview = chooser.findChild<QListView*>("file_preview");
    auto* tree = chooser.findChild<QTreeWidget*>("folder_tree");
    QVERIFY(!chooser.is_listed());
    QCOMPARE(preview->model()->rowCount(), 0);
    QCOMPARE(chooser.findChild<QLineEdit*>("folder_name_field")->text(),
             QString::fromStdString(*dir_ / "start"));
    QCOMPARE(tree->currentItem()->text(0), zentaro::ui::display_name("start"));
    QCOMPARE(tree->currentItem()->childCount(), 0);

    files_.held = false;
    QTRY_VERIFY(chooser.is_listed());
    QStringList files;
    for (int row = 0; row < preview->model()->rowCount(); ++row) {
      files << preview->model()->index(row, 0).data().toString();
    }
    const auto shown = [](const char* name) { return zentaro::ui::display_name(name); };
    QCOMPARE(files, QStringList({shown("A.txt"), shown("b.txt"), shown("c.jpg")}));
    QCOMPARE(tree->currentItem()->childCount(), 1);
    QCOMPARE(tree->currentItem()->child(0)->text(0), shown("sub"));
  }

  // A folder left before it is read never shows its files in another's place.
  void a_folder_left_before_it_is_read_is_dropped() {
    write_file(*dir_ / "start/left.txt", "");
    QVERIFY(::mkdir((*dir_ / "next").c_str(), 0700) == 0);
    write_file(*dir_ / "next/kept.txt", "");
    std::jthread gate_opener = hold_listings();
    FolderChooser chooser(files_, dialogs_, *dir_ / "start");
    QVERIFY(chooser.open_folder(*dir_ / "next"));
    files_.held = false;
    QTRY_VERIFY(chooser.is_listed());
    // Both readings have ended, and what they brought has been delivered.
    zentaro::ui::WorkerPools::instance().readings().waitForDone();
    QCoreApplication::processEvents();
    auto* preview = chooser.findChild<QListView*>("file_preview");
    QCOMPARE(preview->model()->rowCount(), 1);
    QCOMPARE(preview->model()->index(0, 0).data().toString(),
             zentaro::ui::display_name("kept.txt"));
    QCOMPARE(chooser.opened_folder(), *dir_ / "next");
  }
};

QTEST_MAIN(TestFolderChooser)
#include "tst_folder_chooser.moc"
