#pragma once

#include <QApplication>
#include <QString>

namespace zentaro::ui {

/// The title message boxes carry: the executable's file name without its
/// folder, cut at its first dot, every letter after the first lowered.
QString application_title(const QString& executable_path);

/// The title of this process's message boxes.
QString application_title();

/// Look shared by every window: the fixed palette-friendly style and the
/// stand-in for the classic 8-point dialog font where it is not installed.
void set_up_look(QApplication& app);

/// The classic dialog font the windows ask for: "MS Sans Serif", 11 pixels.
QFont window_font();

/// The application object, with a last net for failures that escape a
/// handler: they are shown in the error box and the program carries on.
class ZentaroApplication : public QApplication {
 public:
  ZentaroApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace zentaro::ui
