// The record table's cell store and the rules of its row count, fixed rows
// and current cell.
#include "record_table.h"

#include <algorithm>
#include <utility>

#include "grid_error.h"

namespace {
const std::string kEmptyText;
const RecordTable::Record kEmptyRecord;
}  // namespace

RecordTable::RecordTable() = default;

const std::string& RecordTable::Cell(int col, int row) const {
  if (row < 0) return kEmptyText;
  const auto r = static_cast<std::size_t>(row);
  if (col == 0) return r < numbers_.size() ? numbers_[r] : kEmptyText;
  if (col < 1 || col >= ColCount) return kEmptyText;
  return r < records_.size() ? records_[r][col - 1] : kEmptyText;
}

void RecordTable::SetCell(int col, int row, std::string text) {
  if (row < 0 || col < 0 || col >= ColCount) throw EInvalidGridOperation(kGridIndexOutOfRange);
  const auto r = static_cast<std::size_t>(row);
  std::string* cell;
  if (col == 0) {
    if (r >= numbers_.size()) {
      if (text.empty()) return;  // an unwritten cell already reads empty
      numbers_.resize(r + 1);
    }
    cell = &numbers_[r];
  } else {
    if (r >= records_.size()) {
      if (text.empty()) return;
      EnsureStoredRows(r + 1);
    }
    cell = &records_[r][col - 1];
  }
  if (*cell == text) return;
  *cell = std::move(text);
  MarkCells({col, row, col, row});
}

void RecordTable::SetRowCount(int value) {
  if (value == rowCount_) return;
  UpdateScope scope(*this);
  if (value < 1) value = 1;
  if (fixedRows_ >= value) SetFixedRows(value - 1);
  if (rowCount_ != value) {
    MarkShape();
    rowCount_ = value;
  }
  if (current_.row >= value) current_.row = value - 1;
  CollapseSelection();
}

void RecordTable::SetFixedRows(int value) {
  if (value == fixedRows_) return;
  if (value < 0) throw EInvalidGridOperation(kGridIndexOutOfRange);
  if (value >= rowCount_) throw EInvalidGridOperation(kFixedRowsTooMany);
  UpdateScope scope(*this);
  MarkShape();
  fixedRows_ = value;
  current_ = {FixedCols, value};
  CollapseSelection();
  MarkCurrent(true);
}

void RecordTable::CheckCurrent(GridCoord cell) const {
  if (cell.col < FixedCols || cell.col >= ColCount || cell.row < fixedRows_ ||
      cell.row >= rowCount_) {
    throw EInvalidGridOperation(kGridIndexOutOfRange);
  }
}

void RecordTable::SetCol(int col) {
  if (col == current_.col) return;
  CheckCurrent({col, current_.row});
  UpdateScope scope(*this);
  current_.col = col;
  CollapseSelection();
}

void RecordTable::SetRow(int row) {
  if (row == current_.row) return;
  CheckCurrent({current_.col, row});
  UpdateScope scope(*this);
  current_.row = row;
  CollapseSelection();
}

void RecordTable::Select(GridCoord current, GridRect selection) {
  CheckCurrent(current);
  selection.left = std::clamp(std::min(selection.left, current.col), FixedCols, ColCount - 1);
  selection.right = std::clamp(std::max(selection.right, current.col), FixedCols, ColCount - 1);
  selection.top = std::clamp(std::min(selection.top, current.row), fixedRows_, rowCount_ - 1);
  selection.bottom = std::clamp(std::max(selection.bottom, current.row), fixedRows_, rowCount_ - 1);
  if (current == current_ && selection == selection_) return;
  UpdateScope scope(*this);
  current_ = current;
  selection_ = selection;
  MarkCurrent();
}

void RecordTable::CollapseSelection() {
  selection_ = {current_.col, current_.row, current_.col, current_.row};
  MarkCurrent();
}

void RecordTable::EnsureStoredRows(std::size_t rows) {
  if (records_.size() < rows) records_.resize(rows);
}

void RecordTable::ShiftFieldsDown(int first, int last) {
  if (first < 0 || last < first) return;
  EnsureStoredRows(static_cast<std::size_t>(last) + 1);
  // Rotating right by one and clearing the front is the row-by-row copy from
  // the bottom up, without copying a text.
  std::rotate(records_.begin() + first, records_.begin() + last, records_.begin() + last + 1);
  records_[first] = Record{};
  MarkCells({1, first, ColCount - 1, last});
}

void RecordTable::ShiftFieldsUp(int first, int last) {
  if (first < 0 || last <= first) return;
  EnsureStoredRows(static_cast<std::size_t>(last) + 1);
  std::rotate(records_.begin() + first, records_.begin() + first + 1, records_.begin() + last + 1);
  records_[last] = records_[last - 1];  // the copy leaves the old last row in place
  MarkCells({1, first, ColCount - 1, last - 1});
}

void RecordTable::PermuteRecords(const std::vector<std::size_t>& order) {
  if (order.empty()) return;
  EnsureStoredRows(order.size() + 1);
  // Follows each cycle of the permutation: one move per record, in place.
  std::vector<bool> placed(order.size(), false);
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (placed[start] || order[start] == start) continue;
    Record held = std::move(records_[1 + start]);
    std::size_t to = start;
    for (;;) {
      placed[to] = true;
      const std::size_t from = order[to];
      if (from == start) {
        records_[1 + to] = std::move(held);
        break;
      }
      records_[1 + to] = std::move(records_[1 + from]);
      to = from;
    }
  }
  MarkCells({1, 1, ColCount - 1, static_cast<int>(order.size())});
}

void RecordTable::ReserveRows(std::size_t rows) {
  records_.reserve(rows);
  numbers_.reserve(rows);
}

const RecordTable::Record& RecordTable::Fields(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= records_.size()) return kEmptyRecord;
  return records_[static_cast<std::size_t>(row)];
}

void RecordTable::BeginUpdate() { ++updateDepth_; }

void RecordTable::EndUpdate() {
  if (--updateDepth_ > 0) return;
  const bool shape = std::exchange(shapeDirty_, false);
  const bool cells = std::exchange(cellsDirty_, false);
  const bool current = std::exchange(currentDirty_, false);
  const bool home = std::exchange(scrollHome_, false);
  if (!observer_) return;
  if (shape && (oldRowCount_ != rowCount_ || oldFixedRows_ != fixedRows_)) {
    observer_->ShapeChanged();
  }
  if (cells) observer_->CellsChanged(dirtyCells_);
  if (current) observer_->CurrentChanged(home);
}

void RecordTable::MarkShape() {
  UpdateScope scope(*this);
  if (!shapeDirty_) {
    shapeDirty_ = true;
    oldRowCount_ = rowCount_;
    oldFixedRows_ = fixedRows_;
  }
}

void RecordTable::MarkCells(const GridRect& cells) {
  UpdateScope scope(*this);
  if (!cellsDirty_) {
    cellsDirty_ = true;
    dirtyCells_ = cells;
    return;
  }
  dirtyCells_.left = std::min(dirtyCells_.left, cells.left);
  dirtyCells_.top = std::min(dirtyCells_.top, cells.top);
  dirtyCells_.right = std::max(dirtyCells_.right, cells.right);
  dirtyCells_.bottom = std::max(dirtyCells_.bottom, cells.bottom);
}

void RecordTable::MarkCurrent(bool scrollHome) {
  UpdateScope scope(*this);
  currentDirty_ = true;
  scrollHome_ = scrollHome_ || scrollHome;
}
