// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The record table's rules of its row count, fixed rows and current cell.
#include "table/record_table.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "table/grid_error.h"

namespace {

// The buffer cannot run out: the longest int, -2147483648, takes 11 of the 16 characters. to_chars
// writes no terminating zero, so the length comes from `result.ptr`.
std::string Decimal(int number) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  return std::string(digits, result.ptr);
}

}  // namespace

RecordTable::RecordTable() = default;

std::string_view RecordTable::Field(int row, int k) const {
  // Column 0 is not in the store, so k = 0 is refused here; k - 1 would otherwise wrap to a huge
  // index.
  if (k < 1 || k > FieldCount) return {};
  return Fields(row)[static_cast<std::size_t>(k - 1)];
}

std::string RecordTable::Cell(int col, int row) const {
  if (row < 0) return {};
  // A text of its own wins over the computed number. With numbered_ = 3 and nothing in the map,
  // row 3 reads "3" and row 4 reads empty.
  if (col == 0) {
    const auto text = columnZero_.find(row);
    if (text != columnZero_.end()) return text->second;
    return row >= 1 && row <= numbered_ ? Decimal(row) : std::string();
  }
  return std::string(Field(row, col));
}

SharedEnds SharedEndsOf(std::string_view before, std::string_view after) {
  const std::size_t shorter = std::min(before.size(), after.size());
  // By blocks first: memcmp compares many bytes at a time.
  constexpr std::size_t kBlock = 256;
  SharedEnds ends;
  while (ends.head + kBlock <= shorter &&
         std::memcmp(before.data() + ends.head, after.data() + ends.head, kBlock) == 0) {
    ends.head += kBlock;
  }
  while (ends.head < shorter && before[ends.head] == after[ends.head]) ++ends.head;
  // The tail may only use what the head left of the shorter text, so no byte counts twice. For
  // "aaa" and "aa" the head is 2, the room 0 and the tail 0: one byte removed at 2, none inserted.
  const std::size_t room = shorter - ends.head;
  const char* beforeEnd = before.data() + before.size();
  const char* afterEnd = after.data() + after.size();
  while (ends.tail + kBlock <= room &&
         std::memcmp(beforeEnd - ends.tail - kBlock, afterEnd - ends.tail - kBlock, kBlock) == 0) {
    ends.tail += kBlock;
  }
  while (ends.tail < room && beforeEnd[-1 - static_cast<std::ptrdiff_t>(ends.tail)] ==
                                 afterEnd[-1 - static_cast<std::ptrdiff_t>(ends.tail)]) {
    ++ends.tail;
  }
  return ends;
}

// The range check comes before the scope, so a refused call changes nothing. Writing the text a
// cell already has returns before the listener is told or a cell is marked.
void RecordTable::SetCell(int col, int row, std::string_view text) {
  if (row < 0 || col < 0 || col >= ColCount) throw EInvalidGridOperation(kGridIndexOutOfRange);
  UpdateScope scope(*this);
  SharedEnds ends;
  std::size_t oldSize = 0;
  if (col == 0) {
    const std::string old = Cell(col, row);
    if (old == text) return;
    if (listener_) ends = SharedEndsOf(old, text);
    oldSize = old.size();
  } else {
    const std::string_view old = Field(row, col);
    if (old == text) return;
    if (listener_) ends = SharedEndsOf(old, text);
    // The size and the shared ends are taken now because `old` points into the store, and its
    // bytes are only valid until the write below.
    oldSize = old.size();
  }
  if (listener_) listener_->TextChanging(col, row);
  if (col == 0) {
    // An empty text in a numbered row must be stored, or Cell would read the number. With
    // numbered_ = 5, writing "" to row 3 makes an entry and writing "3" erases it again.
    const bool numbered = row >= 1 && row <= numbered_;
    // What the row would read without a text of its own needs none.
    if (numbered ? text == Decimal(row) : text.empty()) {
      columnZero_.erase(row);
    } else {
      columnZero_[row] = std::string(text);
    }
  } else {
    store_.SetField(static_cast<std::size_t>(row), static_cast<std::size_t>(col - 1), text);
  }
  MarkCells({col, row, col, row});
  if (listener_) {
    // For "cart" becoming "cat", the head is 2 and the tail 1, so removed is 4 - 2 - 1 = 1 byte at
    // 2 and the inserted part is empty.
    listener_->TextReplaced(col, row, ends.head, oldSize - ends.head - ends.tail,
                            text.substr(ends.head, text.size() - ends.head - ends.tail), text);
  }
}

void RecordTable::NumberRows() {
  const int last = rowCount_ - 1;
  if (last < 1) return;
  UpdateScope scope(*this);
  // Texts written over the numbers of these rows give way; rows beyond the
  // row count keep theirs (a number written earlier among them).
  columnZero_.erase(columnZero_.lower_bound(1), columnZero_.upper_bound(last));
  // The mark never goes down. If rows 1 to 9 were numbered and the table then shrank to 4 rows,
  // `last` is 3 but row 7 still reads "7".
  numbered_ = std::max(numbered_, last);
  MarkCells({0, 1, 0, last});
}

void RecordTable::SetRowCount(int value) {
  if (value == rowCount_) return;
  UpdateScope scope(*this);
  if (value < 1) value = 1;
  // This runs while rowCount_ is still the old, larger count, so SetFixedRows cannot throw: value
  // - 1 is at least 0 and below it. Going from 5 rows with 3 fixed to 2 rows leaves 1 fixed row
  // and the current cell at column 1, row 1.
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
  // Marked before the assignment, since MarkShape saves the shape as it stands.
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

// Setting the present column returns first, so a wider selection stays as it is.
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
  SetSelection(current, selection, current);
}

void RecordTable::ExtendTo(GridCoord current) {
  CheckCurrent(current);
  SetSelection(current, {anchor_.col, anchor_.row, anchor_.col, anchor_.row}, anchor_);
}

// The clamps need fixedRows_ to be below rowCount_, which the row rules keep. From anchor (2, 3)
// to current (4, 1), the result is columns 2 to 4, rows 1 to 3.
void RecordTable::SetSelection(GridCoord current, GridRect selection, GridCoord anchor) {
  selection.left = std::clamp(std::min(selection.left, current.col), FixedCols, ColCount - 1);
  selection.right = std::clamp(std::max(selection.right, current.col), FixedCols, ColCount - 1);
  selection.top = std::clamp(std::min(selection.top, current.row), fixedRows_, rowCount_ - 1);
  selection.bottom = std::clamp(std::max(selection.bottom, current.row), fixedRows_, rowCount_ - 1);
  // Set before the early return, so the anchor moves even when cell and selection stay the same;
  // the observer is not told of that alone.
  anchor_ = anchor;
  if (current == current_ && selection == selection_) return;
  UpdateScope scope(*this);
  current_ = current;
  selection_ = selection;
  MarkCurrent();
}

void RecordTable::CollapseSelection() {
  selection_ = {current_.col, current_.row, current_.col, current_.row};
  anchor_ = current_;
  MarkCurrent();
}

// Shrinking to `first` applies the row rules on the way. With one fixed row, first = 1 and count =
// 3, the fixed rows drop to 0 and stay 0 when the count reaches 4.
void RecordTable::TakeAppended(int first, int count) {
  if (count == 0) return;
  SetRowCount(first);
  MarkCells({1, first, ColCount - 1, first + count - 1});
  SetRowCount(first + count);
}

void RecordTable::ShiftFieldsDown(int first, int last) {
  // Negative rows must stop here, before the casts to size_t. A range of one row is valid: that
  // row just becomes empty.
  if (first < 0 || last < first) return;
  UpdateScope scope(*this);
  store_.ShiftDown(static_cast<std::size_t>(first), static_cast<std::size_t>(last));
  MarkCells({1, first, ColCount - 1, last});
}

void RecordTable::ShiftFieldsUp(int first, int last) {
  if (first < 0 || last <= first) return;
  UpdateScope scope(*this);
  store_.ShiftUp(static_cast<std::size_t>(first), static_cast<std::size_t>(last));
  // Row `last` keeps its fields, so it is not marked.
  MarkCells({1, first, ColCount - 1, last - 1});
}

void RecordTable::PermuteRecords(const std::vector<std::size_t>& order) {
  UpdateScope scope(*this);
  // The 1 skips the header row. With order {2, 0, 1}, row 1 takes the fields of row 3, row 2 those
  // of row 1 and row 3 those of row 2.
  store_.Permute(1, order);
  if (order.empty()) return;
  MarkCells({1, 1, ColCount - 1, static_cast<int>(order.size())});
}

RecordTable::Record RecordTable::RecordAt(int row) const {
  Record record;
  for (int k = 1; k <= FieldCount; ++k) record[static_cast<std::size_t>(k - 1)] = Field(row, k);
  return record;
}

// Observer and listener stay with their own tables, and the listener hears nothing of the
// exchange. No update is opened on `loaded`, so no other thread may be using it meanwhile.
void RecordTable::Adopt(RecordTable& loaded) {
  UpdateScope scope(*this);
  MarkShape();
  const int rowsBefore = rowCount_;
  std::swap(store_, loaded.store_);
  std::swap(numbered_, loaded.numbered_);
  std::swap(columnZero_, loaded.columnZero_);
  std::swap(rowCount_, loaded.rowCount_);
  std::swap(fixedRows_, loaded.fixedRows_);
  std::swap(current_, loaded.current_);
  std::swap(selection_, loaded.selection_);
  std::swap(anchor_, loaded.anchor_);
  // What `loaded` now holds is what this table held: it is made new.
  RecordTable fresh;
  std::swap(loaded.store_, fresh.store_);
  loaded.numbered_ = fresh.numbered_;
  loaded.columnZero_.clear();
  loaded.rowCount_ = fresh.rowCount_;
  loaded.fixedRows_ = fresh.fixedRows_;
  loaded.current_ = fresh.current_;
  loaded.selection_ = fresh.selection_;
  loaded.anchor_ = fresh.anchor_;
  // The larger count covers rows that are gone: from 100 rows to 10, the marked cells reach row
  // 99.
  MarkCells({0, 0, ColCount - 1, std::max(rowsBefore, rowCount_) - 1});
  MarkCurrent(true);
}

std::unique_lock<std::mutex> RecordTable::WaitForChange() const {
  // Only the changing thread stores its own id, so a match means this thread holds the mutex;
  // locking it again would deadlock.
  if (changer_.load() == std::this_thread::get_id()) return {};
  return std::unique_lock<std::mutex>(changing_);
}

void RecordTable::BeginUpdate() {
  // The depth is counted outside the mutex, so all changes to one table must come from one thread
  // at a time. Nested scopes only count and do not lock again.
  if (updateDepth_++ == 0) {
    changing_.lock();
    changer_.store(std::this_thread::get_id());
    oldCurrent_ = current_;
  }
}

void RecordTable::EndUpdate() {
  if (--updateDepth_ > 0) return;
  // The change is whole: another thread's reader may go on while the view
  // is told (what the view does then may wait for that thread).
  changer_.store(std::thread::id());
  changing_.unlock();
  // The flags are cleared before the observer is called, so a change it makes in turn starts as a
  // new update with its own marks.
  const bool shape = std::exchange(shapeDirty_, false);
  const bool cells = std::exchange(cellsDirty_, false);
  const bool current = std::exchange(currentDirty_, false);
  const bool home = std::exchange(scrollHome_, false);
  if (!observer_) return;
  // A shape that ends as it began is not reported: appending 3 records from row 1 to a table of 4
  // rows, none fixed, goes from 4 to 1 to 4 and tells only of cells and current cell.
  if (shape && oldShape_ != TableShape{rowCount_, fixedRows_}) observer_->ShapeChanged(oldShape_);
  if (cells) observer_->CellsChanged(dirtyCells_);
  if (current) observer_->CurrentChanged({.moved = current_ != oldCurrent_, .scrollHome = home});
}

void RecordTable::MarkShape() {
  UpdateScope scope(*this);
  // Only the first mark of an update saves the shape, so the observer gets the one from before all
  // its steps.
  if (!shapeDirty_) {
    shapeDirty_ = true;
    oldShape_ = {rowCount_, fixedRows_};
  }
}

// Marks merge into one bounding rectangle, which may take in unchanged cells: (1, 2) and (4, 7)
// give columns 1 to 4, rows 2 to 7.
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
  // Once asked for, the scroll survives later plain marks in the same update, such as the
  // CollapseSelection that ends SetRowCount.
  scrollHome_ = scrollHome_ || scrollHome;
}
