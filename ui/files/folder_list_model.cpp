#include "ui/files/folder_list_model.h"

#include <QColor>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QSize>

#include <algorithm>

#include "core/new_name.h"
#include "ui/common/display_name.h"
#include "ui/session/rename_session.h"
#include "wording/run_rows.h"

namespace zentaro::ui {
namespace {

// Dark enough for 4.5:1 on the list's white.
const QColor kLeftAsItIs(110, 110, 110);
const QColor kWarning(160, 64, 0);
const QColor kDone(0, 110, 0);

// A triangle with a bar and a dot: the file is renamed but will be hidden.
QPixmap hidden_mark() {
  QPixmap mark(10, 10);
  mark.fill(Qt::transparent);
  QPainter painter(&mark);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kWarning, 1.2));
  painter.drawPolygon(QPolygonF({QPointF(5, 0.8), QPointF(9.4, 9.2), QPointF(0.6, 9.2)}));
  painter.drawLine(QPointF(5, 3.5), QPointF(5, 6.2));
  painter.drawPoint(QPointF(5, 7.8));
  return mark;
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

// A tick: the last run gave the file this name.
QPixmap done_mark() {
  QPixmap mark(10, 10);
  mark.fill(Qt::transparent);
  QPainter painter(&mark);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kDone, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPolyline(QPolygonF({QPointF(1.2, 5.4), QPointF(3.8, 8.2), QPointF(8.8, 1.8)}));
  return mark;
}

}  // namespace

FolderListModel::FolderListModel(const RenameSession& session, QObject* parent)
    : QAbstractListModel(parent),
      session_(session),
      left_as_it_is_mark_(left_as_it_is_mark()),
      hidden_mark_(hidden_mark()),
      done_mark_(done_mark()) {
  connect(&session, &RenameSession::listing_about_to_change, this,
          &FolderListModel::beginResetModel);
  connect(&session, &RenameSession::listing_changed, this, &FolderListModel::endResetModel);
  connect(&session, &RenameSession::plan_changed, this, &FolderListModel::plan_changed);
  connect(&session, &RenameSession::run_marks_forgotten, this, [this] { plan_changed(0); });
}

int FolderListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(session_.listing().count());
}

QModelIndex FolderListModel::index(int row, int column, const QModelIndex& parent) const {
  // The list asks for every row's index, twice, each time it lays its rows
  // out: without the default's calls back into the model, a million rows
  // cost half the time.
  const auto rows = session_.listing().count();
  if (parent.isValid() || column != 0 || row < 0 || static_cast<std::size_t>(row) >= rows) {
    return {};
  }
  return createIndex(row, 0);
}

QVariant FolderListModel::data(const QModelIndex& index, int role) const {
  QVariant value = row_data(index, role);
  if (role != Qt::ToolTipRole && role != Qt::AccessibleDescriptionRole) return value;
  // In an order by dates a row also says the date it was put by.
  const std::optional<FileDate> date =
      index.isValid() ? session_.listing().row_date(static_cast<std::size_t>(index.row()))
                      : std::nullopt;
  if (!date) return value;
  const QString said =
      QString::fromStdString(wording::order_date_text(*date, session_.listing().shown_order().by));
  const QString words = value.toString();
  if (words.isEmpty()) return said;
  return words + (role == Qt::ToolTipRole ? QStringLiteral("\n") : QStringLiteral("; ")) + said;
}

QVariant FolderListModel::row_data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const std::string& old_name = session_.listing().entry(index.row());
  if (role == Qt::DisplayRole) return display_name(old_name);
  if (role == Qt::SizeHintRole) return QSize(1, kRowHeight);
  if (role == kPathRole) {
    return QByteArray::fromStdString(session_.listing().folder() + '/' + old_name);
  }
  if (role != Qt::ToolTipRole && role != Qt::ForegroundRole && role != Qt::DecorationRole &&
      role != Qt::AccessibleDescriptionRole) {
    return {};
  }
  const RowLook look = row_look(index.row());
  const std::optional<PlannedRow> planned = planned_row(index.row());
  switch (role) {
    case Qt::ToolTipRole:
      switch (look) {
        case RowLook::kUnknown:
          return display_name(old_name);
        case RowLook::kNoName:
          return display_name(old_name) + QStringLiteral(": ") + kNoNewName;
        case RowLook::kDone:
          return display_name(old_name) + QStringLiteral(": ") + renamed_from_text(index.row());
        case RowLook::kRenamed:
        case RowLook::kHidden:
        case RowLook::kRefused:
          // The command line says a row in the same words.
          return QString::fromStdString(wording::plan_line(old_name, *planned));
      }
      return {};
    case Qt::AccessibleDescriptionRole:
      switch (look) {
        case RowLook::kUnknown:
          return QString();
        case RowLook::kNoName:
          return kNoNewName;
        case RowLook::kDone:
          return renamed_from_text(index.row());
        case RowLook::kRenamed:
          return QStringLiteral("станет ") + display_name(planned->new_name) + after_text(*planned);
        case RowLook::kHidden:
          return QStringLiteral("станет ") + display_name(planned->new_name) +
                 QStringLiteral(" (") + kBecomesHidden + QLatin1Char(')') + after_text(*planned);
        case RowLook::kRefused:
          return QStringLiteral("останется: ") + refusal_text(planned->fate);
      }
      return {};
    case Qt::ForegroundRole:
      if (look == RowLook::kRefused || look == RowLook::kNoName) return kLeftAsItIs;
      return {};
    default:
      break;
  }
  if (look == RowLook::kRefused) return left_as_it_is_mark_;
  if (look == RowLook::kHidden) return hidden_mark_;
  if (look == RowLook::kDone) return done_mark_;
  return {};
}

FolderListModel::RowLook FolderListModel::row_look(int row) const {
  const auto k = static_cast<std::size_t>(row);
  // What the last run did stands until the names or the folder change.
  if (const RunMarks* marks = session_.run_marks(); marks && marks->renamed_from_row(k)) {
    return RowLook::kDone;
  }
  if (k >= session_.names().count()) return RowLook::kNoName;
  // A plan still being made (after a run, or an edit in a big folder) tells
  // nothing yet: the row is not greyed as if it had no name.
  const RenamePlan* plan = session_.plan();
  if (!plan || k >= plan->row_count()) return RowLook::kUnknown;
  const std::optional<PlannedRow> planned = planned_row(row);
  if (!planned) return RowLook::kUnknown;
  if (planned->fate != RowFate::kRenamed) return RowLook::kRefused;
  return becomes_hidden(session_.listing().entry(row), planned->new_name) ? RowLook::kHidden
                                                                          : RowLook::kRenamed;
}

QColor FolderListModel::left_as_it_is_colour() { return kLeftAsItIs; }
QColor FolderListModel::warning_colour() { return kWarning; }
QColor FolderListModel::done_colour() { return kDone; }

QString FolderListModel::renamed_from_text(int row) const {
  const RunMarks& marks = *session_.run_marks();
  return QString::fromStdString(
      wording::renamed_from_text(marks.report->old_name(*marks.renamed_from_row(row))));
}

std::optional<PlannedRow> FolderListModel::planned_row(int row) const {
  const auto k = static_cast<std::size_t>(row);
  const RenamePlan* plan = session_.plan();
  // A plan of an earlier reading of the folder, or of the names before an
  // edit whose plan is still being made, says nothing about this row.
  if (!plan || k >= plan->row_count() || plan->old_name(k) != session_.listing().entry(k)) {
    return std::nullopt;
  }
  const NameList& names = session_.names();
  if (k >= names.count() || !plan->planned_for(k, names.name(k))) return std::nullopt;
  return plan->row(k, names);
}

QString FolderListModel::after_text(const PlannedRow& row) {
  if (row.after.empty()) return {};
  return QString::fromUtf8(wording::kAfter) + display_name(std::string(row.after));
}

QString FolderListModel::refusal_text(RowFate fate) {
  return QString::fromUtf8(wording::reason_text(fate));
}

QString FolderListModel::extra_names_text() const {
  const RenamePlan* plan = session_.plan();
  if (!plan || plan->extra_lines() == 0) return {};
  return QStringLiteral("Имён без файла: %1")
      .arg(QLocale().toString(qulonglong(plan->extra_lines())));
}

void FolderListModel::plan_changed(int first_row) {
  Q_EMIT extra_names_changed(extra_names_text());
  const int rows = rowCount();
  if (first_row >= rows) return;
  Q_EMIT dataChanged(
      index(std::max(0, first_row)), index(rows - 1),
      {Qt::ToolTipRole, Qt::ForegroundRole, Qt::DecorationRole, Qt::AccessibleDescriptionRole});
}

}  // namespace zentaro::ui
