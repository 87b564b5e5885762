// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Row numbering, Add and Delete.
#include "table/row_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/header_titles.h"
#include "table/record_table.h"

namespace {

// A table of records named by their surnames, header titles in row 0,
// numbered, with the current cell at (col, row).
void Fill(RecordTable& table, const std::vector<std::string>& surnames, GridCoord current) {
  WriteHeaderTitles(table);
  table.SetRowCount(static_cast<int>(surnames.size()) + 1);
  for (std::size_t i = 0; i < surnames.size(); ++i) {
    table.SetCell(1, static_cast<int>(i) + 1, surnames[i]);
    table.SetCell(5, static_cast<int>(i) + 1, surnames[i] + "-address");
  }
  RenumberRows(table);
  table.Select(current, {current.col, current.row, current.col, current.row});
}

std::vector<std::string> Surnames(const RecordTable& table) {
  std::vector<std::string> result;
  for (int r = 1; r < table.RowCount(); ++r) {
    result.push_back(table.Cell(1, r));
    EXPECT_EQ(table.Cell(0, r), std::to_string(r)) << "row number of row " << r;
    EXPECT_EQ(table.Cell(5, r), table.Cell(1, r).empty() ? "" : table.Cell(1, r) + "-address");
  }
  return result;
}

}  // namespace

TEST(RenumberRows, WritesDecimalNumbersAndNeverRowZero) {
  RecordTable table;
  table.SetCell(0, 0, "N");
  table.SetRowCount(70000);
  RenumberRows(table);
  EXPECT_EQ(table.Cell(0, 0), "N");
  EXPECT_EQ(table.Cell(0, 1), "1");
  EXPECT_EQ(table.Cell(0, 10), "10");
  EXPECT_EQ(table.Cell(0, 256), "256");
  EXPECT_EQ(table.Cell(0, 69999), "69999");
  EXPECT_EQ(table.Cell(0, 70000), "");
}

// Add inserts an empty record at the current row, which stays current;
// Delete removes the record there, and the current cell stays or moves up
// to the new last row. The header row stays fixed with its titles.
TEST(RowCommands, AddAndDeleteAtTheCurrentRow) {
  struct Case {
    const char* name;
    void (*command)(RecordTable&);
    std::vector<std::string> before;
    GridCoord current;
    std::vector<std::string> after;
    GridCoord currentAfter;
  };
  const Case cases[] = {
      {"Add, middle", AddRow, {"a", "b", "c"}, {3, 2}, {"a", "", "b", "c"}, {3, 2}},
      {"Add, first", AddRow, {"a", "b", "c"}, {1, 1}, {"", "a", "b", "c"}, {1, 1}},
      {"Add, last", AddRow, {"a", "b", "c"}, {5, 3}, {"a", "b", "", "c"}, {5, 3}},
      {"Add, only record", AddRow, {"a"}, {2, 1}, {"", "a"}, {2, 1}},
      {"Delete, middle: current stays", DeleteRow, {"a", "b", "c"}, {3, 2}, {"a", "c"}, {3, 2}},
      {"Delete, first", DeleteRow, {"a", "b", "c"}, {1, 1}, {"b", "c"}, {1, 1}},
      {"Delete, last: current moves up", DeleteRow, {"a", "b", "c"}, {4, 3}, {"a", "b"}, {4, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordTable table;
    Fill(table, c.before, c.current);
    c.command(table);
    EXPECT_EQ(Surnames(table), c.after);
    EXPECT_EQ(table.Current(), c.currentAfter);
    EXPECT_EQ(table.FixedRows(), 1);
    EXPECT_EQ(table.Cell(1, 0), std::string(kHeaderTitles[1]));
  }
}

TEST(RowCommands, DeletingTheOnlyRecordUnfixesTheHeaderRow) {
  RecordTable table;
  Fill(table, {"a"}, {4, 1});
  DeleteRow(table);
  EXPECT_EQ(table.RowCount(), 1);
  EXPECT_EQ(table.FixedRows(), 0);
  EXPECT_EQ(table.Current(), (GridCoord{1, 0}));
  for (int col = 0; col < RecordTable::ColCount; ++col) {
    EXPECT_EQ(table.Cell(col, 0), std::string(kHeaderTitles[col]));
  }
  // The deleted record stays in the store and shows when the rows grow.
  table.SetRowCount(2);
  EXPECT_EQ(table.Cell(1, 1), "a");
}

TEST(RowCommands, RowZeroWhileTheHeaderIsUnfixed) {
  RecordTable table;
  Fill(table, {"a"}, {1, 1});
  DeleteRow(table);
  ASSERT_EQ(table.Current(), (GridCoord{1, 0}));

  DeleteRow(table);  // row 0 is not a record: nothing happens
  EXPECT_EQ(table.RowCount(), 1);
  EXPECT_EQ(table.Cell(1, 0), std::string(kHeaderTitles[1]));

  table.SetCol(3);
  AddRow(table);  // the empty record goes in at row 1 and the header is fixed again
  EXPECT_EQ(table.RowCount(), 2);
  EXPECT_EQ(table.FixedRows(), 1);
  EXPECT_EQ(table.Current(), (GridCoord{1, 1}));
  EXPECT_EQ(table.Cell(1, 1), "");
  EXPECT_EQ(table.Cell(0, 1), "1");
  EXPECT_EQ(table.Cell(1, 0), std::string(kHeaderTitles[1]));
}

TEST(RowCommands, DeleteKeepsTheStoreRowBeyondTheNewLastRow) {
  // The row that drops out keeps the last record's text, as the row-by-row
  // copy leaves it.
  RecordTable table;
  Fill(table, {"a", "b", "c"}, {1, 1});
  DeleteRow(table);
  table.SetRowCount(4);
  EXPECT_EQ(table.Cell(1, 3), "c");
}
