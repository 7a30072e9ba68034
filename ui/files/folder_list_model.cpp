#include "ui/files/folder_list_model.h"

#include <QColor>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSize>

#include <algorithm>

#include "core/messages.h"
#include "ui/session/rename_session.h"

namespace zentaro::ui {
namespace {

const QColor kLeftAsItIs(128, 128, 128);

QString decoded(const std::string& name) {
  return QFile::decodeName(QByteArray::fromStdString(name));
}

// A small circle with a bar: the row stays as it is.
QPixmap left_as_it_is_mark() {
  QPixmap mark(10, 10);
  mark.fill(Qt::transparent);
  QPainter painter(&mark);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kLeftAsItIs, 1.2));
  painter.drawEllipse(QRectF(1, 1, 8, 8));
  painter.drawLine(QPointF(2.5, 7.5), QPointF(7.5, 2.5));
  return mark;
}

}  // namespace

FolderListModel::FolderListModel(const RenameSession& session, QObject* parent)
    : QAbstractListModel(parent), session_(session) {
  connect(&session, &RenameSession::listing_about_to_change, this,
          &FolderListModel::beginResetModel);
  connect(&session, &RenameSession::listing_changed, this, &FolderListModel::endResetModel);
  connect(&session, &RenameSession::plan_changed, this, &FolderListModel::plan_changed);
}

int FolderListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(session_.listing().count());
}

QVariant FolderListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole) {
    return decoded(session_.listing().entry(index.row()));
  }
  if (role == Qt::SizeHintRole) return QSize(1, kRowHeight);
  if (role != Qt::ToolTipRole && role != Qt::ForegroundRole && role != Qt::DecorationRole) {
    return {};
  }
  const PlannedRow* planned = planned_row(index.row());
  if (role == Qt::ToolTipRole) {
    const QString old_name = decoded(session_.listing().entry(index.row()));
    if (!planned) return old_name;
    if (planned->fate == RowFate::kRenamed) {
      return old_name + QStringLiteral(" → ") + decoded(planned->new_name);
    }
    return old_name + QStringLiteral(": ") + refusal_text(planned->fate);
  }
  if (!planned || planned->fate == RowFate::kRenamed) return {};
  if (role == Qt::ForegroundRole) return kLeftAsItIs;
  static const QPixmap mark = left_as_it_is_mark();
  return mark;
}

const PlannedRow* FolderListModel::planned_row(int row) const {
  const auto k = static_cast<std::size_t>(row);
  const RenamePlan* plan = session_.plan();
  // A plan of an earlier reading of the folder says nothing about this one.
  if (!plan || k >= plan->row_count() || plan->old_name(k) != session_.listing().entry(k)) {
    return nullptr;
  }
  return &plan->row(k);
}

QString FolderListModel::refusal_text(RowFate fate) {
  return QString::fromUtf8(messages::reason_text(fate));
}

void FolderListModel::plan_changed(int first_row) {
  const int rows = rowCount();
  if (first_row >= rows) return;
  Q_EMIT dataChanged(index(std::max(0, first_row)), index(rows - 1),
                     {Qt::ToolTipRole, Qt::ForegroundRole, Qt::DecorationRole});
}

}  // namespace zentaro::ui
