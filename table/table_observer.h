// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What a view of the record table is told when the table changes.
//
// Every mutating operation of RecordTable ends in at most one call of each
// method, in the order ShapeChanged, CellsChanged, CurrentChanged: a whole
// command (a load, a sort, an insert) reaches the view as one change, not one
// per cell.
//
// The calls are made also while an error unwinds out of the command (a
// failed load still shows the header titles it wrote), so they must not
// throw.
#pragma once

struct GridRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const GridRect&, const GridRect&) = default;
};

// The row count and the fixed rows.
struct TableShape {
  int rowCount = 0;
  int fixedRows = 0;
  friend bool operator==(const TableShape&, const TableShape&) = default;
};

// What became of the current cell in one change.
struct CurrentChange {
  // The current cell is another one than before the change (a change of
  // the selection alone, or of the row count only, leaves it where it was).
  bool moved = false;
  // The view is to show the table scrolled to its top left (the fixed-row
  // rule asks it).
  bool scrollHome = false;
};

class TableObserver {
 public:
  virtual ~TableObserver() = default;

  // RowCount or FixedRows (or both) changed; `before` is what they were.
  virtual void ShapeChanged(TableShape before) noexcept = 0;

  // The texts inside `cells` (inclusive bounds) may have changed.
  virtual void CellsChanged(const GridRect& cells) noexcept = 0;

  // The current cell or the selection changed.
  virtual void CurrentChanged(CurrentChange change) noexcept = 0;
};
