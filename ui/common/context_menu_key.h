#pragma once

class QWidget;

namespace zentaro::ui {

/// Shift+F10 in `widget` opens its context menu as the Menu key does: a
/// keyboard context-menu event at the widget's cursor (its caret or current
/// item), so that a keyboard without that key reaches the menu too. The
/// Menu key itself stays the platform's, which already sends that event.
void add_context_menu_key(QWidget* widget);

}  // namespace zentaro::ui
