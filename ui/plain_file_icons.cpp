/*
 * Answers icon queries from three icons fetched once from the application's style, so a
 * QApplication must exist before construction and a later change of style is not picked up.
 */
#include "ui/plain_file_icons.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>

namespace zentaro::ui {

PlainFileIcons::PlainFileIcons()
    : folder_(QApplication::style()->standardIcon(QStyle::SP_DirIcon)),
      file_(QApplication::style()->standardIcon(QStyle::SP_FileIcon)),
      drive_(QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon)) {}

QIcon PlainFileIcons::icon(IconType type) const {
  switch (type) {
    case Computer:
    case Drive:
    case Network:
      return drive_;
    case Desktop:
    case Folder:
    case Trashcan:
      return folder_;
    case File:
      break;
  }
  return file_;
}

QIcon PlainFileIcons::icon(const QFileInfo& info) const {
  // Tested first, because a root is also a directory.
  if (info.isRoot()) return drive_;
  return info.isDir() ? folder_ : file_;
}

QString PlainFileIcons::type(const QFileInfo& info) const {
  if (info.isDir()) return QStringLiteral("Folder");
  // Only the part after the last dot counts: "a.tar.gz" gives "GZ File".
  const QString suffix = info.suffix();
  return suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" File");
}

}  // namespace zentaro::ui
