#pragma once

#include <functional>

class QWidget;

namespace zentaro::ui {

class Dialogs;

/// Runs a command handler. A failure it throws is shown in the error box
/// (its message and a period, an error icon, OK) and the program carries on;
/// nothing is thrown through Qt.
void run_guarded(QWidget* parent, Dialogs& dialogs, const std::function<void()>& handler);

}  // namespace zentaro::ui
