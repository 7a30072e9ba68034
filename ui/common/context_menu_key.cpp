/*
 * Turns Shift+F10 into a keyboard context-menu event by way of an event filter. The filter is a
 * child of the widget it watches, so the two go together.
 */
#include "ui/common/context_menu_key.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace zentaro::ui {
namespace {

class ContextMenuKey : public QObject {
 public:
  explicit ContextMenuKey(QWidget* widget) : QObject(widget), widget_(widget) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != widget_ || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Shift must be the sole modifier; Ctrl+Shift+F10 passes through.
    if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier) return false;
    // Where the platform puts the Menu key's menu: at the cursor the widget
    // tells input methods of.
    const QPoint at = widget_->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, widget_->mapToGlobal(at),
                           key->modifiers());
    // Delivered before the call returns, so an event on the stack is enough.
    QCoreApplication::sendEvent(widget_, &menu);
    return true;
  }

 private:
  QWidget* widget_;
};

}  // namespace

void add_context_menu_key(QWidget* widget) {
  widget->installEventFilter(new ContextMenuKey(widget));
}

}  // namespace zentaro::ui
