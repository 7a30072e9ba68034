/*
 * Runs dialogs and message boxes modally, so a call returns once the user has answered. Plain
 * messages are detailed ones with empty details.
 */
#include "ui/common/dialogs.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include "ui/app/application.h"

namespace zentaro::ui {

void centre_on_screen(QWidget& window) {
  // Without a screen of its own the window goes to the primary one; with no screen at all it stays
  // put.
  QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // The frame includes the title bar, and move also places the frame, so the whole window is
  // centred.
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

int ModalDialogs::exec(QDialog& dialog) { return dialog.exec(); }

void ModalDialogs::show_message(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  show_detailed_message(parent, icon, text, QString());
}

void ModalDialogs::show_detailed_message(QWidget* parent, QMessageBox::Icon icon,
                                         const QString& text, const QString& details) {
  QMessageBox box(icon, application_title(), text, QMessageBox::Ok, parent);
  box.setDetailedText(details);
  // Sized first, because centring depends on the final size.
  box.adjustSize();
  centre_on_screen(box);
  box.exec();
}

bool ModalDialogs::ask(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  // Esc counts as No, the box's one rejecting button, and gives false.
  return box.exec() == QMessageBox::Yes;
}

std::optional<bool> ModalDialogs::choose(QWidget* parent, const QString& text, const QString& first,
                                         const QString& second) {
  QMessageBox box(QMessageBox::Question, application_title(), text, QMessageBox::NoButton, parent);
  QPushButton* first_button = box.addButton(first, QMessageBox::AcceptRole);
  QPushButton* second_button = box.addButton(second, QMessageBox::ActionRole);
  // Esc and the close button press this one, never shown: they decide
  // nothing, where a No button would decide for the user.
  QPushButton* later = box.addButton(QMessageBox::Cancel);
  later->hide();
  box.setEscapeButton(later);
  box.setDefaultButton(first_button);
  box.adjustSize();
  centre_on_screen(box);
  box.exec();
  if (box.clickedButton() == first_button) return true;
  if (box.clickedButton() == second_button) return false;
  // Reached through the hidden button, so the caller can tell a dismissed question from the second
  // choice.
  return std::nullopt;
}

}  // namespace zentaro::ui
