#include "ui/common/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <array>

namespace zentaro::ui {
namespace {

// A little air between the two frames, so that the border of one is not
// taken for the other's.
constexpr int kGap = 4;

QRect clamped_into(QRect frame, const QRect& screen) {
  frame.moveLeft(std::clamp(frame.left(), screen.left(),
                            std::max(screen.left(), screen.right() - frame.width() + 1)));
  frame.moveTop(std::clamp(frame.top(), screen.top(),
                           std::max(screen.top(), screen.bottom() - frame.height() + 1)));
  return frame;
}

qint64 covered(const QRect& frame, const QRect& keep) {
  const QRect both = frame.intersected(keep);
  return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

}  // namespace

QRect placed_beside(QSize size, const QRect& keep, const QRect& screen) {
  const std::array<QRect, 4> candidates = {
      QRect(QPoint(keep.right() + 1 + kGap, keep.top()), size),
      QRect(QPoint(keep.left() - kGap - size.width(), keep.top()), size),
      QRect(QPoint(keep.left(), keep.bottom() + 1 + kGap), size),
      QRect(QPoint(keep.left(), keep.top() - kGap - size.height()), size),
  };
  // The first side with room wins; else the least covering of the sides
  // pushed back onto the screen, so the window stands at the screen's edge.
  QRect best;
  qint64 best_covered = -1;
  for (const QRect& candidate : candidates) {
    const QRect on_screen = clamped_into(candidate, screen);
    const qint64 cover = covered(on_screen, keep);
    if (cover == 0 && screen.contains(on_screen)) return on_screen;
    if (best_covered < 0 || cover < best_covered) {
      best = on_screen;
      best_covered = cover;
    }
  }
  return best;
}

void place_beside(QWidget& window, const QRect& keep_in_sight) {
  QScreen* screen = QGuiApplication::screenAt(keep_in_sight.center());
  if (!screen) screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  window.adjustSize();
  // Before the first show the frame is not known: the window's own size,
  // with the margins the other window's frame has.
  QSize frame = window.frameGeometry().size();
  if (!window.isVisible() && window.parentWidget()) {
    const QWidget* other = window.parentWidget()->window();
    frame += other->frameGeometry().size() - other->size();
  }
  const QRect placed = placed_beside(frame, keep_in_sight, screen->availableGeometry());
  window.move(placed.topLeft());
}

}  // namespace zentaro::ui
