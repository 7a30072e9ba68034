#pragma once

#include <QObject>

#include <functional>
#include <string>

class QWidget;

namespace zentaro::ui {

/// Lets local files be dropped on a widget: of the files dropped, the first
/// one goes to `dropped`, as an open-file dialog hands over one file. Drops
/// that `accepts` refuses are not offered (the cursor says so). Drags that
/// bring no local file (text, a remote link) pass on to the widget itself.
class DropTarget : public QObject {
  Q_OBJECT

 public:
  using Accepts = std::function<bool(const std::string& path)>;
  using Dropped = std::function<void(const std::string& path)>;

  /// For a scroll area pass its viewport: that is where drags arrive.
  DropTarget(QWidget* widget, Accepts accepts, Dropped dropped);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Accepts accepts_;
  Dropped dropped_;
};

}  // namespace zentaro::ui
