// Sorting and searching 65,535 records, each against the floor that any
// implementation of it must pay.
#include <benchmark/benchmark.h>
#include <string.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <string_view>

#include "floor.h"
#include "sample_table.h"
#include "search.h"
#include "sort_by_column.h"
#include "table_checks.h"

namespace {

// Times `sort` by surname on a fresh copy of the sample table each time.
void TimeSort(benchmark::State& state, void (*sort)(RecordTable&, int)) {
  const auto records = SampleRecords(static_cast<int>(state.range(0)));
  RecordTable table;
  for (auto _ : state) {
    state.PauseTiming();
    FillTable(table, records);
    state.ResumeTiming();
    sort(table, 1);
  }
}

void BM_SortByColumn(benchmark::State& state) {
  FloorIs(state, "BM_StableSortFloor");
  TimeSort(state, SortByColumn);
}
BENCHMARK(BM_SortByColumn)->Arg(65535)->Unit(benchmark::kMillisecond);

// std::stable_sort of the keys' indices: the floor for any comparison sort.
void BM_StableSortFloor(benchmark::State& state) {
  const auto records = SampleRecords(static_cast<int>(state.range(0)));
  std::vector<std::string_view> keys;
  keys.reserve(records.size());
  for (const auto& record : records) keys.emplace_back(record[0]);
  std::vector<std::size_t> order(keys.size());
  for (auto _ : state) {
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    benchmark::DoNotOptimize(order.data());
  }
}
BENCHMARK(BM_StableSortFloor)->Arg(65535)->Unit(benchmark::kMillisecond);

// The exchange sort as first written, on the same table: quadratic, for the
// record only (set TABRIX_BENCH_LITERAL=1 to run it).
void BM_LiteralExchangeSort(benchmark::State& state) { TimeSort(state, LiteralExchangeSort); }
[[maybe_unused]] const bool kLiteralRegistered = [] {
  if (const char* flag = std::getenv("TABRIX_BENCH_LITERAL"); flag && *flag == '1') {
    benchmark::RegisterBenchmark("BM_LiteralExchangeSort/65535", BM_LiteralExchangeSort)
        ->Arg(65535)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
  return true;
}();

const char kNowhere[] = "\xDD\xF2\xEE\xE3\xEE\xED\xE5\xF2";  // "Этогонет"

void BM_Search(benchmark::State& state) {
  FloorIs(state, "BM_MemmemFloor");
  RecordTable table;
  FillTable(table, SampleRecords(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(FindText(table, kNowhere));
}
BENCHMARK(BM_Search)->Arg(65535)->Unit(benchmark::kMicrosecond);

// memmem over the same cells' bytes, in the same order.
void BM_MemmemFloor(benchmark::State& state) {
  RecordTable table;
  FillTable(table, SampleRecords(static_cast<int>(state.range(0))));
  const std::size_t length = strlen(kNowhere);
  for (auto _ : state) {
    const void* found = nullptr;
    for (int field = 1; field <= 5 && !found; ++field) {
      for (int row = 1; row < table.RowCount() && !found; ++row) {
        const std::string_view cell = table.Field(row, field);
        found = memmem(cell.data(), cell.size(), kNowhere, length);
      }
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_MemmemFloor)->Arg(65535)->Unit(benchmark::kMicrosecond);

}  // namespace
