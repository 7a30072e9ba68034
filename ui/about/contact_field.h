#pragma once

#include <QLineEdit>

namespace zentaro::ui {

/// A read-only address that acts as a link: a click reports itself and
/// neither places a caret nor selects text.
class ContactField : public QLineEdit {
  Q_OBJECT

 public:
  using QLineEdit::QLineEdit;

 Q_SIGNALS:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace zentaro::ui
