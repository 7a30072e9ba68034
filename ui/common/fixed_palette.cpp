/*
 * Derives a full palette from one window colour and fixed constants, and separately measures the
 * contrast of two colours from their luminance.
 */
#include "ui/common/fixed_palette.h"

#include <algorithm>
#include <cmath>

namespace zentaro::ui {
namespace {

double relative_luminance(const QColor& colour) {
  // Undoes the sRGB curve, linear near black and a power above. The weights below add up to 1, so
  // luminance runs from 0 for black to 1 for white.
  auto linear = [](double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
         0.0722 * linear(colour.blueF());
}

}  // namespace

QPalette fixed_palette(const QColor& window) {
  const QColor black(0, 0, 0);
  const QColor white(255, 255, 255);
  const QColor grey(128, 128, 128);
  // Window, text, light, dark, mid, ... : the bevels follow the window colour.
  QPalette palette(black, window, window.lighter(130), window.darker(200), window.darker(150),
                   black, white, white, window);
  palette.setColor(QPalette::Button, window);
  palette.setColor(QPalette::ButtonText, black);
  palette.setColor(QPalette::Highlight, QColor(0, 0, 128));
  palette.setColor(QPalette::HighlightedText, white);
  palette.setColor(QPalette::AlternateBase, QColor(240, 240, 240));
  palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
  palette.setColor(QPalette::ToolTipText, black);
  palette.setColor(QPalette::PlaceholderText, grey);
  palette.setColor(QPalette::Link, QColor(0, 0, 255));
  palette.setColor(QPalette::LinkVisited, QColor(128, 0, 128));
  palette.setColor(QPalette::Shadow, black);
  // Comes after the calls without a colour group, which set a role in every group and would
  // overwrite these greys.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, grey);
  }
  palette.setColor(QPalette::Disabled, QPalette::Base, window);
  return palette;
}

double contrast_ratio(const QColor& a, const QColor& b) {
  const double la = relative_luminance(a);
  const double lb = relative_luminance(b);
  // Larger over smaller, so argument order does not matter; the 0.05 keeps the divisor above zero
  // for black. Grey 128 on white gives 1.05 / 0.266, about 3.9.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace zentaro::ui
