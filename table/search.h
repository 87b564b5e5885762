// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Finding the first field cell that contains a text.
#pragma once

#include <optional>
#include <string_view>

#include "table/record_table.h"

// Scans field by field (all surnames, then first names, patronymics,
// telephones, addresses) and within a field from row 1 down to
// RowCount()-1, for the first cell whose bytes contain `text` as a
// contiguous run. Case, spaces and every byte count as they stand. The empty
// text occurs nowhere; row 0 and column 0 are never searched.
std::optional<GridCoord> FindText(const RecordTable& table, std::string_view text);
