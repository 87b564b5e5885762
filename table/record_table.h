// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The record table: the grid of texts that holds the member list, with its
// row count, fixed header row, current cell and selection, and the rules
// that keep them consistent.
//
// Column 0 holds the row numbers, columns 1 to 5 the five fields; row 0 is the
// header row, rows 1 .. RowCount()-1 the records. Texts are Windows-1251 bytes.
// The cells are not bounded by the row count: texts may be written and read
// at any row, and rows that drop out keep their texts. The fields are in a
// CellStore; the row numbers of column 0 are not stored where they are what
// NumberRows() wrote.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "table/cell_store.h"
#include "table/change_listener.h"
#include "table/grid_coord.h"
#include "table/table_observer.h"

class RecordTable {
 public:
  static constexpr int ColCount = 6;
  static constexpr int FixedCols = 1;
  static constexpr int FieldCount = static_cast<int>(CellStore::FieldCount);
  // The five fields of a record, as a value (for tests and samples).
  using Record = std::array<std::string, FieldCount>;

  // The state of a new window: two rows, the header row fixed, every cell
  // empty, the current cell at column 1, row 1.
  RecordTable();

  RecordTable(const RecordTable&) = delete;
  RecordTable& operator=(const RecordTable&) = delete;

  // The view to tell about changes; nullptr for none. Not owned.
  void SetObserver(TableObserver* observer) { observer_ = observer; }
  // The record of changes to tell of every text SetCell writes and of the
  // commands that move whole rows (Add, Delete, the sort); nullptr for
  // none. Not owned.
  void SetChangeListener(ChangeListener* listener) { listener_ = listener; }
  ChangeListener* Listener() const { return listener_; }

  // For a reader on another thread than the one that changes the table
  // (the save of a session whose display went away): waits for the change
  // in progress to end (an Add, a sort, a cell's text), and holds the next
  // one back until the lock returned goes. On the thread of the change in
  // progress the lock is empty and nothing waits: the change is its
  // caller's.
  std::unique_lock<std::mutex> WaitForChange() const;

  // The text last written at (col, row), else the empty text. Any row >= 0,
  // also at and beyond RowCount(); a column outside 0 .. 5 or a negative row
  // reads as the empty text.
  std::string Cell(int col, int row) const;
  // Field k (1 .. 5) of any row >= 0, without a copy: the bytes in the
  // store, valid until the table is next changed.
  std::string_view Field(int row, int k) const;
  // Fields 1 to 5 of any row >= 0 at once, like Field().
  std::array<std::string_view, FieldCount> Fields(int row) const;
  // Stores `text` at (col, row), also at and beyond RowCount(). Throws
  // EInvalidGridOperation("Grid index out of range") for a column outside
  // 0 .. 5 or a negative row.
  void SetCell(int col, int row, std::string_view text);
  // Writes the decimal row number into column 0 of rows 1 .. RowCount()-1;
  // rows beyond keep their texts.
  void NumberRows();

  int RowCount() const { return rowCount_; }
  // The row-count rule: a value below 1 is taken as 1; the fixed row count is
  // lowered below it first; the current row is pulled inside; the selection
  // becomes the current cell. Setting the present value does nothing. Never
  // fails and never changes a text.
  void SetRowCount(int value);

  int FixedRows() const { return fixedRows_; }
  // The fixed-row rule. Throws EInvalidGridOperation ("Grid index out of
  // range" for a negative value, "Fixed row count must be less than row
  // count" for RowCount() or more) and then changes nothing. On success the
  // current cell is column 1 of row `value`, alone selected, and the view is
  // asked to scroll to its top left.
  void SetFixedRows(int value);

  int Col() const { return current_.col; }
  int Row() const { return current_.row; }
  GridCoord Current() const { return current_; }
  // Move the current cell to another column / row. Setting the present value
  // does nothing; a column or row outside the table or in a fixed column or
  // row throws EInvalidGridOperation("Grid index out of range") and changes
  // nothing. After a move the selection is the current cell alone.
  void SetCol(int col);
  void SetRow(int row);

  // The selected rectangle; it always holds the current cell.
  GridRect Selection() const { return selection_; }
  // Where the selection started: the cell a selection extended by Shift and
  // a move, Shift or Ctrl and a click, or a drag reaches from. Every change
  // of the current cell but ExtendTo makes it the current cell.
  GridCoord Anchor() const { return anchor_; }
  // What a user's click, drag or Shift+arrow does: the current cell moves to
  // `current`, and `selection` (clipped to the movable cells, widened to hold
  // `current`) becomes the selection. Throws like SetCol/SetRow for a cell
  // that may not be current.
  void Select(GridCoord current, GridRect selection);
  // What Shift and a move, Shift or Ctrl and a click, or a drag does: the
  // current cell moves to `current`, and the selection is the rectangle
  // from the anchor to it. The anchor stays. Throws like Select.
  void ExtendTo(GridCoord current);

  // Bulk operations on the field columns 1 to 5 of the cell store, for the
  // row commands and the sort; they touch neither the row count nor the
  // current cell.
  //
  // Every row i of first+1 .. last takes the fields of row i-1, and row
  // `first` becomes empty (what the store held at row `last` is gone).
  void ShiftFieldsDown(int first, int last);
  // Every row i of first .. last-1 takes the fields of row i+1; row `last`
  // keeps its fields.
  void ShiftFieldsUp(int first, int last);
  // Reorders the fields of rows 1 .. order.size(): row 1+i takes the fields
  // that row 1+order[i] held. REQUIRES: `order` is a permutation of
  // 0 .. size-1.
  void PermuteRecords(const std::vector<std::size_t>& order);
  // Reserves room in the cell store for `rows` rows.
  void ReserveRows(std::size_t rows) { store_.Reserve(rows); }
  // The fields of one stored row, as a copy; an empty record beyond the store.
  Record RecordAt(int row) const;

  // What the store holds, for tests of its upkeep (see CellStore).
  std::size_t StoreBytes() const { return store_.Bytes(); }
  std::size_t LiveTextBytes() const { return store_.LiveBytes(); }
  std::string StoreViolation() const { return store_.Violation(); }

  // Takes every text, the row count, the fixed rows, the current cell and
  // the selection of `loaded`, which is left as a new table; the observer
  // is told as of a load (the shape, every cell, the current cell scrolled
  // to). A table filled elsewhere (on another thread) so becomes this one.
  void Adopt(RecordTable& loaded);

  // Holds back the observer's calls until the outermost scope ends, so that
  // a command reaches the view as one change.
  class UpdateScope {
   public:
    explicit UpdateScope(RecordTable& table) : table_(table) { table_.BeginUpdate(); }
    ~UpdateScope() { table_.EndUpdate(); }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

   private:
    RecordTable& table_;
  };

  // Appends records in one go, the loader's way: `fill(Appender&)` appends
  // them (see CellStore::Appender); they take rows `first`, first+1, ....
  // Then the row count is set to `first` and then to `first` plus the
  // records' count, as if each record had grown it by one; also when `fill`
  // throws, which leaves the records appended before. Nothing is told to
  // the observer before the end.
  using Appender = CellStore::Appender;
  template <typename Fill>
  void AppendRecords(int first, Fill fill);

 private:
  friend class TableCopy;  // copies the store's blocks whole

  void BeginUpdate();
  void EndUpdate();
  void MarkShape();
  void MarkCells(const GridRect& cells);
  void MarkCurrent(bool scrollHome = false);
  void CollapseSelection();
  void CheckCurrent(GridCoord cell) const;
  // The current cell, the selection (clipped and widened to hold it) and
  // the anchor, for a cell already checked.
  void SetSelection(GridCoord current, GridRect selection, GridCoord anchor);
  // Gives the `count` records appended from row `first` their rows.
  void TakeAppended(int first, int count);

  CellStore store_;
  int numbered_ = 0;                       // column 0 of rows 1 .. numbered_ reads the row number
  std::map<int, std::string> columnZero_;  // other texts of column 0, by row
  int rowCount_ = 2;
  int fixedRows_ = 1;
  GridCoord current_{1, 1};
  GridRect selection_{1, 1, 1, 1};
  GridCoord anchor_{1, 1};

  TableObserver* observer_ = nullptr;
  ChangeListener* listener_ = nullptr;
  // Held from the outermost update's start to its end: a change is whole
  // to another thread's reader.
  mutable std::mutex changing_;
  mutable std::atomic<std::thread::id> changer_{};
  int updateDepth_ = 0;
  bool shapeDirty_ = false;
  TableShape oldShape_;
  GridCoord oldCurrent_;  // the current cell when the outermost update began
  bool cellsDirty_ = false;
  GridRect dirtyCells_;
  bool currentDirty_ = false;
  bool scrollHome_ = false;
};

inline std::array<std::string_view, RecordTable::FieldCount> RecordTable::Fields(int row) const {
  if (row < 0) return {};
  return store_.FieldsOf(static_cast<std::size_t>(row));
}

template <typename Fill>
void RecordTable::AppendRecords(int first, Fill fill) {
  UpdateScope scope(*this);
  Appender append(store_, static_cast<std::size_t>(first));
  try {
    fill(append);
  } catch (...) {
    TakeAppended(first, append.Commit());
    throw;
  }
  TakeAppended(first, append.Commit());
}
