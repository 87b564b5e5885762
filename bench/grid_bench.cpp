// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Opening, scrolling and repainting the grid: a table of 65,535 records
// against small ones.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

#include "bench/cell_typing.h"
#include "bench/floor.h"
#include "bench/sample_table.h"
#include "platform/grid/cell_editor.h"
#include "platform/grid/string_grid.h"
#include "platform/text/code_page.h"
#include "table/row_commands.h"

namespace {

void BM_GridRepaint(benchmark::State& state) {
  // The floor: a table of 20 records, which fills the view as a long one
  // does but scrolls nowhere.
  if (state.range(0) > 20) FloorIs(state, "BM_GridRepaint", 20);
  TStringGrid grid;
  grid.resize(545, 457);
  FillTable(grid.Table(), SampleRecords(static_cast<int>(state.range(0))));
  grid.show();
  QApplication::processEvents();
  QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
  QScrollBar* scroll = grid.verticalScrollBar();
  int step = 0;
  for (auto _ : state) {
    // Scroll to the next place (a 10-row table has none) and paint it all.
    if (scroll->maximum() > 0) scroll->setValue((step++ * 7919) % scroll->maximum());
    grid.render(&image);
  }
}
BENCHMARK(BM_GridRepaint)->Arg(10)->Arg(20)->Arg(65535)->Unit(benchmark::kMicrosecond);

void BM_GridOpen(benchmark::State& state) {
  const auto records = SampleRecords(static_cast<int>(state.range(0)));
  QImage image(545, 457, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    TStringGrid grid;
    grid.resize(545, 457);
    FillTable(grid.Table(), records);
    grid.render(&image);
  }
}
BENCHMARK(BM_GridOpen)->Arg(10)->Arg(65535)->Unit(benchmark::kMillisecond);

// A loaded table handed to the shown grid and painted once: what the start
// pays for the rows after the load. The table is made outside the timing and
// taken back from the grid between runs.
void BM_GridAdopt(benchmark::State& state) {
  if (state.range(0) > 10) FloorIs(state, "BM_GridAdopt", 10);
  TStringGrid grid;
  grid.resize(545, 457);
  grid.show();
  QApplication::processEvents();
  RecordTable loaded;
  FillTable(loaded, SampleRecords(static_cast<int>(state.range(0))));
  QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    grid.Table().Adopt(loaded);
    grid.render(&image);
    state.PauseTiming();
    loaded.Adopt(grid.Table());
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
// 20 records fill the view as a million do: the same rows painted.
BENCHMARK(BM_GridAdopt)->Arg(10)->Arg(20)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Добавить and Удалить through the shown grid: the table's own work plus
// what the model and the view make of it at once. The repaint that follows
// (the rows in view, whatever the row count) is left out here and timed by
// BM_GridAddDeletePainted.
void GridAddDelete(benchmark::State& state, bool painted) {
  TStringGrid grid;
  grid.resize(545, 457);
  FillTable(grid.Table(), SampleRecords(static_cast<int>(state.range(0))));
  grid.Table().SetRow(1);
  grid.show();
  QApplication::processEvents();
  const auto settle = [&] {
    if (!painted) state.PauseTiming();
    QApplication::processEvents();
    if (!painted) state.ResumeTiming();
  };
  for (auto _ : state) {
    AddRow(grid.Table());
    settle();
    DeleteRow(grid.Table());
    settle();
  }
}
void BM_GridAddDelete(benchmark::State& state) {
  FloorIs(state, "BM_AddDelete", state.range(0), 1);
  GridAddDelete(state, false);
}
BENCHMARK(BM_GridAddDelete)->Arg(65535)->Arg(1000000)->Unit(benchmark::kMicrosecond);
// The same commands on a table that no view shows, while a shown grid of
// as many rows repaints as often, untimed, between them: the table's work
// with the caches a repaint leaves, which BM_GridAddDelete pays too. The
// grid's own share is BM_GridAddDelete less this.
void BM_TableAddDeleteBesidePaint(benchmark::State& state) {
  FloorIs(state, "BM_AddDelete", state.range(0), 1);
  const auto records = SampleRecords(static_cast<int>(state.range(0)));
  TStringGrid grid;
  grid.resize(545, 457);
  FillTable(grid.Table(), records);
  RecordTable table;
  FillTable(table, records);
  table.SetRow(1);
  grid.show();
  QApplication::processEvents();
  const auto settle = [&] {
    state.PauseTiming();
    grid.viewport()->update();
    grid.verticalHeader()->viewport()->update();
    QApplication::processEvents();
    state.ResumeTiming();
  };
  for (auto _ : state) {
    AddRow(table);
    settle();
    DeleteRow(table);
    settle();
  }
}
BENCHMARK(BM_TableAddDeleteBesidePaint)->Arg(65535)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// With the repaints: at a million rows as at 65,535.
void BM_GridAddDeletePainted(benchmark::State& state) {
  if (state.range(0) > 65535) FloorIs(state, "BM_GridAddDeletePainted", 65535);
  GridAddDelete(state, true);
}
BENCHMARK(BM_GridAddDeletePainted)->Arg(65535)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Painting a grid whose first cell holds a text of the given length, in
// view: what a repaint costs once a long text has been pasted.
void BM_PaintLongCell(benchmark::State& state) {
  if (state.range(0) > 100) FloorIs(state, "BM_PaintLongCell", 100);
  TStringGrid grid;
  grid.resize(545, 457);
  FillTable(grid.Table(), SampleRecords(3));
  grid.Table().SetCell(1, 1, std::string(static_cast<std::size_t>(state.range(0)), 'W'));
  QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) grid.render(&image);
}
BENCHMARK(BM_PaintLongCell)->Arg(100)->Arg(10000000)->Unit(benchmark::kMicrosecond);

// One typed character in the open cell editor, on a cell of the given
// length: the key, the editor's own work, the write into the cell and what
// the view makes of it, painted. The cost beyond copying the cell's bytes
// is to be the same at every length.
void BM_EditorKeystroke(benchmark::State& state) {
  if (state.range(0) > 1000) FloorIs(state, "BM_EditorKeystroke", 1000);
  TStringGrid grid;
  grid.resize(545, 457);
  FillTable(grid.Table(), SampleRecords(3));
  grid.Table().SetCell(1, 1, std::string(static_cast<std::size_t>(state.range(0)), 'w'));
  QLineEdit* editor = OpenFirstCell(grid);
  if (!editor) {
    state.SkipWithError("no cell editor");
    return;
  }
  LetterAndBackspace keys(editor);
  for (auto _ : state) keys.Next();
}
BENCHMARK(BM_EditorKeystroke)->Arg(1000)->Arg(50000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

// A paste of the given length into an empty cell editor, and what its undo
// history keeps of it (history_bytes_per_char), against the floor of
// taking the pasted text into the code page once.
void BM_PasteIntoCell(benchmark::State& state) {
  FloorIs(state, "BM_CodePageOfPaste");
  const QString pasted(static_cast<qsizetype>(state.range(0)), u'ж');
  QGuiApplication::clipboard()->setText(pasted);
  CellEditor editor(nullptr);
  std::size_t history = 0;
  for (auto _ : state) {
    editor.SetWholeText(QString());
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(&editor, &paste);
    state.PauseTiming();
    history = editor.Line().HistoryBytes();
    state.ResumeTiming();
  }
  state.counters["history_bytes_per_char"] =
      static_cast<double>(history) / static_cast<double>(state.range(0));
}
BENCHMARK(BM_PasteIntoCell)->Arg(1000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

void BM_CodePageOfPaste(benchmark::State& state) {
  const QString pasted(static_cast<qsizetype>(state.range(0)), u'ж');
  for (auto _ : state) benchmark::DoNotOptimize(ToCodePage(pasted));
}
BENCHMARK(BM_CodePageOfPaste)->Arg(1000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
