#pragma once

#include <QAbstractFileIconProvider>
#include <QIcon>

namespace zentaro::ui {

/// File icons and type names for the open-file dialog that need no look-up
/// per file: the desktop's per-file type detection makes a folder of many
/// thousand files crawl in the dialog.
class PlainFileIcons : public QAbstractFileIconProvider {
 public:
  PlainFileIcons();
  QIcon icon(IconType type) const override;
  QIcon icon(const QFileInfo& info) const override;
  QString type(const QFileInfo& info) const override;

 private:
  QIcon folder_;
  QIcon file_;
  QIcon drive_;
};

}  // namespace zentaro::ui
