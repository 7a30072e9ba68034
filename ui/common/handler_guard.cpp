/*
 * Runs a handler and turns what it throws into text; the box opens after the catch block has
 * ended, and a handler that succeeds returns before it.
 */
#include "ui/common/handler_guard.h"

#include <QString>

#include <exception>

#include "ui/common/dialogs.h"

namespace zentaro::ui {

void run_guarded(QWidget* parent, Dialogs& dialogs, const std::function<void()>& handler) {
  QString message;
  try {
    handler();
    return;
  } catch (const std::exception& error) {
    message = QString::fromUtf8(error.what());
  } catch (...) {
    message = QStringLiteral("Unknown error");
  }
  dialogs.show_message(parent, QMessageBox::Critical, message + QLatin1Char('.'));
}

}  // namespace zentaro::ui
