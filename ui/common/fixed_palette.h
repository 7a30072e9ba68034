#pragma once

#include <QColor>
#include <QPalette>

namespace zentaro::ui {

/// A complete light palette around `window`: every role a window, its
/// fields, buttons and selections paint with, in every state. A window that
/// fixes one colour of its own fixes them all, so that no desktop theme can
/// pair its own light text with that colour.
QPalette fixed_palette(const QColor& window);

/// The contrast ratio of two colours as the web's accessibility guidelines
/// define it: 1 for equal colours, 21 for black on white.
double contrast_ratio(const QColor& a, const QColor& b);

}  // namespace zentaro::ui
