#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/file_services.h"
#include "ui/about/about_window.h"
#include "ui/app/application.h"
#include "ui/app/command_line.h"
#include "ui/common/accessibility.h"
#include "ui/common/dialogs.h"
#include "ui/session/rename_session.h"
#include "ui/window/main_window.h"

int main(int argc, char** argv) {
  // Answered before Qt starts, so that --help and --version need no display.
  const zentaro::ui::CommandLine command =
      zentaro::ui::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (std::optional<int> status = zentaro::ui::answer_without_window(command, stdout, stderr)) {
    return *status;
  }

  // Every argument is read above; Qt gets none to interpret.
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  zentaro::ui::set_up_look(app);
  zentaro::ui::install_window_accessibility();
  zentaro::ui::install_qt_translations();
  // Only the main window's close ends the program, whatever else is open.
  app.setQuitOnLastWindowClosed(false);

  zentaro::PosixFileServices files;
  zentaro::ui::ModalDialogs dialogs;
  zentaro::ui::enter_start_folder(command.folder, files, dialogs);
  zentaro::ui::MainWindow main_window(files, dialogs, files.current_dir());
  // Every run is written down before it moves a file, so that none is ever
  // beyond taking back.
  if (std::optional<zentaro::RunJournal> journal = zentaro::RunJournal::open_default()) {
    main_window.session().set_journal(std::make_shared<zentaro::RunJournal>(std::move(*journal)));
  }
  // Built on first demand: the first paint does not need it.
  main_window.set_about_window_factory(
      [&main_window] { return new zentaro::ui::AboutWindow(&main_window); });
  QObject::connect(&main_window, &zentaro::ui::MainWindow::closed, &app, &QCoreApplication::quit);

  main_window.show();
  return app.exec();
}
