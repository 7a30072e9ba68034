#pragma once

namespace zentaro::ui {

/// Makes assistive technology announce the program's own top-level windows
/// as windows (a plain top-level widget would be a mere "client" area).
void install_window_accessibility();

}  // namespace zentaro::ui
