/*
 * Checks how paths given at start turn into a working folder, an optional selection and at most
 * one message. Each test builds a scratch folder, makes it the current one, calls the function
 * under test and reads back where the process ended up. The working folder belongs to the whole
 * process, so it is restored before anything is compared.
 */
#include <QtTest>

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "core/file_services.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/app/command_line.h"

namespace {

// Gives an empty string when getcwd fails.
std::string current_dir() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

}  // namespace

class TestCommandLine : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void start_folder_data() {
    QTest::addColumn<QString>("given");    // relative to a scratch folder
    QTest::addColumn<QString>("entered");  // likewise; the folder listed then
    QTest::addColumn<QString>("message");  // "" for none; %1 is the scratch folder

    // A null QString stands for no folder given at all, unlike the empty but present path in the
    // last row.
    QTest::newRow("given/none") << QString() << "."
                                << "";
    QTest::newRow("given/a folder") << "photos"
                                    << "photos"
                                    << "";
    // getcwd reports the folder a link leads to, so entering "link" shows up as "photos".
    QTest::newRow("given/a link to a folder") << "link"
                                              << "photos"
                                              << "";
    // U+2068 and U+2069 isolate the path, so that right-to-left characters in it can't reorder the
    // sentence around it.
    QTest::newRow("not a folder/a file") << "names.txt"
                                         << "."
                                         << "Cannot open folder \u2068%1/names.txt\u2069.";
    QTest::newRow("not a folder/missing") << "gone"
                                          << "."
                                          << "Cannot open folder \u2068%1/gone\u2069.";
    QTest::newRow("not a folder/empty path") << ""
                                             << "."
                                             << "Cannot open folder \u2068\u2069.";
  }

  void start_folder() {
    QFETCH(QString, given);
    QFETCH(QString, entered);
    QFETCH(QString, message);
    zentaro::testing::ScratchDir dir;
    const QString root = QString::fromStdString(dir.path());
    QVERIFY(QDir(root).mkdir("photos"));
    QVERIFY(QFile::link(root + "/photos", root + "/link"));
    QFile file(root + "/names.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const std::string start = current_dir();
    QVERIFY(::chdir(dir.path().c_str()) == 0);
    // Read back through getcwd, so that it has the same form as the folder compared with it later.
    const std::string scratch = current_dir();

    // Three cases: null gives no value, "" gives an empty path without the scratch folder in
    // front, and "photos" gives the absolute path.
    std::optional<std::string> folder;
    if (!given.isNull()) {
      folder = given.isEmpty() ? std::string() : (root + '/' + given).toStdString();
    }
    zentaro::PosixFileServices files;
    zentaro::testing::ScriptedDialogs dialogs;
    zentaro::ui::enter_start_folder(folder, files, dialogs);
    const std::string now = current_dir();
    // Restored before the checks, because a failing one returns at once and the process would be
    // left in a folder that ScratchDir removes.
    QVERIFY(::chdir(start.c_str()) == 0);

    // cleanPath drops the dot: "/tmp/x/." becomes "/tmp/x", as getcwd reports it.
    const QString expected_dir = QDir::cleanPath(QString::fromStdString(scratch) + '/' + entered);
    QCOMPARE(QString::fromStdString(now), expected_dir);
    if (message.isEmpty()) {
      QVERIFY(dialogs.messages.empty());
    } else {
      QCOMPARE(dialogs.messages.size(), std::size_t(1));
      QCOMPARE(dialogs.messages[0].icon, QMessageBox::Critical);
      // QString::arg warns when there is no place marker, and the message for the empty path has
      // none.
      QCOMPARE(dialogs.messages[0].text, message.contains("%1") ? message.arg(root) : message);
    }
  }

  // What a file manager hands over: files of one folder are a selection;
  // anything else lists the first path's folder and says why.
  void start_paths_data() {
    QTest::addColumn<QStringList>("paths");      // relative to a scratch folder
    QTest::addColumn<QString>("entered");        // likewise; "." where it started
    QTest::addColumn<QStringList>("selection");  // empty: the whole folder
    QTest::addColumn<QString>("message");        // "" for none; %1 is the scratch folder

    QTest::newRow("selection/one file")
        << QStringList{"photos/a.jpg"} << "photos" << QStringList{"a.jpg"} << "";
    // The selection keeps the order in which the paths were given; it isn't sorted.
    QTest::newRow("selection/files of one folder")
        << QStringList{"photos/b.jpg", "photos/a.jpg"} << "photos" << QStringList{"b.jpg", "a.jpg"}
        << "";
    QTest::newRow("folder/one") << QStringList{"photos"} << "photos" << QStringList{} << "";
    // When the folder can't be opened, the process stays where it was.
    QTest::newRow("problem/the files' folder is gone")
        << QStringList{"gone/a.jpg", "gone/b.jpg"} << "." << QStringList{}
        << "Cannot open folder \u2068%1/gone\u2069.";
    // The first path decides: photos/a.jpg leads to photos, and names.txt from the folder above
    // merely causes the message.
    QTest::newRow("problem/two folders of files")
        << QStringList{"photos/a.jpg", "names.txt"} << "photos" << QStringList{}
        << "Файлы из разных папок: показана папка \u2068%1/photos\u2069.";
    // Here the first path is itself a folder, so it is the one entered, not its parent.
    QTest::newRow("problem/a folder among files")
        << QStringList{"photos", "photos/a.jpg"} << "photos" << QStringList{}
        << "Среди файлов есть папка: показана папка \u2068%1/photos\u2069.";
  }

  void start_paths() {
    QFETCH(QStringList, paths);
    QFETCH(QString, entered);
    QFETCH(QStringList, selection);
    QFETCH(QString, message);
    zentaro::testing::ScratchDir dir;
    const QString root = QString::fromStdString(dir.path());
    QVERIFY(QDir(root).mkdir("photos"));
    for (const char* file : {"photos/a.jpg", "photos/b.jpg", "names.txt"}) {
      QFile created(root + '/' + file);
      // The QFile closes at the end of each turn, leaving an empty file.
      QVERIFY(created.open(QIODevice::WriteOnly));
    }
    std::vector<std::string> given;
    // The paths go in absolute, yet the selection comes back as bare names within the folder
    // entered.
    for (const QString& path : paths) given.push_back((root + '/' + path).toStdString());
    const std::string start = current_dir();
    QVERIFY(::chdir(dir.path().c_str()) == 0);
    zentaro::PosixFileServices files;
    zentaro::testing::ScriptedDialogs dialogs;
    const std::optional<std::vector<std::string>> chosen =
        zentaro::ui::enter_start_paths(given, files, dialogs);
    const std::string now = current_dir();
    QVERIFY(::chdir(start.c_str()) == 0);

    // canonicalPath resolves links and the "." of rows that stay in the scratch folder.
    QCOMPARE(QString::fromStdString(now), QDir(root + '/' + entered).canonicalPath());
    QStringList chosen_names;
    for (const std::string& name : chosen.value_or(std::vector<std::string>{})) {
      chosen_names << QString::fromStdString(name);
    }
    // Checked apart from the names, since value_or makes no selection and an empty selection look
    // alike. No selection means that the whole folder is listed.
    QCOMPARE(chosen.has_value(), !selection.isEmpty());
    QCOMPARE(chosen_names, selection);
    if (message.isEmpty()) {
      QVERIFY(dialogs.messages.empty());
    } else {
      QCOMPARE(dialogs.messages.size(), std::size_t(1));
      QCOMPARE(dialogs.messages[0].text, message.arg(root));
    }
  }
};

QTEST_MAIN(TestCommandLine)
#include "tst_command_line.moc"
