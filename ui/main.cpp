#include "core/file_services.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/application.h"
#include "ui/dialogs.h"

int main(int argc, char** argv) {
  zentaro::ui::ZentaroApplication app(argc, argv);
  zentaro::ui::set_up_look(app);
  // Only the main window's close ends the program, whatever else is open.
  app.setQuitOnLastWindowClosed(false);

  zentaro::PosixFileServices files;
  zentaro::ui::ModalDialogs dialogs;
  zentaro::ui::TForm1 form1(files, dialogs);
  zentaro::ui::TForm2 form2(&form1);
  form1.set_about_window(&form2);
  QObject::connect(&form1, &zentaro::ui::TForm1::closed, &app, &QCoreApplication::quit);

  form1.show();
  return app.exec();
}
