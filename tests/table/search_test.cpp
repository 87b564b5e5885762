// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The substring search over the field cells.
#include "table/search.h"

#include <gtest/gtest.h>

#include "table/header_titles.h"
#include "table/record_table.h"
#include "table/row_commands.h"
#include "tests/support/cp1251.h"

namespace {

RecordTable& Sample() {
  static RecordTable table;
  static bool filled = false;
  if (!filled) {
    WriteHeaderTitles(table);
    table.SetRowCount(4);
    const char* rows[3][5] = {
        {"Орлова", "Иванна", "Сергеевна", "555-12-34", "ул. Лесная, 5"},
        {"Беляев", "Игорь", "Петрович", "", "пр. Мира, 10"},
        {"Иванов", "Олег", "", "7", ""},
    };
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 5; ++k) table.SetCell(k + 1, r + 1, Cp(rows[r][k]));
    }
    RenumberRows(table);
    filled = true;
  }
  return table;
}

}  // namespace

TEST(FindText, ScansFieldByFieldThenRowByRow) {
  struct Case {
    const char* text;
    std::optional<GridCoord> found;
  };
  const Case cases[] = {
      {"Иван", GridCoord{1, 3}},      // surname of row 3 beats first name of row 1
      {"ва", GridCoord{1, 1}},        // topmost row within the field
      {"ван", GridCoord{1, 3}},       // inside a word
      {"иванов", std::nullopt},       // case counts
      {"Фамилия", std::nullopt},      // header titles are not records
      {"3", GridCoord{4, 1}},         // row numbers are never a result
      {"Мира, 10", GridCoord{5, 2}},  // spaces count
      {"Мира,  10", std::nullopt},   {"", std::nullopt},  // the empty text occurs nowhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FindText(Sample(), Cp(c.text)), c.found);
  }
}

TEST(FindText, SeveralRecordsUnderAnUnfixedHeaderRowAreSearchedFromRowOne) {
  RecordTable table;
  table.SetRowCount(1);  // the header row unfixed, as a load that failed part-way leaves it
  table.SetRowCount(3);
  table.SetCell(1, 0, "needle in row 0");
  table.SetCell(1, 1, "hay");
  table.SetCell(2, 2, "needle");
  ASSERT_EQ(table.FixedRows(), 0);
  EXPECT_EQ(FindText(table, "needle"), (GridCoord{2, 2}));
  EXPECT_EQ(FindText(table, "row 0"), std::nullopt);
}

TEST(FindText, NothingInATableWithoutRecordsAndNeverRowZero) {
  RecordTable table;
  WriteHeaderTitles(table);
  table.SetCell(1, 1, "x");
  DeleteRow(table);  // header unfixed: row 0 is ordinary but still not searched
  EXPECT_EQ(FindText(table, Cp("Фамилия")), std::nullopt);
  EXPECT_EQ(FindText(table, "x"), std::nullopt);
}
