#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QPixmap>
#include <QString>

#include <optional>

#include "core/folder_listing.h"
#include "core/rename_plan.h"
#include "wording/row_text.h"

namespace zentaro::ui {

class RenameSession;

/// The rows of the session's listing for a list view: one row per file, the
/// name decoded for display only (the listing keeps the exact bytes), and
/// what the session's plan does with each. It only reflects the session.
class FolderListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 16;
  /// A row's file as a path (QByteArray, the bytes as the file system has them).
  static constexpr int kPathRole = Qt::UserRole;

  explicit FolderListModel(const RenameSession& session, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex index(int row, int column = 0,
                    const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  /// The tooltip's words for a row the run leaves as it is.
  static QString refusal_text(RowFate fate);
  /// ", после NAME" for a row that waits on the file NAME; else empty.
  static QString after_text(const PlannedRow& row);

  /// The words for a row with no name beside it.
  static inline const QString kNoNewName = QStringLiteral("нет нового имени");
  /// The warning on a row whose new name file managers do not show.
  static inline const QString kBecomesHidden = QString::fromUtf8(wording::kBecomesHidden);

  /// What the list says beyond its rows: how many names have no file.
  QString extra_names_text() const;

  /// The text colour of rows that stay as they are, and of their mark.
  static QColor left_as_it_is_colour();
  /// The colour of the mark on a row whose file will be hidden.
  static QColor warning_colour();
  /// The colour of the mark on a row the last run renamed.
  static QColor done_colour();

 Q_SIGNALS:
  /// extra_names_text() may have changed.
  void extra_names_changed(const QString& text);

 private:
  /// kDone: the last run gave the row's file its name.
  enum class RowLook { kUnknown, kNoName, kRenamed, kHidden, kRefused, kDone };
  RowLook row_look(int row) const;

  std::optional<PlannedRow> planned_row(int row) const;
  /// data() but for the date a row is ordered by.
  QVariant row_data(const QModelIndex& index, int role) const;
  /// Where the last run renamed the file of `row` from, for a kDone row.
  QString renamed_from_text(int row) const;

  /// The plan changed from `first_row` on.
  void plan_changed(int first_row);

  const RenameSession& session_;
  // Drawn once per model: a QPixmap must not outlive the application.
  const QPixmap left_as_it_is_mark_;
  const QPixmap hidden_mark_;
  const QPixmap done_mark_;
};

}  // namespace zentaro::ui
