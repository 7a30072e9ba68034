#pragma once

#include <QAbstractListModel>
#include <QString>

#include <string>
#include <vector>

namespace zentaro::ui {

/// What a file-name field offers as the user types a path: the entries of
/// the typed folder whose names start with the typed part. The caller picks
/// the entries; this model only shows them, so a completer over it has no
/// filtering of its own to do.
class PathCompletionModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit PathCompletionModel(QObject* parent = nullptr);

  /// Offers `names` (which must outlive the offer, or until clear()) after
  /// `typed_folder`, the folder part of the field's text as the user wrote it.
  void offer(const QString& typed_folder, std::vector<const std::string*> names);
  void clear();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  /// DisplayRole: the bare name; EditRole: the field's text once completed.
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QString typed_folder_;
  std::vector<const std::string*> names_;
};

}  // namespace zentaro::ui
