// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the journal of the session's changes costs a user: a key typed into
// the grid's cell editor with the journal against the same without it, in
// lists of 65,535 and 1,000,000 records and in a cell of 1 MB; and the row
// commands with their records against the same commands alone. The journal
// is a real file, flushed by its own thread as in the program.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/cell_typing.h"
#include "bench/floor.h"
#include "bench/sample_table.h"
#include "platform/grid/string_grid.h"
#include "storage/database_file.h"
#include "storage/known_file.h"
#include "storage/session_journal.h"
#include "table/row_commands.h"
#include "table/sort_by_column.h"
#include "tests/support/temp_dir.h"

namespace {

// The journal of the benchmark's table, in a folder of its own; none when
// `on` is false. `bytes` reads how much it has taken.
struct Journal {
  Journal(RecordTable& table, bool on) : table_(table) {
    if (!on) return;
    journal = std::make_unique<SessionJournal>(folder.File("state/list.journal"));
    journal->Restart(KnownFile(), table, FileLoss{});
    journal->Flush();  // its table written whole before the changes measured
    table.SetChangeListener(journal.get());
  }
  ~Journal() { table_.SetChangeListener(nullptr); }
  double Bytes() const {
    std::error_code ignored;
    return journal ? static_cast<double>(std::filesystem::file_size(journal->Path(), ignored)) : 0;
  }

  TempDir folder;
  RecordTable& table_;
  std::unique_ptr<SessionJournal> journal;
};

// Args: records, the cell's length, the journal (1) or not (0).
void BM_TypeIntoCell(benchmark::State& state) {
  if (state.range(2) == 1) {
    state.SetLabel("floor BM_TypeIntoCell/" + std::to_string(state.range(0)) + "/" +
                   std::to_string(state.range(1)) + "/0");
  }
  TStringGrid grid;
  grid.resize(545, 457);
  FillTable(grid.Table(), SampleRecords(static_cast<int>(state.range(0))));
  grid.Table().SetCell(1, 1, std::string(static_cast<std::size_t>(state.range(1)), 'w'));
  Journal journal(grid.Table(), state.range(2) == 1);
  QLineEdit* editor = OpenFirstCell(grid);
  if (!editor) {
    state.SkipWithError("no cell editor");
    return;
  }
  LetterAndBackspace keys(editor);
  // The first change of the cell, which the journal takes whole, outside
  // the keys measured.
  keys.Next();
  keys.Next();
  const double before = journal.Bytes();
  for (auto _ : state) keys.Next();
  state.counters["journal bytes a key"] =
      (journal.Bytes() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TypeIntoCell)
    ->Args({65535, 10, 0})
    ->Args({65535, 10, 1})
    ->Args({1000000, 10, 0})
    ->Args({1000000, 10, 1})
    ->Args({3, 1 << 20, 0})
    ->Args({3, 1 << 20, 1})
    ->Unit(benchmark::kMicrosecond);

// Add, Delete and a sort at row 1 of a large table, each with its record
// (1) or alone (0).
void BM_CommandsJournalled(benchmark::State& state) {
  if (state.range(1) == 1) FloorIs(state, "BM_CommandsJournalled", state.range(0), 0);
  RecordTable table;
  FillTable(table, SampleRecords(static_cast<int>(state.range(0))));
  table.SetRow(1);
  Journal journal(table, state.range(1) == 1);
  const double before = journal.Bytes();
  int field = 1;
  for (auto _ : state) {
    AddRow(table);  // the table tells the journal of each
    DeleteRow(table);
    SortByColumn(table, field);
    field = field % 5 + 1;
  }
  state.counters["journal bytes a command"] =
      (journal.Bytes() - before) / 3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CommandsJournalled)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

// Ctrl+S as the window makes it: the save, noting what the file does not
// give back of the table, then the journal begun again from that; `emptyRow`: with an
// empty row at row 1 (Ctrl+A before the save), which the file loses.
void SaveJournalled(benchmark::State& state, bool emptyRow) {
  FloorIs(state, "BM_SaveBase");
  TempDir dir;
  RecordTable table;
  FillTable(table, SampleRecords(static_cast<int>(state.range(0))));
  if (emptyRow) {
    table.SetRow(1);
    AddRow(table);
  }
  const std::string file = dir.File("Tabrix.dat");
  KnownFile known;
  SaveBase(table, file, known, SystemFileCalls(), dir.File("data"));
  SessionJournal journal(dir.File("state/list.journal"));
  for (auto _ : state) {
    journal.Restart(known, table,
                    SaveBaseNoting(table, file, known, SystemFileCalls(), dir.File("data")));
  }
  state.counters["journal bytes"] = static_cast<double>(std::filesystem::file_size(journal.Path()));
}
void BM_SaveJournalled(benchmark::State& state) { SaveJournalled(state, false); }
BENCHMARK(BM_SaveJournalled)->Arg(1000000)->Unit(benchmark::kMillisecond);
void BM_SaveAfterAdd(benchmark::State& state) { SaveJournalled(state, true); }
BENCHMARK(BM_SaveAfterAdd)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A load that failed part-way, on a large table: the journal keeps the
// table whole, as no file can stand for it. `state.range(1)`: 0, what the
// window waits for (the next key, the load's error box); 1, until the
// journal holding it is on the disk.
void BM_RestartWhole(benchmark::State& state) {
  FloorIs(state, "BM_SaveBase", state.range(0));
  TempDir dir;
  RecordTable table;
  FillTable(table, SampleRecords(static_cast<int>(state.range(0))));
  KnownFile failed;
  failed.LoadFailed();
  SessionJournal journal(dir.File("state/list.journal"));
  journal.Restart(KnownFile(), table, FileLoss{});
  for (auto _ : state) {
    journal.Restart(failed, table, std::nullopt);
    if (state.range(1) == 0) state.PauseTiming();
    journal.Flush();
    if (state.range(1) == 0) state.ResumeTiming();
  }
  state.counters["journal bytes"] = static_cast<double>(std::filesystem::file_size(journal.Path()));
}
BENCHMARK(BM_RestartWhole)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
