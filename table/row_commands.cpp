// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Row numbering and the Add / Delete commands of the record table.
#include "table/row_commands.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "table/record_table.h"

// Both commands resize the table and shift the records, then renumber, and tell the listener last,
// when the rows are final.
void RenumberRows(RecordTable& table) { table.NumberRows(); }

void AddRow(RecordTable& table) {
  RecordTable::UpdateScope scope(table);
  // Read before the change, since fixing the header row can move the current cell.
  const GridCoord at = table.Current();
  const int n = table.RowCount();
  const int p = table.Row();
  table.SetRowCount(n + 1);
  if (p == 0) {
    table.ShiftFieldsDown(1, n);
    table.SetFixedRows(1);
  } else {
    // The old count n is now the last row: with n = 4 and p = 2, records 2 and 3 move to 3 and 4.
    table.ShiftFieldsDown(p, n);
  }
  RenumberRows(table);
  if (ChangeListener* listener = table.Listener()) listener->RowAdded(at);
}

void DeleteRow(RecordTable& table) {
  const int p = table.Row();
  if (p == 0) return;
  RecordTable::UpdateScope scope(table);
  const GridCoord at = table.Current();
  ChangeListener* listener = table.Listener();
  RecordTable::Record deleted;  // for the record of changes only: a record's cost
  if (listener) {
    // Copied before the shift overwrites row p.
    const auto fields = table.Fields(p);
    std::copy(fields.begin(), fields.end(), deleted.begin());
  }
  const int n = table.RowCount();
  table.ShiftFieldsUp(p, n - 1);
  table.SetRowCount(n - 1);
  RenumberRows(table);
  if (listener) {
    // These views point into the local copy, so they end with this call.
    std::array<std::string_view, RecordTable::FieldCount> fields;
    std::copy(deleted.begin(), deleted.end(), fields.begin());
    listener->RowDeleted(at, fields);
  }
}
