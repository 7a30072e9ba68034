#pragma once

#include <QAbstractListModel>

#include <functional>

#include "core/folder_listing.h"

namespace zentaro::ui {

/// The rows of a folder listing for a list view: one row per file, the name
/// decoded for display only (the listing keeps the exact bytes).
class FolderListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 16;

  explicit FolderListModel(FolderListing& listing, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  /// Runs `change` on the listing and shows the rows it leaves.
  void update(const std::function<void()>& change);

 private:
  FolderListing& listing_;
};

}  // namespace zentaro::ui
