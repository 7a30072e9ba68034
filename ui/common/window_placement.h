#pragma once

#include <QRect>

class QWidget;

namespace zentaro::ui {

/// Moves `window` (not yet shown, or shown) next to `keep_in_sight`, a
/// rectangle in global coordinates that must stay visible: to its right,
/// else to its left, below or above, whichever fits on `keep_in_sight`'s
/// screen. Where none fits, at that screen's edge where it covers the least
/// of `keep_in_sight`.
void place_beside(QWidget& window, const QRect& keep_in_sight);

/// The position place_beside chooses for a frame of `size` in `screen`
/// (both global); exposed for its table of cases.
QRect placed_beside(QSize size, const QRect& keep_in_sight, const QRect& screen);

}  // namespace zentaro::ui
