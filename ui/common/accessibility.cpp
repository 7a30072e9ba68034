/*
 * Registers a factory with Qt's accessibility layer that gives widgets of two classes, matched by
 * full class name, the Window role.
 */
#include "ui/common/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace zentaro::ui {
namespace {

QAccessibleInterface* window_interface(const QString& class_name, QObject* object) {
  if (class_name != QLatin1String("zentaro::ui::MainWindow") &&
      class_name != QLatin1String("zentaro::ui::AboutWindow")) {
    // Null makes Qt go on to its other factories.
    return nullptr;
  }
  auto* widget = qobject_cast<QWidget*>(object);
  return widget ? new QAccessibleWidget(widget, QAccessible::Window) : nullptr;
}

}  // namespace

void install_window_accessibility() { QAccessible::installFactory(&window_interface); }

}  // namespace zentaro::ui
