#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ui/common/dialogs.h"

namespace zentaro::testing {

/// Dialogs answered by the test: each modal dialog goes to `on_exec`, each
/// question gets the next of `answers`, and messages are recorded.
class ScriptedDialogs : public ui::Dialogs {
 public:
  struct Message {
    QMessageBox::Icon icon;
    QString text;
    QString details;  ///< the detailed text, empty for none
  };

  std::function<int(QDialog&)> on_exec = [](QDialog&) { return int(QDialog::Rejected); };
  std::function<void()> on_message = [] {};
  /// The answers to questions in turn; nullopt stands for Esc.
  std::vector<std::optional<bool>> answers;
  std::vector<QString> questions;
  std::vector<Message> messages;

  int exec(QDialog& dialog) override { return on_exec(dialog); }

  void show_message(QWidget*, QMessageBox::Icon icon, const QString& text) override {
    messages.push_back({icon, text, {}});
    on_message();
  }

  void show_detailed_message(QWidget*, QMessageBox::Icon icon, const QString& text,
                             const QString& details) override {
    messages.push_back({icon, text, details});
    on_message();
  }

  bool ask(QWidget*, const QString&, const QString& text) override {
    return choose(nullptr, text, {}, {}).value_or(false);
  }

  std::optional<bool> choose(QWidget*, const QString& text, const QString&,
                             const QString&) override {
    questions.push_back(text);
    if (answers.empty()) return std::nullopt;
    std::optional<bool> answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
};

}  // namespace zentaro::testing
