#pragma once

#include <QWidget>

class QKeyEvent;
class QLabel;

namespace zentaro::ui {

class ContactField;

/// The About window: name and version, how to use the program, and the
/// contact address as a mail link. Closing it only hides it. On screen, top
/// to bottom: the name and version (`title_label_`), a one-line summary
/// (`summary_label_`), the usage notes (`usage_label_`), the red warning
/// about the list (`warning_label_`), the last step (`last_step_label_`),
/// and "вопросы и замечания" (`contact_label_`) beside the address
/// (`contact_field_`).
class AboutWindow : public QWidget {
  Q_OBJECT

 public:
  /// The colour of the window and its opaque labels: the classic desktop's
  /// active window border.
  static const QColor kActiveBorder;

  explicit AboutWindow(QWidget* parent = nullptr);

  static QString contact_address();

 public Q_SLOTS:
  void open_mail_link();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* title_label_;
  QLabel* usage_label_;
  QLabel* warning_label_;
  QLabel* last_step_label_;
  QLabel* summary_label_;
  QLabel* contact_label_;
  ContactField* contact_field_;
};

}  // namespace zentaro::ui
