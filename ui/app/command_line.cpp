#include "ui/app/command_line.h"

#include <QFile>
#include <QString>

#include <utility>

#include "core/file_services.h"
#include "ui/common/dialogs.h"

namespace zentaro::ui {

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine command;
  bool options_ended = false;
  auto fail = [&command](std::string error) {
    command.action = CommandLine::Action::kError;
    command.folder.reset();
    command.error = std::move(error);
    return command;
  };
  for (const std::string& argument : arguments) {
    // A lone "-" is a name like any other, as in the usual tools.
    const bool is_option = !options_ended && argument.size() > 1 && argument[0] == '-';
    if (is_option) {
      if (argument == "--help" || argument == "-h") return {CommandLine::Action::kHelp, {}, {}};
      if (argument == "--version") return {CommandLine::Action::kVersion, {}, {}};
      if (argument == "--") {
        options_ended = true;
        continue;
      }
      return fail("unknown option '" + argument + "'");
    }
    if (command.folder) return fail("more than one folder given ('" + argument + "')");
    command.folder = argument;
  }
  return command;
}

std::string usage_text() {
  return "Usage: zentaro [FOLDER]\n"
         "Rename the files of a folder from a list of new names.\n"
         "\n"
         "  FOLDER     the folder whose files are listed (default: the current folder)\n"
         "  --help     print this text and exit\n"
         "  --version  print the version and exit\n";
}

std::string version_text() { return "zentaro " ZENTARO_VERSION; }

std::optional<int> answer_without_window(const CommandLine& command, std::FILE* out,
                                         std::FILE* err) {
  switch (command.action) {
    case CommandLine::Action::kRun:
      return std::nullopt;
    case CommandLine::Action::kHelp:
      std::fputs(usage_text().c_str(), out);
      return 0;
    case CommandLine::Action::kVersion:
      std::fprintf(out, "%s\n", version_text().c_str());
      return 0;
    case CommandLine::Action::kError:
      break;
  }
  std::fprintf(err, "zentaro: %s\nTry 'zentaro --help' for more information.\n",
               command.error.c_str());
  return 2;
}

void enter_start_folder(const std::optional<std::string>& folder, FileServices& files,
                        Dialogs& dialogs, QWidget* parent) {
  if (!folder || files.set_current_dir(*folder)) return;
  dialogs.show_message(parent, QMessageBox::Critical,
                       QStringLiteral("Cannot open folder %1.")
                           .arg(QFile::decodeName(QByteArray::fromStdString(*folder))));
}

}  // namespace zentaro::ui
