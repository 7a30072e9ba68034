#include <QtTest>

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "core/file_services.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/app/command_line.h"

using zentaro::ui::CommandLine;
using Action = CommandLine::Action;

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(std::optional<std::string>)

namespace {

std::vector<std::string> to_arguments(const QStringList& list) {
  std::vector<std::string> arguments;
  for (const QString& argument : list) arguments.push_back(argument.toStdString());
  return arguments;
}

std::string current_dir() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

}  // namespace

class TestCommandLine : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<std::optional<std::string>>("folder");
    QTest::addColumn<QString>("error");
    const std::optional<std::string> none;
    using S = std::optional<std::string>;

    QTest::newRow("run/nothing") << QStringList{} << Action::kRun << none << "";
    QTest::newRow("run/folder") << QStringList{"/home/u/Photos"} << Action::kRun
                                << S("/home/u/Photos") << "";
    QTest::newRow("run/relative folder")
        << QStringList{"photos"} << Action::kRun << S("photos") << "";
    QTest::newRow("run/blanks and Cyrillic")
        << QStringList{"/tmp/Фото 2024"} << Action::kRun << S("/tmp/Фото 2024") << "";
    QTest::newRow("run/lone dash is a name") << QStringList{"-"} << Action::kRun << S("-") << "";
    QTest::newRow("run/-- then a dashed name")
        << QStringList{"--", "--help"} << Action::kRun << S("--help") << "";
    QTest::newRow("run/-- after the folder")
        << QStringList{"a", "--"} << Action::kRun << S("a") << "";

    QTest::newRow("help/long") << QStringList{"--help"} << Action::kHelp << none << "";
    QTest::newRow("help/short") << QStringList{"-h"} << Action::kHelp << none << "";
    QTest::newRow("help/after a folder")
        << QStringList{"a", "--help"} << Action::kHelp << none << "";
    QTest::newRow("help/before a bad option")
        << QStringList{"--help", "--bad"} << Action::kHelp << none << "";
    QTest::newRow("version/alone") << QStringList{"--version"} << Action::kVersion << none << "";
    QTest::newRow("version/first wins")
        << QStringList{"--version", "--help"} << Action::kVersion << none << "";

    QTest::newRow("error/unknown long option")
        << QStringList{"--verbose"} << Action::kError << none << "unknown option '--verbose'";
    QTest::newRow("error/Qt's own option")
        << QStringList{"-style", "fusion"} << Action::kError << none << "unknown option '-style'";
    QTest::newRow("error/two folders")
        << QStringList{"a", "b"} << Action::kError << none << "more than one folder given ('b')";
    QTest::newRow("error/bad option before help")
        << QStringList{"--bad", "--help"} << Action::kError << none << "unknown option '--bad'";
  }

  void parse() {
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(std::optional<std::string>, folder);
    QFETCH(QString, error);
    const CommandLine command = zentaro::ui::parse_command_line(to_arguments(arguments));
    QCOMPARE(command.action, action);
    QCOMPARE(command.folder, folder);
    QCOMPARE(QString::fromStdString(command.error), error);
  }

  void answers_without_window_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("version") << QStringList{"--version"} << 0 << "zentaro " ZENTARO_VERSION "\n"
                             << "";
    QTest::newRow("help") << QStringList{"--help"} << 0
                          << QString::fromStdString(zentaro::ui::usage_text()) << "";
    QTest::newRow("error") << QStringList{"a", "b"} << 2 << ""
                           << "zentaro: more than one folder given ('b')\n"
                              "Try 'zentaro --help' for more information.\n";
  }

  void answers_without_window() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryFile out_file, err_file;
    QVERIFY(out_file.open() && err_file.open());
    std::FILE* out_stream = std::fopen(out_file.fileName().toLocal8Bit().constData(), "w");
    std::FILE* err_stream = std::fopen(err_file.fileName().toLocal8Bit().constData(), "w");
    QVERIFY(out_stream && err_stream);
    const std::optional<int> answer = zentaro::ui::answer_without_window(
        zentaro::ui::parse_command_line(to_arguments(arguments)), out_stream, err_stream);
    std::fclose(out_stream);
    std::fclose(err_stream);
    QCOMPARE(answer, std::optional<int>(status));
    QCOMPARE(QString::fromUtf8(out_file.readAll()), out);
    QCOMPARE(QString::fromUtf8(err_file.readAll()), err);
  }

  void usage_names_the_folder_and_both_options() {
    const QString usage = QString::fromStdString(zentaro::ui::usage_text());
    QVERIFY(usage.startsWith("Usage: zentaro [FOLDER]\n"));
    QVERIFY(usage.contains("--help"));
    QVERIFY(usage.contains("--version"));
  }

  void run_needs_a_window() {
    QCOMPARE(zentaro::ui::answer_without_window(CommandLine{}, stdout, stderr), std::nullopt);
  }

  void start_folder_data() {
    QTest::addColumn<QString>("given");    // relative to a scratch folder
    QTest::addColumn<QString>("entered");  // likewise; the folder listed then
    QTest::addColumn<QString>("message");  // "" for none; %1 is the scratch folder

    QTest::newRow("given/none") << QString() << "."
                                << "";
    QTest::newRow("given/a folder") << "photos"
                                    << "photos"
                                    << "";
    QTest::newRow("given/a link to a folder") << "link"
                                              << "photos"
                                              << "";
    QTest::newRow("not a folder/a file") << "names.txt"
                                         << "."
                                         << "Cannot open folder %1/names.txt.";
    QTest::newRow("not a folder/missing") << "gone"
                                          << "."
                                          << "Cannot open folder %1/gone.";
    QTest::newRow("not a folder/empty path") << ""
                                             << "."
                                             << "Cannot open folder .";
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
    const std::string scratch = current_dir();

    std::optional<std::string> folder;
    if (!given.isNull()) {
      folder = given.isEmpty() ? std::string() : (root + '/' + given).toStdString();
    }
    zentaro::PosixFileServices files;
    zentaro::testing::ScriptedDialogs dialogs;
    zentaro::ui::enter_start_folder(folder, files, dialogs);
    const std::string now = current_dir();
    QVERIFY(::chdir(start.c_str()) == 0);

    const QString expected_dir = QDir::cleanPath(QString::fromStdString(scratch) + '/' + entered);
    QCOMPARE(QString::fromStdString(now), expected_dir);
    if (message.isEmpty()) {
      QVERIFY(dialogs.messages.empty());
    } else {
      QCOMPARE(dialogs.messages.size(), std::size_t(1));
      QCOMPARE(dialogs.messages[0].icon, QMessageBox::Critical);
      QCOMPARE(dialogs.messages[0].text, message.contains("%1") ? message.arg(root) : message);
    }
  }
};

QTEST_MAIN(TestCommandLine)
#include "tst_command_line.moc"
