// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Sorting by column: the exchange sort's exact order, ties included.
#include "table/sort_by_column.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "table/header_titles.h"
#include "table/record_table.h"
#include "table/row_commands.h"
#include "tests/support/cp1251.h"
#include "tests/support/table_checks.h"

namespace {

// Rows of (surname, first name); column 5 holds the original position so
// that ties can be told apart.
void Fill(RecordTable& table, const std::vector<std::pair<std::string, std::string>>& rows) {
  WriteHeaderTitles(table);
  table.SetRowCount(static_cast<int>(rows.size()) + 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int r = static_cast<int>(i) + 1;
    table.SetCell(1, r, rows[i].first);
    table.SetCell(2, r, rows[i].second);
    table.SetCell(5, r, std::to_string(i));
  }
  RenumberRows(table);
}

std::vector<std::string> Column(const RecordTable& table, int col) {
  std::vector<std::string> values;
  for (int r = 1; r < table.RowCount(); ++r) values.push_back(table.Cell(col, r));
  return values;
}

}  // namespace

TEST(SortByColumn, EqualKeysEndWhereTheExchangeSortLeavesThem) {
  RecordTable table;
  Fill(table, {{Cp("Петров"), Cp("Иван")}, {Cp("Петров"), Cp("Олег")}, {Cp("Андреев"), ""}});
  SortByColumn(table, 1);
  EXPECT_EQ(Column(table, 1), (std::vector{Cp("Андреев"), Cp("Петров"), Cp("Петров")}));
  EXPECT_EQ(Column(table, 2), (std::vector{std::string(), Cp("Олег"), Cp("Иван")}));
  // A second sort by the same field changes nothing.
  SortByColumn(table, 1);
  EXPECT_EQ(Column(table, 2), (std::vector{std::string(), Cp("Олег"), Cp("Иван")}));
}

TEST(SortByColumn, OrdersByUnsignedByteValue) {
  // Each pair: the first sorts before the second.
  const std::pair<const char*, const char*> pairs[] = {
      {"Ёлкин", "Абрамов"},
      {"Яковлев", "абрамов"},
      {"Smith", "Абрамов"},
      {"Иван", "Иванов"},
      {"", "a"},
      {" Z", "0"},
      {"10-15", "9-12"},
      {"Z", "a"},
      {"9", "A"},
  };
  for (const auto& [first, second] : pairs) {
    SCOPED_TRACE(std::string(first) + " < " + second);
    RecordTable table;
    Fill(table, {{Cp(second), ""}, {Cp(first), ""}});
    SortByColumn(table, 1);
    EXPECT_EQ(Column(table, 1), (std::vector{Cp(first), Cp(second)}));
  }
}

TEST(SortByColumn, MovesOnlyTheFieldsOfTheRecordRows) {
  RecordTable table;
  Fill(table, {{"c", "3"}, {"a", "1"}, {"b", "2"}});
  table.SetCell(1, 4, "beyond");  // a stored text past the last row
  table.Select({2, 2}, {2, 2, 3, 3});
  SortByColumn(table, 1);
  EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Column(table, 2), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(table.Cell(1, 0), std::string(kHeaderTitles[1]));
  EXPECT_EQ(table.Cell(1, 4), "beyond");
  EXPECT_EQ(table.Current(), (GridCoord{2, 2}));
  EXPECT_EQ(table.Selection(), (GridRect{2, 2, 3, 3}));
}

TEST(SortByColumn, RowZeroIsNeverSortedAlsoWhenUnfixed) {
  RecordTable table;
  Fill(table, {{"b", ""}});
  DeleteRow(table);  // header unfixed, row count 1
  table.SetCell(1, 0, "zzz");
  SortByColumn(table, 1);
  EXPECT_EQ(table.Cell(1, 0), "zzz");
  EXPECT_EQ(table.Cell(1, 1), "b");
}

// A load that failed part-way leaves the header row ordinary with several
// records below it: the sort still starts at row 1.
TEST(SortByColumn, SeveralRecordsUnderAnUnfixedHeaderRowSortFromRowOne) {
  RecordTable table;
  table.SetRowCount(1);  // the header row unfixed
  table.SetRowCount(4);
  table.SetCell(1, 0, "zzz");
  table.SetCell(1, 1, "c");
  table.SetCell(1, 2, "a");
  table.SetCell(1, 3, "b");
  ASSERT_EQ(table.FixedRows(), 0);
  SortByColumn(table, 1);
  EXPECT_EQ(table.Cell(1, 0), "zzz");
  EXPECT_EQ(table.Cell(1, 1), "a");
  EXPECT_EQ(table.Cell(1, 2), "b");
  EXPECT_EQ(table.Cell(1, 3), "c");
}

TEST(SortByColumn, MatchesTheExchangeSortOnRandomTables) {
  std::mt19937 random(20261215);
  const std::vector<std::string> alphabets[] = {
      {"a"},                                                    // all equal
      {"", "a", "b"},                                           // many ties, empty texts
      {"Иван", "Иванов", "Ив", "", "И"},                        // prefixes of each other
      {"Smith", "smith", "Ёлкин", "абрамов", "Абрамов", " x"},  // Latin and Cyrillic bytes
  };
  int tables = 0;
  for (int size : {0, 1, 2, 3, 5, 8, 13, 40, 200, 1000, 3000}) {
    for (const auto& alphabet : alphabets) {
      for (int shape = 0; shape < 5; ++shape) {
        std::vector<std::pair<std::string, std::string>> rows;
        rows.reserve(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) {
          rows.emplace_back(Cp(alphabet[random() % alphabet.size()]), "");
        }
        if (shape == 1) std::sort(rows.begin(), rows.end());
        if (shape == 2) std::sort(rows.rbegin(), rows.rend());
        if (shape == 3) {  // distinct keys with a random tail of bytes
          for (auto& row : rows) row.first += static_cast<char>(random() % 256);
        }
        if (shape == 4) {  // every key distinct, many alike in their first eight bytes
          for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i].first += std::string(random() % 12, 'z') + "#" + std::to_string(i);
          }
        }
        RecordTable fast, literal;
        Fill(fast, rows);
        Fill(literal, rows);
        SortByColumn(fast, 1);
        LiteralExchangeSort(literal, 1);
        ASSERT_EQ(Column(fast, 5), Column(literal, 5))
            << "size " << size << ", shape " << shape << ", alphabet of " << alphabet.size();
        ++tables;
      }
    }
  }
  // Many small random tables, where every pattern of ties shows up.
  for (int trial = 0; trial < 20000; ++trial) {
    const int size = static_cast<int>(random() % 12);
    const int distinct = 1 + static_cast<int>(random() % 4);
    std::vector<std::pair<std::string, std::string>> rows;
    rows.reserve(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
      rows.emplace_back(std::string(1, static_cast<char>('a' + random() % distinct)), "");
    }
    RecordTable fast, literal;
    Fill(fast, rows);
    Fill(literal, rows);
    SortByColumn(fast, 1);
    LiteralExchangeSort(literal, 1);
    ASSERT_EQ(Column(fast, 5), Column(literal, 5)) << "trial " << trial;
  }
}
