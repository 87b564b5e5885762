// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The table model of the rows in view.
#include "platform/grid/grid_model.h"

#include <algorithm>

#include "platform/text/code_page.h"

GridModel::GridModel(RecordTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), coordinates_(table.FixedRows(), 0) {
  table_.SetObserver(this);
}

GridModel::~GridModel() { table_.SetObserver(nullptr); }

int GridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shownRows_;
}

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RecordTable::FieldCount;
}

QModelIndex GridModel::IndexOf(GridCoord cell) const {
  return index(coordinates_.ModelRowOf(cell.row), GridCoordinates::FieldOf(cell.col));
}

GridCoord GridModel::CellOf(const QModelIndex& index) const {
  return {GridCoordinates::TableColOf(index.column()),
          coordinates_.TableRowOfModelRow(index.row())};
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  const GridCoord cell = CellOf(index);
  const std::string_view text = table_.Field(cell.row, cell.col);
  // What is shown (and named to a screen reader) is a prefix: no column is
  // wide enough for more, and a cell of megabytes would otherwise be
  // converted and laid out at every repaint. The editor gets every byte.
  if (role == Qt::DisplayRole) return ToUnicode(text.substr(0, kShownPrefix));
  return ToUnicode(text);
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  const GridCoord cell = CellOf(index);
  // The cell editor's text, which its edited line cleaned as it took it.
  table_.SetCell(cell.col, cell.row, ToCodePage(value.toString()));
  return true;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    return ToUnicode(table_.Cell(GridCoordinates::TableColOf(section), 0));
  }
  return ToUnicode(table_.Cell(0, coordinates_.TableRowOfModelRow(section)));
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void GridModel::SetCapacity(int rows) {
  capacity_ = std::max(rows, 0);
  FitRows();
}

void GridModel::FitRows() {
  const int shown = std::clamp(Records() - Top(), 0, capacity_);
  if (shown > shownRows_) {
    beginInsertRows({}, shownRows_, shown - 1);
    shownRows_ = shown;
    endInsertRows();
  } else if (shown < shownRows_) {
    beginRemoveRows({}, shown, shownRows_ - 1);
    shownRows_ = shown;
    endRemoveRows();
  }
}

void GridModel::SetTop(int top) {
  top = std::clamp(top, 0, std::max(Records() - 1, 0));
  if (top == Top()) return;
  // Rows the new place needs come first and rows it has no record for go
  // last, so that no index the view keeps is lost to a row count that
  // changes inside the move.
  const int shown = std::clamp(Records() - top, 0, capacity_);
  if (shown > shownRows_) {
    beginInsertRows({}, shownRows_, shown - 1);
    shownRows_ = shown;
    endInsertRows();
  }
  emit layoutAboutToBeChanged();
  const QModelIndexList kept = persistentIndexList();
  QModelIndexList moved;
  moved.reserve(kept.size());
  for (const QModelIndex& index : kept) {
    const int row = index.row() + Top() - top;
    moved << (row >= 0 && row < shown ? createIndex(row, index.column()) : QModelIndex());
  }
  coordinates_.SetTop(top);
  changePersistentIndexList(kept, moved);
  emit layoutChanged();
  FitRows();
}

void GridModel::ShapeChanged(TableShape before) noexcept {
  const int newFixed = table_.FixedRows();
  if (newFixed != coordinates_.FixedRows()) {
    beginResetModel();
    coordinates_.SetFixedRows(newFixed);
    coordinates_.SetTop(std::clamp(Top(), 0, std::max(Records() - 1, 0)));
    shownRows_ = std::clamp(Records() - Top(), 0, capacity_);
    endResetModel();
    emit FixedRowsChanged(newFixed);
  } else {
    FitRows();
  }
  emit RecordsChanged(before);
  emit CurrentCellChanged({});
}

void GridModel::CellsChanged(const GridRect& cells) noexcept {
  const int firstField = GridCoordinates::FieldOf(std::max(cells.left, RecordTable::FixedCols));
  const int lastField = GridCoordinates::FieldOf(cells.right);
  if (coordinates_.RecordOf(cells.top) < 0 && lastField >= 0) {
    emit headerDataChanged(Qt::Horizontal, firstField, lastField);
  }
  const int top = std::max(coordinates_.ModelRowOf(cells.top), 0);
  const int bottom = std::min(coordinates_.ModelRowOf(cells.bottom), shownRows_ - 1);
  if (top > bottom) return;
  if (cells.left == 0) emit RowNumbersChanged();
  if (lastField >= 0) {
    emit dataChanged(index(top, firstField), index(bottom, lastField),
                     {Qt::DisplayRole, Qt::EditRole});
  }
}

void GridModel::CurrentChanged(CurrentChange change) noexcept { emit CurrentCellChanged(change); }
