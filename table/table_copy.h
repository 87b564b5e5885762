// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A table's records, its rows and its current cell as they stand, copied
// at once on the thread that changes the table, for a reader on another
// thread: the journal's snapshot, written while the window goes on. The
// copy is the store's blocks copied whole, not a text at a time, so that
// it costs the window a copy of memory, not a pass over every record.
#pragma once

#include <array>
#include <string_view>

#include "table/cell_store.h"
#include "table/grid_coord.h"
#include "table/record_table.h"

class TableCopy {
 public:
  explicit TableCopy(const RecordTable& table);

  int RowCount() const { return rowCount_; }
  int FixedRows() const { return fixedRows_; }
  GridCoord Current() const { return current_; }
  // The five fields of `row` (0 .. RowCount()-1), as RecordTable::Fields.
  std::array<std::string_view, RecordTable::FieldCount> Fields(int row) const {
    return store_.FieldsOf(static_cast<std::size_t>(row));
  }

 private:
  CellStore store_;
  int rowCount_;
  int fixedRows_;
  GridCoord current_;
};
