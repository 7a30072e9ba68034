#pragma once

#include <QApplication>
#include <QLocale>
#include <QString>

class QTranslator;

namespace zentaro::ui {

/// The title message boxes and the progress window carry: the executable's
/// file name without its folder, cut at its first dot, its first letter
/// raised and every other lowered.
QString application_title(const QString& executable_path);

/// The title of this process's message boxes.
QString application_title();

/// Look shared by every window: the fixed palette-friendly style, the main
/// window's fixed palette whatever the desktop theme, and the stand-in for
/// the classic 8-point dialog font where it is not installed.
void set_up_look(QApplication& app);

/// The classic dialog font the windows ask for: "MS Sans Serif", 11 pixels.
QFont window_font();

/// Installs Qt's own translations (dialog buttons, the open-file dialog's
/// words) for `locale` into the running application. Returns the installed
/// translator, owned by the application, or nullptr when the system has no
/// translation for that locale (English stays).
QTranslator* install_qt_translations(const QLocale& locale = QLocale());

}  // namespace zentaro::ui
