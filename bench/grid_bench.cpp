// Opening, scrolling and repainting the grid: a table of 65,535 records
// against small ones.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include "floor.h"
#include "sample_table.h"
#include "string_grid.h"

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

}  // namespace
