// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What a record of the table's changes is told of each change the table
// makes: each text written into a cell, as the range of the old text that
// the new one replaced (so that a key typed into a long text costs the
// record the key, not the text), and each command that moves whole rows.
// Each is told once the change is made, inside it (another thread's read
// waits for it, see RecordTable::WaitForChange); none may throw.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "table/grid_coord.h"

class ChangeListener {
 public:
  virtual ~ChangeListener() = default;

  // Add inserted an empty row at the current cell `current`'s row (the
  // current cell as it was before).
  virtual void RowAdded(GridCoord current) noexcept = 0;
  // Delete removed the row of the current cell `current` (as it was
  // before), whose fields were `fields`.
  virtual void RowDeleted(GridCoord current,
                          const std::array<std::string_view, 5>& fields) noexcept = 0;
  // The sort by field `field` put the records into another order.
  virtual void Sorted(int field) noexcept = 0;

  // The text of (col, row) is about to change: the table is still as it
  // was (the record of the change may keep the row as it stands).
  virtual void TextChanging(int col, int row) noexcept = 0;
  // The text of (col, row) is now `whole`: its old text with the `removed`
  // bytes from `at` on replaced by `inserted` (a part of `whole`).
  virtual void TextReplaced(int col, int row, std::size_t at, std::size_t removed,
                            std::string_view inserted, std::string_view whole) noexcept = 0;
};

// The bytes at the start and at the end that `before` and `after` share,
// the end's not reaching into the start's: `after` is `before` with the
// bytes between them replaced.
struct SharedEnds {
  std::size_t head = 0;
  std::size_t tail = 0;
};
SharedEnds SharedEndsOf(std::string_view before, std::string_view after);
