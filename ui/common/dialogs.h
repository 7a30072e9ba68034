#pragma once

#include <QMessageBox>
#include <QString>

#include <optional>

class QDialog;
class QWidget;

namespace zentaro::ui {

/// Every modal interaction of the windows, so that tests can answer them.
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  /// Runs `dialog` modally; returns its result (QDialog::Accepted or Rejected).
  virtual int exec(QDialog& dialog) = 0;

  /// A message box with one OK button, the application title as caption,
  /// centred on the screen.
  virtual void show_message(QWidget* parent, QMessageBox::Icon icon, const QString& text) = 0;
  /// The same with `details` (one line a file, say) behind its button.
  virtual void show_detailed_message(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                     const QString& details) = 0;

  /// A Yes/No question; true for Yes.
  virtual bool ask(QWidget* parent, const QString& title, const QString& text) = 0;

  /// A question with two buttons that say what they do; true for the
  /// first (the default), false for the second, nullopt when the question
  /// was closed or Esc pressed, which decides nothing.
  virtual std::optional<bool> choose(QWidget* parent, const QString& text, const QString& first,
                                     const QString& second) = 0;
};

/// The real dialogs, shown to the user.
class ModalDialogs : public Dialogs {
 public:
  int exec(QDialog& dialog) override;
  void show_message(QWidget* parent, QMessageBox::Icon icon, const QString& text) override;
  void show_detailed_message(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                             const QString& details) override;
  bool ask(QWidget* parent, const QString& title, const QString& text) override;
  std::optional<bool> choose(QWidget* parent, const QString& text, const QString& first,
                             const QString& second) override;
};

/// Moves `window` to the middle of the screen it is on (or the primary one).
void centre_on_screen(QWidget& window);

}  // namespace zentaro::ui
