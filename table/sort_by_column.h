// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Sorting the record rows by one field.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

class RecordTable;

// Puts the record rows 1 .. RowCount()-1 into ascending byte order of field
// `field` (1 surname .. 5 address), moving columns 1 to 5 only. Keys compare
// as unsigned bytes, a proper prefix before the longer text.
//
// Equal keys end in exactly the order that the classic in-place exchange
// sort leaves them in (for each i, compare row i with every later row j and
// exchange the two rows when row i's key is greater), which is not stable;
// that order is computed in O(n log n) and applied in one step. Row 0,
// column 0, the current cell and the selection are left alone; the rows are
// not renumbered. A field outside 1 .. 5 does nothing.
void SortByColumn(RecordTable& table, int field);

// The permutation the exchange sort applies to `keys`: result[i] is the
// index of the key that ends at position i.
std::vector<std::size_t> ExchangeSortOrder(const std::vector<std::string_view>& keys);
