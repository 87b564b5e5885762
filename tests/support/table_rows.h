// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Test helper: a table filled from rows of field texts, and its record rows
// read back the same way.
#pragma once

#include <string>
#include <vector>

#include "table/record_table.h"

using Rows = std::vector<std::vector<std::string>>;

// Rows 1 .. rows.size() take the rows' fields (missing ones empty); the row
// count becomes rows.size() + 1.
inline void Fill(RecordTable& table, const Rows& rows) {
  table.SetRowCount(static_cast<int>(rows.size()) + 1);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t k = 0; k < RecordTable::FieldCount; ++k) {
      table.SetCell(static_cast<int>(k) + 1, static_cast<int>(r) + 1,
                    k < rows[r].size() ? rows[r][k] : "");
    }
  }
}

// The five fields of every record row.
inline Rows Records(const RecordTable& table) {
  Rows rows;
  for (int r = 1; r < table.RowCount(); ++r) {
    std::vector<std::string> row;
    for (int k = 1; k <= RecordTable::FieldCount; ++k) row.push_back(table.Cell(k, r));
    rows.push_back(row);
  }
  return rows;
}

// Fills `table` with `count` records, numbered from 0 in field 1, and then
// reverses their rows, so that rows and the records' ids no longer match:
// a table as edits leave it.
inline void FillMoved(RecordTable& table, std::size_t count) {
  Rows old;
  for (std::size_t r = 0; r < count; ++r) old.push_back({std::to_string(r)});
  Fill(table, old);
  std::vector<std::size_t> reversed(count);
  for (std::size_t i = 0; i < count; ++i) reversed[i] = count - 1 - i;
  table.PermuteRecords(reversed);
}
