#pragma once

#include <QAbstractListModel>

#include "core/folder_listing.h"
#include "core/rename_plan.h"

namespace zentaro::ui {

class RenameSession;

/// The rows of the session's listing for a list view: one row per file, the
/// name decoded for display only (the listing keeps the exact bytes), and
/// what the session's plan does with each. It only reflects the session.
class FolderListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 16;

  explicit FolderListModel(const RenameSession& session, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  /// The tooltip's words for a row the run leaves as it is.
  static QString refusal_text(RowFate fate);

 private:
  const PlannedRow* planned_row(int row) const;

  /// The plan changed from `first_row` on.
  void plan_changed(int first_row);

  const RenameSession& session_;
};

}  // namespace zentaro::ui
