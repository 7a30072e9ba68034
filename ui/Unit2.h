#pragma once

#include <QWidget>

class QKeyEvent;
class QLabel;

namespace zentaro::ui {

class ContactField;

/// The About window: name and version, how to use the program, and the
/// contact address as a mail link. Closing it only hides it.
class TForm2 : public QWidget {
  Q_OBJECT

 public:
  /// The colour of the window and its opaque labels: the classic desktop's
  /// active window border.
  static const QColor kActiveBorder;

  explicit TForm2(QWidget* parent = nullptr);

  static QString contact_address();

 public Q_SLOTS:
  void Edit1Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FormCreate();
  bool FormKeyPress(QKeyEvent* event);

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  ContactField* Edit1;
};

}  // namespace zentaro::ui
