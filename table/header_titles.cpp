// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Writing the header titles into row 0.
#include "table/header_titles.h"

#include <string>

#include "table/record_table.h"

void WriteHeaderTitles(RecordTable& table) {
  RecordTable::UpdateScope scope(table);
  for (int col = 0; col < RecordTable::ColCount; ++col) {
    table.SetCell(col, 0, std::string(kHeaderTitles[col]));
  }
}
