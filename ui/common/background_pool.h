#pragma once

class QThreadPool;

namespace zentaro::ui {

/// Where the windows' own long readings and edits run (a folder for the
/// open-file dialog, a list file, a replace-all), never Qt's global pool:
/// Qt paints with that one, and a window waiting for a free thread there to
/// draw a line would stall behind a big folder's reading.
/// Asked for on the window's thread.
QThreadPool& background_pool();

}  // namespace zentaro::ui
