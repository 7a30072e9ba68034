#pragma once

#include <QIcon>
#include <QImage>

namespace zentaro::ui {

/// The program's icon drawn at `size` pixels square: a folder with a list of
/// names and an arrow that hands them to the files.
QImage render_app_icon(int size);

/// The window icon, with its 16 and 32 pixel images.
QIcon app_icon();

}  // namespace zentaro::ui
