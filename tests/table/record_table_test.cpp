// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The record table's rules: cell store, row count, fixed rows, current cell.
#include "table/record_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "table/change_listener.h"
#include "table/grid_error.h"
#include "table/row_commands.h"
#include "table/sort_by_column.h"
#include "tests/support/table_rows.h"

namespace {

// Records the calls a view would get.
struct CountingObserver : TableObserver {
  int shapes = 0, cells = 0, currents = 0, homes = 0, moves = 0;
  TableShape before;
  void ShapeChanged(TableShape shape) noexcept override {
    ++shapes;
    before = shape;
  }
  void CellsChanged(const GridRect&) noexcept override { ++cells; }
  void CurrentChanged(CurrentChange change) noexcept override {
    ++currents;
    homes += change.scrollHome;
    moves += change.moved;
  }
};

void ExpectThrowsGridError(auto&& operation, const char* message) {
  try {
    operation();
    FAIL() << "expected EInvalidGridOperation: " << message;
  } catch (const EInvalidGridOperation& error) {
    EXPECT_STREQ(error.what(), message);
  }
}

GridRect Single(int col, int row) { return {col, row, col, row}; }

}  // namespace

TEST(RecordTable, StartsWithTwoRowsHeaderFixedCurrentAtFirstField) {
  RecordTable table;
  EXPECT_EQ(table.RowCount(), 2);
  EXPECT_EQ(table.FixedRows(), 1);
  EXPECT_EQ(table.Current(), (GridCoord{1, 1}));
  EXPECT_EQ(table.Selection(), Single(1, 1));
  for (int col = 0; col < RecordTable::ColCount; ++col) EXPECT_EQ(table.Cell(col, 0), "");
}

TEST(RecordTable, CellStoreKeepsTextsAtAndBeyondTheRowCount) {
  RecordTable table;
  table.SetCell(3, 2, "beyond");  // row 2 == RowCount
  EXPECT_EQ(table.Cell(3, 2), "beyond");
  table.SetRowCount(3);
  EXPECT_EQ(table.Cell(3, 2), "beyond");

  table.SetRowCount(5);
  table.SetCell(1, 3, "three");
  table.SetCell(0, 4, "four");
  table.SetRowCount(3);
  EXPECT_EQ(table.Cell(1, 3), "three");
  table.SetRowCount(5);
  EXPECT_EQ(table.Cell(1, 3), "three");
  EXPECT_EQ(table.Cell(0, 4), "four");

  table.SetCell(2, 1, "x");
  table.SetCell(2, 1, "");
  EXPECT_EQ(table.Cell(2, 1), "");
  EXPECT_EQ(table.Cell(5, 100000), "");

  // Outside the store's columns, or above its first row, a cell is refused
  // and nothing is written: each bound alone.
  for (const GridCoord bad : {GridCoord{-1, 1}, GridCoord{1, -1}, GridCoord{-1, -1},
                              GridCoord{RecordTable::ColCount, 1}}) {
    SCOPED_TRACE(testing::Message() << bad.col << "," << bad.row);
    ExpectThrowsGridError([&] { table.SetCell(bad.col, bad.row, "lost"); }, kGridIndexOutOfRange);
  }
  for (int col = 0; col < RecordTable::ColCount; ++col) EXPECT_NE(table.Cell(col, 1), "lost");
}

TEST(RecordTable, RowCountRule) {
  struct Case {
    const char* name;
    int rows;        // row count before
    GridCoord from;  // current cell before
    int setTo;
    int rowsAfter, fixedAfter;
    GridCoord currentAfter;
  };
  const Case cases[] = {
      {"grow keeps current", 3, {2, 2}, 10, 10, 1, {2, 2}},
      {"shrink above current pulls it up", 6, {4, 5}, 3, 3, 1, {4, 2}},
      {"shrink below current keeps it", 6, {4, 1}, 3, 3, 1, {4, 1}},
      {"to 1 unfixes header, current to row 0 column 1", 4, {3, 2}, 1, 1, 0, {1, 0}},
      {"below 1 is taken as 1", 4, {3, 3}, 0, 1, 0, {1, 0}},
      {"negative is taken as 1", 4, {3, 3}, -7, 1, 0, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordTable table;
    table.SetRowCount(c.rows);
    table.Select(c.from, {1, 1, 5, c.rows - 1});
    table.SetRowCount(c.setTo);
    EXPECT_EQ(table.RowCount(), c.rowsAfter);
    EXPECT_EQ(table.FixedRows(), c.fixedAfter);
    EXPECT_EQ(table.Current(), c.currentAfter);
    EXPECT_EQ(table.Selection(), Single(c.currentAfter.col, c.currentAfter.row));
  }
}

TEST(RecordTable, SettingThePresentRowCountChangesNothingNotEvenTheSelection) {
  RecordTable table;
  table.SetRowCount(5);
  table.Select({2, 3}, {1, 1, 4, 4});
  CountingObserver observer;
  table.SetObserver(&observer);
  table.SetRowCount(5);
  EXPECT_EQ(table.Selection(), (GridRect{1, 1, 4, 4}));
  EXPECT_EQ(observer.shapes + observer.cells + observer.currents, 0);
}

TEST(RecordTable, FixedRowRule) {
  RecordTable table;
  table.SetRowCount(4);
  table.Select({3, 2}, {2, 2, 4, 3});
  ExpectThrowsGridError([&] { table.SetFixedRows(4); }, kFixedRowsTooMany);
  ExpectThrowsGridError([&] { table.SetFixedRows(9); }, kFixedRowsTooMany);
  ExpectThrowsGridError([&] { table.SetFixedRows(-1); }, kGridIndexOutOfRange);
  // A failure changes nothing.
  EXPECT_EQ(table.FixedRows(), 1);
  EXPECT_EQ(table.Current(), (GridCoord{3, 2}));
  EXPECT_EQ(table.Selection(), (GridRect{2, 2, 4, 3}));

  CountingObserver observer;
  table.SetObserver(&observer);
  table.SetFixedRows(2);
  EXPECT_EQ(table.FixedRows(), 2);
  EXPECT_EQ(table.Current(), (GridCoord{1, 2}));
  EXPECT_EQ(table.Selection(), Single(1, 2));
  EXPECT_EQ(observer.homes, 1);  // shown scrolled to the top left
  table.SetFixedRows(2);         // the present value: nothing
  EXPECT_EQ(observer.currents, 1);
}

TEST(RecordTable, CurrentCellMovesOnlyInsideTheMovableCells) {
  RecordTable table;
  table.SetRowCount(4);
  table.Select({2, 2}, {2, 2, 5, 3});
  table.SetCol(2);  // present value: the selection stays
  EXPECT_EQ(table.Selection(), (GridRect{2, 2, 5, 3}));
  table.SetRow(3);
  EXPECT_EQ(table.Current(), (GridCoord{2, 3}));
  EXPECT_EQ(table.Selection(), Single(2, 3));

  for (auto bad : {GridCoord{0, 2}, GridCoord{6, 2}, GridCoord{2, 0}, GridCoord{2, 4}}) {
    if (bad.col != 2) {
      ExpectThrowsGridError([&] { table.SetCol(bad.col); }, kGridIndexOutOfRange);
    } else {
      ExpectThrowsGridError([&] { table.SetRow(bad.row); }, kGridIndexOutOfRange);
    }
    EXPECT_EQ(table.Current(), (GridCoord{2, 3}));
  }
}

TEST(RecordTable, ACommandReachesTheObserverAsOneChange) {
  RecordTable table;
  table.SetRowCount(100);
  CountingObserver observer;
  table.SetObserver(&observer);
  table.SetRow(50);
  observer = {};
  AddRow(table);
  EXPECT_EQ(observer.shapes, 1);
  EXPECT_EQ(observer.cells, 1);
  EXPECT_LE(observer.currents, 1);
}

// The view scrolls to the current cell only where it moved: it is told so,
// and what the shape was before, with each change.
TEST(RecordTable, TheObserverIsToldWhetherTheCurrentCellMoved) {
  struct Case {
    const char* name;
    int fromRow;
    void (*command)(RecordTable&);
    int moves;
  };
  const Case cases[] = {
      {"a move of the row", 5, [](RecordTable& t) { t.SetRow(7); }, 1},
      {"a move of the column", 5, [](RecordTable& t) { t.SetCol(3); }, 1},
      {"a wider selection round the same cell", 5,
       [](RecordTable& t) {
         t.Select({2, 5}, {2, 4, 4, 6});
       },
       0},
      {"Add", 5, [](RecordTable& t) { AddRow(t); }, 0},
      {"Delete", 5, [](RecordTable& t) { DeleteRow(t); }, 0},
      {"Delete of the last row pulls it up", 9, [](RecordTable& t) { DeleteRow(t); }, 1},
      {"away and back in one change", 5,
       [](RecordTable& t) {
         const RecordTable::UpdateScope scope(t);
         t.SetRow(8);
         t.SetRow(5);
       },
       0},
      {"the fixed-row rule", 5, [](RecordTable& t) { t.SetFixedRows(2); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordTable table;
    table.SetRowCount(10);
    table.Select({2, c.fromRow}, {2, c.fromRow, 2, c.fromRow});
    CountingObserver observer;
    table.SetObserver(&observer);
    c.command(table);
    EXPECT_EQ(observer.currents, 1);
    EXPECT_EQ(observer.moves, c.moves);
  }

  RecordTable table;
  table.SetRowCount(10);
  CountingObserver observer;
  table.SetObserver(&observer);
  AddRow(table);
  EXPECT_EQ(observer.before, (TableShape{10, 1}));
  table.SetFixedRows(3);
  EXPECT_EQ(observer.before, (TableShape{11, 1}));
}

// A selection by Shift and the arrows, by Shift and a click or by a drag
// reaches from the anchor, which stays while it grows and shrinks; any other
// change of the current cell starts the next selection from the new cell.
TEST(RecordTable, ASelectionGrowsFromItsAnchor) {
  RecordTable table;
  table.SetRowCount(10);
  table.Select({3, 4}, {3, 4, 3, 4});
  table.ExtendTo({4, 6});
  EXPECT_EQ(table.Selection(), (GridRect{3, 4, 4, 6}));
  table.ExtendTo({2, 2});  // past the anchor: the rectangle turns round it
  EXPECT_EQ(table.Selection(), (GridRect{2, 2, 3, 4}));
  EXPECT_EQ(table.Current(), (GridCoord{2, 2}));
  EXPECT_EQ(table.Anchor(), (GridCoord{3, 4}));
  table.ExtendTo({3, 4});
  EXPECT_EQ(table.Selection(), (GridRect{3, 4, 3, 4}));

  struct Case {
    const char* name;
    void (*command)(RecordTable&);
    GridCoord anchor;
  };
  const Case cases[] = {
      {"a move", [](RecordTable& t) { t.SetRow(8); }, {2, 8}},
      {"a selection set whole",
       [](RecordTable& t) {
         t.Select({5, 7}, {4, 6, 5, 7});
       },
       {5, 7}},
      {"Add", [](RecordTable& t) { AddRow(t); }, {2, 2}},
      {"the row count past the cell", [](RecordTable& t) { t.SetRowCount(2); }, {2, 1}},
      {"the fixed-row rule", [](RecordTable& t) { t.SetFixedRows(2); }, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table.SetRowCount(10);
    table.Select({3, 4}, {3, 4, 3, 4});
    table.ExtendTo({2, 2});
    c.command(table);
    EXPECT_EQ(table.Anchor(), c.anchor);
    EXPECT_EQ(table.Anchor(), table.Current());
  }
  table.SetRowCount(10);
  table.Select({3, 4}, {3, 4, 3, 4});
  ExpectThrowsGridError([&] { table.ExtendTo({3, 0}); }, kGridIndexOutOfRange);
  EXPECT_EQ(table.Selection(), (GridRect{3, 4, 3, 4}));
  EXPECT_EQ(table.Anchor(), (GridCoord{3, 4}));
}

// An edit writes its record anew; the space of the texts it replaced is
// reclaimed once it outgrows the live texts, while every cell keeps its text.
TEST(RecordTable, EditsThatGrowShrinkAndEmptyCellsReclaimTheirSpace) {
  RecordTable table;
  table.SetRowCount(1001);
  std::vector<std::array<std::string, 6>> expected(1001);
  for (int r = 1; r <= 1000; ++r) {
    for (int c = 1; c <= 5; ++c) {
      expected[r][c] = "r" + std::to_string(r) + "c" + std::to_string(c);
      table.SetCell(c, r, expected[r][c]);
    }
  }
  std::size_t largest = 0;
  for (int edit = 0; edit < 200000; ++edit) {
    const int r = 1 + (edit * 7919) % 1000;
    const int c = 1 + edit % 5;
    const std::size_t length = (edit % 3 == 0) ? 0 : static_cast<std::size_t>(edit % 700);
    expected[r][c] = std::string(length, static_cast<char>('a' + edit % 26));
    table.SetCell(c, r, expected[r][c]);
    if (edit % 20000 == 0) table.SetCell(c, r, table.Field(r % 1000 + 1, c));  // a cell copied
    if (edit % 20000 == 0) expected[r][c] = expected[r % 1000 + 1][c];
    largest = std::max(largest, table.StoreBytes());
  }
  for (int r = 1; r <= 1000; ++r) {
    for (int c = 1; c <= 5; ++c) ASSERT_EQ(table.Cell(c, r), expected[r][c]) << r << "," << c;
  }
  EXPECT_EQ(table.StoreViolation(), "");
  // Dead text never stays above the live texts for long (plus the floor
  // below which reclaiming is not worth it).
  EXPECT_LE(table.StoreBytes(), 2 * table.LiveTextBytes() + (2u << 20));
  EXPECT_LE(largest, 2 * (1000u * 5 * 700) + (4u << 20));
}

// A field of 65,535 bytes or more takes its record's lengths out of the
// record's slot; the record must read the same across the boundary, grow
// back, shrink back, move with Add, Delete and the sort, and survive a
// reclaim.
TEST(RecordTable, FieldsAcrossTheLongLengthBoundary) {
  RecordTable table;
  table.SetRowCount(4);
  std::vector<std::array<std::string, 6>> expected(4);
  auto put = [&](int col, int row, std::string text) {
    table.SetCell(col, row, text);
    expected[row][col] = std::move(text);
  };
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 5; ++c) put(c, r, "f" + std::to_string(r * 10 + c));
  }
  for (const std::size_t length : {65534u, 65535u, 65536u, 200000u, 3u, 70000u, 0u}) {
    put(1, 2, std::string(length, 'v'));  // the first field's length marks a long record
    put(2, 2, std::string(length, 'x'));  // a long field between short ones
    put(5, 2, std::string(length / 2, 'y'));
    ASSERT_EQ(table.StoreViolation(), "") << length;
    for (int r = 1; r <= 3; ++r) {
      for (int c = 1; c <= 5; ++c) ASSERT_EQ(table.Field(r, c), expected[r][c]) << length;
    }
  }
  put(1, 2, std::string(100000, 'z'));
  table.SetRow(1);
  AddRow(table);     // the long record moves down a row
  DeleteRow(table);  // and back
  SortByColumn(table, 1);
  ASSERT_EQ(table.StoreViolation(), "");
  std::vector<std::string> surnames;
  for (int r = 1; r <= 3; ++r) surnames.emplace_back(table.Field(r, 1));
  EXPECT_EQ(surnames, (std::vector<std::string>{"f11", "f31", std::string(100000, 'z')}));
  EXPECT_EQ(table.Field(3, 5), expected[2][5]);
  for (int edit = 0; edit < 200; ++edit) put(3, 1, std::string(40000 + edit, 'w'));  // reclaims
  EXPECT_EQ(table.StoreViolation(), "");
  EXPECT_EQ(table.Field(3, 1), std::string(100000, 'z'));
  EXPECT_EQ(table.Field(3, 5), expected[2][5]);
}

// Column 0 holds the row numbers without storing them; a text written over
// one stays until the next numbering, and rows beyond the row count keep
// what they had.
TEST(RecordTable, RowNumbersAndTextsOverThem) {
  RecordTable table;
  table.SetRowCount(6);
  table.NumberRows();
  EXPECT_EQ(table.Cell(0, 5), "5");
  table.SetCell(0, 3, "x");
  table.SetCell(0, 4, "");
  EXPECT_EQ(table.Cell(0, 3), "x");
  EXPECT_EQ(table.Cell(0, 4), "");
  table.SetRowCount(3);
  table.NumberRows();
  EXPECT_EQ(table.Cell(0, 2), "2");
  EXPECT_EQ(table.Cell(0, 3), "x");  // beyond the row count: kept
  EXPECT_EQ(table.Cell(0, 5), "5");
  EXPECT_EQ(table.Cell(0, 6), "");
  table.SetRowCount(6);
  table.NumberRows();
  EXPECT_EQ(table.Cell(0, 3), "3");
  EXPECT_EQ(table.Cell(0, 4), "4");
}

// A text over a row number, then the number again: the cell reads the
// number, inside the row count and beyond it, and keeps reading the numbers
// through Add, Delete and the row count growing back without a renumbering.
TEST(RecordTable, ARowNumberWrittenBackOverATextReadsAsTheNumber) {
  RecordTable table;
  table.SetRowCount(6);
  table.NumberRows();
  table.SetCell(0, 3, "x");
  table.SetCell(0, 3, "3");
  EXPECT_EQ(table.Cell(0, 3), "3");

  table.SetRow(2);
  AddRow(table);
  EXPECT_EQ(table.RowCount(), 7);
  for (int r = 1; r < 7; ++r)
    EXPECT_EQ(table.Cell(0, r), std::to_string(r)) << "after Add, row " << r;
  DeleteRow(table);
  DeleteRow(table);
  for (int r = 1; r < 5; ++r)
    EXPECT_EQ(table.Cell(0, r), std::to_string(r)) << "after Delete, row " << r;

  // Beyond the row count nothing renumbers the row: only the write back does.
  table.SetRowCount(3);
  table.SetCell(0, 5, "y");
  table.SetCell(0, 5, "5");
  table.SetRowCount(7);
  EXPECT_EQ(table.Cell(0, 5), "5");
  EXPECT_EQ(table.Cell(0, 6), "6");
}

// The checked build (the debug preset) stops at a call that breaks a
// documented precondition instead of moving records to where none was.
TEST(RecordTableDeathTest, AnOrderThatIsNoPermutationStopsTheCheckedBuild) {
#if defined(TABRIX_CHECK_PRECONDITIONS)
  const std::vector<std::vector<std::size_t>> broken = {{0, 0, 2}, {0, 1, 3}, {2, 2, 2}};
  for (const auto& order : broken) {
    RecordTable table;
    table.SetRowCount(4);
    EXPECT_DEATH(table.PermuteRecords(order), "precondition failed: IsPermutation");
  }
  RecordTable table;
  table.SetRowCount(4);
  table.SetCell(1, 1, "a");
  table.PermuteRecords({2, 0, 1});  // a permutation passes
  EXPECT_EQ(table.Cell(1, 2), "a");
#else
  GTEST_SKIP() << "preconditions are checked in the debug preset's build only";
#endif
}

// A table filled elsewhere becomes this one whole: its texts, rows, fixed
// rows, current cell and selection; the other is left new, and the view is
// told once, as of a load.
TEST(RecordTable, AdoptTakesTheOtherTableWhole) {
  RecordTable loaded;
  loaded.SetRowCount(5);
  for (int row = 0; row < 5; ++row) loaded.SetCell(2, row, "r" + std::to_string(row));
  loaded.SetCell(0, 3, "zero");
  loaded.NumberRows();
  loaded.Select({3, 2}, {2, 2, 4, 4});
  RecordTable table;
  CountingObserver view;
  table.SetObserver(&view);
  table.Adopt(loaded);
  EXPECT_EQ(table.RowCount(), 5);
  EXPECT_EQ(table.FixedRows(), 1);
  EXPECT_EQ(table.Current(), (GridCoord{3, 2}));
  EXPECT_EQ(table.Selection(), (GridRect{2, 2, 4, 4}));
  for (int row = 0; row < 5; ++row) EXPECT_EQ(table.Cell(2, row), "r" + std::to_string(row));
  EXPECT_EQ(table.Cell(0, 4), "4");
  EXPECT_EQ(table.StoreViolation(), "");
  EXPECT_EQ((std::array{view.shapes, view.cells, view.currents, view.homes}),
            (std::array{1, 1, 1, 1}));
  EXPECT_EQ(loaded.RowCount(), 2);
  EXPECT_EQ(loaded.Current(), (GridCoord{1, 1}));
  EXPECT_EQ(loaded.Cell(2, 1), "");
  EXPECT_EQ(loaded.StoreViolation(), "");
}

// The save of a session whose display went away runs on the toolkit's
// event thread while the window's thread may be in a command: it reads the
// table before the command or after it, never halfway.
// Holds each sort inside its change (the table tells its listener there)
// until the reader has asked for the table, and a while after, so that a
// read that overlaps the change is sure to: it must wait for the change's
// end, and only a reader that waited finds the sort gone from it.
class SortHolder final : public ChangeListener {
 public:
  std::atomic<int> inside{0};  // the sort now in its change
  std::atomic<int> asked{0};   // the sort the reader asked during
  std::atomic<int> left{0};    // the last sort whose change ended
  std::atomic<bool> done{false};
  void Sorted(int) noexcept override {
    const int sort = inside + 1;
    inside = sort;
    // Bounded, so that a reader that stopped cannot hold the sorts for ever.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (asked != sort && !done && std::chrono::steady_clock::now() < bound) {
      std::this_thread::yield();
    }
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    left = sort;
  }
  void RowAdded(GridCoord) noexcept override {}
  void RowDeleted(GridCoord, const std::array<std::string_view, 5>&) noexcept override {}
  void TextChanging(int, int) noexcept override {}
  void TextReplaced(int, int, std::size_t, std::size_t, std::string_view,
                    std::string_view) noexcept override {}
};

TEST(RecordTableThreads, AReaderOnAnotherThreadSeesTheTableBeforeOrAfterACommand) {
  RecordTable table;
  Rows rows;
  for (int i = 0; i < 3000; ++i) {
    rows.push_back({std::to_string(i % 7) + "-" + std::to_string(i), std::to_string(3000 - i)});
  }
  Fill(table, rows);
  std::vector<Rows> whole{Records(table)};
  SortByColumn(table, 1);
  whole.push_back(Records(table));
  SortByColumn(table, 2);
  whole.push_back(Records(table));
  SortHolder holder;
  table.SetChangeListener(&holder);

  std::atomic<int> reads{0};
  std::atomic<int> waited{0};  // reads asked for inside a sort's change that waited for its end
  std::atomic<bool> halfway{false};
  std::thread reader([&] {
    int seen = 0;
    while (!holder.done) {
      const int sort = holder.inside;
      if (sort == seen) {
        std::this_thread::yield();
        continue;
      }
      seen = sort;
      holder.asked = sort;
      const std::unique_lock<std::mutex> lock = table.WaitForChange();
      if (holder.left >= sort) ++waited;
      if (std::find(whole.begin(), whole.end(), Records(table)) == whole.end()) halfway = true;
      ++reads;
    }
  });
  for (int sort = 0; sort < 60; ++sort) SortByColumn(table, 1 + sort % 2);
  holder.done = true;
  reader.join();
  table.SetChangeListener(nullptr);
  EXPECT_FALSE(halfway) << "a read saw the table in the middle of a sort";
  EXPECT_GT(reads, 0);
  EXPECT_EQ(waited, reads) << "a read asked for inside a sort's change did not wait for its end";
}

TEST(RecordTableThreads, TheThreadOfTheChangeInProgressDoesNotWaitForIt) {
  RecordTable table;
  RecordTable::UpdateScope change(table);
  const std::unique_lock<std::mutex> lock = table.WaitForChange();  // would wait for ever
  EXPECT_FALSE(lock.owns_lock());
}

// A drag's rectangle is clipped to the movable cells and widened to hold
// the current cell, wherever it reaches.
TEST(RecordTable, ASelectionIsClippedToTheTableAndHoldsTheCurrentCell) {
  struct Case {
    const char* name;
    GridCoord current;
    GridRect asked;
    GridRect selection;
  };
  const Case cases[] = {
      {"past the last row and column", {2, 2}, {1, 2, 9, 99}, {1, 2, 5, 4}},
      {"into the fixed row and column", {3, 3}, {0, 0, 3, 3}, {1, 1, 3, 3}},
      {"above the current row", {2, 4}, {2, 1, 2, 2}, {2, 1, 2, 4}},
      {"left of the current column, below it", {5, 1}, {1, 3, 2, 4}, {1, 1, 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordTable table;
    table.SetRowCount(5);  // records in rows 1 to 4
    table.Select(c.current, c.asked);
    EXPECT_EQ(table.Current(), c.current);
    EXPECT_EQ(table.Selection(), c.selection);
  }
}
