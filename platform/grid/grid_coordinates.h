// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The grid's coordinates: a window over the record table's rows, through
// which every conversion between the grid's places goes.
//
// The same cell has a place in each of these:
// - the record table: (column, row); row 0 is the header row while it is
//   fixed, column 0 the row numbers;
// - the records: the rows below the fixed ones, 0 the first, and the field
//   columns 1 to 5 as fields 0 to 4; the accessible table counts its cells
//   so, with -1 for its header row and column;
// - the view's model: the records from the first one in view (`Top()`);
// - the viewport: a row kRowPixels high from its top.
// The model owns the one instance, and moves it as the view scrolls and
// as the header row is fixed or unfixed.
#pragma once

#include "table/record_table.h"

class GridCoordinates {
 public:
  // The height of every row and the grid line below it, in pixels.
  static constexpr int kRowHeight = 24;
  static constexpr int kGridLineWidth = 1;
  static constexpr int kRowPixels = kRowHeight + kGridLineWidth;

  GridCoordinates(int fixedRows, int top) : fixedRows_(fixedRows), top_(top) {}

  int FixedRows() const { return fixedRows_; }
  // The record (0 is the first row below the fixed ones) at the view's top.
  int Top() const { return top_; }
  void SetFixedRows(int fixedRows) { fixedRows_ = fixedRows; }
  void SetTop(int top) { top_ = top; }

  // The table's rows and the records.
  int RecordOf(int tableRow) const { return tableRow - fixedRows_; }
  int TableRowOf(int record) const { return record + fixedRows_; }
  // The table's columns and the fields.
  static int FieldOf(int tableCol) { return tableCol - RecordTable::FixedCols; }
  static int TableColOf(int field) { return field + RecordTable::FixedCols; }
  // A cell of the table as a record and a field, and back.
  struct RecordCell {
    int record;
    int field;
  };
  RecordCell RecordCellOf(GridCoord cell) const { return {RecordOf(cell.row), FieldOf(cell.col)}; }
  GridCoord CellOf(RecordCell cell) const {
    return {TableColOf(cell.field), TableRowOf(cell.record)};
  }
  // The table's selection as records and fields.
  GridRect RecordRectOf(const GridRect& cells) const {
    return {FieldOf(cells.left), RecordOf(cells.top), FieldOf(cells.right), RecordOf(cells.bottom)};
  }

  // The table's rows and the view model's (which holds the rows in view).
  int ModelRowOf(int tableRow) const { return RecordOf(tableRow) - top_; }
  int TableRowOfModelRow(int modelRow) const { return TableRowOf(top_ + modelRow); }

  // Where a table row's top is in the viewport, also for a row out of view.
  int YOf(int tableRow) const { return ModelRowOf(tableRow) * kRowPixels; }

  // The accessible table's child index of a record's field (-1 for the
  // header row or column, both for the corner), and back.
  static int ChildIndex(int record, int field) {
    return (record + 1) * (RecordTable::FieldCount + 1) + field + 1;
  }
  static RecordCell RecordCellOfChild(int index) {
    constexpr int kAcross = RecordTable::FieldCount + 1;
    return {index / kAcross - 1, index % kAcross - 1};
  }

 private:
  int fixedRows_;
  int top_;
};
