#include <malloc.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/without_window.h"
#include "core/file_services.h"
#include "ui/about/about_window.h"
#include "ui/app/application.h"
#include "ui/app/command_line.h"
#include "ui/common/accessibility.h"
#include "ui/common/dialogs.h"
#include "ui/session/rename_session.h"
#include "ui/window/main_window.h"

int main(int argc, char** argv) {
  zentaro::cli::keep_standard_streams_apart();
#ifdef __GLIBC__
  // A big folder's rows, keys and plan are vectors of tens of megabytes that
  // come and go with each listing and run. glibc raises its mapping threshold
  // past the size of any such block once it is freed, and the blocks after
  // it then stay in the heap when freed: a fixed threshold gives them back.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  zentaro::PosixFileServices files;
  // Answered before Qt starts, so that the modes without a window need no
  // display.
  const zentaro::cli::Arguments arguments =
      zentaro::cli::parse_arguments(std::vector<std::string>(argv + 1, argv + argc));
  if (std::optional<int> status = zentaro::cli::run_without_window(arguments, files)) {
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

  zentaro::ui::ModalDialogs dialogs;
  const std::optional<std::vector<std::string>> selection =
      zentaro::ui::enter_start_paths(arguments.paths, files, dialogs);
  // Every run is written down before it moves a file, so that none is ever
  // beyond taking back; the start folder's runs are looked up as it is listed.
  std::shared_ptr<zentaro::RunJournal> journal;
  if (std::optional<zentaro::RunJournal> opened = zentaro::RunJournal::open_default()) {
    journal = std::make_shared<zentaro::RunJournal>(std::move(*opened));
  }
  zentaro::ui::MainWindow main_window(files, dialogs, files.current_dir(), journal);
  if (selection) main_window.session().show_only(*selection);
  // Built on first demand: the first paint does not need it.
  main_window.set_about_window_factory(
      [&main_window] { return new zentaro::ui::AboutWindow(&main_window); });
  QObject::connect(&main_window, &zentaro::ui::MainWindow::closed, &app, &QCoreApplication::quit);

  main_window.show();
  return app.exec();
}
