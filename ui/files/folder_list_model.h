#pragma once

#include <QAbstractListModel>

#include <functional>

#include "core/folder_listing.h"
#include "core/rename_plan.h"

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

  /// Shows what `plan` (made for this listing; nullptr for none) does with
  /// each row: rows it leaves as they are greyed with a mark, and a tooltip
  /// of the old name and what becomes of it. The plan must outlive its use;
  /// the caller tells of changes with plan_changed().
  void set_plan(const RenamePlan* plan);
  /// The plan changed from `first_row` on.
  void plan_changed(int first_row);

  /// The tooltip's words for a row the run leaves as it is.
  static QString refusal_text(RowFate fate);

 private:
  const PlannedRow* planned_row(int row) const;

  FolderListing& listing_;
  const RenamePlan* plan_ = nullptr;
};

}  // namespace zentaro::ui
