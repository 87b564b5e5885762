// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Test helpers shared by the unit tests and the fuzz targets: the record
// table's invariants, the records a file keeps, and the exchange sort as it
// was first written.
#pragma once

#include <string>
#include <vector>

#include "table/record_table.h"

// "" when the table is consistent, else what is wrong: the fixed row count
// below the row count, the current cell inside the table and outside the
// fixed cells, the selection holding the current cell.
inline std::string InvariantViolation(const RecordTable& table) {
  if (std::string store = table.StoreViolation(); !store.empty()) return store;
  if (table.RowCount() < 1) return "row count below 1";
  if (table.FixedRows() < 0 || table.FixedRows() >= table.RowCount()) {
    return "fixed rows not below the row count";
  }
  const GridCoord c = table.Current();
  if (c.col < 1 || c.col >= RecordTable::ColCount || c.row < table.FixedRows() ||
      c.row >= table.RowCount()) {
    return "current cell outside the movable cells";
  }
  const GridRect s = table.Selection();
  if (s.left > c.col || s.right < c.col || s.top > c.row || s.bottom < c.row) {
    return "selection without the current cell";
  }
  return {};
}

// "" when column 0 of every record row r reads r.
inline std::string NumberingViolation(const RecordTable& table) {
  for (int r = 1; r < table.RowCount(); ++r) {
    if (table.Cell(0, r) != std::to_string(r)) return "row " + std::to_string(r) + " misnumbered";
  }
  return {};
}

// The records with at least one non-empty field: the ones a file keeps (a
// record of empty fields is written as a blank line, which reads as none).
inline std::vector<RecordTable::Record> KeptRecords(const RecordTable& table) {
  std::vector<RecordTable::Record> records;
  for (int r = 1; r < table.RowCount(); ++r) {
    if (table.RecordAt(r) != RecordTable::Record{}) records.push_back(table.RecordAt(r));
  }
  return records;
}

// The exchange sort exactly as the sort commands were first written: the
// reference that the fast order must match.
inline void LiteralExchangeSort(RecordTable& table, int f) {
  const int n = table.RowCount();
  for (int i = 1; i <= n - 2; ++i) {
    for (int j = i + 1; j <= n - 1; ++j) {
      if (table.Cell(f, i) > table.Cell(f, j)) {
        for (int k = 1; k <= 5; ++k) {
          std::string a = table.Cell(k, i);
          std::string b = table.Cell(k, j);
          table.SetCell(k, i, b);
          table.SetCell(k, j, a);
        }
      }
    }
  }
}
