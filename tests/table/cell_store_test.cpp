// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The cell store's row moves, at the edges of their contracts.
#include "table/cell_store.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Surnames(const CellStore& store, std::size_t rows) {
  std::string out;
  for (std::size_t r = 0; r < rows; ++r) out += std::string(store.FieldsOf(r)[0]) + ";";
  return out;
}

}  // namespace

TEST(CellStore, ShiftUpMovesTheRowsBetweenAndNothingForAnEmptyRange) {
  struct Case {
    std::size_t first, last;
    const char* expected;
  };
  const Case cases[] = {
      {1, 3, "a;c;d;d;"},  // rows 1 and 2 take 2 and 3; row 3 keeps its fields
      {2, 2, "a;b;c;d;"},  // no row between: nothing changes
      {0, 0, "a;b;c;d;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    CellStore store;
    const char* names[] = {"a", "b", "c", "d"};
    for (std::size_t r = 0; r < 4; ++r) store.SetField(r, 0, names[r]);
    store.ShiftUp(c.first, c.last);
    EXPECT_EQ(Surnames(store, 4), c.expected);
  }
}
