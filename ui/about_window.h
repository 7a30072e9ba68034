#pragma once

#include <QWidget>

class QKeyEvent;
class QLabel;

namespace zentaro::ui {

class ContactField;

/// The About window: name and version, how to use the program, and the
/// contact address as a mail link. Closing it only hides it.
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
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void add_help_button();
  bool FormKeyPress(QKeyEvent* event);

  QLabel* title_label_;
  QLabel* usage_label_;
  QLabel* warning_label_;
  QLabel* last_step_label_;
  QLabel* summary_label_;
  QLabel* contact_label_;
  ContactField* contact_field_;
};

}  // namespace zentaro::ui
