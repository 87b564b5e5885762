// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the view is told by each command: the table's notifications, their
// order and the cells they name, also when a load fails.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "storage/database_file.h"
#include "table/record_table.h"
#include "table/row_commands.h"
#include "table/sort_by_column.h"
#include "tests/support/error_code.h"
#include "tests/support/faulty_file_calls.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes each call down as a view would get it.
struct RecordingObserver : TableObserver {
  std::vector<std::string> calls;
  void ShapeChanged(TableShape) noexcept override { calls.emplace_back("shape"); }
  // Both corners are inclusive and row 0 is the header row, so "cells 0,1 - 5,4" covers columns 0
  // to 5 of the first four records.
  void CellsChanged(const GridRect& c) noexcept override {
    calls.emplace_back("cells " + std::to_string(c.left) + "," + std::to_string(c.top) + " - " +
                       std::to_string(c.right) + "," + std::to_string(c.bottom));
  }
  // Of the change only the scroll flag is kept, so the expected lists don't say which cell became
  // current.
  void CurrentChanged(CurrentChange change) noexcept override {
    calls.emplace_back(change.scrollHome ? "current, scrolled home" : "current");
  }
};

using Calls = std::vector<std::string>;

}  // namespace

TEST(Notifications, EachCommandIsOneChangeInTheOrderShapeCellsCurrent) {
  TempDir dir;
  const std::string file = dir.File("Tabrix.dat");
  WriteBytes(file, "x 1\r\ny 2\r\n");
  const std::string large = dir.File("large");
  // Long enough to need more than one read, so that the failure below comes after some records are
  // already in the table.
  WriteBytes(large, NumberedLines(20000, "record "));
  FaultyFileCalls failingRead;
  failingRead.FailNth("read", 2);  // the second block's read
  struct Case {
    const char* name;
    int records;  // before the command
    int row;      // the current row before the command
    // The loads that fail run inside ErrorCodeOf, which takes the error they raise; its code is
    // dropped here, as only the notifications are compared.
    std::function<void(RecordTable&)> command;
    // A function because the part-way load ends at a row known only once it has run.
    std::function<Calls(const RecordTable&)> calls;  // given the table after the command
  };
  const Case cases[] = {
      {"Add", 3, 2, [](RecordTable& t) { AddRow(t); },
       [](const RecordTable&) {
         // Three records and the added one fill rows 1 to 4; the header row is not named.
         return Calls{"shape", "cells 0,1 - 5,4", "current"};
       }},
      {"Delete", 3, 2, [](RecordTable& t) { DeleteRow(t); },
       [](const RecordTable&) {
         return Calls{"shape", "cells 0,1 - 5,2", "current"};
       }},
      {"Delete of the only record: the header row unfixed", 1, 1,
       [](RecordTable& t) { DeleteRow(t); },
       [](const RecordTable&) {
         // No record row is left to repaint, hence no cells call.
         return Calls{"shape", "current, scrolled home"};
       }},
      {"sort", 3, 2, [](RecordTable& t) { SortByColumn(t, 1); },
       [](const RecordTable&) { return Calls{"cells 1,1 - 5,3"}; }},
      {"load", 3, 2, [&](RecordTable& t) { LoadBase(t, file); },
       [](const RecordTable&) {
         // The file's two records end at row 2, and the range starts at row 0 because a load names
         // the titles too.
         return Calls{"shape", "cells 0,0 - 5,2", "current, scrolled home"};
       }},
      {"a load that fails at the open: the titles still shown", 3, 2,
       [&](RecordTable& t) { ErrorCodeOf([&] { LoadBase(t, dir.File("missing")); }); },
       [](const RecordTable&) { return Calls{"cells 0,0 - 5,0"}; }},
      {"a load that fails part-way: the titles and the records read so far", 3, 2,
       [&](RecordTable& t) { ErrorCodeOf([&] { LoadBase(t, large, failingRead); }); },
       [](const RecordTable& t) {
         // RowCount includes the header row, so the last record read is at RowCount() - 1.
         return Calls{"shape", "cells 0,0 - 5," + std::to_string(t.RowCount() - 1),
                      "current, scrolled home"};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordTable table;
    // In descending order, so that a sort into ascending order has rows to move.
    const Rows rows = {{"c", "3"}, {"b", "2"}, {"a", "1"}};
    Fill(table, Rows(rows.begin(), rows.begin() + c.records));
    table.SetRow(c.row);
    RecordingObserver observer;
    // Attached only after the filling and SetRow, whose own notifications would otherwise come
    // first in the list.
    table.SetObserver(&observer);
    c.command(table);
    // Whole lists are compared, so a repeated, extra or misplaced call fails as a missing one
    // does.
    EXPECT_EQ(observer.calls, c.calls(table));
  }
}
