/*
 * A left press emits clicked() at once; a double click's second press emits nothing, and none of
 * the three handlers passes its event to QLineEdit.
 */
#include "ui/about/contact_field.h"

#include <QMouseEvent>

namespace zentaro::ui {

void ContactField::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Q_EMIT clicked();
  event->accept();
}

void ContactField::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void ContactField::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

}  // namespace zentaro::ui
