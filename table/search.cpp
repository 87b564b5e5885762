// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Byte-for-byte substring search over the field cells.
#include "table/search.h"

#include <string.h>

std::optional<GridCoord> FindText(const RecordTable& table, std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (int field = 1; field <= RecordTable::FieldCount; ++field) {
    for (int row = 1; row < table.RowCount(); ++row) {
      const std::string_view cell = table.Field(row, field);
      if (cell.size() >= text.size() &&
          memmem(cell.data(), cell.size(), text.data(), text.size()) != nullptr) {
        return GridCoord{field, row};
      }
    }
  }
  return std::nullopt;
}
