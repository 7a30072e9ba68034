#include "ui/common/dialogs.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include "ui/app/application.h"

namespace zentaro::ui {

void centre_on_screen(QWidget& window) {
  QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

int ModalDialogs::exec(QDialog& dialog) { return dialog.exec(); }

void ModalDialogs::show_message(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, application_title(), text, QMessageBox::Ok, parent);
  box.adjustSize();
  centre_on_screen(box);
  box.exec();
}

bool ModalDialogs::ask(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace zentaro::ui
