#include "core/file_services.h"
#include "ui/about_window.h"
#include "ui/accessibility.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  zentaro::ui::ZentaroApplication app(argc, argv);
  zentaro::ui::set_up_look(app);
  zentaro::ui::install_window_accessibility();
  // Only the main window's close ends the program, whatever else is open.
  app.setQuitOnLastWindowClosed(false);

  zentaro::PosixFileServices files;
  zentaro::ui::ModalDialogs dialogs;
  zentaro::ui::MainWindow main_window(files, dialogs, files.current_dir());
  // Built on first demand: the first paint does not need it.
  main_window.set_about_window_factory(
      [&main_window] { return new zentaro::ui::AboutWindow(&main_window); });
  QObject::connect(&main_window, &zentaro::ui::MainWindow::closed, &app, &QCoreApplication::quit);

  main_window.show();
  return app.exec();
}
