#include "ui/app/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zentaro::ui {

QImage render_app_icon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Drawn on a 32-unit grid so every size has the same proportions.
  painter.scale(size / 32.0, size / 32.0);

  // Folder: tab and body.
  QPainterPath folder;
  folder.moveTo(2, 8);
  folder.lineTo(2, 5);
  folder.quadTo(2, 4, 3, 4);
  folder.lineTo(11, 4);
  folder.lineTo(14, 7);
  folder.lineTo(29, 7);
  folder.quadTo(30, 7, 30, 8);
  folder.lineTo(30, 27);
  folder.quadTo(30, 28, 29, 28);
  folder.lineTo(3, 28);
  folder.quadTo(2, 28, 2, 27);
  folder.closeSubpath();
  painter.setPen(QPen(QColor(128, 88, 0), 1.2));
  painter.setBrush(QColor(244, 196, 48));
  painter.drawPath(folder);

  // A sheet with the list of names.
  painter.setPen(QPen(QColor(90, 90, 90), 1.0));
  painter.setBrush(Qt::white);
  painter.drawRect(QRectF(5, 10, 11, 15));
  painter.setPen(QPen(QColor(40, 40, 40), 1.6));
  for (int line = 0; line < 4; ++line)
    painter.drawLine(QLineF(7, 13.5 + line * 3, 14, 13.5 + line * 3));

  // The arrow in the rename button's maroon.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(128, 0, 0));
  QPainterPath arrow;
  arrow.moveTo(17, 15);
  arrow.lineTo(22, 15);
  arrow.lineTo(22, 11);
  arrow.lineTo(29, 17.5);
  arrow.lineTo(22, 24);
  arrow.lineTo(22, 20);
  arrow.lineTo(17, 20);
  arrow.closeSubpath();
  painter.drawPath(arrow);
  return image;
}

QIcon app_icon() {
  QIcon icon;
  for (int size : {16, 32}) icon.addPixmap(QPixmap::fromImage(render_app_icon(size)));
  return icon;
}

}  // namespace zentaro::ui
